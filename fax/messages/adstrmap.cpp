/*
 * Builds the message table that maps each status or error code to its display text, and looks
 * texts up in it. buildTable merges the Texts array with the dispatch log's type and subtype
 * names, sorts the result by absolute code and rejects two entries of one magnitude.
 * AdMessageNumberLookup builds an English and a Chinese table once, on first call, and returns the
 * one for the running edition. AdMessageLookup binary-searches that table by magnitude. The sort
 * key and the search key must both stay the absolute value, or lookups miss entries that are
 * present.
 */
#include "fax/messages/adstrmap.h"

#include "base/adexcept_codes.h"
#include "base/dispatchtypes.h"
#include "base/edition.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// One hand-written text of a code; buildTable falls back to english whenever chinese is empty, so
// an entry needs chinese only where the Chinese edition says something different.
struct Entry {
    std::int32_t code;
    std::string_view english;
    std::string_view chinese = {}; // empty: the English text serves both editions
};

// Texts of the codes, in no particular order: the table is sorted when it is built.
constexpr Entry Texts[] = {
    {ecOK, "OK"},

    {ecFileNotFound, "File not found"},
    {ecPathNotFound, "Path not found"},
    {ecTooManyFiles, "Too many open files"},
    {ecAccessDenied, "File access denied"},
    {ecInvalidHandle, "Invalid file handle"},
    {ecOutOfMemory, "Insufficient memory"},
    {ecInvalidDrive, "Invalid drive"},
    {ecNoMoreFiles, "No more files"},
    {ecDiskRead, "Attempt to read beyond end of file"},
    {ecDiskFull, "Disk is full"},
    {ecNotAssigned, "File/device not assigned"},
    {ecNotOpen, "File/device not open"},
    {ecNotOpenInput, "File/device not open for input"},
    {ecNotOpenOutput, "File/device not open for output"},
    {ecWriteProtected, "Disk is write-protected"},
    {ecUnknownUnit, "Unknown disk unit"},
    {ecDriveNotReady, "Drive is not ready"},
    {ecUnknownCommand, "Unknown command"},
    {ecCrcError, "Data error"},
    {ecBadStructLen, "Bad request structure length"},
    {ecSeekError, "Seek error"},
    {ecUnknownMedia, "Unknown media type"},
    {ecSectorNotFound, "Disk sector not found"},
    {ecOutOfPaper, "Printer is out of paper"},
    {ecDeviceWrite, "Device write error"},
    {ecDeviceRead, "Device read error"},
    {ecHardwareFailure, "General failure"},

    {ecBadArgument, "Bad argument passed to function"},
    {ecGotQuitMsg, "Got quit message"},
    {ecBufferTooBig, "Buffer too big"},
    {ecPortNotAssigned, "ComPort component not assigned"},
    {ecInternal, "Internal error creating window class"},
    {ecModemNotAssigned, "Modem component not assigned"},
    {ecPhonebookNotAssigned, "Phonebook component not assigned"},
    {ecCannotUseWithWinSock, "Component not compatible with WinSock"},

    {ecBadId, "ie_BadId - bad or unsupported device"},
    {ecBaudRate, "ie_Baudrate - unsupported baud rate"},
    {ecByteSize, "ie_ByteSize - invalid byte size"},
    {ecDefault, "ie_Default - error in default parameters"},
    {ecHardware, "ie_Hardware - hardware not present"},
    {ecMemory, "ie_Memory - unable to allocate queues"},
    {ecCommNotOpen, "ie_NOpen - device not open"},
    {ecAlreadyOpen, "ie_Open - device already open"},
    {ecNoHandles, "No more handles, can't open port"},
    {ecNoTimers, "No timers available"},
    {ecNoPortSelected, "No port selected"},
    {ecNotOpenedByTapi, "Port not opened by the telephony device"},

    {ecNullApi, "No device layer selected"},
    {ecNotSupported, "Function not supported by this device layer"},
    {ecRegisterHandlerFailed, "Failed to register handler"},
    {ecPutBlockFail, "Failed to put block"},
    {ecGetBlockFail, "Failed to get block"},
    {ecOutputBufferTooSmall, "Output buffer too small for block"},
    {ecBufferIsEmpty, "Buffer is empty"},
    {ecTracingNotEnabled, "Tracing not enabled"},
    {ecLoggingNotEnabled, "Logging not enabled"},
    {ecBaseAddressNotSet, "Base address not set"},

    {ecModemNotStarted, "Modem not started"},
    {ecModemBusy, "Modem is busy"},
    {ecModemNotDialing, "Modem not dialing"},
    {ecNotDialing, "Not dialing"},
    {ecAlreadyDialing, "Already dialing"},
    {ecModemNotResponding, "Modem not responding"},
    {ecModemRejectedCommand, "Modem rejected command"},
    {ecModemStatusMismatch, "Modem status mismatch"},

    {ecNoMoreTriggers, "No more trigger slots"},
    {ecTriggerTooLong, "Trigger data too long"},
    {ecBadTriggerHandle, "Bad trigger handle"},

    {ecCancelRequested, "Cancel requested", "取消请求"},
    {ecTimeout, "Fatal time out", "致命的超时"},
    {ecTooManyErrors, "Too many errors during protocol"},
    {ecSequenceError, "Sequence error in protocol"},
    {ecNoFilename, "No filename specified in protocol receive"},

    {ecKeyTooLong, "Key string too long"},
    {ecDataTooLarge, "Data string too long"},
    {ecIniWrite, "Error writing INI file"},
    {ecIniRead, "Error reading INI file"},
    {ecRecordExists, "Record already exists"},
    {ecRecordNotFound, "Record not found"},
    {ecDatabaseFull, "Database is full"},
    {ecDatabaseEmpty, "Database is empty"},
    {ecBadFieldList, "Bad field list"},
    {ecBadFieldForIndex, "Bad field for index"},

    {ecFaxBadFormat, "File is not an APF file"},
    {ecBadGraphicsFormat, "Unsupported graphics file format"},
    {ecConvertAbort, "User aborted fax conversion"},
    {ecUnpackAbort, "User aborted fax unpack"},
    {ecCantMakeBitmap, "Bitmap could not be created"},
    {ecFontFileNotFound, "APFAX.FNT not found, or resource bad"},
    {ecInvalidPageNumber, "Invalid page number for fax"},
    {ecEnhFontTooBig, "Font selected for enhanced text converter too large"},

    {ecFaxBadMachine, "Fax incompatible with remote fax"},
    {ecFaxBadModemResult, "Bad response from modem", "来自modem的错误回应"},
    {ecFaxTrainError, "Modems failed to train"},
    {ecFaxInitError, "Error while initializing modem", "初始化modem错误"},
    {ecFaxBusy, "Called fax number was busy", "呼叫的传真号码忙"},
    {ecFaxVoiceCall, "Called fax number answered with voice"},
    {ecFaxDataCall, "Called fax number answered as a data modem"},
    {ecFaxNoDialTone, "No dial tone", "没有拨号音"},
    {ecFaxNoCarrier, "Failed to connect to remote fax", "连接远程传真机失败"},
    {ecFaxSessionError, "Fax failed in mid-session"},
    {ecFaxPageError, "Fax failed at page end"},
    {ecNoAnswer, "Remote fax did not answer", "远程传真机没响应"},

    {ecCallUnavail, "Call unavailable", "无效呼叫"},
    {ecInvalPointer, "Invalid pointer", "无效指示器"},
    {ecOperationFailed, "Operation failed", "操作失败"},
    {ecOperationUnavail, "Operation unavailable", "操作无效"},
    {ecTapiBusy, "Telephony device busy"},
    {ecRasLoadFail, "Unable to load the remote access library"},

    // Status texts of the other protocols that the editions translate
    {4671, "Done", "完成"},
    {4700, "OK", "成功"},
    {4713, "Cancel requested", "取消请求"},

    {fpInitModem, "Initializing modem for fax processing"},
    {fpDialing, "Dialing"},
    {fpBusyWait, "Busy, waiting until redial..."},
    {fpSendPage, "Sending page data"},
    {fpSendPageStatus, "Sending EOP"},
    {fpPageError, "Error sending page"},
    {fpPageOK, "Page accepted by remote"},
    {fpConnecting, "Connecting..."},
    {fpWaiting, "Waiting for incoming call"},
    {fpNoConnect, "No connect on this call"},
    {fpAnswer, "Answering incoming call"},
    {fpIncoming, "Incoming call validated as fax"},
    {fpGetPage, "Getting page data"},
    {fpGetPageResult, "Getting end-of-page signal"},
    {fpCheckMorePages, "Getting end-of-document status"},
    {fpGetHangup, "Getting hangup command"},
    {fpGotHangup, "Got Class 2 FHNG code"},
    {fpSwitchModes, "Switching modes"},
    {fpMonitorEnabled, "Monitoring for incoming faxes"},
    {fpMonitorDisabled, "Not monitoring for incoming faxes"},
    {fpSessionParams, "Getting connection params"},
    {fpGotRemoteID, "Got called-station ID"},
    {fpCancel, "User abort"},
    {fpFinished, "Finished", "完成"},
};

