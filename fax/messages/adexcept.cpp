/*
 * Turns 16-bit error and progress codes into text and into exceptions, and exceptions back into
 * codes. Text comes from the message table first and from the system's error description second,
 * and it is cut to 255 bytes without splitting a UTF-8 character. CheckException picks a class by
 * code range, then by the table of listed codes. XlatException reverses that by class, so a listed
 * code comes back as itself, while an unlisted one comes back as 0.
 */
#include "fax/messages/adexcept.h"

#include "fax/messages/adstrmap.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// At 255 bytes, every text fits with its terminator in the 256-byte buffers that RozaLoadZ and
// afStatusMsg write to.
constexpr std::size_t MaxText = 255;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutUtf8(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    // Backs off from the limit while the first byte left out is a continuation byte (10xxxxxx).
    // For "a" followed by é (C3 A9) and a limit of 2, byte 2 is A9, so end falls to 1 and the
    // result is "a".
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// The system's own text for an error number, or "" when it knows none. Language-neutral: the
// untranslated description, whatever the user's locale (strerror would follow LC_MESSAGES).
std::string systemText(int number)
{
    // A number the system does not know gives a null pointer and so an empty text.
    const char* text = strerrordesc_np(number);
    if (text == nullptr)
        return {};
    std::string cleaned;
    // Control characters become spaces and a space after a space is skipped, so "No such\n file"
    // becomes "No such file". The copy stops at 255 characters.
    for (const char* p = text; *p != '\0' && cleaned.size() < MaxText; ++p) {
        const char c = static_cast<unsigned char>(*p) < 32 ? ' ' : *p;
        if (c == ' ' && !cleaned.empty() && cleaned.back() == ' ')
            continue;
        cleaned.push_back(c);
    }
    return cleaned;
}

int absCode(int code)
{
    // The code is first cut to its low 16 bits, as codes travel, then made positive: -8 gives 8,
    // and 70000 gives 4464.
    return std::abs(static_cast<int>(static_cast<std::int16_t>(code)));
}

} // namespace

std::string MessageNumberToString(std::int16_t code)
{
    return cutUtf8(AdMessageLookup(code), MaxText);
}

std::string RozaLoadStr(std::int16_t code)
{
    // Table text wins. Only a code the table lacks falls back to the system's text for its
    // absolute value, so -2 without an entry asks for error number 2.
    std::string text = MessageNumberToString(code);
    if (!text.empty())
        return text;
    return cutUtf8(systemText(std::abs(static_cast<int>(code))), MaxText);
}

std::string ErrorMsg(std::int16_t code)
{
    return RozaLoadStr(code);
}

char* RozaLoadZ(char* dest, std::int16_t code)
{
    const std::string text = RozaLoadStr(code);
    // Copies the whole text, at most 255 bytes, then the terminator.
    std::memcpy(dest, text.data(), text.size());
    dest[text.size()] = '\0';
    return dest;
}

char* afStatusMsg(char* dest, std::uint16_t code)
{
    // Only the progress range from fpInitModem to fpFinished has texts; any other code writes an
    // empty string.
    if (code >= fpInitModem && code <= fpFinished)
        return RozaLoadZ(dest, static_cast<std::int16_t>(code));
    dest[0] = '\0';
    return dest;
}

std::string_view FaxLogCodeText(TFaxLogCode code)
{
    switch (code) {
    case lfaxNone: return "none";
    case lfaxTransmitStart: return "transmit started";
    case lfaxTransmitOk: return "transmit finished okay";
    case lfaxTransmitFail: return "transmit failed";
    case lfaxReceiveStart: return "receive started";
    case lfaxReceiveOk: return "receive finished okay";
    case lfaxReceiveSkip: return "receive skipped on request";
    case lfaxReceiveFail: return "receive failed";
    }
    return {};
}

// The text is looked up by the absolute code while the stored code keeps its sign: -5 reads the
// text of 5 and keeps -5.
EAPDException::EAPDException(int code) : ECodedError(RozaLoadStr(static_cast<std::int16_t>(absCode(code))), code) {}

