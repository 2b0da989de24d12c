// PNG and JPEG pictures through Qt's image readers: one page each.

#include "platform/documents/documentreaders.h"

#include "base/adexcept_codes.h"
#include "platform/documents/pagefrompicture.h"
#include "platform/documents/pagelayout.h"

#include <QImage>
#include <QImageReader>

namespace {

// Qt gives a picture without a resolution of its own the screen's; such a picture is taken
// at the default resolution instead.
bool statesResolution(const QImage& image)
{
    const QImage plain(1, 1, QImage::Format_Mono);
    return image.dotsPerMeterX() != plain.dotsPerMeterX() || image.dotsPerMeterY() != plain.dotsPerMeterY();
}

class ImagePages : public DocumentPages
{
public:
    explicit ImagePages(std::string path) : path_(std::move(path)) {}

    int pageCount() const override { return 1; }

    int readPage(int /*index*/, const PageRequest& request, DocumentPage& page, std::string& problem) override
    {
        QImageReader reader(QString::fromStdString(path_));
        reader.setAutoTransform(true); // a photo taken sideways is turned as its camera says
        const QSize size = reader.size();
        if (size.isValid())
            if (int rc = checkDecodedSize(size.width(), size.height(), 4, problem); rc < 0)
                return rc;
        reader.setAllocationLimit(static_cast<int>(MaxDecodedBytes / (1024 * 1024)));
        QImage image;
        if (!reader.read(&image) || image.isNull()) {
            problem = "the picture cannot be decoded (" + reader.errorString().toStdString() + ")";
            return ecBadGraphicsFormat;
        }
        const double perInch = 0.0254;
        const bool stated = statesResolution(image);
        return pageFromPicture(image, stated ? image.dotsPerMeterX() * perInch : 0,
                               stated ? image.dotsPerMeterY() * perInch : 0, request, page, problem);
    }

private:
    std::string path_;
};

} // namespace

int openImagePages(const std::string& path, std::unique_ptr<DocumentPages>& pages, std::string& problem)
{
    if (int rc = checkReadable(path, problem); rc < 0)
        return rc;
    QImageReader reader(QString::fromStdString(path));
    if (!reader.canRead()) {
        problem = "not a picture Qt can read";
        return ecBadGraphicsFormat;
    }
    pages = std::make_unique<ImagePages>(path);
    return ecOK;
}
