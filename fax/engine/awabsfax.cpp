/*
 * Creates and releases the fax session records and keeps their common fields and the queued list
 * of faxes. fInitC12Telvane builds a TC12Telvane with its TC12AbsData and TFaxData, and
 * fDoneC12Telvane frees them in the reverse order. The setters and getters reach the TFaxData
 * through the record's Data pointer, which must be set. The fax list is a singly linked queue:
 * afAddFaxEntry appends at the tail, afNextFaxList reads at FaxListNext and moves it on, and
 * afClearFaxEntries deletes every entry.
 */
#include "fax/engine/awabsfax.h"

#include "base/dispatchtypes.h"
#include "base/triggerkinds.h"
#include "fax/engine/awfax.h"
#include "fax/engine/awfax_parse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

void TFaxTimer::Start(std::int64_t nowMs, std::int64_t ticks)
{
    // Ticks are 55 ms each, so with nowMs 1000 and 18 ticks the timer expires at 1990.
    ExpireMs = nowMs + ticks * 55;
}

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Both fax and its Data must be non-null, since every setter and getter below goes through here.
TFaxData& D(TFaxRec* fax)
{
    return *fax->Data;
}

} // namespace

int afInitFaxData(TFaxData*& data, const Str20& stationID, TFaxLink* port, TFaxWindow* window)
{
    data = new (std::nothrow) TFaxData;
    if (!data)
        return ecOutOfMemory;
    data->ComPort = port;
    data->NotifyWindow = window;
    data->StationID = SafeStationID(stationID);
    data->FaxFileExt = "APF";
    return ecOK;
}

int afDoneFaxData(TFaxData*& data)
{
    if (!data)
        return ecOK;
    // afClearFaxEntries takes a session, so a temporary record wraps data to free the list before
    // data itself is deleted.
    TFaxRec rec{data};
    afClearFaxEntries(&rec);
    delete data;
    data = nullptr;
    return ecOK;
}

int cInitC12AbsData(TC12AbsData*& data)
{
    data = new (std::nothrow) TC12AbsData;
    if (!data)
        return ecOutOfMemory;
    data->DefaultInit = DefNormalInit;
    return ecOK;
}

int cDoneC12AbsData(TC12AbsData*& data)
{
    if (data && data->FaxFile)
        std::fclose(data->FaxFile);
    delete data;
    data = nullptr;
    return ecOK;
}

int fInitC12Telvane(TFaxRec*& fax, const Str20& stationID, TFaxLink* port, TFaxWindow* window)
{
    auto* T = new (std::nothrow) TC12Telvane;
    // fax is assigned before the check so that a failed allocation leaves the caller's pointer
    // null.
    fax = T;
    if (!T)
        return ecOutOfMemory;
    // The codes of the two inits are not used; a failure shows only as a null CData or Data, which
    // the next check tests.
    cInitC12AbsData(T->CData);
    afInitFaxData(T->Data, stationID, port, window);
    if (!T->CData || !T->Data) {
        // fDoneC12Telvane copes with a half-built record: it frees the cover reader only when both
        // parts exist, and both release functions accept null.
        fDoneC12Telvane(fax);
        return ecOutOfMemory;
    }
    T->Data->Sending = true;
    return ecOK;
}

int fDoneC12Telvane(TFaxRec*& fax)
{
    if (!fax)
        return ecOK;
    auto* T = static_cast<TC12Telvane*>(fax);
    // FreeCoverReader needs both parts, so it is skipped when either allocation failed.
    if (T->CData && T->Data)
        FreeCoverReader(*T);
    afDoneFaxData(T->Data);
    cDoneC12AbsData(T->CData);
    delete T;
    fax = nullptr;
    return ecOK;
}