EAPDException::EAPDException(const std::string& message) : ECodedError(message, 0) {}

namespace {

template <class E>
[[noreturn]] void raiseAs(int code)
{
    // One instance per class gives the table plain function pointers. Each throws its class built
    // from the code, through the constructor that every family inherits from EAPDException.
    throw E(code);
}

// The exception class of each code; codes not listed raise the root class.
constexpr std::pair<int, void (*)(int)> kExceptionOfCode[] = {
    {ecBadArgument, raiseAs<EBadArgument>},
    {ecGotQuitMsg, raiseAs<EGotQuitMsg>},
    {ecBufferTooBig, raiseAs<EBufferTooBig>},
    {ecPortNotAssigned, raiseAs<EPortNotAssigned>},
    {ecInternal, raiseAs<EInternal>},
    {ecModemNotAssigned, raiseAs<EModemNotAssigned>},
    {ecPhonebookNotAssigned, raiseAs<EPhonebookNotAssigned>},
    {ecCannotUseWithWinSock, raiseAs<ECannotUseWithWinSock>},
    {-7003, raiseAs<EInternal>},
    {-7006, raiseAs<EInternal>},
    {-7012, raiseAs<EInternal>},

    {ecBadId, raiseAs<EBadId>},
    {ecBaudRate, raiseAs<EBaudRate>},
    {ecByteSize, raiseAs<EByteSize>},
    {ecDefault, raiseAs<EDefault>},
    {ecHardware, raiseAs<EHardware>},
    {ecMemory, raiseAs<EMemory>},
    {ecCommNotOpen, raiseAs<ECommNotOpen>},
    {ecAlreadyOpen, raiseAs<EAlreadyOpen>},
    {ecNoHandles, raiseAs<ENoHandles>},
    {ecNoTimers, raiseAs<ENoTimers>},
    {ecNoPortSelected, raiseAs<ENoPortSelected>},
    {ecNotOpenedByTapi, raiseAs<ENotOpenedByTapi>},

    {ecNullApi, raiseAs<ENullApi>},
    {ecRegisterHandlerFailed, raiseAs<ERegisterHandlerFailed>},
    {ecPutBlockFail, raiseAs<EPutBlockFail>},
    {ecGetBlockFail, raiseAs<EGetBlockFail>},
    {ecOutputBufferTooSmall, raiseAs<EOutputBufferTooSmall>},
    {ecBufferIsEmpty, raiseAs<EBufferIsEmpty>},
    {ecTracingNotEnabled, raiseAs<ETracingNotEnabled>},
    {ecLoggingNotEnabled, raiseAs<ELoggingNotEnabled>},
    {ecBaseAddressNotSet, raiseAs<EBaseAddressNotSet>},

    {ecModemNotStarted, raiseAs<EModemNotStarted>},
    {ecModemBusy, raiseAs<EModemBusy>},
    {ecModemNotDialing, raiseAs<EModemNotDialing>},
    {ecNotDialing, raiseAs<ENotDialing>},
    {ecAlreadyDialing, raiseAs<EAlreadyDialing>},
    {ecModemNotResponding, raiseAs<EModemNotResponding>},
    {ecModemRejectedCommand, raiseAs<EModemRejectedCommand>},
    {ecModemStatusMismatch, raiseAs<EModemStatusMismatch>},

    {ecNoMoreTriggers, raiseAs<ENoMoreTriggers>},
    {ecTriggerTooLong, raiseAs<ETriggerTooLong>},
    {ecBadTriggerHandle, raiseAs<EBadTriggerHandle>},

    {ecTimeout, raiseAs<EProtocol>},
    {ecTooManyErrors, raiseAs<EProtocol>},
    {ecSequenceError, raiseAs<EProtocol>},

    {ecKeyTooLong, raiseAs<EKeyTooLong>},
    {ecDataTooLarge, raiseAs<EDataTooLarge>},
    {ecIniWrite, raiseAs<EIniWrite>},
    {ecIniRead, raiseAs<EIniRead>},
    {ecRecordExists, raiseAs<ERecordExists>},
    {ecRecordNotFound, raiseAs<ERecordNotFound>},
    {ecDatabaseFull, raiseAs<EDatabaseFull>},
    {ecDatabaseEmpty, raiseAs<EDatabaseEmpty>},
    {ecBadFieldList, raiseAs<EBadFieldList>},
    {ecBadFieldForIndex, raiseAs<EBadFieldForIndex>},

    {ecFaxBadFormat, raiseAs<EFaxBadFormat>},
    {ecBadGraphicsFormat, raiseAs<EBadGraphicsFormat>},
    {ecConvertAbort, raiseAs<EConvertAbort>},
    {ecUnpackAbort, raiseAs<EUnpackAbort>},
    {ecCantMakeBitmap, raiseAs<ECantMakeBitmap>},
    {ecInvalidPageNumber, raiseAs<EInvalidPageNumber>},
    {ecFaxBadMachine, raiseAs<EFaxBadMachine>},
    {ecFaxBadModemResult, raiseAs<EFaxBadModemResult>},
    {ecFaxTrainError, raiseAs<EFaxTrainError>},
    {ecFaxInitError, raiseAs<EFaxInitError>},
    {ecFaxBusy, raiseAs<EFaxBusy>},
    {ecFaxVoiceCall, raiseAs<EFaxVoiceCall>},
    {ecFaxDataCall, raiseAs<EFaxDataCall>},
    {ecFaxNoDialTone, raiseAs<EFaxNoDialTone>},
    {ecFaxNoCarrier, raiseAs<EFaxNoCarrier>},
    {ecFaxSessionError, raiseAs<EFaxSessionError>},
    {ecFaxPageError, raiseAs<EFaxPageError>},

    {ecCallUnavail, raiseAs<ETapiCallUnavail>},
    {ecInvalPointer, raiseAs<ETapiInvalPointer>},
    {ecOperationFailed, raiseAs<ETapiOperationFailed>},
    {ecOperationUnavail, raiseAs<ETapiOperationUnavail>},
    {ecTapiBusy, raiseAs<ETapiBusy>},
    {ecRasLoadFail, raiseAs<ERasLoadFail>},
};

} // namespace

