#pragma once

// Lines coded again from their changing elements, usually those of an APF line record (MH):
//  - MrCoder: T.4 two-dimensional coding (MR). Every line is a record of its own: fill, EOL
//    with its tag bit (1: one-dimensional, 0: two-dimensional), the codes, zeros to the end of
//    the byte. Fill goes only before an EOL, so a sender that must pad a line to the minimum
//    scan time puts zero bytes in front of a record. The first line of a page and every K-th
//    after it are one-dimensional (K = 2 at normal resolution, 4 at fine).
//  - MmrCoder: T.6 coding (MMR), as ECM frames carry it: one bit stream for the page, no EOL,
//    no fill, EOFB at its end, against an imaginary white line before the first.
// Lines are at most T4MaxRun pixels wide. Bits fill each byte from its least significant bit.

#include "fax/coding/mhdecoder.h"
#include "fax/coding/t4bits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The two-dimensional coding of one line against its reference line, shared by both coders.
class TwoDimensionalLines
{
public:
    explicit TwoDimensionalLines(unsigned width);
    unsigned width() const { return width_; }

protected:
    // Makes the reference line white (the imaginary line before a page).
    void clearReference();
    // Takes `changes` as the coding line; an element out of order or past the line is left out, so
    // that the codes always describe a line of this width.
    void takeLine(const ChangingElements& changes);
    void codeOneDimensional(BitSink& sink) const;
    void codeTwoDimensional(BitSink& sink) const;
    // Decodes an MH line record of this width into decoded(); false with `problem` if it is not one.
    bool decodeMh(const std::uint8_t* data, std::size_t size, std::string& problem)
    {
        return mhDecodeChanges(data, size, width_, decoded_, problem);
    }
    const ChangingElements& decoded() const { return decoded_; }
    // The coding line becomes the reference for the next.
    void advance() { reference_.swap(coding_); }
    std::uint8_t* scratch() { return scratch_.get(); }

private:
    unsigned width_;
    // Changing elements with the line's end repeated after them as sentinels.
    std::vector<int> reference_;
    std::vector<int> coding_;
    std::unique_ptr<std::uint8_t[]> scratch_; // room for the longest coding of one line
    ChangingElements decoded_;
};

class MrCoder : public TwoDimensionalLines
{
public:
    // `k`: one line in k is coded one-dimensionally (at least 1, which makes every line MH).
    MrCoder(unsigned width, int k);
    // The next line is the first of a page.
    void startPage();
    // Appends the record of one line.
    void addLine(const ChangingElements& changes, std::vector<std::uint8_t>& out);
    // Decodes one MH line record and appends its MR record; false with `problem` when the
    // record is not a well-formed MH line of this width (nothing is appended).
    bool addMhLine(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& problem);
    // RTC: six EOLs, each with the tag bit 1.
    static void addEndOfPage(std::vector<std::uint8_t>& out);

private:
    int k_;
    int linesToOneDimensional_ = 0;
};

class MmrCoder : public TwoDimensionalLines
{
public:
    explicit MmrCoder(unsigned width);
    // Starts a new page: a white reference line and no bits pending.
    void startPage();
    // Appends the whole bytes the line completes; its last bits wait for the next line.
    void addLine(const ChangingElements& changes, std::vector<std::uint8_t>& out);
    // As MrCoder::addMhLine.
    bool addMhLine(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& problem);
    // EOFB, then zeros to the end of the byte: the page's stream is complete.
    void finishPage(std::vector<std::uint8_t>& out);

private:
    std::uint64_t pending_ = 0; // bits of an unfinished byte
    unsigned pendingBits_ = 0;
};
