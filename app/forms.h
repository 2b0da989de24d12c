#pragma once

#include <memory>

class TtvMain;
class TtvSetup;
class TtvFaxList;
class TtvOptionForm;

// The program's windows. Start-up creates them in a fixed order (main window, settings dialog,
// add/modify dialog, conversion options dialog; only the two dialogs in setup-only mode); each
// window reaches the others through here once all exist. Freed in reverse order.
struct TtvForms {
    std::unique_ptr<TtvMain> tvMain;
    std::unique_ptr<TtvSetup> tvSetup;
    std::unique_ptr<TtvFaxList> tvFaxList;
    std::unique_ptr<TtvOptionForm> tvOptionForm;

    TtvForms();
    ~TtvForms();
    TtvForms(const TtvForms&) = delete;
    TtvForms& operator=(const TtvForms&) = delete;
};
