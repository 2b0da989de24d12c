/*
 * Implements the converter component on top of a converter record made for its input type:
 * CreateData builds the record (newRecord, then applySettings), the Convert and OpenFile methods
 * drive it, and DestroyData frees it with the routine matching FActiveType, the type it was built
 * for. The record reaches the component only through FaxConverterAdapters, which turns every
 * handler exception into a code. check turns codes back into exceptions. FHandlerError carries an
 * OnStatus exception across that boundary, so each run clears it first.
 */
#include "fax/convert/adfaxcvt.h"

#include "fax/convert/awfaxcvt_bitmapreader.h"
#include "fax/convert/awfaxcvt_text.h"
#include "fax/messages/adexcept.h"
#include "platform/files/filenames.h"

#include <algorithm>
#include <cstring>

// The converter record calls back into the component through these plain functions; exceptions
// of event handlers end here, as codes, so that the converter can clean up (no half-written
// file) before the component raises them again.
struct FaxConverterAdapters {
    static TApdCustomFaxConverter* owner(TAbsFaxCvt* cvt)
    {
        return static_cast<TApdCustomFaxConverter*>(cvt->OwnerObject);
    }

    // Returns true to abort. A status handler's exception is kept as a code and aborts the run,
    // except on the closing call.
    static bool status(TAbsFaxCvt* cvt, std::uint16_t flag, int bytesRead, int bytesToRead)
    {
        TApdCustomFaxConverter* self = owner(cvt);
        bool abort = false;
        try {
            self->Status(flag & FaxCvtStarting, flag & FaxCvtEnding, cvt->PageNo, cvt->LineNo, bytesRead, bytesToRead,
                         abort);
        } catch (...) {
            // Only the first exception of a run is kept; later ones would only echo it.
            if (self->FHandlerError == 0)
                self->FHandlerError = XlatException(std::current_exception());
            // An abort asked for on the Ending call is ignored, as the header states, so a failing
            // final handler still lets the converter finish.
            return !(flag & FaxCvtEnding);
        }
        return abort && !(flag & FaxCvtEnding);
    }

    // Returns 0 on success; otherwise the exception's code, which the converter passes back as the
    // conversion's result.
    static int output(TAbsFaxCvt* cvt, const std::uint8_t* data, int len, bool endOfPage, bool morePages)
    {
        try {
            owner(cvt)->OutputLine(data, len, endOfPage, morePages);
            return 0;
        } catch (...) {
            return XlatException(std::current_exception());
        }
    }

    static int openUser(TAbsFaxCvt* cvt, const char* fileName)
    {
        try {
            // A null name from the record reaches the handler as an empty string.
            owner(cvt)->OpenUserFile(fileName ? fileName : "");
            return 0;
        } catch (...) {
            return XlatException(std::current_exception());
        }
    }

    static int readUser(TAbsFaxCvt* cvt, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages)
    {
        try {
            owner(cvt)->ReadUserLine(data, len, endOfPage, morePages);
            return 0;
        } catch (...) {
            return XlatException(std::current_exception());
        }
    }

    // The exception is swallowed on purpose, so that the conversion's own result stays the one
    // reported.
    static void closeUser(TAbsFaxCvt* cvt)
    {
        try {
            owner(cvt)->CloseUserFile();
        } catch (...) {
            // Closing cannot fail the conversion; the input is gone either way.
        }
    }
};

TApdCustomFaxConverter::TApdCustomFaxConverter(TApdBaseComponent* owner) : TApdBaseComponent(owner) {}

TApdCustomFaxConverter::~TApdCustomFaxConverter()
{
    DestroyData();
}

void TApdCustomFaxConverter::SetOptions(TFaxCvtOptionsSet options)
{
    // For example, coYieldOften alone is stored as coYieldOften | coYield.
    if (options & coYieldOften)
        options |= coYield;
    FOptions = options;
}

void TApdCustomFaxConverter::SetDocumentFile(const std::string& name)
{
    FDocumentFile = name;
    // An empty name leaves OutFileName as it was. While loading, the stored OutFileName is kept
    // rather than derived.
    if (!name.empty() && !Loading())
        OutFileName = ForceExtension(name, "APF");
}

void TApdCustomFaxConverter::SetPadPage(bool pad)
{
    FPadPage = pad;
    // A live record takes the new value at once; otherwise the next CreateData copies it.
    if (FConverterRecord)
        FConverterRecord->PadPage = pad;
}

void TApdCustomFaxConverter::check(int code)
{
    // An exception of an OnStatus handler outranks the abort it caused.
    if (FHandlerError != 0 && code == ecConvertAbort)
        code = FHandlerError;
    // Cleared before CheckException may throw, so the next run never sees this error.
    FHandlerError = 0;
    CheckException(this, code);
}

void TApdCustomFaxConverter::CreateData()
{
    // The previous record, and any input file it has open, goes first.
    DestroyData();
    TAbsFaxCvt* cvt = nullptr;
    if (CheckException(this, newRecord(cvt)) < 0)
        return; // held back while loading
    FConverterRecord = cvt;
    // Remembered so that DestroyData uses the matching release routine even if InputDocumentType
    // changes afterwards.
    FActiveType = InputDocumentType;
    applySettings(cvt);
}