int CheckException(bool componentLoading, int code)
{
    // Non-errors, and every code while the component loads, come back unchanged.
    if (code >= 0 || componentLoading)
        return code;

    // The I/O range is raised as the runtime's input/output error with the positive number and its
    // text; out of memory has its own class.
    if (code >= ecHardwareFailure && code <= ecFileNotFound) {
        if (code == ecOutOfMemory)
            throw EOutOfMemory();
        throw EInOutError(RozaLoadStr(static_cast<std::int16_t>(-code)), -code);
    }

    // A linear search of the table. A match throws, so the loop ends only when no entry matches.
    for (const auto& [listed, raiseIt] : kExceptionOfCode)
        if (listed == code)
            raiseIt(code);
    throw EAPDException(std::string("Roza exception"));
}

int XlatException(const std::exception& e)
{
    // A coded error is checked first, so EAPDException and its families give their own code back.
    // The root raised for an unlisted code gives 0.
    if (const auto* coded = dynamic_cast<const ECodedError*>(&e))
        return coded->Code();
    // EInOutError holds the positive number, so one with ErrorCode 5 gives -5, the code
    // CheckException raised it from.
    if (const auto* io = dynamic_cast<const EInOutError*>(&e))
        return -io->ErrorCode();
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return ecOutOfMemory;
    return ecForeignException;
}

int XlatException(std::exception_ptr e)
{
    // A null pointer skips the rethrow and, like any exception not derived from std::exception,
    // ends as ecForeignException.
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& caught) {
        return XlatException(caught);
    } catch (...) {
    }
    return ecForeignException;
}