// Builds one edition's table. Each Texts entry takes its Chinese text only when chinese is true
// and the entry has one, otherwise its English text: {ecTooManyErrors} gives the same text in both
// tables, while {fpFinished} differs. The dispatch names are the same in both editions.
std::vector<AdMessageNumberLookupRecord> buildTable(bool chinese)
{
    std::vector<AdMessageNumberLookupRecord> table;
    for (const Entry& e : Texts)
        table.push_back({e.code, chinese && !e.chinese.empty() ? e.chinese : e.english});
    // The dispatch log's vocabulary lives with the dispatch types, so the names exist once.
    for (int kind = 0; kind <= dtUser; ++kind)
        table.push_back({DispatchTypeTextBase + kind, dispatchTypeName(kind)});
    // Subtype numbers without a name are skipped, so gaps in the subtype range leave no empty
    // texts behind. Type names, by contrast, are added for every kind from 0 to dtUser inclusive.
    for (int sub = 0; sub < DispatchSubTypeCount; ++sub)
        if (!dispatchSubTypeName(sub).empty())
            table.push_back({DispatchSubTypeTextBase + sub, dispatchSubTypeName(sub)});

    // Sorted by magnitude because codes may be negative and AdMessageLookup searches on absolute
    // values. In plain signed order, -5 would sort before 2, and a search for magnitude 2 would
    // find 5 at mid 0, move left and miss.
    std::sort(table.begin(), table.end(),
              [](const auto& a, const auto& b) { return std::abs(a.Code) < std::abs(b.Code); });
    // After sorting, entries of equal magnitude are neighbours, so comparing each entry with the
    // one before it finds every duplicate. A code of 7 next to -7 throws here. The check also
    // makes the unstable std::sort harmless, since no two kept entries ever compare equal.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (std::abs(table[i].Code) == std::abs(table[i - 1].Code))
            throw std::logic_error("message table: two entries for one code");
    return table;
}

} // namespace

