#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// A fixed-size ring of bytes: the port's input and output buffers. Not thread-safe.
class ByteRing
{
public:
    explicit ByteRing(std::size_t capacity = 0) : data_(capacity) {}

    std::size_t Capacity() const { return data_.size(); }
    std::size_t Used() const { return used_; }
    std::size_t Free() const { return data_.size() - used_; }
    bool Empty() const { return used_ == 0; }
    void Clear() { head_ = used_ = 0; }

    // Appends up to `size` bytes; answers how many fitted.
    std::size_t Push(const void* bytes, std::size_t size)
    {
        size = std::min(size, Free());
        const auto* in = static_cast<const char*>(bytes);
        std::size_t tail = (head_ + used_) % Capacity();
        for (std::size_t done = 0; done < size;) {
            const std::size_t run = std::min(size - done, Capacity() - tail);
            std::memcpy(data_.data() + tail, in + done, run);
            done += run;
            tail = (tail + run) % Capacity();
        }
        used_ += size;
        return size;
    }

    // Copies up to `size` bytes from the front without taking them.
    std::size_t Peek(void* bytes, std::size_t size) const
    {
        size = std::min(size, used_);
        auto* out = static_cast<char*>(bytes);
        std::size_t from = head_;
        for (std::size_t done = 0; done < size;) {
            const std::size_t run = std::min(size - done, Capacity() - from);
            std::memcpy(out + done, data_.data() + from, run);
            done += run;
            from = (from + run) % Capacity();
        }
        return size;
    }

    // Drops up to `size` bytes from the front.
    std::size_t Drop(std::size_t size)
    {
        size = std::min(size, used_);
        if (size > 0)
            head_ = (head_ + size) % Capacity();
        used_ -= size;
        return size;
    }

    std::size_t Pop(void* bytes, std::size_t size) { return Drop(Peek(bytes, size)); }

private:
    std::vector<char> data_;
    std::size_t head_ = 0;
    std::size_t used_ = 0;
};
