#pragma once

#include "base/sendstates_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

// The transmit states with their fixed numbers, generated from the one list.
enum SendStates : std::uint8_t {
#define TELVANE_TF_ENTRY(name, number, after) tf##name = (number),
    TELVANE_SEND_STATES(TELVANE_TF_ENTRY)
#undef TELVANE_TF_ENTRY
};

// What the handler does after a step that left the session in a state.
// Line: reads lines and frames; Chars: reads single characters. Either goes on at once with
// what has already come in.
enum class StepAfter : std::uint8_t { Continue, Line, Chars, Wait };

inline constexpr int SendStateCount = 1
                                      + std::max({
#define TELVANE_TF_NUMBER(name, number, after) (number),
                                          TELVANE_SEND_STATES(TELVANE_TF_NUMBER)
#undef TELVANE_TF_NUMBER
                                      });

// Indexed by state number; an unused number has no name and waits.
inline constexpr std::array<std::string_view, SendStateCount> SendStateNames = [] {
    std::array<std::string_view, SendStateCount> names{};
#define TELVANE_TF_NAME(name, number, after) names[number] = "tf" #name;
    TELVANE_SEND_STATES(TELVANE_TF_NAME)
#undef TELVANE_TF_NAME
    return names;
}();

inline constexpr std::array<StepAfter, SendStateCount> SendStateAfter = [] {
    std::array<StepAfter, SendStateCount> after{};
    after.fill(StepAfter::Wait);
#define TELVANE_TF_AFTER(name, number, how) after[number] = StepAfter::how;
    TELVANE_SEND_STATES(TELVANE_TF_AFTER)
#undef TELVANE_TF_AFTER
    return after;
}();

constexpr std::string_view sendStateName(SendStates state)
{
    return state < SendStateCount ? SendStateNames[state] : std::string_view{};
}
