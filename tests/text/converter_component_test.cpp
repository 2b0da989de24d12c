/*
 * Tests the fax converter component end to end. Properties feed CreateData, which builds the
 * converter record and its text reader data. ConvertToFile writes an APF file, Convert hands coded
 * lines to OnOutputLine, and GetRasterLine and CompressRasterLine expose the steps in between.
 * Handlers on the component can abort or throw during a conversion, and the tests check that such
 * failures leave no output file behind. SetUp makes sure a GUI application object exists first.
 */
#include "fax/convert/adfaxcvt.h"

#include "fax/messages/adexcept.h"
#include "guiapp.h"
#include "textfixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class FaxConverterTest : public testing::Test
{
protected:
    void SetUp() override { ensureGuiApplication(); }

    static std::vector<std::string> filesIn(const QTemporaryDir& dir)
    {
        std::vector<std::string> names;
        for (const QString& n : QDir(dir.path()).entryList(QDir::Files))
            names.push_back(n.toStdString());
        return names;
    }
};

TEST_F(FaxConverterTest, Defaults)
{
    TApdFaxConverter c;
    EXPECT_EQ(c.InputDocumentType, idNone);
    EXPECT_EQ(c.Options(), coDoubleWidth | coCenterImage | coYield);
    EXPECT_EQ(c.Resolution, frNormal);
    EXPECT_EQ(c.Width, fwNormal);
    EXPECT_EQ(c.TopMargin, 0u);
    EXPECT_EQ(c.LeftMargin, 50u);
    EXPECT_EQ(c.LinesPerPage, 60u);
    EXPECT_EQ(c.TabStop, 4u);
    EXPECT_EQ(c.FontFile, "APFAX.FNT");
    EXPECT_EQ(c.FontType, ffStandard);
    EXPECT_FALSE(c.PadPage());
    EXPECT_EQ(c.ConverterRecord(), nullptr);
}

TEST_F(FaxConverterTest, PropertyRules)
{
    TApdFaxConverter c;
    c.SetOptions(coYieldOften);
    // Setting coYieldOften alone also turns on coYield.
    EXPECT_EQ(c.Options(), coYield | coYieldOften);

    c.SetDocumentFile("/scan/page.bmp");
    // The output name is the document path with its extension replaced by .APF.
    EXPECT_EQ(c.OutFileName, "/scan/page.APF");
    c.SetDocumentFile("");
    // An empty document path leaves the previous output name in place.
    EXPECT_EQ(c.OutFileName, "/scan/page.APF");
    c.SetDocumentFile("notes");
    // A name without an extension gets .APF appended.
    EXPECT_EQ(c.OutFileName, "notes.APF");
    // While loading, the document path is stored but the output name is not derived from it.
    c.BeginLoading();
    c.SetDocumentFile("/other/letter.txt");
    c.EndLoading();
    EXPECT_EQ(c.DocumentFile(), "/other/letter.txt");
    EXPECT_EQ(c.OutFileName, "notes.APF");

    c.InputDocumentType = idText;
    // CreateData must come first: SetPadPage writes into the record it creates, and that record is
    // null before.
    c.CreateData();
    c.SetPadPage(true);
    EXPECT_TRUE(c.ConverterRecord()->PadPage);
}

TEST_F(FaxConverterTest, CreateDataConfiguresTheRecord)
{
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetOptions(coHalfHeight | coYield);
    c.LeftMargin = 20;
    c.TopMargin = 3;
    c.Resolution = frHigh;
    c.Width = fwWide;
    c.StationID = "+1 555 0100";
    c.FontType = ffSmall;
    c.TabStop = 8;
    c.LinesPerPage = 10;
    c.CreateData();
    const TAbsFaxCvt* cvt = c.ConverterRecord();
    ASSERT_NE(cvt, nullptr);
    EXPECT_EQ(cvt->OwnerObject, &c);
    EXPECT_EQ(cvt->OptionBits, coHalfHeight | coYield);
    EXPECT_EQ(cvt->MarginLeft, 20u);
    EXPECT_EQ(cvt->MarginTop, 3u);
    // frHigh turns on FineMode and fwWide gives a LineWidth of 2048.
    EXPECT_TRUE(cvt->FineMode);
    EXPECT_EQ(cvt->LineWidth, 2048u);
    EXPECT_EQ(cvt->StationText, "+1 555 0100");
    const auto* text = static_cast<const TextReaderData*>(cvt->InputData);
    EXPECT_EQ(text->CharHeight, 16); // small font, fine
    EXPECT_EQ(text->TabStop, 8);
    EXPECT_EQ(text->LinesPerPage, 10);
}

