/*
 * Turns fax log notifications into history text and appends that text to the history file.
 * UpdateLog snapshots the linked fax with FaxFactsOf, stamps the current time and formats the
 * entry with FaxLogEntryText. Only the three transmit codes produce text, so the other codes still
 * append the bare CR LF that UpdateLog adds. Notification clears the link when the fax component
 * is removed, so later entries format nothing instead of reading a freed component.
 */
#include "fax/components/adfax_log.h"

#include "fax/components/adfax.h"
#include "fax/messages/adexcept.h"
#include "platform/datetimetext.h"
#include "platform/files/recordfile.h"

namespace {

// Gives one line per file in FaxFileList, joined by CR LF with none at the end; an empty list
// gives empty text. Files a and b to 555 give "Transmit a to 555 started at T", CR LF, "Transmit b
// to 555 started at T".
std::string transmitStartText(const TFaxFacts& facts, const std::string& when)
{
    std::string text;
    for (const std::string& file : facts.FaxFileList) {
        if (!text.empty())
            text += "\r\n";
        text += "Transmit " + file + " to " + facts.PhoneNumber + " started at " + when;
    }
    return text;
}

std::string transmitFailText(const TFaxFacts& facts, const std::string& when)
{
    // FaxError is narrowed to 16 bits for ErrorMsg.
    std::string text =
        "Transmit failed at " + when + "\r\n  (" + ErrorMsg(static_cast<std::int16_t>(facts.FaxError)) + ")";
    // Only Class 2 and 2.0 modems report a hangup code.
    if (facts.FaxClass == fcClass2 || facts.FaxClass == fcClass2_0)
        text += " (" + std::to_string(facts.HangupCode) + ")";
    // UpdateLog adds a second CR LF, so a failure entry is followed by a blank line.
    return text + "\r\n";
}

} // namespace

std::string FaxLogEntryText(TFaxLogCode code, const TFaxFacts& facts, const std::string& when)
{
    switch (code) {
    // A receiving component writes nothing for the start code.
    case lfaxTransmitStart: return facts.Sender ? transmitStartText(facts, when) : std::string();
    case lfaxTransmitOk:
        return "Transmit to " + facts.RemoteID + " finished OK at " + when + " (" + std::to_string(facts.HangupCode)
               + ")\r\n";
    case lfaxTransmitFail: return transmitFailText(facts, when);
    case lfaxNone:
    case lfaxReceiveStart:
    case lfaxReceiveOk:
    case lfaxReceiveSkip:
    case lfaxReceiveFail: return {};
    }
    // Reached only by a value outside the listed enumerators.
    return {};
}

TApdFaxLog::TApdFaxLog(TApdBaseComponent* owner) : TApdBaseComponent(owner) {}

TApdFaxLog::~TApdFaxLog()
{
    // Unlinks through the same setter path, so the fax holds no link to this destroyed log.
    SetFax(nullptr);
}

void TApdFaxLog::SetFax(TApdCustomAbstractFax* fax)
{
    Relink(fax_, fax);
}

void TApdFaxLog::Notification(TApdBaseComponent* component, TOperation operation)
{
    TApdBaseComponent::Notification(component, operation);
    // Only a removal of the linked fax itself clears the pointer.
    if (operation == TOperation::opRemove && fax_ && component == fax_)
        fax_ = nullptr;
}

std::string TApdFaxLog::GetLogString(TFaxLogCode code, TApdCustomAbstractFax* fax)
{
    if (!fax)
        return {};
    return FaxLogEntryText(code, FaxFactsOf(*fax), DateTimeText(std::chrono::system_clock::now()));
}

void TApdFaxLog::UpdateLog(TFaxLogCode code)
{
    // An empty history name switches logging off and leaves LastError and LastProblem as they
    // were.
    if (historyName_.empty())
        return;
    const std::string entry = GetLogString(code, fax_) + "\r\n";
    // Cleared first, so a successful append leaves LastProblem empty.
    lastProblem_.clear();
    const int failure =
        AppendRecordFile(historyName_, entry, namedByUser_ ? TLinkPolicy::Follow : TLinkPolicy::Refuse, &lastProblem_);
    // Set on every write, so a success resets LastError to 0.
    lastError_ = failure;
    if (failure != 0 && OnLogError)
        OnLogError(this, failure);
}
