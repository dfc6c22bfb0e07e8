#include "textio/output_stream.hpp"

#include <algorithm>
#include <cstring>

namespace ploskvin::textio {

void OutputStream::attach(platform::Handle file) {
    file_ = file;
    held_ = 0;
    position_ = written_ = whole_records_end_ = 0;
    refused_ = false;
    held_ends_.clear();
    if (platform::is_regular_file(file)) {
        if (!buffer_) buffer_.reset(new char[block_size]);
        // Room for the ends of a buffer full of results lines, so that holding them allocates nothing.
        held_ends_.reserve(256);
        file_ends_at_written_ = platform::file_size(file) == 0;
    } else {
        buffer_.reset();
        file_ends_at_written_ = false;
    }
}

void OutputStream::detach() {
    file_ = platform::Handle{};
    held_ = 0;
    buffer_.reset();
    held_ends_.clear();
}

platform::Error OutputStream::put(std::string_view bytes) {
    position_ += bytes.size();
    const auto size = static_cast<std::uint32_t>(bytes.size());
    if (!buffer_) return write_out(bytes.data(), bytes.size(), &size, 1);
    if (held_ + bytes.size() > block_size) {
        if (const platform::Error error = flush()) return error;
    }
    if (held_ == 0 && bytes.size() > direct_write_size) {
        return write_out(bytes.data(), bytes.size(), &size, 1);
    }
    std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    held_ends_.push_back(static_cast<std::uint32_t>(held_));
    return platform::Error{};
}

platform::Error OutputStream::flush() {
    if (held_ == 0) return platform::Error{};
    const std::size_t size = held_;
    // Whatever happens, these bytes have been handed to the system once; never twice.
    held_ = 0;
    const platform::Error error = write_out(buffer_.get(), size, held_ends_.data(), held_ends_.size());
    held_ends_.clear();
    return error;
}

platform::Error OutputStream::write_out(const char* data, std::size_t size, const std::uint32_t* piece_ends,
                                        std::size_t pieces) {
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
    for (std::size_t i = 0; i < pieces && piece_ends[i] <= landed; ++i) whole = piece_ends[i];
    whole_records_end_ = written_ + whole;
    return error;
}

}  // namespace ploskvin::textio
