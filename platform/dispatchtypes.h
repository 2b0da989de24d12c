/*
 * Numbers the kinds and subkinds of dispatch-log entries and gives each one a printable name. The
 * enums fix the numbers, and the name tables are indexed by those same numbers. The static_asserts
 * tie each table's length to the last enumerator, so a value added without a name fails to
 * compile. Subkinds 23 to 29 are unused and have empty names. dispatchTypeName and
 * dispatchSubTypeName turn any int into a name and give an empty view when it is out of range.
 */
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

// Kinds and subkinds of dispatch-log entries. Their names are the log's vocabulary: the message
// table holds them at 15001 + kind and 15100 + subkind, and the log file writes them. The fax
// transmit states are subkinds 30 + state number, named after the states.

enum TDispatchType : std::uint8_t {
    // Each value must equal the index of its name in DispatchTypeNames; the underlying type is
    // uint8_t, so kinds stay below 256.
    dtNone = 0,
    dtDispatch = 1,
    dtTrigger = 2,
    dtError = 3,
    dtThread = 4,
    dtTriggerAlloc = 5,
    dtTriggerDispose = 6,
    dtTriggerHandlerAlloc = 7,
    dtTriggerHandlerDispose = 8,
    dtTriggerDataChange = 9,
    dtTelnet = 10,
    dtFax = 11,
    dtUser = 12,
};

enum TDispatchSubType : std::uint8_t {
    dstNone = 0,
    dstReadCom = 1,
    dstWriteCom = 2,
    dstLineStatus = 3,
    dstModemStatus = 4,
    dstAvail = 5,
    dstTimer = 6,
    dstData = 7,
    dstStatus = 8,
    dstThreadStart = 9,
    dstThreadExit = 10,
    dstThreadSleep = 11,
    dstThreadWake = 12,
    dstDataTrigger = 13,
    dstTimerTrigger = 14,
    dstStatusTrigger = 15,
    dstAvailTrigger = 16,
    dstWndHandler = 17,
    dstProcHandler = 18,
    dstEventHandler = 19,
    dstModemLines = 20,
    dstFlowControl = 21,
    dstBaudRate = 22,
    // The fax-transmit states start here and leave 23 to 29 unused. State n is subkind 30 + n, so
    // dsttfDone, 78, is state 48.
    dsttfNone = 30,
    dsttfGetEntry = 31,
    dsttfInit = 32,
    dsttf1Init1 = 33,
    dsttf2Init1 = 34,
    dsttf2Init1A = 35,
    dsttf2Init1B = 36,
    dsttf2Init2 = 37,
    dsttf2Init3 = 38,
    dsttfDial = 39,
    dsttfRetryWait = 40,
    dsttf1Connect = 41,
    dsttf1SendTSI = 42,
    dsttf1TSIResponse = 43,
    dsttf1DCSResponse = 44,
    dsttf1TrainStart = 45,
    dsttf1TrainFinish = 46,
    dsttf1WaitCFR = 47,
    dsttf1WaitPageConnect = 48,
    dsttf2Connect = 49,
    dsttf2GetParams = 50,
    dsttfWaitXon = 51,
    dsttfWaitFreeHeader = 52,
    dsttfSendPageHeader = 53,
    dsttfOpenCover = 54,
    dsttfSendCover = 55,
    dsttfPrepPage = 56,
    dsttfSendPage = 57,
    dsttfDrainPage = 58,
    dsttf1PageEnd = 59,
    dsttf1PrepareEOP = 60,
    dsttf1SendEOP = 61,
    dsttf1WaitMPS = 62,
    dsttf1WaitEOP = 63,
    dsttf1WaitMCF = 64,
    dsttf1SendDCN = 65,
    dsttf1Hangup = 66,
    dsttf1WaitHangup = 67,
    dsttf2SendEOP = 68,
    dsttf2WaitFPTS = 69,
    dsttf2WaitFET = 70,
    dsttf2WaitPageOK = 71,
    dsttf2SendNewParams = 72,
    dsttf2NextPage = 73,
    dsttf20CheckPage = 74,
    dsttfClose = 75,
    dsttfCompleteOK = 76,
    dsttfAbort = 77,
    dsttfDone = 78,
};

// Message-table numbers: kind 3 (Error) is text 15004, and subkind 7 (Data) is text 15107.
inline constexpr int DispatchTypeTextBase = 15001;
inline constexpr int DispatchSubTypeTextBase = 15100;
inline constexpr int DispatchSubTypeFirstFaxState = 30;

// Names are in enum order. The assert below checks only the count, so a name moved out of its
// place still compiles.
inline constexpr std::string_view DispatchTypeNames[] = {
    "None", "Dispatch", "Trigger", "Error", "Thread", "TriggerAlloc", "TriggerDispose", "TriggerHandlerAlloc", "TriggerHandlerDispose", "TriggerDataChange", "Telnet", "Fax", "User",
};
static_assert(std::size(DispatchTypeNames) == dtUser + 1);

// Empty where a subkind number is unused.
inline constexpr std::string_view DispatchSubTypeNames[] = {
    "None", "ReadCom", "WriteCom", "LineStatus", "ModemStatus", "Avail",
    "Timer", "Data", "Status", "ThreadStart", "ThreadExit", "ThreadSleep",
    "ThreadWake", "DataTrigger", "TimerTrigger", "StatusTrigger", "AvailTrigger", "WndHandler",
    "ProcHandler", "EventHandler", "ModemLines", "FlowControl", "BaudRate", "",
    "", "", "", "", "", "",
    "tfNone", "tfGetEntry", "tfInit", "tf1Init1", "tf2Init1", "tf2Init1A",
    "tf2Init1B", "tf2Init2", "tf2Init3", "tfDial", "tfRetryWait", "tf1Connect",
    "tf1SendTSI", "tf1TSIResponse", "tf1DCSResponse", "tf1TrainStart", "tf1TrainFinish", "tf1WaitCFR",
    "tf1WaitPageConnect", "tf2Connect", "tf2GetParams", "tfWaitXon", "tfWaitFreeHeader", "tfSendPageHeader",
    "tfOpenCover", "tfSendCover", "tfPrepPage", "tfSendPage", "tfDrainPage", "tf1PageEnd",
    "tf1PrepareEOP", "tf1SendEOP", "tf1WaitMPS", "tf1WaitEOP", "tf1WaitMCF", "tf1SendDCN",
    "tf1Hangup", "tf1WaitHangup", "tf2SendEOP", "tf2WaitFPTS", "tf2WaitFET", "tf2WaitPageOK",
    "tf2SendNewParams", "tf2NextPage", "tf20CheckPage", "tfClose", "tfCompleteOK", "tfAbort",
    "tfDone",
};
static_assert(std::size(DispatchSubTypeNames) == dsttfDone + 1);

constexpr std::string_view dispatchTypeName(int kind)
{
    // A negative or too large kind gives an empty view instead of reading past the table; kind 13,
    // for example, returns empty.
    return kind >= 0 && kind <= dtUser ? DispatchTypeNames[kind] : std::string_view{};
}

constexpr std::string_view dispatchSubTypeName(int subkind)
{
    // A subkind from 23 to 29 also comes back empty, from the table itself, so a caller cannot
    // tell an unused number from one out of range.
    return subkind >= 0 && subkind <= dsttfDone ? DispatchSubTypeNames[subkind] : std::string_view{};
}
