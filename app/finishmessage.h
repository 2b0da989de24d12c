#pragma once

#include <QString>

#include <cstdint>
#include <string>

// What the end of a run shows: "Finished: " ("完成: " in the Simplified Chinese edition) and the
// text of its result code, with the setup command a modem refused (`refused`, empty when none)
// after it, and, for a result the user can act on, what happened and what to do on a line below.
QString FinishMessage(std::int32_t code, const std::string& refused);

// That advice alone: the running edition's text, empty when the result has none.
QString ResultAdvice(std::int32_t code);
