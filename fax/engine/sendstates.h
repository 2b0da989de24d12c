#pragma once

#include "base/sendstates_list.h"

#include <cstdint>
#include <iterator>
#include <string_view>

// The transmit states with their fixed numbers, generated from the one list.
enum SendStates : std::uint8_t {
#define TELVANE_TF_ENTRY(name, number, after) tf##name = (number),
    TELVANE_SEND_STATES(TELVANE_TF_ENTRY)
#undef TELVANE_TF_ENTRY
};

// What the handler does after a step that left the session in a state.
enum class StepAfter : std::uint8_t { Continue, Line, Wait };

inline constexpr std::string_view SendStateNames[] = {
#define TELVANE_TF_NAME(name, number, after) "tf" #name,
    TELVANE_SEND_STATES(TELVANE_TF_NAME)
#undef TELVANE_TF_NAME
};

inline constexpr StepAfter SendStateAfter[] = {
#define TELVANE_TF_AFTER(name, number, after) StepAfter::after,
    TELVANE_SEND_STATES(TELVANE_TF_AFTER)
#undef TELVANE_TF_AFTER
};

// The list is in number order, so the tables above are indexed by state.
#define TELVANE_TF_CHECK(name, number, after)                                                                          \
    static_assert(SendStateNames[tf##name] == std::string_view("tf" #name));                                           \
    static_assert(SendStateAfter[tf##name] == StepAfter::after);
TELVANE_SEND_STATES(TELVANE_TF_CHECK)
#undef TELVANE_TF_CHECK

inline constexpr int SendStateCount = tfDone + 1;
static_assert(std::size(SendStateNames) == SendStateCount);

constexpr std::string_view sendStateName(SendStates state)
{
    return SendStateNames[state];
}
