#pragma once

// The converter record and its T.4 one-dimensional line coder: what both the converter and the
// engine code raster lines with. Plain records and free functions; no I/O.

#include "fax/apf/awfaxcvt_apf.h"

#include <array>
#include <cstdint>
#include <string>

class BitmapImage;    // platform/images/imageload.h
class BufferedWriter; // fax/convert/awfaxcvt_writer.h

inline constexpr int FaxLineBufferSize = 4096; // raster and coded line buffers
inline constexpr unsigned StandardWidth = 1728;
inline constexpr unsigned WideWidth = 2048;
inline constexpr int EndOfPageBytes = 12;
inline constexpr int PadPageLines = 2156; // PadPage fills a fine page up to this LineNo, a normal one to half
// What one page may become by default: 3 m of paper, and 16 MiB of codes (about two and a half
// hours of line at 14400 bit/s). A small file can declare a picture of millions of rows.
inline constexpr unsigned DefMaxPageLength = 3000; // millimetres
inline constexpr std::uint64_t DefMaxPageBytes = std::uint64_t{16} << 20;

// OptionBits
inline constexpr std::uint16_t coDoubleWidth = 1; // the reader may widen narrow images
inline constexpr std::uint16_t coHalfHeight = 2;  // the reader may code every other line
inline constexpr std::uint16_t coCenterImage = 4; // the reader centres right of the margin
inline constexpr std::uint16_t coYield = 8;       // let the event loop run after each page
inline constexpr std::uint16_t coYieldOften = 16; // ... and every 16th line
inline constexpr std::uint16_t DefFaxCvtOptions = coDoubleWidth | coCenterImage | coYield;

// Status notification: the message a status window receives, and its flag values.
inline constexpr unsigned FaxCvtStatusMsg = 0x7E5A;
inline constexpr std::uint16_t FaxCvtProgress = 0;
inline constexpr std::uint16_t FaxCvtStarting = 1;
inline constexpr std::uint16_t FaxCvtEnding = 2;

struct TAbsFaxCvt;

// Input reader: fill `data` with the next raster line, or report the end of the page (and
// whether another follows). Answers 0, or a negative code that ends the conversion.
using TGetLineCallback = int (*)(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
using TOpenFileCallback = int (*)(TAbsFaxCvt* cvt, const char* fileName);
using TCloseFileCallback = void (*)(TAbsFaxCvt* cvt);
// Output: one coded line (endOfPage false), or the end of a page (len 0, endOfPage true).
using TPutLineCallback = int (*)(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool endOfPage, bool morePages);
// Status: answers true to abort the conversion.
using TCvtStatusCallback = bool (*)(TAbsFaxCvt* cvt, std::uint16_t flag, int bytesRead, int bytesToRead);

// A receiver of the status message (FaxCvtStatusMsg, flag, record); answers true to abort.
class TFaxCvtStatusWindow
{
public:
    virtual ~TFaxCvtStatusWindow() = default;
    virtual bool SendMessage(unsigned msg, unsigned flag, TAbsFaxCvt* cvt) = 0;
};

// One conversion's settings, coder state, input reader and writer state.
struct TAbsFaxCvt {
    bool FineMode = false;
    bool WidenActive = false; // set by the reader at open
    bool HalveActive = false; // set by the reader at open
    std::uint16_t OptionBits = DefFaxCvtOptions;
    int CodeBytes = 0; // whole bytes in CodedLine
    int CodeBits = 0;  // bits used in the partial byte after them
    unsigned LineWidth = StandardWidth;
    unsigned MarginLeft = 50;
    unsigned MarginTop = 0;
    int PageNo = 0;
    int LineNo = 0;       // raster lines requested on the current page
    int HeaderPageNo = 0; // page whose placeholder header the writer has written
    std::int64_t HeaderPos = 0;
    int CenterBytes = 0;       // where the reader places its rows in RasterLine
    void* InputData = nullptr; // the reader's own record
    void* OwnerObject = nullptr;
    int InputDone = 0;
    int InputSize = 0;
    std::array<std::uint8_t, FaxLineBufferSize> CodedLine{};
    std::array<std::uint8_t, FaxLineBufferSize> RasterLine{};
    TGetLineCallback ReadLineFn = nullptr;
    TOpenFileCallback OpenInputFn = nullptr;
    TCloseFileCallback CloseInputFn = nullptr;
    TCvtStatusCallback StatusFn = nullptr;
    TFaxCvtStatusWindow* StatusWindow = nullptr;
    std::string DefaultExt; // added to an input name without extension
    std::string InputName;
    std::string OutputName;
    std::string StationText; // at most 20 characters
    TFaxHeaderRec FileHeader;
    TPageHeaderRec PageHeader;
    BufferedWriter* OutputWriter = nullptr; // the open APF file, owned
    bool PadPage = false;
    const BitmapImage* SourceBitmap = nullptr; // not owned
    // Caps on what one page becomes (0: none), and why a page was refused, in words.
    unsigned MaxPageLength = DefMaxPageLength; // millimetres of paper
    std::uint64_t MaxPageBytes = DefMaxPageBytes;
    std::string PageProblem;
};

void acSetResolutionMode(TAbsFaxCvt* cvt, bool fine);
void acSetResolutionWidth(TAbsFaxCvt* cvt, unsigned widthCode); // 2: 2048 pixels, else 1728

// Line coder. After acCompressRasterLine the coded line is CodedLine[0 .. CodeBytes).
void acInitDataLine(TAbsFaxCvt* cvt);
void acCompressRasterLine(TAbsFaxCvt* cvt, const std::uint8_t* buffer);
void acMakeEndOfPage(TAbsFaxCvt* cvt, std::uint8_t* dest, int& len);