int TApdCustomFaxConverter::newRecord(TAbsFaxCvt*& cvt)
{
    switch (InputDocumentType) {
    case idText: return fcInitTextConverter(cvt);
    case idTextEx: return fcInitTextExConverter(cvt);
    case idBmp: return bcInitBmpConverter(cvt);
    case idBitmap: return bcInitBitmapConverter(cvt);
    case idUser:
        // Only the first three characters of DefUserExtension are passed; a shorter text is passed
        // whole.
        return acInitFaxConverter(cvt, nullptr, FaxConverterAdapters::readUser, FaxConverterAdapters::openUser,
                                  FaxConverterAdapters::closeUser, DefUserExtension.substr(0, 3).c_str());
    case idTiff: return dcInitDocumentConverter(cvt, DocumentKind::Tiff, DocumentReaders, DocumentPages);
    case idPdf: return dcInitDocumentConverter(cvt, DocumentKind::Pdf, DocumentReaders, DocumentPages);
    case idImage: return dcInitDocumentConverter(cvt, DocumentKind::Image, DocumentReaders, DocumentPages);
    case idPcx:
    case idDcx:
        // Kept for compatibility of stored settings; this program reads no such files.
        return ecBadGraphicsFormat;
    case idNone:
    case idShell:
        // No converter record exists for these types.
        return ecBadArgument;
    }
    return ecBadArgument;
}

void TApdCustomFaxConverter::applySettings(TAbsFaxCvt* cvt)
{
    const bool fine = Resolution == frHigh;
    // Lets FaxConverterAdapters::owner find this component from the record.
    acSetOtherData(cvt, this);
    // Clears every option bit first, so the record ends with exactly FOptions.
    acOptionsOff(cvt, 0xFFFF);
    acOptionsOn(cvt, FOptions);
    acSetMargins(cvt, LeftMargin, TopMargin);
    acSetResolutionMode(cvt, fine);
    // Wide is passed as 2 and normal as 1.
    acSetResolutionWidth(cvt, Width == fwWide ? 2 : 1);
    acSetStationID(cvt, StationID);
    acSetStatusCallback(cvt, FaxConverterAdapters::status);
    cvt->PadPage = FPadPage;
    cvt->MaxPageLength = MaxPageLength;
    cvt->MaxPageBytes = MaxPageBytes;

    if (InputDocumentType == idText || InputDocumentType == idTextEx) {
        fcSetTabStop(cvt, static_cast<int>(TabStop));
        fcSetLinesPerPage(cvt, static_cast<int>(LinesPerPage));
        // idText loads FontFile (standard or small face); idTextEx uses the EnhFont property
        // instead.
        if (InputDocumentType == idText)
            CheckException(
                this, fcLoadFont(cvt, FontFile.c_str(), FontType == ffStandard ? fcStandardFont : fcSmallFont, fine));
        else
            CheckException(this, fcSetFont(cvt, FEnhFont, fine));
    }
}

void TApdCustomFaxConverter::DestroyData()
{
    if (!FConverterRecord)
        return;
    // An open input is closed before the record that owns it is released.
    if (FFileOpen) {
        acCloseFile(FConverterRecord);
        FFileOpen = false;
    }
    switch (FActiveType) {
    case idText: fcDoneTextConverter(FConverterRecord); break;
    case idTextEx: fcDoneTextExConverter(FConverterRecord); break;
    case idBmp: bcDoneBmpConverter(FConverterRecord); break;
    case idBitmap: bcDoneBitmapConverter(FConverterRecord); break;
    case idTiff:
    case idPdf:
    case idImage: dcDoneDocumentConverter(FConverterRecord); break;
    case idUser:
    case idNone:
    case idPcx:
    case idDcx:
    // Types without their own release routine go through the generic one.
    case idShell: acDoneFaxConverter(FConverterRecord); break;
    }
    FConverterRecord = nullptr;
}

std::string TApdCustomFaxConverter::DocumentProblem() const
{
    // A page refused for its length takes precedence over what the document reader reports.
    if (FConverterRecord != nullptr && !FConverterRecord->PageProblem.empty())
        return FConverterRecord->PageProblem;
    switch (FActiveType) {
    case idTiff:
    case idPdf:
    case idImage: return dcDocumentProblem(FConverterRecord);
    case idBmp:
    case idBitmap: return bcDocumentProblem(FConverterRecord);
    case idNone:
    case idText:
    case idTextEx:
    case idPcx:
    case idDcx:
    case idUser:
    case idShell: break;
    }
    return {};
}

bool TApdCustomFaxConverter::prepareConversion()
{
    // idBitmap needs a caller's bitmap, so only ConvertBitmapToFile accepts it.
    if (InputDocumentType == idNone || InputDocumentType == idBitmap || InputDocumentType == idShell) {
        CheckException(this, ecBadArgument);
        return false;
    }
    CreateData();
    // Each run starts without a handler error left over from an earlier one.
    FHandlerError = 0;
    return FConverterRecord != nullptr; // none while loading, when errors are held back
}

