#pragma once

#include "base/adexcept_codes.h"

#include <cstdint>

// What a user can do after a run ended with a result: for each result code the user can act
// on, the key of its advice in the string table (resources/strings/stringtable.txt, the text of
// id StringBase + key), shown under the result's own text. The window, the command line and the
// print queue all say the same.
struct TResultAdvice {
    std::int32_t Code;
    int TextKey;
};

inline constexpr TResultAdvice kResultAdvice[] = {
    {ecDeviceRead, 620},        // the modem vanished: unplugged or switched off
    {ecDeviceWrite, 620},       //
    {ecFaxNoDialTone, 621},     // no line plugged into the modem
    {ecNoAnswer, 622},          //
    {ecFaxBusy, 623},           // busy after every dial attempt
    {ecFaxPageError, 624},      // the remote refused the page
    {ecFaxNoCarrier, 625},      // no fax machine at that number
    {ecFaxVoiceCall, 625},      //
    {ecFaxBadModemResult, 626}, // a number or init string the modem refused, or a call cut short
    {ecFaxBadMachine, 627},     // resolution or width the remote cannot take
    {ecFaxTrainError, 628},     // a line too poor for any speed
    {ecTimeout, 629},           // a call that stopped in the middle
};

// The advice key for `code` (its sign ignored, as codes are looked up elsewhere), or 0 when the
// code has none.
constexpr int ResultAdviceKey(std::int32_t code)
{
    const std::int32_t magnitude = code < 0 ? -code : code;
    for (const TResultAdvice& advice : kResultAdvice)
        if (advice.Code == -magnitude)
            return advice.TextKey;
    return 0;
}
