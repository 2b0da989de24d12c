#pragma once

#include <tiffio.h>

#include <cstdint>

// The fields of a one-strip, 1-bit Group 3 page (one-dimensional T.4 lines, white = 0, bits
// least significant first, as our coder writes them), for the TIFF files the tests and the
// benchmarks compare with. Resolution and fax mode are the caller's to add.
inline void setG3PageFields(TIFF* tif, std::uint32_t width, std::uint32_t rows)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
}
