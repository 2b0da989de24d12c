#pragma once

// The readers of documents the converter takes beyond BMP and text. Each opens the file, checks
// it and answers 0 with the pages, or a negative code with `problem` saying what is wrong
// (a missing file gives its I/O code).

#include "platform/images/documentpages.h"

#include <memory>
#include <string>

int openPdfPages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem);
int openTiffPages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem);
int openImagePages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem);

// All of them by kind: a DocumentOpener for the converter component.
int openDocumentPages(DocumentKind kind, const std::string& path, std::unique_ptr<DocumentPages>& pages,
                      std::string& problem);

// Whether the file can be opened for reading: 0, or its I/O code (problem set).
int checkReadable(const std::string& path, std::string& problem);
