// A source of bytes read through a buffer: an open file, or bytes in memory.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "platform/platform.hpp"
#include "textio/byte_classes.hpp"

namespace ploskvin::textio {

class ByteSource {
public:
    static constexpr int end = bytes::end_mark;  // the end-of-file mark; met again on every later take
    static constexpr std::size_t buffer_size = 65536;

    // Reads the open file `file` (not owned) through a buffer, at most `read_size` bytes at a
    // time; with a read size of 1 no byte beyond those the reader asks for leaves the file.
    explicit ByteSource(platform::Handle file, std::size_t read_size = buffer_size);
    // Reads the given bytes (not copied; they must outlive the source).
    explicit ByteSource(std::span<const char> bytes);

    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // The next byte as 0..255, or `end`.
    int take() {
        if (next_ != last_) return static_cast<unsigned char>(*next_++);
        return refill();
    }

    // Drops the next byte if it is `byte`, without waiting for it: a byte that the file
    // has not delivered yet is looked at when it comes.
    void drop_next_if(char byte);

    // The bytes already read and not yet taken, for a reader that looks at a whole record
    // before it takes any of it; empty when nothing is at hand.
    std::span<const char> ahead() const { return {next_, last_}; }
    // Takes `count` (at most ahead().size()) of the bytes at hand at once.
    void skip_ahead(std::size_t count) { next_ += count; }

    // How many bytes have been taken (or dropped) so far. After a free-format read this is
    // where the next record starts.
    std::size_t consumed() const { return taken_before_ + static_cast<std::size_t>(next_ - first_); }

    // The system's error of a failed read (the source then reports its end), or none.
    platform::Error error() const { return error_; }

private:
    int refill();
    // One read of the file into the buffer; false at the end of the file or after an error.
    bool fill();

    platform::Handle file_;
    std::size_t read_size_ = 0;
    std::unique_ptr<char[]> buffer_;
    const char* first_ = nullptr;  // start of the bytes at hand
    std::size_t taken_before_ = 0;  // bytes of the earlier buffer loads
    const char* next_ = nullptr;
    const char* last_ = nullptr;
    bool exhausted_ = false;
    platform::Error error_;
    bool drop_pending_ = false;
    char drop_byte_ = 0;
};

}  // namespace ploskvin::textio