void afSetComHandle(TFaxRec* fax, TFaxLink* port)
{
    D(fax).ComPort = port;
}
void afSetWindow(TFaxRec* fax, TFaxWindow* window)
{
    D(fax).NotifyWindow = window;
}
void afSetTitle(TFaxRec* fax, std::string_view text)
{
    D(fax).Title = text;
}
void afSetRecipientName(TFaxRec* fax, std::string_view text)
{
    D(fax).RecipientName = text;
}
void afSetSenderName(TFaxRec* fax, std::string_view text)
{
    D(fax).SenderName = text;
}
void afSetFaxName(TFaxRec* fax, std::string_view text)
{
    D(fax).FaxFileName = text;
}
void afSetStationID(TFaxRec* fax, std::string_view text)
{
    D(fax).StationID = SafeStationID(text);
}
void afSetDestinationDir(TFaxRec* fax, std::string_view text)
{
    // Unlike the file names set by afSetNextFax, the destination folder is stored upper-cased.
    D(fax).DestinationDir = upper(text);
}

void afSetConnectAttempts(TFaxRec* fax, std::uint16_t attempts, std::uint16_t retryWait)
{
    D(fax).ConnectAttempts = attempts;
    D(fax).RetryWait = retryWait;
}

// File names keep their case: Linux names are case-sensitive, and the file is found by a
// case-blind match when its exact name is missing.
void afSetNextFax(TFaxRec* fax, std::string_view number, std::string_view faxFile, std::string_view coverFile)
{
    D(fax).PhoneNum = number;
    D(fax).FaxFileName = faxFile;
    D(fax).CoverFile = coverFile;
}

std::string afGetFaxName(TFaxRec* fax)
{
    return D(fax).FaxFileName.str();
}
std::int16_t afGetFaxProgress(TFaxRec* fax)
{
    return static_cast<std::int16_t>(D(fax).FaxProgress);
}
void afOptionsOn(TFaxRec* fax, std::uint16_t mask)
{
    D(fax).FaxOptions |= mask;
}
void afOptionsOff(TFaxRec* fax, std::uint16_t mask)
{
    // The mask is widened to 32 bits before the complement, so option bits above the low 16 stay
    // set.
    D(fax).FaxOptions &= ~std::uint32_t{mask};
}
bool afOptionsAreOn(TFaxRec* fax, std::uint16_t mask)
{
    // True only when every bit of mask is on, so a zero mask always gives true.
    return (D(fax).FaxOptions & mask) == mask;
}

int afAddFaxEntry(TFaxRec* fax, std::string_view number, std::string_view faxFile, std::string_view coverFile)
{
    auto* entry = new (std::nothrow) TFaxEntry{number, faxFile, coverFile, nullptr};
    if (!entry)
        return ecOutOfMemory;
    TFaxData& d = D(fax);
    // The first entry also becomes FaxListNext, so reading starts at the head; later appends leave
    // FaxListNext where it is.
    if (!d.FaxListHead) {
        d.FaxListHead = d.FaxListTail = d.FaxListNext = entry;
        d.FaxListCount = 1;
    } else {
        d.FaxListTail->Next = entry;
        d.FaxListTail = entry;
        ++d.FaxListCount;
    }
    return ecOK;
}

bool afNextFaxList(TFaxRec* fax, std::string& number, std::string& faxFile, std::string& coverFile)
{
    TFaxData& d = D(fax);
    if (!d.FaxListNext)
        return false;
    number = d.FaxListNext->Number.str();
    faxFile = d.FaxListNext->FaxName.str();
    coverFile = d.FaxListNext->CoverName.str();
    // After the last entry FaxListNext becomes null, and every later call returns false until the
    // list is cleared.
    d.FaxListNext = d.FaxListNext->Next;
    return true;
}

void afClearFaxEntries(TFaxRec* fax)
{
    TFaxData& d = D(fax);
    for (PFaxEntry e = d.FaxListHead; e;) {
        PFaxEntry next = e->Next;
        delete e;
        e = next;
    }
    // Resetting all three pointers lets the next afAddFaxEntry start a fresh list.
    d.FaxListHead = d.FaxListTail = d.FaxListNext = nullptr;
    d.FaxListCount = 0;
}
