/*
 * Writes the received pages into a multi-page TIFF through spandsp's T.4 receiver. The receiver is
 * created with the first page and writes to the side file. Each page sets its coding, width and
 * resolution before its data is decoded. commit closes the receiver and renames the side file over
 * the target, and the destructor frees the receiver and deletes the side file, so a writer dropped
 * without commit leaves the target as it was.
 */
#include "tiff_writer.h"

#include <cstdio>
#include <unistd.h>

extern "C" {
#include <spandsp.h>
}

namespace vmodem {

// "out.tif" gets the side file "out.tif.partial".
TiffWriter::TiffWriter(std::string path) : path_(std::move(path)), partial_(path_ + ".partial") {}

TiffWriter::~TiffWriter()
{
    if (rx_) {
        t4_rx_free(rx_);
        rx_ = nullptr;
    }
    if (!partial_.empty())
        ::unlink(partial_.c_str());
}

bool TiffWriter::addPage(const PageFormat& format, const std::vector<std::uint8_t>& data, PageResult& result)
{
    if (!rx_) {
        rx_ = t4_rx_init(nullptr, partial_.c_str(), T4_COMPRESSION_ITU_T6);
        if (!rx_)
            return false;
    }
    t4_rx_set_rx_encoding(rx_, format.twoDimensional ? T4_COMPRESSION_ITU_T4_2D : T4_COMPRESSION_ITU_T4_1D);
    t4_rx_set_image_width(rx_, format.width);
    t4_rx_set_x_resolution(rx_, T4_X_RESOLUTION_R8);
    t4_rx_set_y_resolution(rx_, format.fine ? T4_Y_RESOLUTION_FINE : T4_Y_RESOLUTION_STANDARD);
    if (t4_rx_start_page(rx_) != 0)
        return false;
    if (!data.empty())
        t4_rx_put_chunk(rx_, data.data(), static_cast<int>(data.size()));
    // Statistics are read even when the page ends with an error, so the caller still learns the
    // rows decoded and the bad ones. Only a page that ended cleanly counts towards pages_.
    int rc = t4_rx_end_page(rx_);
    t4_stats_t stats{};
    t4_rx_get_transfer_statistics(rx_, &stats);
    result.rows = stats.length;
    result.badRows = stats.bad_rows;
    if (rc != 0)
        return false;
    ++pages_;
    return true;
}

std::string TiffWriter::commit()
{
    if (rx_) {
        t4_rx_free(rx_); // closes the TIFF file
        rx_ = nullptr;
    }
    std::string kept;
    // The rename happens only when at least one page succeeded. The unlink then removes a side
    // file that was not renamed, and finds nothing once it was. Clearing partial_ keeps the
    // destructor from deleting anything afterwards.
    if (pages_ > 0 && std::rename(partial_.c_str(), path_.c_str()) == 0)
        kept = path_;
    ::unlink(partial_.c_str());
    partial_.clear();
    return kept;
}

std::string tiffPathForCall(const std::string& base, int call)
{
    // "out/fax.tif" for call 3 gives "out/fax-3.tif". When the only dot is in a directory, as in
    // "a.d/fax", the suffix goes at the end: "a.d/fax-3".
    if (base.empty() || call <= 1)
        return base;
    std::string::size_type slash = base.rfind('/');
    std::string::size_type dot = base.rfind('.');
    std::string suffix = "-" + std::to_string(call);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return base + suffix;
    return base.substr(0, dot) + suffix + base.substr(dot);
}

} // namespace vmodem
