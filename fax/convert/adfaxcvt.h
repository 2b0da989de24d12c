#pragma once

// The converter component: turns a document (BMP, text, the caller's own lines) into an APF fax
// file or a stream of coded lines, with its settings as properties and failures as exceptions.

#include "fax/convert/awfaxcvt.h"
#include "fax/convert/awfaxcvt_document.h"
#include "platform/component.h"
#include "platform/images/textdraw.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BitmapImage; // platform/images/imageload.h

// idTiff, idPdf and idImage (PNG, JPEG) are read through DocumentReaders.
enum TFaxInputDocumentType {
    idNone,
    idText,
    idTextEx,
    idTiff,
    idPcx,
    idDcx,
    idBmp,
    idBitmap,
    idUser,
    idShell,
    idPdf,
    idImage
};
// A set of the converter options; the bits are those of the converter record (coDoubleWidth ...).
using TFaxCvtOptionsSet = std::uint16_t;
enum TFaxResolution { frNormal, frHigh };
enum TFaxWidth { fwNormal, fwWide };
enum TFaxFont { ffStandard, ffSmall };

class TApdCustomFaxConverter;

// Progress: at the start (Starting), after every raster line read, at the end (Ending). Setting
// Abort stops the conversion with ecConvertAbort (ignored at the end).
using TFaxStatusEvent = std::function<void(TApdCustomFaxConverter* F, bool Starting, bool Ending, int PagesConverted,
                                           int LinesConverted, int BytesConverted, int BytesToConvert, bool& Abort)>;
// Convert: each coded line, and at each page end a call with Len 0 and EndOfPage true.
using TFaxOutputLineEvent =
    std::function<void(TApdCustomFaxConverter* F, const std::uint8_t* Data, int Len, bool EndOfPage, bool MorePages)>;
using TFaxOpenFileEvent = std::function<void(TApdCustomFaxConverter* F, const std::string& FName)>;
using TFaxCloseFileEvent = std::function<void(TApdCustomFaxConverter* F)>;
// idUser input: fill one raster line, or report the end of the page.
using TFaxReadLineEvent =
    std::function<void(TApdCustomFaxConverter* F, std::uint8_t* Data, int& Len, bool& EndOfPage, bool& MorePages)>;

class TApdCustomFaxConverter : public TApdBaseComponent
{
public:
    explicit TApdCustomFaxConverter(TApdBaseComponent* owner = nullptr);
    ~TApdCustomFaxConverter() override;

    // Properties. Those with a rule have a setter; the others are plain fields.
    TFaxInputDocumentType InputDocumentType = idNone;
    TFaxCvtOptionsSet Options() const { return FOptions; }
    // coYieldOften without coYield brings coYield along.
    void SetOptions(TFaxCvtOptionsSet options);
    TFaxResolution Resolution = frNormal;
    TFaxWidth Width = fwNormal;
    unsigned TopMargin = 0;
    unsigned LeftMargin = 50;
    unsigned LinesPerPage = 60; // text input only
    unsigned TabStop = 4;       // text input only
    const TFont& EnhFont() const { return FEnhFont; }
    void SetEnhFont(const TFont& font) { FEnhFont = font; }
    std::string FontFile = "APFAX.FNT"; // the font comes from the program's resource
    TFaxFont FontType = ffStandard;
    const std::string& DocumentFile() const { return FDocumentFile; }
    // A non-empty name also names the APF file: the same name with the extension ".APF" (except
    // while the component is being loaded).
    void SetDocumentFile(const std::string& name);
    std::string OutFileName;
    std::string DefUserExtension; // idUser; its first three characters
    std::string StationID;        // at most 20 characters reach the file
    bool PadPage() const { return FPadPage; }
    void SetPadPage(bool pad);
    // What one page may become: millimetres of paper and bytes of codes (0: no cap). A page
    // beyond either is refused with ecOutOfMemory before it is sent anywhere, and
    // DocumentProblem() says which cap and the page's length.
    unsigned MaxPageLength = DefMaxPageLength;
    std::uint64_t MaxPageBytes = DefMaxPageBytes;
    // Readers of PDF, TIFF and image files; without them those types are refused with
    // ecBadGraphicsFormat.
    DocumentOpener DocumentReaders;
    // The pages of a document to convert, in this order; empty for all.
    std::vector<PageRange> DocumentPages;
    // What was wrong with the document (or a page too long) when a conversion failed; empty
    // otherwise.
    std::string DocumentProblem() const;

    TFaxStatusEvent OnStatus;
    TFaxOutputLineEvent OnOutputLine;
    TFaxOpenFileEvent OnOpenUserFile;
    TFaxCloseFileEvent OnCloseUserFile;
    TFaxReadLineEvent OnReadUserLine;

    // Makes a fresh converter record for InputDocumentType (freeing the old one) and sets it up.
    void CreateData();
    void DestroyData();

    void ConvertToFile();
    // Converts a bitmap the caller holds; InputDocumentType is kept.
    void ConvertBitmapToFile(const BitmapImage& bitmap);
    // Coded lines go to OnOutputLine; no file is written.
    void Convert();

    // Raster lines one at a time.
    void OpenFile();
    void GetRasterLine(std::uint8_t* buffer, int& Len, bool& EndOfPage, bool& MorePages);
    void CloseFile();
    bool FileOpen() const { return FFileOpen; }

    void CompressRasterLine(const std::uint8_t* rasterLine, std::uint8_t* dest, int& Len);
    void MakeEndOfPage(std::uint8_t* dest, int& Len);

    TAbsFaxCvt* ConverterRecord() const { return FConverterRecord; }

protected:
    virtual void Status(bool Starting, bool Ending, int PagesConverted, int LinesConverted, int BytesConverted,
                        int BytesToConvert, bool& Abort);
    virtual void OutputLine(const std::uint8_t* Data, int Len, bool EndOfPage, bool MorePages);
    virtual void OpenUserFile(const std::string& FName);
    virtual void CloseUserFile();
    void ReadUserLine(std::uint8_t* Data, int& Len, bool& EndOfPage, bool& MorePages);

private:
    friend struct FaxConverterAdapters;

    void check(int code);
    // CreateData's two halves: the record for the input type, and this component's settings.
    int newRecord(TAbsFaxCvt*& cvt);
    void applySettings(TAbsFaxCvt* cvt);
    void needRecord();
    // Refuses the types that cannot be converted and makes the record; false when there is none.
    bool prepareConversion();

    TFaxCvtOptionsSet FOptions = coDoubleWidth | coCenterImage | coYield;
    TFont FEnhFont;
    std::string FDocumentFile;
    bool FPadPage = false;
    TAbsFaxCvt* FConverterRecord = nullptr;
    TFaxInputDocumentType FActiveType = idNone;
    bool FFileOpen = false;
    int FHandlerError = 0; // code of an exception an OnStatus handler raised
};

// The component as placed on a form: every property published.
class TApdFaxConverter : public TApdCustomFaxConverter
{
public:
    using TApdCustomFaxConverter::TApdCustomFaxConverter;
};
