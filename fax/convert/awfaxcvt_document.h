#pragma once

// Document input: the pages of a PDF, a TIFF file or an image, one after the other, each handed
// to the bitmap reader as a page bitmap that the document's reader laid out for the line. The
// document's reader is passed in (platform/images/documentpages.h), so the converter itself needs no
// PDF or TIFF library. Memory holds one page at a time, however long the document.

#include "fax/convert/awfaxcvt.h"
#include "platform/images/documentpages.h"

#include <string>
#include <vector>

// An APF file counts its pages in 16 bits.
inline constexpr int MaxApfPages = 65535;

// Pages counted from 1; last 0 means "to the end of the document".
struct PageRange {
    int first = 1;
    int last = 0;
};

// "1-3,7,10-": false with `problem` when the text is not such a list.
bool parsePageSelection(const std::string& text, std::vector<PageRange>& ranges, std::string& problem);
// The pages the ranges pick from a document of `count` pages, in the order given (all of them
// for no ranges). False with `problem` for a page the document does not have.
bool selectPages(const std::vector<PageRange>& ranges, int count, std::vector<int>& pages, std::string& problem);

// Progress of a document conversion counts pages: InputSize is the number of pages to convert,
// InputDone the pages done.
int dcInitDocumentConverter(TAbsFaxCvt*& cvt, DocumentKind kind, DocumentOpener opener, std::vector<PageRange> pages);
void dcDoneDocumentConverter(TAbsFaxCvt*& cvt);
int dcOpenDocument(TAbsFaxCvt* cvt, const char* fileName);
void dcCloseDocument(TAbsFaxCvt* cvt);
int dcGetDocumentRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
// Why the last open or page failed, for the user ("page 3: ..."); empty when nothing did.
std::string dcDocumentProblem(const TAbsFaxCvt* cvt);
