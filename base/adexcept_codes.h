/*
 * Declares plain integer constants grouped by the layer that raises them. Errors sit in bands of a
 * thousand per layer, from I/O results near zero out to fax codes near -8000. Telephony codes lie
 * further out near -13800, and progress codes are positive. A one-byte enum at the end holds the
 * fax log codes.
 */
#pragma once

// The one code space of the fax path: 0 is success, negative codes are errors, 4801..4843 are
// fax progress codes. Constants only, so that every layer (the platform layer included) can
// report in it without linking the message table.

inline constexpr int ecOK = 0;

// File and device input/output: the runtime's I/O result numbers, negated
inline constexpr int ecFileNotFound = -2;
// The runtime's number with its sign flipped: runtime result 3 is ecPathNotFound here, and result
// 101 is ecDiskFull.
inline constexpr int ecPathNotFound = -3;
inline constexpr int ecTooManyFiles = -4;
inline constexpr int ecAccessDenied = -5;
inline constexpr int ecInvalidHandle = -6;
inline constexpr int ecOutOfMemory = -8;
inline constexpr int ecInvalidDrive = -15;
inline constexpr int ecNoMoreFiles = -18;
// Codes from -100 name disk and file-state results; -150 to -162 name device-level failures.
inline constexpr int ecDiskRead = -100;
inline constexpr int ecDiskFull = -101;
inline constexpr int ecNotAssigned = -102;
inline constexpr int ecNotOpen = -103;
inline constexpr int ecNotOpenInput = -104;
inline constexpr int ecNotOpenOutput = -105;
inline constexpr int ecWriteProtected = -150;
inline constexpr int ecUnknownUnit = -151;
inline constexpr int ecDriveNotReady = -152;
inline constexpr int ecUnknownCommand = -153;
inline constexpr int ecCrcError = -154;
inline constexpr int ecBadStructLen = -155;
inline constexpr int ecSeekError = -156;
inline constexpr int ecUnknownMedia = -157;
inline constexpr int ecSectorNotFound = -158;
inline constexpr int ecOutOfPaper = -159;
inline constexpr int ecDeviceWrite = -160;
inline constexpr int ecDeviceRead = -161;
inline constexpr int ecHardwareFailure = -162;

// General errors
inline constexpr int ecBadArgument = -1002;
// The general band starts at -1002 and runs without gaps to -1009.
inline constexpr int ecGotQuitMsg = -1003;
inline constexpr int ecBufferTooBig = -1004;
inline constexpr int ecPortNotAssigned = -1005;
inline constexpr int ecInternal = -1006;
inline constexpr int ecModemNotAssigned = -1007;
inline constexpr int ecPhonebookNotAssigned = -1008;
inline constexpr int ecCannotUseWithWinSock = -1009;

// Serial port opening, in code order (each has an exception class of its own)
inline constexpr int ecBadId = -2001;
// Contiguous from -2001, so the distance below -2000 is the position in the list: -2011,
// ecNoPortSelected, is the eleventh.
inline constexpr int ecBaudRate = -2002;
inline constexpr int ecByteSize = -2003;
inline constexpr int ecDefault = -2004;
inline constexpr int ecHardware = -2005;
inline constexpr int ecMemory = -2006;
inline constexpr int ecCommNotOpen = -2007;
inline constexpr int ecAlreadyOpen = -2008;
inline constexpr int ecNoHandles = -2009;
inline constexpr int ecNoTimers = -2010;
inline constexpr int ecNoPortSelected = -2011;
inline constexpr int ecNotOpenedByTapi = -2012;

// Serial input/output layer
inline constexpr int ecNullApi = -3001;
// Serial I/O codes run from -3001 to -3010 without gaps.
inline constexpr int ecNotSupported = -3002;
inline constexpr int ecRegisterHandlerFailed = -3003;
inline constexpr int ecPutBlockFail = -3004;
inline constexpr int ecGetBlockFail = -3005;
inline constexpr int ecOutputBufferTooSmall = -3006;
inline constexpr int ecBufferIsEmpty = -3007;
inline constexpr int ecTracingNotEnabled = -3008;
inline constexpr int ecLoggingNotEnabled = -3009;
inline constexpr int ecBaseAddressNotSet = -3010;

// Modem
inline constexpr int ecModemNotStarted = -4001;
// Modem codes run from -4001 to -4008.
inline constexpr int ecModemBusy = -4002;
inline constexpr int ecModemNotDialing = -4003;
inline constexpr int ecNotDialing = -4004;
inline constexpr int ecAlreadyDialing = -4005;
inline constexpr int ecModemNotResponding = -4006;
inline constexpr int ecModemRejectedCommand = -4007;
inline constexpr int ecModemStatusMismatch = -4008;

// Triggers of the serial dispatcher
inline constexpr int ecNoMoreTriggers = -5001;
// The trigger codes are -5001 to -5003.
inline constexpr int ecTriggerTooLong = -5002;
inline constexpr int ecBadTriggerHandle = -5003;

