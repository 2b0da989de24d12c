#include "fax/engine/awfax_class2.h"

// Placeholders until the Class 2/2.0 states land: each ends the fax as an unsupported modem.
namespace {
void notYet(TC12Telvane& T) { AbortWith(T, ecFaxInitError); }
}  // namespace

void step::tf2Init1(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2Init1A(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2Init1B(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2Init2(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2Init3(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2Connect(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2GetParams(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2SendEOP(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2WaitFPTS(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2WaitFET(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2WaitPageOK(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2SendNewParams(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf2NextPage(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
void step::tf20CheckPage(TC12Telvane& T, const TFaxEvent&) { notYet(T); }