TEST_F(FaxConverterTest, WrongDocumentTypesAreRefused)
{
    QTemporaryDir dir;
    TApdFaxConverter c;
    c.SetDocumentFile(dir.filePath("page.bmp").toStdString());
    // These types are refused as bad arguments by ConvertToFile, and idNone also by Convert and
    // OpenFile.
    for (TFaxInputDocumentType type : {idNone, idBitmap, idShell}) {
        c.InputDocumentType = type;
        EXPECT_THROW(c.ConvertToFile(), EBadArgument) << type;
    }
    c.InputDocumentType = idNone;
    EXPECT_THROW(c.Convert(), EBadArgument);
    EXPECT_THROW(c.OpenFile(), EBadArgument);
    // The graphics formats fail with ecBadGraphicsFormat even though page.bmp does not exist, so
    // the type is checked before the file.
    for (TFaxInputDocumentType type : {idTiff, idPcx, idDcx}) {
        c.InputDocumentType = type;
        try {
            c.ConvertToFile();
            ADD_FAILURE() << type;
        } catch (const EAPDException& e) {
            EXPECT_EQ(e.ErrorCode(), ecBadGraphicsFormat);
        }
    }
    // No attempt created an output file in the folder.
    EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(FaxConverterTest, TextFileToApf)
{
    TextFile file("Hello\nfax\n");
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetDocumentFile(file.path);
    c.StationID = "Telvane test";
    c.ConvertToFile();
    TFaxHeaderRec header;
    ASSERT_EQ(upGetFaxHeader(nullptr, c.OutFileName.c_str(), header), 0);
    EXPECT_EQ(header.NumPages, 1);
    EXPECT_EQ(faxHeaderStationText(header), "Telvane test");
    TPageHeaderRec page;
    ASSERT_EQ(upGetPageHeader(nullptr, c.OutFileName.c_str(), 1, page), 0);
    // At normal resolution only the length-prefixed flag is set, with no apfFine.
    EXPECT_EQ(page.PageFlags, apfLengthPrefixed);
}

TEST_F(FaxConverterTest, AbortFromOnStatusLeavesNoFile)
{
    TextFile file("Hello\n");
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetDocumentFile(file.path);
    int calls = 0;
    c.OnStatus = [&](TApdCustomFaxConverter* F, bool Starting, bool, int, int lines, int, int, bool& Abort) {
        EXPECT_EQ(F, &c);
        ++calls;
        // Abort is set on the first line after the start, so the third call is the closing one and
        // the partial file is removed.
        Abort = !Starting && lines == 1;
    };
    try {
        c.ConvertToFile();
        ADD_FAILURE() << "no exception";
    } catch (const EAPDException& e) {
        EXPECT_EQ(e.ErrorCode(), ecConvertAbort);
    }
    EXPECT_EQ(calls, 3); // start, first line, end
    EXPECT_FALSE(QFile::exists(QString::fromStdString(c.OutFileName)));
}

TEST_F(FaxConverterTest, ExceptionOfAHandlerComesBackAsItself)
{
    TextFile file("Hello\n");
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetDocumentFile(file.path);
    c.OnStatus = [](TApdCustomFaxConverter*, bool, bool, int, int lines, int, int, bool&) {
        if (lines == 2)
            throw EBadArgument(ecBadArgument);
    };
    // An exception from a handler reaches the caller with its own type rather than being wrapped,
    // and the partial output is removed.
    EXPECT_THROW(c.ConvertToFile(), EBadArgument);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(c.OutFileName)));

    c.OnStatus = nullptr;
    c.OnOutputLine = [](TApdCustomFaxConverter*, const std::uint8_t*, int, bool, bool) {
        throw EBadArgument(ecBadArgument);
    };
    // Convert writes no file, so only the exception type is checked.
    EXPECT_THROW(c.Convert(), EBadArgument);
}

TEST_F(FaxConverterTest, MissingDocumentAndUnwritableOutput)
{
    QTemporaryDir dir;
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetDocumentFile(dir.filePath("missing.txt").toStdString());
    try {
        c.ConvertToFile();
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        // Input and output errors carry the negated ec code.
        EXPECT_EQ(e.ErrorCode(), -ecFileNotFound);
    }
    EXPECT_TRUE(filesIn(dir).empty());

    TextFile file("Hello\n");
    c.SetDocumentFile(file.path);
    // The input exists now and only the output folder is missing, hence the path error.
    c.OutFileName = dir.filePath("no/such/folder/out.APF").toStdString();
    try {
        c.ConvertToFile();
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), -ecPathNotFound);
    }
}

TEST_F(FaxConverterTest, ConvertHandsOutCodedLinesAndPageEnds)
{
    // The form feed splits the text into two pages of one text row each.
    TextFile file("A\fB\n");
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetDocumentFile(file.path);
    // Starts with one counter, and every end of page appends a fresh one, so two pages end as {16,
    // 16, 0}.
    std::vector<int> linesPerPage{0};
    std::vector<bool> more;
    c.OnOutputLine = [&](TApdCustomFaxConverter*, const std::uint8_t* data, int len, bool endOfPage, bool morePages) {
        if (endOfPage) {
            EXPECT_EQ(len, 0);
            more.push_back(morePages);
            linesPerPage.push_back(0);
            return;
        }
        // Every coded line is expected to start with these two bytes.
        EXPECT_EQ(data[0], 0x00);
        EXPECT_EQ(data[1], 0x80);
        ++linesPerPage.back();
    };
    c.Convert();
    EXPECT_EQ(linesPerPage, (std::vector<int>{16, 16, 0}));
    // morePages is true at the first page end and false at the last.
    EXPECT_EQ(more, (std::vector<bool>{true, false}));
}

