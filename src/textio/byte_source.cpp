#include "textio/byte_source.hpp"

namespace ploskvin::textio {

ByteSource::ByteSource(int fd) : fd_(fd), buffer_(new char[buffer_size]) {
    next_ = last_ = buffer_.get();
}

ByteSource::ByteSource(std::span<const char> bytes)
    : next_(bytes.data()), last_(bytes.data() + bytes.size()), exhausted_(true) {}

int ByteSource::refill() {
    if (exhausted_) return end;
    const long got = platform::read_some(fd_, buffer_.get(), buffer_size);
    if (got <= 0) {
        // A failed read ends the source too; the unit layer reports the error itself.
        if (got < 0) error_ = static_cast<int>(-got);
        exhausted_ = true;
        return end;
    }
    next_ = buffer_.get();
    last_ = next_ + got;
    return static_cast<unsigned char>(*next_++);
}

}  // namespace ploskvin::textio
