#pragma once

// The Class 2 and Class 2.0 transmit states: one function per state, each reached from the
// transmit machine's switch on a complete modem line (or at once for the continue states).

#include "fax/engine/awfax.h"

// The state steps carry their state's name, in their own namespace (the names are the enum's).
namespace step {
void tf2Init1(TC12Telvane& T, const TFaxEvent& E);
void tf2Init1A(TC12Telvane& T, const TFaxEvent& E);
void tf2Init1B(TC12Telvane& T, const TFaxEvent& E);
void tf2Init2(TC12Telvane& T, const TFaxEvent& E);
void tf2Init3(TC12Telvane& T, const TFaxEvent& E);
// Lines after the dial command; busy goes to HandleBusy.
void tf2Connect(TC12Telvane& T, const TFaxEvent& E);
void tf2GetParams(TC12Telvane& T, const TFaxEvent& E);
void tf2SendEOP(TC12Telvane& T, const TFaxEvent& E);
void tf2WaitFPTS(TC12Telvane& T, const TFaxEvent& E);
void tf2WaitFET(TC12Telvane& T, const TFaxEvent& E);
void tf2WaitPageOK(TC12Telvane& T, const TFaxEvent& E);
void tf2SendNewParams(TC12Telvane& T, const TFaxEvent& E);
void tf2NextPage(TC12Telvane& T, const TFaxEvent& E);
void tf20CheckPage(TC12Telvane& T, const TFaxEvent& E);
} // namespace step
