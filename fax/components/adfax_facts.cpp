/*
 * Builds a TFaxFacts snapshot of one fax component for the history log and the status window.
 * Every component fills the file, progress, error, class, page and session fields through its
 * getters. Only a TApdCustomTelvane, found by dynamic_cast, sets Sender and adds the dial and
 * file-list fields. For any other component those fields stay as a default-constructed TFaxFacts
 * has them.
 */
#include "fax/components/adfax.h"

TFaxFacts FaxFactsOf(const TApdCustomAbstractFax& fax)
{
    TFaxFacts f;
    if (const auto* sender = dynamic_cast<const TApdCustomTelvane*>(&fax)) {
        f.Sender = true;
        f.FaxFileList = sender->FaxFileList();
        f.PhoneNumber = sender->PhoneNumber();
        f.CoverFile = sender->CoverFile();
        f.DialAttempt = sender->DialAttempt();
        f.DialRetryWait = sender->DialRetryWait();
        f.DialAttempts = sender->DialAttempts();
    }
    f.FaxFile = fax.GetFaxFile();
    f.RemoteID = fax.GetRemoteID();
    f.FaxProgress = fax.GetFaxProgress();
    f.FaxError = fax.GetFaxError();
    f.HangupCode = fax.GetHangupCode();
    f.RedialReason = fax.GetRedialReason();
    f.FaxClass = fax.FaxClass();
    f.TotalPages = fax.GetTotalPages();
    // CurrentPage 0 stands for the cover page when the status window shows it.
    f.CurrentPage = fax.GetCurrentPage();
    f.BytesTransferred = fax.GetBytesTransferred();
    f.PageLength = fax.GetPageLength();
    f.SessionBPS = fax.GetSessionBPS();
    f.SessionFine = fax.GetSessionResolution();
    f.SessionWide = fax.GetSessionWidth();
    f.SessionECM = fax.GetSessionECM();
    f.SessionCoding = fax.GetSessionCoding();
    return f;
}
