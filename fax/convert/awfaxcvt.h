#pragma once

// APF fax files, the converter core with its T.4 line coder, bitmap input and the APF writer.
// Plain records and free functions that return 0 or a negative code; nothing here throws.

#include <array>
#include <cstdint>
#include <string>

class BitmapImage;    // platform/imageload.h
class BufferedWriter; // awfaxcvt_writer.h

// ---------------------------------------------------------------------------------------------
// APF file format. Every integer little-endian; headers are (de)serialised field by field.

inline constexpr std::array<std::uint8_t, 6> DefAPFSig{'A', 'P', 'F', '1', '0', 0x1A};
inline constexpr int FaxHeaderSize = 64;
inline constexpr int PageHeaderSize = 16;
inline constexpr std::uint32_t DefFirstPageOffset = 64;
inline constexpr int StationTextMax = 20;

// Page flags
inline constexpr std::uint16_t apfFine = 1;           // 196 lines per inch, else 98
inline constexpr std::uint16_t apfWide = 2;           // 2048-pixel lines, else 1728
inline constexpr std::uint16_t apfLengthPrefixed = 4; // page data is a sequence of line records

struct TFaxHeaderRec {
    std::array<std::uint8_t, 6> Magic{};
    std::uint32_t CreatedAt = 0;                // packed DOS date (high word) and time, local
    std::array<std::uint8_t, 21> StationText{}; // length byte, then 20 characters padded with spaces
    std::uint8_t Spare = 0;
    std::uint16_t NumPages = 0;
    std::uint32_t FirstPageOffset = 0;
    std::array<std::uint8_t, 26> Reserved{};
};

struct TPageHeaderRec {
    std::uint32_t DataBytes = 0; // bytes of page data after this header
    std::uint16_t PageFlags = 0;
    std::array<std::uint8_t, 10> Reserved{};
};

std::array<std::uint8_t, FaxHeaderSize> faxHeaderToBytes(const TFaxHeaderRec& header);
TFaxHeaderRec faxHeaderFromBytes(const std::uint8_t* bytes);
std::array<std::uint8_t, PageHeaderSize> pageHeaderToBytes(const TPageHeaderRec& header);
TPageHeaderRec pageHeaderFromBytes(const std::uint8_t* bytes);

// The station text of a file header as a string (its length byte honoured, at most 20).
std::string faxHeaderStationText(const TFaxHeaderRec& header);
// Stores `text` cut to 20 characters, the rest of the field spaces.
void setFaxHeaderStationText(TFaxHeaderRec& header, const std::string& text);

// True only when the file can be opened and begins with the signature.
bool awIsAnAPFFile(const char* fileName);
// The unpacking context is the caller's; the readers need nothing from it.
int upGetFaxHeader(void* unpack, const char* fileName, TFaxHeaderRec& header);
// Walks the page chain to page `page` (from 1); page 0 reads only the file header.
int upGetPageHeader(void* unpack, const char* fileName, unsigned page, TPageHeaderRec& header);

// ---------------------------------------------------------------------------------------------
// Converter core and line coder.

inline constexpr int FaxLineBufferSize = 4096; // raster and coded line buffers
inline constexpr unsigned StandardWidth = 1728;
inline constexpr unsigned WideWidth = 2048;
inline constexpr int EndOfPageBytes = 12;
inline constexpr int PadPageLines = 2156; // PadPage fills a fine page up to this LineNo, a normal one to half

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
};

// Set-up
int acInitFaxConverter(TAbsFaxCvt*& cvt, void* data, TGetLineCallback getLine, TOpenFileCallback openFile,
                       TCloseFileCallback closeFile, const char* defaultExt);
void acDoneFaxConverter(TAbsFaxCvt*& cvt);
void acSetOtherData(TAbsFaxCvt* cvt, void* owner);
void acOptionsOn(TAbsFaxCvt* cvt, std::uint16_t options);
void acOptionsOff(TAbsFaxCvt* cvt, std::uint16_t options);
bool acOptionsAreOn(const TAbsFaxCvt* cvt, std::uint16_t options);
void acSetMargins(TAbsFaxCvt* cvt, unsigned left, unsigned top);
void acSetResolutionMode(TAbsFaxCvt* cvt, bool fine);
void acSetResolutionWidth(TAbsFaxCvt* cvt, unsigned widthCode); // 2: 2048 pixels, else 1728
void acSetStationID(TAbsFaxCvt* cvt, const std::string& id);
void acSetStatusCallback(TAbsFaxCvt* cvt, TCvtStatusCallback callback);
void acSetStatusWnd(TAbsFaxCvt* cvt, TFaxCvtStatusWindow* window);

// Line coder. After acCompressRasterLine the coded line is CodedLine[0 .. CodeBytes).
void acInitDataLine(TAbsFaxCvt* cvt);
void acCompressRasterLine(TAbsFaxCvt* cvt, const std::uint8_t* buffer);
void acMakeEndOfPage(TAbsFaxCvt* cvt, std::uint8_t* dest, int& len);

// Conversion
int acGetRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
int acOpenFile(TAbsFaxCvt* cvt, const char* fileName);
void acCloseFile(TAbsFaxCvt* cvt);
int acConvert(TAbsFaxCvt* cvt, const char* inFileName, TPutLineCallback outCallback);

// APF writer
int acCreateOutputFile(TAbsFaxCvt* cvt);
int acOutToFileCallback(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool endOfPage, bool morePages);
int acAddData(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool countIt);
int acAddLine(TAbsFaxCvt* cvt, const std::uint8_t* data, int len);
int acCloseOutputFile(TAbsFaxCvt* cvt);
int acConvertToFile(TAbsFaxCvt* cvt, const char* inFileName, const char* outFileName);
// The output name acConvertToFile uses (".APF" added, or derived from the input name).
std::string acOutputFileName(const std::string& inFileName, const std::string& outFileName);

// ---------------------------------------------------------------------------------------------
// Bitmap input: a BMP file, or a bitmap the caller holds (SourceBitmap).

int bcInitBmpConverter(TAbsFaxCvt*& cvt);
int bcInitBitmapConverter(TAbsFaxCvt*& cvt);
void bcDoneBmpConverter(TAbsFaxCvt*& cvt);
void bcDoneBitmapConverter(TAbsFaxCvt*& cvt);
// A one-bit bitmap to read directly, or nullptr to read a copy of SourceBitmap.
int bcSetInputBitmap(TAbsFaxCvt* cvt, const BitmapImage* bitmap);
int bcOpenFile(TAbsFaxCvt* cvt, const char* fileName);
int bcOpenBitmap(TAbsFaxCvt* cvt, const char* fileName);
void bcCloseBitmap(TAbsFaxCvt* cvt);
void bcCloseFile(TAbsFaxCvt* cvt);
// The threshold a colour pixel's R + G + B must stay below to be black (0..310).
int bcDitherThreshold(int column, int row);
int bcGetBitmapRasterLine(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages);
