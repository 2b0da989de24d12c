#include "fax/link/faxhost.h"

#include "base/adexcept_codes.h"
#include "fax/convert/awfaxcvt_text.h"
#include "fax/convert/awfaxcvt_textdecode.h"
#include "platform/files/filecase.h"
#include "platform/files/linereader.h"
#include "platform/ioresult.h"
#include "platform/platformerror.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

class LineReaderFile final : public TFaxTextFile
{
public:
    explicit LineReaderFile(const std::string& path) : reader_(path) {}
    std::string NextLine() override { return reader_.NextLine(); }
    bool Eof() const override { return reader_.Eof(); }

private:
    TLineReader reader_;
};

// The converter's text reader record, used only for its fonts: the fax font's glyph rows, or a
// system font drawn through the platform's text surface.
class ConverterTextDrawer final : public TFaxTextDrawer
{
public:
    ConverterTextDrawer(TAbsFaxCvt* cvt, bool enhanced) : cvt_(cvt), enhanced_(enhanced) {}
    ~ConverterTextDrawer() override
    {
        if (enhanced_)
            fcDoneTextExConverter(cvt_);
        else
            fcDoneTextConverter(cvt_);
    }
    ConverterTextDrawer(const ConverterTextDrawer&) = delete;
    ConverterTextDrawer& operator=(const ConverterTextDrawer&) = delete;

    int SelectFont(const TFont& font, bool small, bool fine, unsigned lineWidth) override
    {
        cvt_->LineWidth = lineWidth;
        return enhanced_ ? fcSetFont(cvt_, font, fine)
                         : fcLoadFont(cvt_, "APFAX.FNT", small ? fcSmallFont : fcStandardFont, fine);
    }
    int CharHeight() const override { return static_cast<TextReaderData*>(cvt_->InputData)->CharHeight; }
    void DrawRow(std::string_view text, int row, std::uint8_t* dest) override
    {
        // A line's characters are worked out once, at its first row; what the fax font lacks the
        // rasterizer draws in a system font, so names in any script reach the page.
        if (row == 1) {
            chars_ = fcDecodeText(text);
            chars_.resize(std::min(chars_.size(), chars_.find(U'\0'))); // a C string's end, as ever
        }
        fcRasterizeUnicode(cvt_, chars_, row, dest);
    }

private:
    TAbsFaxCvt* cvt_;
    bool enhanced_;
    std::u32string chars_;
};

} // namespace

std::FILE* openFaxFileForReading(const std::string& path, int& code)
{
    const std::string found = existingPathIgnoringCase(path);
    std::FILE* file = std::fopen(found.c_str(), "rb");
    code = file ? ecOK : ioResultFromErrno(errno, found);
    return file;
}

std::unique_ptr<TFaxTextFile> openFaxTextFile(const std::string& path, int& code)
try {
    auto file = std::make_unique<LineReaderFile>(path);
    code = ecOK;
    return file;
} catch (const PlatformError& e) {
    code = e.Code();
    return nullptr;
} catch (const std::bad_alloc&) {
    code = ecOutOfMemory;
    return nullptr;
}

std::tm localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::unique_ptr<TFaxTextDrawer> newConverterTextDrawer(bool enhanced)
{
    TAbsFaxCvt* cvt = nullptr;
    if ((enhanced ? fcInitTextExConverter(cvt) : fcInitTextConverter(cvt)) != 0)
        return nullptr;
    return std::make_unique<ConverterTextDrawer>(cvt, enhanced);
}
