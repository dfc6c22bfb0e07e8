#include "textio/output_stream.hpp"

#include <algorithm>
#include <cstring>

namespace ploskvin::textio {

void OutputStream::attach(platform::Handle file) {
    file_ = file;
    held_ = 0;
    pieces_held_ = 0;
    position_ = written_ = whole_records_end_ = 0;
    refused_ = false;
    if (platform::is_regular_file(file)) {
        if (!buffer_) buffer_.reset(new char[block_size]);
        if (!held_ends_) held_ends_.reset(new std::uint16_t[block_size]);
        file_ends_at_written_ = platform::file_size(file) == 0;
    } else {
        buffer_.reset();
        held_ends_.reset();
        file_ends_at_written_ = false;
    }
}

void OutputStream::detach() {
    file_ = platform::Handle{};
    held_ = 0;
    pieces_held_ = 0;
    buffer_.reset();
    held_ends_.reset();
}

platform::Error OutputStream::put(std::string_view bytes) {
    position_ += bytes.size();
    if (!buffer_) return write_out(bytes.data(), bytes.size(), {});
    if (held_ + bytes.size() > block_size) {
        if (const platform::Error error = flush()) return error;
    }
    if (held_ == 0 && bytes.size() > direct_write_size) return write_out(bytes.data(), bytes.size(), {});
    if (bytes.empty()) return platform::Error{};  // ends where the piece before it ended
    std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    held_ends_[pieces_held_++] = static_cast<std::uint16_t>(held_);
    return platform::Error{};
}

platform::Error OutputStream::flush() {
    if (held_ == 0) return platform::Error{};
    const std::size_t size = held_;
    // Whatever happens, these bytes have been handed to the system once; never twice.
    held_ = 0;
    const std::size_t pieces = pieces_held_;
    pieces_held_ = 0;
    return write_out(buffer_.get(), size, std::span<const std::uint16_t>(held_ends_.get(), pieces));
}

platform::Error OutputStream::write_out(const char* data, std::size_t size,
                                        std::span<const std::uint16_t> piece_ends) {
    const platform::Error error = platform::write_all(file_, data, size);
    if (!error) {
        written_ += size;
        // After a refused write the file no longer follows the stream.
        if (!refused_) whole_records_end_ = written_;
        return error;
    }
    if (refused_) return error;
    refused_ = true;
    // Part of the run may have landed. When the file ended where this run began, its size
    // now tells how much; otherwise nothing of the run counts as written.
    std::uint64_t landed = 0;
    if (file_ends_at_written_) {
        const std::uint64_t file_size = platform::file_size(file_);
        if (file_size > written_) landed = std::min<std::uint64_t>(file_size - written_, size);
    }
    std::uint64_t whole = 0;
    if (piece_ends.empty()) {
        if (landed == size) whole = size;
    } else {
        for (std::size_t i = 0; i < piece_ends.size() && piece_ends[i] <= landed; ++i) whole = piece_ends[i];
    }
    whole_records_end_ = written_ + whole;
    return error;
}

}  // namespace ploskvin::textio
