#pragma once

// The Class 1 transmit states and the HDLC frames they exchange.

#include "fax/engine/awfax.h"

// The state steps carry their state's name, in their own namespace (the names are the enum's).
namespace step {
void tf1Init1(TC12Telvane& T, const TFaxEvent& E);
void tf1Connect(TC12Telvane& T, const TFaxEvent& E);
void tf1SendTSI(TC12Telvane& T, const TFaxEvent& E);
void tf1TSIResponse(TC12Telvane& T, const TFaxEvent& E);
void tf1DCSResponse(TC12Telvane& T, const TFaxEvent& E);
void tf1TrainStart(TC12Telvane& T, const TFaxEvent& E);
void tf1TrainFinish(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitCFR(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitPageConnect(TC12Telvane& T, const TFaxEvent& E);
void tf1PageEnd(TC12Telvane& T, const TFaxEvent& E);
void tf1PrepareEOP(TC12Telvane& T, const TFaxEvent& E);
void tf1SendEOP(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitMPS(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitEOP(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitMCF(TC12Telvane& T, const TFaxEvent& E);
void tf1SendDCN(TC12Telvane& T, const TFaxEvent& E);
void tf1Hangup(TC12Telvane& T, const TFaxEvent& E);
void tf1WaitHangup(TC12Telvane& T, const TFaxEvent& E);
} // namespace step

// A received frame (CollectResponse has matched its end): acts on it by its FCF. Answers 0, a
// fatal code (ecCancelRequested, ecFaxBadMachine), or 1 when the remote asks for retraining.
int ProcessFrame(TC12Telvane& T);
// Steps the speed down after FTT or RTN: answers false when no lower common speed exists.
bool StepDownSpeed(TC12Telvane& T);
