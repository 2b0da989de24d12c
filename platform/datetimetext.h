#pragma once

#include <chrono>
#include <string>

// The platform's standard date-and-time text in the user's locale: the short date, a blank and
// the long time without a time zone; at exactly midnight the date alone.
std::string DateTimeText(std::chrono::system_clock::time_point when);