void TApdCustomFaxConverter::ConvertToFile()
{
    if (prepareConversion())
        check(acConvertToFile(FConverterRecord, FDocumentFile.c_str(), OutFileName.c_str()));
}

void TApdCustomFaxConverter::ConvertBitmapToFile(const BitmapImage& bitmap)
{
    // Whatever happens, the record goes and the document type is the caller's again.
    struct Restore {
        TApdCustomFaxConverter* self;
        TFaxInputDocumentType type;
        // Runs on return and on exception alike. The record holds the caller's bitmap's address,
        // so it never outlives this call.
        ~Restore()
        {
            self->DestroyData();
            self->InputDocumentType = type;
        }
    } restore{this, InputDocumentType};
    InputDocumentType = idBitmap;
    CreateData();
    // No record while loading; errors are held back then.
    if (!FConverterRecord)
        return;
    FConverterRecord->SourceBitmap = &bitmap;
    if (CheckException(this, bcSetInputBitmap(FConverterRecord, nullptr)) < 0)
        return;
    FHandlerError = 0;
    check(acConvertToFile(FConverterRecord, FDocumentFile.c_str(), OutFileName.c_str()));
}

void TApdCustomFaxConverter::Convert()
{
    if (prepareConversion())
        check(acConvert(FConverterRecord, FDocumentFile.c_str(), FaxConverterAdapters::output));
}

void TApdCustomFaxConverter::OpenFile()
{
    if (InputDocumentType == idNone) {
        CheckException(this, ecBadArgument);
        return;
    }
    if (FFileOpen)
        CloseFile();
    CreateData();
    if (!FConverterRecord)
        return;
    FHandlerError = 0;
    const int rc = acOpenFile(FConverterRecord, FDocumentFile.c_str());
    // Only an input that did open is open.
    FFileOpen = rc >= 0;
    check(rc);
}

void TApdCustomFaxConverter::GetRasterLine(std::uint8_t* buffer, int& Len, bool& EndOfPage, bool& MorePages)
{
    try {
        // Opens on demand with the current settings.
        if (!FFileOpen)
            OpenFile();
        // Opening can fail without an exception while loading.
        if (!FFileOpen)
            return;
        // The reader draws into a white line, as inside a conversion.
        std::memset(buffer, 0, FConverterRecord->LineWidth / 8);
        check(acGetRasterLine(FConverterRecord, buffer, Len, EndOfPage, MorePages));
    } catch (...) {
        // After any failure the input counts as closed, so the next call starts over with a fresh
        // record.
        FFileOpen = false;
        throw;
    }
}

void TApdCustomFaxConverter::CloseFile()
{
    if (!FFileOpen)
        return;
    acCloseFile(FConverterRecord);
    FFileOpen = false;
}

void TApdCustomFaxConverter::needRecord()
{
    if (!FConverterRecord)
        CreateData();
}

void TApdCustomFaxConverter::CompressRasterLine(const std::uint8_t* rasterLine, std::uint8_t* dest, int& Len)
{
    Len = 0;
    // The record is made on first use and kept, so later calls reuse its coder.
    needRecord();
    if (!FConverterRecord)
        return;
    acCompressRasterLine(FConverterRecord, rasterLine);
    Len = FConverterRecord->CodeBytes;
    // dest must hold CodeBytes bytes; Len is 0 and nothing is copied when no record could be made.
    std::memcpy(dest, FConverterRecord->CodedLine.data(), static_cast<size_t>(Len));
}

void TApdCustomFaxConverter::MakeEndOfPage(std::uint8_t* dest, int& Len)
{
    Len = 0;
    needRecord();
    if (!FConverterRecord)
        return;
    acMakeEndOfPage(FConverterRecord, dest, Len);
}

void TApdCustomFaxConverter::Status(bool Starting, bool Ending, int PagesConverted, int LinesConverted,
                                    int BytesConverted, int BytesToConvert, bool& Abort)
{
    if (OnStatus)
        OnStatus(this, Starting, Ending, PagesConverted, LinesConverted, BytesConverted, BytesToConvert, Abort);
}

void TApdCustomFaxConverter::OutputLine(const std::uint8_t* Data, int Len, bool EndOfPage, bool MorePages)
{
    if (OnOutputLine)
        OnOutputLine(this, Data, Len, EndOfPage, MorePages);
}

void TApdCustomFaxConverter::OpenUserFile(const std::string& FName)
{
    if (OnOpenUserFile)
        OnOpenUserFile(this, FName);
}

void TApdCustomFaxConverter::CloseUserFile()
{
    if (OnCloseUserFile)
        OnCloseUserFile(this);
}

void TApdCustomFaxConverter::ReadUserLine(std::uint8_t* Data, int& Len, bool& EndOfPage, bool& MorePages)
{
    if (OnReadUserLine) {
        OnReadUserLine(this, Data, Len, EndOfPage, MorePages);
        return;
    }
    // Without a handler, idUser input reports an empty last page at once, so the conversion ends;
    // Len is left as the caller passed it.
    EndOfPage = true;
    MorePages = false;
}