TEST_F(FaxConverterTest, UserReaderWithoutHandlerGivesAnEmptyPage)
{
    QTemporaryDir dir;
    TApdFaxConverter c;
    c.InputDocumentType = idUser;
    c.DefUserExtension = "USRX";
    c.SetDocumentFile(dir.filePath("doc").toStdString());
    std::string opened;
    // With DefUserExtension set to USRX, the expected doc.USR shows that only its first three
    // characters are added to the name without an extension.
    c.OnOpenUserFile = [&](TApdCustomFaxConverter*, const std::string& name) { opened = name; };
    c.ConvertToFile();
    EXPECT_EQ(opened, dir.filePath("doc.USR").toStdString());
    // With no OnReadUserLine handler the page has no coded lines, so the file holds only the fixed
    // 64 + 16 bytes and the 14 bytes that the next test also counts for the end of page.
    EXPECT_EQ(QFileInfo(QString::fromStdString(c.OutFileName)).size(), 64 + 16 + 14);
}

TEST_F(FaxConverterTest, UserReaderLines)
{
    QTemporaryDir dir;
    TApdFaxConverter c;
    c.InputDocumentType = idUser;
    c.SetDocumentFile(dir.filePath("doc.usr").toStdString());
    int calls = 0;
    bool closed = false;
    c.OnReadUserLine = [&](TApdCustomFaxConverter*, std::uint8_t* data, int& len, bool& endOfPage, bool& morePages) {
        ++calls;
        data[0] = 0x80; // pixel 0 black
        // 216 bytes are 1728 pixels, the 50 + 1 + 1677 counted in the comment below.
        len = 216;
        // The third call ends the page, so only two lines are coded.
        endOfPage = calls == 3;
        morePages = false;
    };
    c.OnCloseUserFile = [&](TApdCustomFaxConverter*) { closed = true; };
    c.ConvertToFile();
    EXPECT_TRUE(closed);
    // Two lines "white 50, black 1, white 1677" (8 bytes each) and the end of page.
    EXPECT_EQ(QFileInfo(QString::fromStdString(c.OutFileName)).size(), 64 + 16 + 2 * 8 + 14);
}

TEST_F(FaxConverterTest, RasterLineInterface)
{
    TextFile file("A\n");
    TApdFaxConverter c;
    c.InputDocumentType = idText;
    c.SetDocumentFile(file.path);
    std::vector<std::uint8_t> line(FaxLineBufferSize);
    int len = 0, rows = 0;
    bool endOfPage = false, more = true;
    for (;;) {
        // The first call opens the document itself, so FileOpen is true from then on.
        c.GetRasterLine(line.data(), len, endOfPage, more);
        EXPECT_TRUE(c.FileOpen());
        if (endOfPage)
            break;
        ++rows;
    }
    // One line of text gives 16 raster rows with the default font and resolution.
    EXPECT_EQ(rows, 16);
    EXPECT_FALSE(more);
    c.CloseFile();
    EXPECT_FALSE(c.FileOpen());

    // A missing document makes GetRasterLine throw, and no file is left open.
    c.SetDocumentFile(file.path + ".missing");
    EXPECT_THROW(c.GetRasterLine(line.data(), len, endOfPage, more), EInOutError);
    EXPECT_FALSE(c.FileOpen());
}

TEST_F(FaxConverterTest, CompressRasterLineAndEndOfPage)
{
    TApdFaxConverter c;
    c.InputDocumentType = idUser;
    std::vector<std::uint8_t> raster(FaxLineBufferSize, 0), coded(FaxLineBufferSize, 0);
    int len = 0;
    // An all-zero raster line is coded into the six bytes checked below.
    c.CompressRasterLine(raster.data(), coded.data(), len);
    EXPECT_EQ(std::vector<std::uint8_t>(coded.begin(), coded.begin() + len),
              (std::vector<std::uint8_t>{0x00, 0x80, 0xB2, 0x59, 0x01, 0x00}));
    // MakeEndOfPage writes from the start of coded and sets len to 12.
    c.MakeEndOfPage(coded.data(), len);
    EXPECT_EQ(std::vector<std::uint8_t>(coded.begin(), coded.begin() + len),
              (std::vector<std::uint8_t>{0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00}));
}

TEST_F(FaxConverterTest, EnhancedFontTooBig)
{
    TApdFaxConverter c;
    c.InputDocumentType = idTextEx;
    // Size 300 makes CreateData fail, while size 12 is accepted.
    c.SetEnhFont(TFont{"DejaVu Sans", 300});
    // The code has no exception class of its own, so it is raised as the generic one.
    EXPECT_THROW(c.CreateData(), EAPDException);
    c.SetEnhFont(TFont{"DejaVu Sans", 12});
    EXPECT_NO_THROW(c.CreateData());
}

} // namespace
