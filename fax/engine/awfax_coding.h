#pragma once

// The line coding of a Class 1 call: which coding and error correction the session uses, and the
// page's MH line records coded again at send time (the APF file keeps its MH rows).

#include "fax/engine/awabsfax.h"
#include "fax/engine/awfax_parse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MrCoder;
class MmrCoder;

struct SessionCoding {
    TLineCoding Coding = TLineCoding::MH;
    bool Ecm = false;
};

// The best coding both ends and the user allow. `wantEcm`: the user allows error correction;
// `lineRecords`: every page holds line records (a page stored as one coded stream can only go
// as it is, in MH). MMR goes only inside ECM, as T.30 requires; a choice the remote cannot take
// falls back to the next simpler coding rather than failing the fax.
SessionCoding ChooseSessionCoding(TLineCoding choice, bool wantEcm, const DisOffer& offer, bool lineRecords);

// K of T.4's two-dimensional coding: one line in K is coded one-dimensionally.
constexpr int MrK(bool fine)
{
    return fine ? 4 : 2;
}

// Whether an MH line record is the end of a page (EOLs and fill only).
bool IsEndOfPageRecord(const std::uint8_t* data, std::size_t size);

// A page's MH line records coded again as MR or MMR (MH passes unchanged).
class PageRecoder
{
public:
    PageRecoder();
    ~PageRecoder();
    PageRecoder(const PageRecoder&) = delete;
    PageRecoder& operator=(const PageRecoder&) = delete;

    void startPage(TLineCoding coding, unsigned width, bool fine);
    // Appends the line's new coding; false with `problem` when the record is not an MH line.
    bool addLine(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& problem);
    // Appends the end of the page: RTC (MH, MR) or EOFB (MMR).
    void endPage(std::vector<std::uint8_t>& out);
    TLineCoding coding() const { return coding_; }

private:
    TLineCoding coding_ = TLineCoding::MH;
    std::unique_ptr<MrCoder> mr_;
    std::unique_ptr<MmrCoder> mmr_;
};
