/*
 * Chooses a call's line coding and error correction from the user's choice and the remote's DIS
 * offer, then codes a page's stored MH line records again at send time. PageRecoder is used as
 * startPage, addLine for each record, then endPage. startPage builds the MR or MMR coder that
 * addLine and endPage later call, so it must come first. MH and Auto pass records through
 * unchanged and close the page with a fixed RTC.
 */
#include "fax/engine/awfax_coding.h"

#include "fax/coding/rowcoders.h"

// Example: Auto with ECM wanted and offered plus T6 gives MMR under ECM. If the remote lacks ECM,
// MMR is never picked: TwoD gives MR, and otherwise the coding stays MH.
SessionCoding ChooseSessionCoding(TLineCoding choice, bool wantEcm, const DisOffer& offer, bool lineRecords)
{
    SessionCoding s;
    s.Ecm = wantEcm && offer.Ecm;
    if (!lineRecords || choice == TLineCoding::MH)
        return s;
    if ((choice == TLineCoding::Auto || choice == TLineCoding::MMR) && s.Ecm && offer.T6)
        s.Coding = TLineCoding::MMR;
    else if (offer.TwoD)
        s.Coding = TLineCoding::MR;
    return s;
}

// Zeros are counted low bit first. A one bit after fewer than 11 zeros is a run code, so the
// record is a line, and fill zeros only lengthen a run. An empty record has no EOLs and returns
// false.
bool IsEndOfPageRecord(const std::uint8_t* data, std::size_t size)
{
    int zeros = 0;
    int eols = 0;
    for (std::size_t i = 0; i < size; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            if (((data[i] >> bit) & 1) == 0) {
                ++zeros;
                continue;
            }
            if (zeros < 11)
                return false; // a run's code: a line
            ++eols;
            zeros = 0;
        }
    return eols >= 2;
}

PageRecoder::PageRecoder() = default;
PageRecoder::~PageRecoder() = default;

void PageRecoder::startPage(TLineCoding coding, unsigned width, bool fine)
{
    coding_ = coding;
    if (coding == TLineCoding::MR) {
        mr_ = std::make_unique<MrCoder>(width, MrK(fine));
        mr_->startPage();
    } else if (coding == TLineCoding::MMR) {
        mmr_ = std::make_unique<MmrCoder>(width);
        mmr_->startPage();
    }
}

bool PageRecoder::addLine(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                          std::string& problem)
{
    switch (coding_) {
    case TLineCoding::MR: return mr_->addMhLine(data, size, out, problem);
    case TLineCoding::MMR: return mmr_->addMhLine(data, size, out, problem);
    case TLineCoding::Auto:
    case TLineCoding::MH: out.insert(out.end(), data, data + size); return true;
    }
    return true;
}

void PageRecoder::endPage(std::vector<std::uint8_t>& out)
{
    switch (coding_) {
    case TLineCoding::MR: MrCoder::addEndOfPage(out); return;
    case TLineCoding::MMR: mmr_->finishPage(out); return;
    case TLineCoding::Auto:
    case TLineCoding::MH: {
        // RTC: six EOLs, each 000000000001, first bit in the low bit of the first byte.
        static constexpr std::uint8_t kRtc[] = {0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80};
        out.insert(out.end(), std::begin(kRtc), std::end(kRtc));
        return;
    }
    }
}
