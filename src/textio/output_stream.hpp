// The output side of a unit: bytes to an open file, either at once (console,
// pipe, device) or through an 8192-byte block buffer (a regular disk file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <span>

#include "platform/platform.hpp"

namespace ploskvin::textio {

class OutputStream {
public:
    static constexpr std::size_t block_size = 8192;
    // A piece larger than this that meets an empty buffer is written directly.
    static constexpr std::size_t direct_write_size = 4096;

    OutputStream() = default;
    // `file` is not owned; a regular file is block-buffered, anything else is not.
    void attach(platform::Handle file);
    void detach();

    // Hands over a piece that ends at a record end (one or more whole records, each with
    // its terminator). Returns the system's error of a refused write, or none; bytes the
    // system refused are lost.
    platform::Error put(std::string_view bytes);
    // Room in the block buffer for records of `bytes` bytes in all, right behind the held
    // bytes, to be written there in place; nothing (nullptr) when the stream is not buffered
    // or the records would not fit as they stand. Records written there are handed over by
    // placed(), which then does just what put() would have done with them: with the room
    // given, put() would neither have written out the buffer nor written a record directly.
    char* place_for(std::size_t bytes) {
        if (buffer_ == nullptr || bytes > block_size - held_ || bytes > direct_write_size) return nullptr;
        return buffer_.get() + held_;
    }
    // Hands over the next record of `size` bytes written in the room that place_for gave.
    void placed(std::size_t size) {
        position_ += size;
        held_ += size;
        held_ends_[pieces_held_++] = static_cast<std::uint16_t>(held_);
    }
    // Writes out the held bytes. Returns the system's error, or none.
    platform::Error flush();

    bool buffered() const { return buffer_ != nullptr; }
    // Bytes handed over since the file was attached: the position in the file.
    std::uint64_t position() const { return position_; }

    // The file has just been cut at position(): nothing lies beyond what this stream wrote.
    void file_ends_here() { file_ends_at_written_ = true; }
    // The end in the file of the last whole record that reached it. After a refused write
    // a file cut there holds only whole records.
    std::uint64_t whole_records_end() const { return whole_records_end_; }

private:
    // Writes one run of whole pieces that starts at written_: held pieces, whose ends are
    // `piece_ends` counted from the start of the run, or one piece written directly (no ends).
    platform::Error write_out(const char* data, std::size_t size, std::span<const std::uint16_t> piece_ends);

    platform::Handle file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t held_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t written_ = 0;            // bytes the system has taken in full
    std::uint64_t whole_records_end_ = 0;  // see whole_records_end()
    bool file_ends_at_written_ = false;    // the file's size tells how much of a refused write landed
    bool refused_ = false;                 // a write has been refused; whole_records_end_ stays
    // The ends of the held pieces, counted from the buffer's start: room for a piece of one
    // byte in every place of the buffer (an empty piece is not counted).
    std::unique_ptr<std::uint16_t[]> held_ends_;
    std::size_t pieces_held_ = 0;
    static_assert(block_size <= 0xffff, "held ends are counted in 16 bits");
};

}  // namespace ploskvin::textio
