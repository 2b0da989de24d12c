#pragma once

#include "platform/images/imageload.h"

#include <cstdint>
#include <memory>
#include <string>

// Where a BMP's bytes come from: a file or memory. readAt fills `dest` with the `n` bytes at
// `offset`: 0 when all of them were there, ecBadGraphicsFormat when the bytes end before,
// the I/O code of a read failure.
class BmpSource
{
public:
    virtual ~BmpSource() = default;
    virtual int readAt(std::uint64_t offset, std::uint8_t* dest, std::size_t n) = 0;
    virtual std::uint64_t size() const = 0;
};

// Decodes the Windows BMP in `source`; the codes of BitmapImage::loadBmpFile. Every byte is
// checked before it is used, and nothing is allocated before the headers are known to be sound.
// `problem`, when given, says in words why an image too large to load was refused.
int decodeBmp(BmpSource& source, std::shared_ptr<BitmapImage::Pixels>& out, std::string* problem = nullptr);
