#pragma once

#include "base/adexcept_codes.h"
#include "base/codederror.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

// Texts of codes. Codes travel as 16-bit values here, as they do through the finish notification.

// The table text of `code`, at most 255 characters, or "" when the table has no entry.
std::string MessageNumberToString(std::int16_t code);
// The table text, or else the operating system's text for error number |code| (control
// characters made spaces, runs of spaces collapsed), or "".
std::string RozaLoadStr(std::int16_t code);
// The same as RozaLoadStr: the text of an error code for logs and message boxes.
std::string ErrorMsg(std::int16_t code);
// RozaLoadStr into `dest` (room for 256 bytes), zero-terminated; returns dest.
char* RozaLoadZ(char* dest, std::int16_t code);
// The text of a fax progress code (4801..4843) into `dest` (256 bytes); "" for any other code.
char* afStatusMsg(char* dest, std::uint16_t code);

// The short text of a fax log code ("transmit started" ...).
std::string_view FaxLogCodeText(TFaxLogCode code);

// Exceptions built from codes. EAPDException is the components' root (below the system's
// ECodedError); families below it, one class per code that has its own, each adding nothing.
class EAPDException : public ECodedError
{
public:
    // Message: the text of |code|; ErrorCode: the code with its sign.
    explicit EAPDException(int code);
    // Message as given; ErrorCode 0.
    explicit EAPDException(const std::string& message);

    int ErrorCode() const { return Code(); }
};

// The runtime's input/output error: ErrorCode is the positive I/O result number.
class EInOutError : public std::runtime_error
{
public:
    EInOutError(const std::string& message, int errorCode) : std::runtime_error(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// The runtime's out-of-memory error.
class EOutOfMemory : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "Out of memory"; }
};

#define ADEXCEPT_CLASS(Name, Base)                                                                                     \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    };

ADEXCEPT_CLASS(EGeneral, EAPDException)
ADEXCEPT_CLASS(EOpenComm, EAPDException)
ADEXCEPT_CLASS(ESerialIO, EAPDException)
ADEXCEPT_CLASS(EModem, EAPDException)
ADEXCEPT_CLASS(ETrigger, EAPDException)
ADEXCEPT_CLASS(EPacket, EAPDException)
ADEXCEPT_CLASS(EProtocol, EAPDException)
ADEXCEPT_CLASS(EINI, EAPDException)
ADEXCEPT_CLASS(EFax, EAPDException)
ADEXCEPT_CLASS(ETapi, EAPDException)
ADEXCEPT_CLASS(ERas, EAPDException)
ADEXCEPT_CLASS(EAdTerminal, EAPDException)
ADEXCEPT_CLASS(EXML, EAPDException)
ADEXCEPT_CLASS(EStateMachine, EAPDException)

ADEXCEPT_CLASS(EBadArgument, EGeneral)
ADEXCEPT_CLASS(EGotQuitMsg, EGeneral)
ADEXCEPT_CLASS(EBufferTooBig, EGeneral)
ADEXCEPT_CLASS(EPortNotAssigned, EGeneral)
ADEXCEPT_CLASS(EInternal, EGeneral)
ADEXCEPT_CLASS(EModemNotAssigned, EGeneral)
ADEXCEPT_CLASS(EPhonebookNotAssigned, EGeneral)
ADEXCEPT_CLASS(ECannotUseWithWinSock, EGeneral)

ADEXCEPT_CLASS(EBadId, EOpenComm)
ADEXCEPT_CLASS(EBaudRate, EOpenComm)
ADEXCEPT_CLASS(EByteSize, EOpenComm)
ADEXCEPT_CLASS(EDefault, EOpenComm)
ADEXCEPT_CLASS(EHardware, EOpenComm)
ADEXCEPT_CLASS(EMemory, EOpenComm)
ADEXCEPT_CLASS(ECommNotOpen, EOpenComm)
ADEXCEPT_CLASS(EAlreadyOpen, EOpenComm)
ADEXCEPT_CLASS(ENoHandles, EOpenComm)
ADEXCEPT_CLASS(ENoTimers, EOpenComm)
ADEXCEPT_CLASS(ENoPortSelected, EOpenComm)
ADEXCEPT_CLASS(ENotOpenedByTapi, EOpenComm)

