// A source of bytes read through a buffer: an open file, or bytes in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "textio/platform.hpp"

namespace ploskvin::textio {

class ByteSource {
public:
    static constexpr int end = -1;  // the end-of-file mark; met again on every later take
    static constexpr std::size_t buffer_size = 65536;

    // Reads the open file `fd` (not owned) through a buffer.
    explicit ByteSource(int fd);
    // Reads the given bytes (not copied; they must outlive the source).
    explicit ByteSource(std::span<const char> bytes);

    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The next byte as 0..255, or `end`.
    int take() {
        if (next_ != last_) return static_cast<unsigned char>(*next_++);
        return refill();
    }

    // Gives back the byte just taken (only right after a take that returned a byte).
    void untake() { --next_; }

    // The system's error number of a failed read (the source then reports its end), or 0.
    int error() const { return error_; }

private:
    int refill();

    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    const char* next_ = nullptr;
    const char* last_ = nullptr;
    bool exhausted_ = false;
    int error_ = 0;
};

}  // namespace ploskvin::textio
