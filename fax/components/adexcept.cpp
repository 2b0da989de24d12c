/*
 * Turns numeric codes into message text and into typed exceptions, and turns caught exceptions
 * back into codes. Text comes first from the component message map (AdMessageLookup); when that
 * has nothing for a code, the system's description of the code's absolute value is used instead.
 * Either text is cut to at most 255 bytes. CheckException raises the exception class that matches
 * a negative code. XlatException maps a caught exception back to a code, so a code can go out as
 * an exception and come back as the same number.
 */
#include "fax/components/adexcept.h"

#include "fax/components/adstrmap.h"

#include <cstdlib>
#include <cstring>

namespace {

// The 255-byte cap lets RozaLoadZ write into a 256-byte buffer: 255 text bytes plus the
// terminator.
constexpr std::size_t MaxText = 255;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutUtf8(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::size_t end = limit;
    // The loop backs up over UTF-8 continuation bytes (10xxxxxx) so that a cut character is
    // dropped whole. Example: 300 bytes with a 3-byte character at 254..256 and limit 255.
    // text[255] is a continuation byte, so end becomes 254. text[254] is the lead byte, so the
    // loop stops and 254 bytes are kept.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// The system's own text for an error number, or "" when it knows none. Language-neutral: the
// untranslated description, whatever the user's locale (strerror would follow LC_MESSAGES).
std::string systemText(int number)
{
    // strerrordesc_np returns null for a number the C library has no description for.
    const char* text = strerrordesc_np(number);
    if (text == nullptr)
        return {};
    std::string cleaned;
    for (const char* p = text; *p != '\0' && cleaned.size() < MaxText; ++p) {
        // Each control byte (below 32) becomes a space. Bytes of 128 and above pass through
        // because of the unsigned comparison.
        const char c = static_cast<unsigned char>(*p) < 32 ? ' ' : *p;
        // Runs of spaces collapse to one, whether they came from control bytes or from the text
        // itself.
        if (c == ' ' && !cleaned.empty() && cleaned.back() == ' ')
            continue;
        cleaned.push_back(c);
    }
    return cleaned;
}

int absCode(int code)
{
    // The code is first narrowed to 16 bits, as every message code here is, and then made
    // positive.
    return std::abs(static_cast<int>(static_cast<std::int16_t>(code)));
}

} // namespace

std::string MessageNumberToString(std::int16_t code)
{
    return cutUtf8(AdMessageLookup(code), MaxText);
}

std::string RozaLoadStr(std::int16_t code)
{
    std::string text = MessageNumberToString(code);
    if (!text.empty())
        return text;
    // This fallback is reached only when the map has no text. It looks up the absolute value, so
    // codes -2 and 2 both get the system text for number 2.
    return cutUtf8(systemText(std::abs(static_cast<int>(code))), MaxText);
}

std::string ErrorMsg(std::int16_t code)
{
    return RozaLoadStr(code);
}

// dest must hold at least 256 bytes, because RozaLoadStr returns at most 255 bytes and a
// terminator follows.
char* RozaLoadZ(char* dest, std::int16_t code)
{
    const std::string text = RozaLoadStr(code);
    std::memcpy(dest, text.data(), text.size());
    dest[text.size()] = '\0';
    return dest;
}

char* afStatusMsg(char* dest, std::uint16_t code)
{
    // Only fax progress codes get text here. Any other code gives an empty string rather than an
    // unrelated error message.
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
    // A value outside the listed enumerators gives an empty view.
    return {};
}

// The message is looked up with the positive form of the code, while the exception keeps the code
// as passed.
EAPDException::EAPDException(int code) : ECodedError(RozaLoadStr(static_cast<std::int16_t>(absCode(code))), code) {}

EAPDException::EAPDException(const std::string& message) : ECodedError(message, 0) {}

int CheckException(bool componentLoading, int code)
{
    // Non-negative codes pass through untouched. While components load, negative codes are
    // returned instead of thrown.
    if (code >= 0 || componentLoading)
        return code;

    // Codes in this range are I/O results. EInOutError carries them negated, as positive numbers,
    // and XlatException negates them back.
    if (code >= ecHardwareFailure && code <= ecFileNotFound) {
        if (code == ecOutOfMemory)
            throw EOutOfMemory();
        throw EInOutError(RozaLoadStr(static_cast<std::int16_t>(-code)), -code);
    }

    switch (code) {
    case ecBadArgument: throw EBadArgument(code);
    case ecGotQuitMsg: throw EGotQuitMsg(code);
    case ecBufferTooBig: throw EBufferTooBig(code);
    case ecPortNotAssigned: throw EPortNotAssigned(code);
    case ecInternal: throw EInternal(code);
    case ecModemNotAssigned: throw EModemNotAssigned(code);
    case ecPhonebookNotAssigned: throw EPhonebookNotAssigned(code);
    case ecCannotUseWithWinSock: throw ECannotUseWithWinSock(code);
    // These three codes get the same EInternal as ecInternal.
    case -7003:
    case -7006:
    case -7012: throw EInternal(code);

    case ecBadId: throw EBadId(code);
    case ecBaudRate: throw EBaudRate(code);
    case ecByteSize: throw EByteSize(code);
    case ecDefault: throw EDefault(code);
    case ecHardware: throw EHardware(code);
    case ecMemory: throw EMemory(code);
    case ecCommNotOpen: throw ECommNotOpen(code);
    case ecAlreadyOpen: throw EAlreadyOpen(code);
    case ecNoHandles: throw ENoHandles(code);
    case ecNoTimers: throw ENoTimers(code);
    case ecNoPortSelected: throw ENoPortSelected(code);
    case ecNotOpenedByTapi: throw ENotOpenedByTapi(code);

    case ecNullApi: throw ENullApi(code);
    case ecRegisterHandlerFailed: throw ERegisterHandlerFailed(code);
    case ecPutBlockFail: throw EPutBlockFail(code);
    case ecGetBlockFail: throw EGetBlockFail(code);
    case ecOutputBufferTooSmall: throw EOutputBufferTooSmall(code);
    case ecBufferIsEmpty: throw EBufferIsEmpty(code);
    case ecTracingNotEnabled: throw ETracingNotEnabled(code);
    case ecLoggingNotEnabled: throw ELoggingNotEnabled(code);
    case ecBaseAddressNotSet: throw EBaseAddressNotSet(code);

    case ecModemNotStarted: throw EModemNotStarted(code);
    case ecModemBusy: throw EModemBusy(code);
    case ecModemNotDialing: throw EModemNotDialing(code);
    case ecNotDialing: throw ENotDialing(code);
    case ecAlreadyDialing: throw EAlreadyDialing(code);
    case ecModemNotResponding: throw EModemNotResponding(code);
    case ecModemRejectedCommand: throw EModemRejectedCommand(code);
    case ecModemStatusMismatch: throw EModemStatusMismatch(code);

    case ecNoMoreTriggers: throw ENoMoreTriggers(code);
    case ecTriggerTooLong: throw ETriggerTooLong(code);
    case ecBadTriggerHandle: throw EBadTriggerHandle(code);

    case ecTimeout:
    case ecTooManyErrors:
    case ecSequenceError: throw EProtocol(code);

    case ecKeyTooLong: throw EKeyTooLong(code);
    case ecDataTooLarge: throw EDataTooLarge(code);
    case ecIniWrite: throw EIniWrite(code);
    case ecIniRead: throw EIniRead(code);
    case ecRecordExists: throw ERecordExists(code);
    case ecRecordNotFound: throw ERecordNotFound(code);
    case ecDatabaseFull: throw EDatabaseFull(code);
    case ecDatabaseEmpty: throw EDatabaseEmpty(code);
    case ecBadFieldList: throw EBadFieldList(code);
    case ecBadFieldForIndex: throw EBadFieldForIndex(code);

    case ecFaxBadFormat: throw EFaxBadFormat(code);
    case ecBadGraphicsFormat: throw EBadGraphicsFormat(code);
    case ecConvertAbort: throw EConvertAbort(code);
    case ecUnpackAbort: throw EUnpackAbort(code);
    case ecCantMakeBitmap: throw ECantMakeBitmap(code);
    case ecInvalidPageNumber: throw EInvalidPageNumber(code);
    case ecFaxBadMachine: throw EFaxBadMachine(code);
    case ecFaxBadModemResult: throw EFaxBadModemResult(code);
    case ecFaxTrainError: throw EFaxTrainError(code);
    case ecFaxInitError: throw EFaxInitError(code);
    case ecFaxBusy: throw EFaxBusy(code);
    case ecFaxVoiceCall: throw EFaxVoiceCall(code);
    case ecFaxDataCall: throw EFaxDataCall(code);
    case ecFaxNoDialTone: throw EFaxNoDialTone(code);
    case ecFaxNoCarrier: throw EFaxNoCarrier(code);
    case ecFaxSessionError: throw EFaxSessionError(code);
    case ecFaxPageError: throw EFaxPageError(code);

    case ecCallUnavail: throw ETapiCallUnavail(code);
    case ecInvalPointer: throw ETapiInvalPointer(code);
    case ecOperationFailed: throw ETapiOperationFailed(code);
    case ecOperationUnavail: throw ETapiOperationUnavail(code);
    case ecTapiBusy: throw ETapiBusy(code);
    case ecRasLoadFail: throw ERasLoadFail(code);
    default: break;
    }
    // Any negative code not listed here ends up as a generic EAPDException with code 0.
    throw EAPDException(std::string("Roza exception"));
}

int XlatException(const std::exception& e)
{
    // ECodedError is tested first, so its stored code wins for any class derived from it.
    if (const auto* coded = dynamic_cast<const ECodedError*>(&e))
        return coded->Code();
    if (const auto* io = dynamic_cast<const EInOutError*>(&e))
        return -io->ErrorCode();
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return ecOutOfMemory;
    return ecForeignException;
}

// A null pointer, or an exception not derived from std::exception, gives ecForeignException.
int XlatException(std::exception_ptr e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::exception& caught) {
        return XlatException(caught);
    } catch (...) {
    }
    return ecForeignException;
}