// Protocol
inline constexpr int ecCancelRequested = -6005;
// Protocol codes start at -6005 and skip -6007.
inline constexpr int ecTimeout = -6006;
inline constexpr int ecTooManyErrors = -6008;
inline constexpr int ecSequenceError = -6009;
inline constexpr int ecNoFilename = -6010;

// INI database
inline constexpr int ecKeyTooLong = -7001;
// The INI band skips -7003, -7006, -7009 and -7012.
inline constexpr int ecDataTooLarge = -7002;
inline constexpr int ecIniWrite = -7004;
inline constexpr int ecIniRead = -7005;
inline constexpr int ecRecordExists = -7007;
inline constexpr int ecRecordNotFound = -7008;
inline constexpr int ecDatabaseFull = -7010;
inline constexpr int ecDatabaseEmpty = -7011;
inline constexpr int ecBadFieldList = -7013;
inline constexpr int ecBadFieldForIndex = -7014;

// Fax files, conversion, images and fonts
inline constexpr int ecFaxBadFormat = -8001;
// Conversion and image codes run from -8001 to -8005; font and page codes start at -8052.
inline constexpr int ecBadGraphicsFormat = -8002;
inline constexpr int ecConvertAbort = -8003;
inline constexpr int ecUnpackAbort = -8004;
inline constexpr int ecCantMakeBitmap = -8005;
inline constexpr int ecFontFileNotFound = -8052;
inline constexpr int ecInvalidPageNumber = -8053;
inline constexpr int ecEnhFontTooBig = -8055;

// Fax session
inline constexpr int ecFaxBadMachine = -8060;
// The fax session shares the -8000 band, running from -8060 to -8070 with ecNoAnswer at -8074.
inline constexpr int ecFaxBadModemResult = -8061;
inline constexpr int ecFaxTrainError = -8062;
inline constexpr int ecFaxInitError = -8063;
inline constexpr int ecFaxBusy = -8064;
inline constexpr int ecFaxVoiceCall = -8065;
inline constexpr int ecFaxDataCall = -8066;
inline constexpr int ecFaxNoDialTone = -8067;
inline constexpr int ecFaxNoCarrier = -8068;
inline constexpr int ecFaxSessionError = -8069;
inline constexpr int ecFaxPageError = -8070;
inline constexpr int ecNoAnswer = -8074;

// Telephony device layer (the few the message table carries)
inline constexpr int ecCallUnavail = -13805;
// These codes lie beyond the -9999 of ecForeignException, so they can't be confused with it.
inline constexpr int ecInvalPointer = -13853;
inline constexpr int ecOperationFailed = -13872;
inline constexpr int ecOperationUnavail = -13873;
inline constexpr int ecTapiBusy = -13928;
inline constexpr int ecRasLoadFail = -13980;

// What XlatException gives for an exception that carries no code; it has no text.
inline constexpr int ecForeignException = -9999;

// Fax progress
inline constexpr int fpInitModem = 4801;
// Positive, so the sign alone separates progress (above 0) from success (0) and errors (below 0).
inline constexpr int fpDialing = 4802;
inline constexpr int fpBusyWait = 4803;
inline constexpr int fpSendPage = 4804;
inline constexpr int fpSendPageStatus = 4805;
inline constexpr int fpPageError = 4806;
inline constexpr int fpPageOK = 4807;
inline constexpr int fpConnecting = 4808;
// 4801 to 4808 and 4820 to 4828 are separate runs, and 4830 to 4832 and 4840 to 4843 are two more;
// the numbers between them are not used here.
inline constexpr int fpWaiting = 4820;
inline constexpr int fpNoConnect = 4821;
inline constexpr int fpAnswer = 4822;
inline constexpr int fpIncoming = 4823;
inline constexpr int fpGetPage = 4824;
inline constexpr int fpGetPageResult = 4825;
inline constexpr int fpCheckMorePages = 4826;
inline constexpr int fpGetHangup = 4827;
inline constexpr int fpGotHangup = 4828;
inline constexpr int fpSwitchModes = 4830;
inline constexpr int fpMonitorEnabled = 4831;
inline constexpr int fpMonitorDisabled = 4832;
inline constexpr int fpSessionParams = 4840;
inline constexpr int fpGotRemoteID = 4841;
inline constexpr int fpCancel = 4842;
inline constexpr int fpFinished = 4843;

// Fax log codes, carried as one byte; a send run emits lfaxTransmitStart, Ok and Fail.
enum TFaxLogCode : unsigned char {
    // Zero, so a value-initialized TFaxLogCode reads as lfaxNone.
    lfaxNone = 0,
    // Transmit codes 1 to 3 go start, success, failure. Receive codes 4 to 7 follow the same
    // order, with a skip outcome before failure.
    lfaxTransmitStart = 1,
    lfaxTransmitOk = 2,
    lfaxTransmitFail = 3,
    lfaxReceiveStart = 4,
    lfaxReceiveOk = 5,
    lfaxReceiveSkip = 6,
    lfaxReceiveFail = 7,
};