ADEXCEPT_CLASS(ENullApi, ESerialIO)
ADEXCEPT_CLASS(ERegisterHandlerFailed, ESerialIO)
ADEXCEPT_CLASS(EPutBlockFail, ESerialIO)
ADEXCEPT_CLASS(EGetBlockFail, ESerialIO)
ADEXCEPT_CLASS(EOutputBufferTooSmall, ESerialIO)
ADEXCEPT_CLASS(EBufferIsEmpty, ESerialIO)
ADEXCEPT_CLASS(ETracingNotEnabled, ESerialIO)
ADEXCEPT_CLASS(ELoggingNotEnabled, ESerialIO)
ADEXCEPT_CLASS(EBaseAddressNotSet, ESerialIO)

ADEXCEPT_CLASS(EModemNotStarted, EModem)
ADEXCEPT_CLASS(EModemBusy, EModem)
ADEXCEPT_CLASS(EModemNotDialing, EModem)
ADEXCEPT_CLASS(ENotDialing, EModem)
ADEXCEPT_CLASS(EAlreadyDialing, EModem)
ADEXCEPT_CLASS(EModemNotResponding, EModem)
ADEXCEPT_CLASS(EModemRejectedCommand, EModem)
ADEXCEPT_CLASS(EModemStatusMismatch, EModem)

ADEXCEPT_CLASS(ENoMoreTriggers, ETrigger)
ADEXCEPT_CLASS(ETriggerTooLong, ETrigger)
ADEXCEPT_CLASS(EBadTriggerHandle, ETrigger)

ADEXCEPT_CLASS(EKeyTooLong, EINI)
ADEXCEPT_CLASS(EDataTooLarge, EINI)
ADEXCEPT_CLASS(EIniWrite, EINI)
ADEXCEPT_CLASS(EIniRead, EINI)
ADEXCEPT_CLASS(ERecordExists, EINI)
ADEXCEPT_CLASS(ERecordNotFound, EINI)
ADEXCEPT_CLASS(EDatabaseFull, EINI)
ADEXCEPT_CLASS(EDatabaseEmpty, EINI)
ADEXCEPT_CLASS(EBadFieldList, EINI)
ADEXCEPT_CLASS(EBadFieldForIndex, EINI)

ADEXCEPT_CLASS(EFaxBadFormat, EFax)
ADEXCEPT_CLASS(EBadGraphicsFormat, EFax)
ADEXCEPT_CLASS(EConvertAbort, EFax)
ADEXCEPT_CLASS(EUnpackAbort, EFax)
ADEXCEPT_CLASS(ECantMakeBitmap, EFax)
ADEXCEPT_CLASS(EInvalidPageNumber, EFax)
ADEXCEPT_CLASS(EFaxBadMachine, EFax)
ADEXCEPT_CLASS(EFaxBadModemResult, EFax)
ADEXCEPT_CLASS(EFaxTrainError, EFax)
ADEXCEPT_CLASS(EFaxInitError, EFax)
ADEXCEPT_CLASS(EFaxBusy, EFax)
ADEXCEPT_CLASS(EFaxVoiceCall, EFax)
ADEXCEPT_CLASS(EFaxDataCall, EFax)
ADEXCEPT_CLASS(EFaxNoDialTone, EFax)
ADEXCEPT_CLASS(EFaxNoCarrier, EFax)
ADEXCEPT_CLASS(EFaxSessionError, EFax)
ADEXCEPT_CLASS(EFaxPageError, EFax)

ADEXCEPT_CLASS(ETapiCallUnavail, ETapi)
ADEXCEPT_CLASS(ETapiInvalPointer, ETapi)
ADEXCEPT_CLASS(ETapiOperationFailed, ETapi)
ADEXCEPT_CLASS(ETapiOperationUnavail, ETapi)
ADEXCEPT_CLASS(ETapiBusy, ETapi)
ADEXCEPT_CLASS(ERasLoadFail, ERas)

#undef ADEXCEPT_CLASS

// Raises the exception of a negative code and does not return; returns `code` when it is not an
// error, or when the component is loading its stored properties (errors are held back then).
// File and device codes (-162..-2) raise EInOutError (EOutOfMemory for -8); a code without a
// class of its own raises EAPDException("Roza exception") with ErrorCode 0, losing the code.
int CheckException(bool componentLoading, int code);

// For any component that can say whether it is loading (the base component's Loading()).
template <class Component>
int CheckException(const Component* component, int code)
{
    return CheckException(component != nullptr && component->Loading(), code);
}
inline int CheckException(std::nullptr_t, int code)
{
    return CheckException(false, code);
}

// The code of a caught exception: its code for any ECodedError (EAPDException, the platform's
// and the settings store's errors), -ErrorCode for EInOutError,
// ecOutOfMemory for any allocation failure, ecForeignException (-9999) for anything else.
int XlatException(const std::exception& e);
// The same for the exception in flight (call inside catch (...)).
int XlatException(std::exception_ptr e);
