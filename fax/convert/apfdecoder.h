#pragma once

// Reading APF files back: the page chain with every header checked against the file, and a T.4
// one-dimensional decoder of the coded lines (fax/coding). Used to look at what will be sent (telvane-cli
// info and render) and by the tests. It reports a coding error with its position rather than
// guessing past it.

#include "fax/convert/awfaxcvt.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ApfPage {
    TPageHeaderRec header;
    std::uint64_t offset = 0; // of the page header
};

struct ApfDocument {
    TFaxHeaderRec header;
    std::vector<ApfPage> pages;
    std::uint64_t fileSize = 0;
};

// Reads the file header and walks all NumPages pages. 0, the I/O code, or ecFaxBadFormat with
// `problem` saying what is wrong (signature, a page running past the end, data after the end).
int apfReadDocument(const std::string& path, ApfDocument& doc, std::string& problem);

// One decoded page: raster rows of `width` pixels, most significant bit first, 1 = black.
struct DecodedPage {
    unsigned width = 0;
    bool fine = false;
    std::vector<std::vector<std::uint8_t>> rows;
};

// Calls `visit` with each coded line record of page `index` (from 0), in order, the end-of-page
// record left out. `visit` answers 0 to go on, or a code that ends the walk: ecFaxBadFormat with
// its fault, which the problem text places at the record ("page 2, line record 7 (byte 180 of
// the page data): ..."), or another code with the whole problem text. Answers 0, an I/O code, a
// code of `visit`, or ecFaxBadFormat when the records do not make a page.
using ApfLineVisitor = std::function<int(const std::uint8_t* data, std::size_t size, std::string& fault)>;
int apfVisitPageLines(const std::string& path, const ApfDocument& doc, std::size_t index, const ApfLineVisitor& visit,
                      std::string& problem);

// Decodes page `index` (from 0) of a document read by apfReadDocument. 0, an I/O code, or
// ecFaxBadFormat with `problem` naming the line and bit where the coding goes wrong. A page of
// more than `maxRows` lines is not decoded further: ecOutOfMemory, and `problem` says so (a
// line record of two bytes becomes a row of 216, so rows are bounded, not the file).
int apfDecodePage(const std::string& path, const ApfDocument& doc, std::size_t index, DecodedPage& page,
                  std::string& problem, std::size_t maxRows = SIZE_MAX);

// Decodes one coded line (fill, EOL, runs, zero fill) into `width` pixels. False with `problem`
// and the bit position of the fault when the line is not well formed.
bool t4DecodeLine(const std::uint8_t* data, std::size_t size, unsigned width, std::vector<std::uint8_t>& row,
                  std::string& problem);

// True for the end-of-page record.
bool t4IsEndOfPage(const std::uint8_t* data, std::size_t size);
