#pragma once

#include "fax/components/adfax_types.h"
#include "platform/component.h"

#include <functional>
#include <string>

class TApdCustomAbstractFax;

// The history text of one log notification, CR LF inside multi-line entries; `when` is the
// date-and-time text of the moment. Empty for codes a send run does not write.
std::string FaxLogEntryText(TFaxLogCode code, const TFaxFacts& facts, const std::string& when);

// The fax history: one entry appended to a text file for every log notification of the linked
// fax component. The file is opened and closed for each entry.
class TApdFaxLog : public TApdBaseComponent
{
public:
    explicit TApdFaxLog(TApdBaseComponent* owner = nullptr);
    ~TApdFaxLog() override;

    // Relative names are taken from the current directory; empty switches logging off.
    const std::string& FaxHistoryName() const { return historyName_; }
    void SetFaxHistoryName(const std::string& name) { historyName_ = PassString(name); }
    // A history named by the user may be a symbolic link to a regular file; the program's own
    // name (the default) is never written through one. A FIFO or device is refused either way.
    void SetHistoryNamedByUser(bool byUser) { namedByUser_ = byUser; }

    // Set by the fax component's FaxLog setter.
    TApdCustomAbstractFax* Fax() const { return fax_; }
    void SetFax(TApdCustomAbstractFax* fax);

    // The entry text for `fax`; empty when there is none.
    virtual std::string GetLogString(TFaxLogCode code, TApdCustomAbstractFax* fax);
    // Appends the entry and a CR LF. Never throws: a history that cannot be written must not
    // disturb the run, so the entry is dropped, the failure kept in LastError (a negative code
    // of the I/O family) and OnLogError told.
    virtual void UpdateLog(TFaxLogCode code);

    // 0 after an entry was written, else the code of the last failure, and in words what was
    // wrong with the file.
    int LastError() const { return lastError_; }
    const std::string& LastProblem() const { return lastProblem_; }
    std::function<void(TApdFaxLog*, int code)> OnLogError;

protected:
    void Notification(TApdBaseComponent* component, TOperation operation) override;

private:
    std::string historyName_ = "FAXHIST.HIS";
    TApdCustomAbstractFax* fax_ = nullptr;
    bool namedByUser_ = false;
    int lastError_ = 0;
    std::string lastProblem_;
};
