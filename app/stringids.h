#pragma once

#include "base/edition.h"
#include "platform/settings/stringtable.h"

#include <QString>

// Keys of the front end's texts in the string table (resources/strings/stringtable.txt) that the
// code loads itself; captioned controls carry theirs as Tags.
namespace StringKey {
inline constexpr int AddButton = 104;    // the add/modify dialog's OK when adding
inline constexpr int ModifyButton = 106; // ... and when modifying
inline constexpr int ProgramCaption = 200;
inline constexpr int AnotherInstanceRuns = 250;
inline constexpr int NoModemChosen = 416;
inline constexpr int NoScannedPage = 600;
inline constexpr int DeviceNotPermitted = 601;
inline constexpr int NoRecipientSelected = 602;
inline constexpr int NothingSent = 603;
inline constexpr int DeviceOpenFailed = 604;
inline constexpr int DeviceHeldByProcess = 605;
inline constexpr int DeviceMissing = 606;
inline constexpr int DeviceHeldByProgram = 607;
} // namespace StringKey

// The running edition's text of `key`.
inline QString EditionText(int key)
{
    return LoadStr(StringBase() + key);
}