// Both tables are function-local statics, initialised once and thread-safely on the first call,
// whichever edition is running. If buildTable throws, the exception leaves that call and the next
// call tries again. The returned span views storage that lives until program exit.
std::span<const AdMessageNumberLookupRecord> AdMessageNumberLookup()
{
    static const std::vector<AdMessageNumberLookupRecord> english = buildTable(false);
    static const std::vector<AdMessageNumberLookupRecord> chinese = buildTable(true);
    // The edition is read on every call, so the choice follows isChineseEdition at that moment;
    // neither table is rebuilt.
    return isChineseEdition() ? std::span(chinese) : std::span(english);
}

// Binary search on absolute value over the current edition's table, returning the stored text or
// an empty view when no entry matches. For a table whose magnitudes are 0, 2 and 5, code -5 gives
// wanted 5. At mid 1 it finds 2, so lo becomes 2; at mid 2 it finds 5 and returns that text.
std::string_view AdMessageLookup(std::int16_t code)
{
    const auto table = AdMessageNumberLookup();
    // The int16 is widened before std::abs, so -32768 becomes 32768 instead of overflowing the
    // 16-bit range.
    const int wanted = std::abs(static_cast<int>(code));
    int lo = 0;
    // An empty table gives hi of -1, so the loop never runs and the empty result is returned.
    int hi = static_cast<int>(table.size()) - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int found = std::abs(table[mid].Code);
        if (found == wanted)
            return table[mid].Text;
        // Magnitudes above the wanted one lie left of mid and smaller ones lie right, matching the
        // ascending order that buildTable sets.
        if (found > wanted)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return {};
}
