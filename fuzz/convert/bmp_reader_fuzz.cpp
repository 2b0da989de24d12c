// BMP bytes through the platform loader and the bitmap reader into the line coder. The first
// byte chooses the converter options, so that widening, halving and centring are all reached.

#include "fax/convert/awfaxcvt.h"
#include "platform/images/imageload.h"

#include <cstddef>
#include <cstdint>

namespace {

int countLines(TAbsFaxCvt* cvt, const std::uint8_t*, int len, bool, bool)
{
    if (len < 0 || len > FaxLineBufferSize)
        __builtin_trap();
    ++*static_cast<int*>(cvt->OwnerObject);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    BitmapImage image;
    if (image.loadBmpData(data + 1, size - 1) != 0)
        return 0;

    TAbsFaxCvt* cvt = nullptr;
    if (bcInitBitmapConverter(cvt) != 0)
        return 0;
    int lines = 0;
    acSetOtherData(cvt, &lines);
    acOptionsOff(cvt, 0xFFFF);
    acOptionsOn(cvt, options & (coDoubleWidth | coHalfHeight | coCenterImage));
    acSetResolutionMode(cvt, (options & 0x20) != 0);
    acSetResolutionWidth(cvt, (options & 0x40) != 0 ? 2 : 1);
    acSetMargins(cvt, (options & 0x80) != 0 ? 0 : 50, 0);
    cvt->SourceBitmap = &image;
    if (bcSetInputBitmap(cvt, nullptr) == 0)
        acConvert(cvt, "", countLines);
    bcDoneBitmapConverter(cvt);
    return 0;
}
