#pragma once

// Page pictures handed to the converter as bitmaps in the layouts its reader takes.

#include "platform/images/imageload.h"

#include <cstddef>
#include <cstdint>

class QImage;

// One bit, grey (eight-bit indices into a grey ramp), indexed or 32-bit colour, copied; a null
// bitmap when its memory cannot be had.
BitmapImage bitmapFromPicture(const QImage& picture);
// Eight-bit grey rows `stride` bytes apart, copied.
BitmapImage bitmapFromGrey(const std::uint8_t* rows, int width, int height, std::size_t stride);
