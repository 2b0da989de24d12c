/* The yardstick for telvane-cli convert: a plain libtiff program that does the same job on the
 * same page. It reads an uncompressed bottom-up BMP of 1 or 24 bits per pixel, places each row
 * on a 1728-pixel fax line (24-bit pixels black when R + G + B < 384) and writes the page as a
 * TIFF with one-dimensional T.4 (Group 3) coding.
 *
 *     tiff_fax_convert IN.bmp OUT.tif
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

enum { LineWidth = 1728, LineBytes = LineWidth / 8 };

/* Little-endian read of n bytes, built from the last byte down; for example, 36 00 00 00 gives 54. */
static uint32_t le(const unsigned char* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

/* Copies whole bytes up to the 1728-pixel line. It inverts them when palette index 1 is white,
   since the TIFF is min-is-white with 1 as black. */
static void monoRow(const unsigned char* in, int width, int whiteIsOne, unsigned char* line)
{
    const int bytes = (width < LineWidth ? width : LineWidth) / 8;
    for (int i = 0; i < bytes; ++i)
        line[i] = whiteIsOne ? (unsigned char)~in[i] : in[i];
}

static void colourRow(const unsigned char* in, int width, unsigned char* line)
{
    /* Pixels past 1728 are dropped. A narrower row leaves the rest of the line white from the
       caller's memset. */
    const int pixels = width < LineWidth ? width : LineWidth;
    /* A pixel is black when its three channels sum below 384. Ink at 40, 20, 10 sums to 70 and
       paper at 235, 245, 250 to 730. */
    for (int x = 0; x < pixels; ++x, in += 3)
        if (in[0] + in[1] + in[2] < 384)
            line[x / 8] |= (unsigned char)(0x80 >> (x % 8));
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: tiff_fax_convert IN.bmp OUT.tif\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return perror(argv[1]), 1;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* bmp = malloc((size_t)size);
    /* The size < 62 check ensures the header and the second palette entry, read at byte 58, are
       inside the buffer. */
    if (!bmp || fread(bmp, 1, (size_t)size, f) != (size_t)size || size < 62 || bmp[0] != 'B' || bmp[1] != 'M')
        return fprintf(stderr, "%s: not a BMP\n", argv[1]), 1;
    fclose(f);
    const uint32_t offset = le(bmp + 10, 4);
    const int width = (int)le(bmp + 18, 4), height = (int)le(bmp + 22, 4), bits = (int)le(bmp + 28, 2);
    /* BMP rows pad to a multiple of 4 bytes. At width 1728, 24 bits gives (41472 + 31) / 32 * 4 =
       5184 bytes and 1 bit gives 216. */
    const long stride = ((long)width * bits + 31) / 32 * 4;
    /* A negative, top-down height is refused, and every row must lie inside the file. */
    if ((bits != 1 && bits != 24) || width <= 0 || height <= 0 || (long)offset + stride * height > size)
        return fprintf(stderr, "%s: unsupported BMP\n", argv[1]), 1;
    /* Palette index 1 sits at 54 + 4 = 58, right after the 54 header bytes and palette entry 0. */
    const int whiteIsOne = bits == 1 && le(bmp + 58, 3) == 0xFFFFFF;

    TIFF* out = TIFFOpen(argv[2], "w");
    if (!out)
        return 1;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, LineWidth);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, 0); /* one-dimensional coding */
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    /* The whole page goes in one strip. */
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(out, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    unsigned char line[LineBytes];
    for (int y = 0; y < height; ++y) {
        /* BMP rows are bottom-up, so output row y comes from stored row height - 1 - y. */
        const unsigned char* row = bmp + offset + stride * (height - 1 - y);
        /* Cleared for every row, because colourRow only sets bits and both copiers leave pixels
           past the input width white. */
        memset(line, 0, sizeof line);
        if (bits == 1)
            monoRow(row, width, whiteIsOne, line);
        else
            colourRow(row, width, line);
        if (TIFFWriteScanline(out, line, (uint32_t)y, 0) < 0)
            return TIFFClose(out), 1;
    }
    TIFFClose(out);
    free(bmp);
    return 0;
}
