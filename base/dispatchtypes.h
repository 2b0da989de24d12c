/*
 * Numbers the kinds and subkinds of dispatch-log entries and builds the tables that turn them into
 * names. The fax-state subkinds and their names both expand from the shared send-state list.
 * Adding a state there therefore extends the enum, the table size and the name table together.
 * Both lookup functions check the range and return an empty view outside the table, so a raw
 * logged byte can be passed without checking it first.
 */
#pragma once

#include "base/sendstates_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

// Kinds and subkinds of dispatch-log entries. Their names are the log's vocabulary: the message
// table holds them at 15001 + kind and 15100 + subkind, and the log file writes them. The fax
// transmit states are subkinds 30 + state number, named after the states.

enum TDispatchType : std::uint8_t {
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
// Each send state becomes dsttf plus its name at 30 + its number. For example, 1Init1 (3) becomes
// dsttf1Init1 = 33, and the highest state, 51, gives 81, which still fits the uint8_t base.
#define TELVANE_DST_ENTRY(name, number, after) dsttf##name = 30 + (number),
    TELVANE_SEND_STATES(TELVANE_DST_ENTRY)
#undef TELVANE_DST_ENTRY
};

// A kind's text id is 15001 + kind (dtFax, 11, is 15012), and a subkind's text id is 15100 +
// subkind.
inline constexpr int DispatchTypeTextBase = 15001;
inline constexpr int DispatchSubTypeTextBase = 15100;
inline constexpr int DispatchSubTypeFirstFaxState = 30;

inline constexpr std::string_view DispatchTypeNames[] = {
    "None",
    "Dispatch",
    "Trigger",
    "Error",
    "Thread",
    "TriggerAlloc",
    "TriggerDispose",
    "TriggerHandlerAlloc",
    "TriggerHandlerDispose",
    "TriggerDataChange",
    "Telnet",
    "Fax",
    "User",
};
// Keeps the name table in step with the enum: adding a kind without adding its name stops the
// build.
static_assert(std::size(DispatchTypeNames) == dtUser + 1);

// Empty where a subkind number is unused.
inline constexpr int DispatchSubTypeCount = DispatchSubTypeFirstFaxState + 1
                                            + std::max({
#define TELVANE_DST_NUMBER(name, number, after) (number),
                                                TELVANE_SEND_STATES(TELVANE_DST_NUMBER)
#undef TELVANE_DST_NUMBER
                                            });
// Evaluated at compile time. The listed names fill 0 to 22 and each state's name goes at 30 + its
// number. Every other slot stays an empty view: 23 to 29, and 63 for the unused state 33. With 51
// the highest state, the table has 30 + 1 + 51 = 82 entries.
inline constexpr std::array<std::string_view, DispatchSubTypeCount> DispatchSubTypeNames = [] {
    std::array<std::string_view, DispatchSubTypeCount> names{
        "None",        "ReadCom",      "WriteCom",     "LineStatus",    "ModemStatus",  "Avail",
        "Timer",       "Data",         "Status",       "ThreadStart",   "ThreadExit",   "ThreadSleep",
        "ThreadWake",  "DataTrigger",  "TimerTrigger", "StatusTrigger", "AvailTrigger", "WndHandler",
        "ProcHandler", "EventHandler", "ModemLines",   "FlowControl",   "BaudRate"};
    // Every fax state's subkind sits at 30 + its number and carries its name.
#define TELVANE_DST_NAME(name, number, after) names[DispatchSubTypeFirstFaxState + (number)] = "tf" #name;
    TELVANE_SEND_STATES(TELVANE_DST_NAME)
#undef TELVANE_DST_NAME
    return names;
}();

constexpr std::string_view dispatchTypeName(int kind)
{
    // Any number outside 0 to 12 gives an empty view instead of indexing past the table.
    return kind >= 0 && kind <= dtUser ? DispatchTypeNames[kind] : std::string_view{};
}

constexpr std::string_view dispatchSubTypeName(int subkind)
{
    // Range-checked like dispatchTypeName; inside the table, an unused number also yields an empty
    // name.
    return subkind >= 0 && subkind < DispatchSubTypeCount ? DispatchSubTypeNames[subkind] : std::string_view{};
}
