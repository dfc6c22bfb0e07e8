#include "textio/output_stream.hpp"

#include <cstring>

#include "platform/platform.hpp"

namespace ploskvin::textio {

void OutputStream::attach(platform::Handle file) {
    file_ = file;
    held_ = 0;
    position_ = 0;
    if (platform::is_regular_file(file)) {
        if (!buffer_) buffer_.reset(new char[block_size]);
    } else {
        buffer_.reset();
    }
}

void OutputStream::detach() {
    file_ = platform::Handle{};
    held_ = 0;
    buffer_.reset();
}

platform::Error OutputStream::put(std::string_view bytes) {
    position_ += bytes.size();
    if (!buffer_) return platform::write_all(file_, bytes.data(), bytes.size());
    if (held_ + bytes.size() > block_size) {
        if (const platform::Error error = flush()) return error;
    }
    if (held_ == 0 && bytes.size() > direct_write_size) {
        return platform::write_all(file_, bytes.data(), bytes.size());
    }
    std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    return platform::Error{};
}

platform::Error OutputStream::flush() {
    if (held_ == 0) return platform::Error{};
    const std::size_t size = held_;
    // Whatever happens, these bytes have been handed to the system once; never twice.
    held_ = 0;
    return platform::write_all(file_, buffer_.get(), size);
}

}  // namespace ploskvin::textio
