#pragma once

// Documents of many pages (PDF, TIFF) and single images (PNG, JPEG), read one page at a time
// as a bitmap already laid out for a fax line. The readers live in telvane_documents (Poppler,
// libtiff, Qt's image readers); the converter knows them only through this interface, so that
// a program links them only when it converts such documents.

#include "platform/images/imageload.h"

#include <functional>
#include <memory>
#include <string>

enum class DocumentKind { Pdf, Tiff, Image };

// What the converter asks for: its line, the margin it puts before every row and its vertical
// resolution.
struct PageRequest {
    unsigned lineWidth = 1728;
    unsigned marginLeft = 50;
    bool fine = false;
};

struct DocumentPage {
    // Rows at the fax resolution: one bit, grey (eight-bit indices into a grey palette) or colour.
    BitmapImage image;
    // A page that already is a fax page (1728 or 2048 pixels at a fax resolution) is taken as it
    // stands: its own line width and resolution, no margin, no scaling.
    bool faxNative = false;
    unsigned lineWidth = 1728; // faxNative only
    bool fine = false;         // faxNative only
};

class DocumentPages
{
public:
    virtual ~DocumentPages() = default;
    virtual int pageCount() const = 0;
    // Page `index` (from 0): 0, or a negative code with `problem` saying what is wrong. A page
    // too large to fax is refused before its pixels are allocated.
    virtual int readPage(int index, const PageRequest& request, DocumentPage& page, std::string& problem) = 0;
};

// Opens a document: 0 and the pages, or a negative code with `problem` saying what is wrong.
using DocumentOpener = std::function<int(DocumentKind kind, const std::string& path,
                                         std::unique_ptr<DocumentPages>& pages, std::string& problem)>;
