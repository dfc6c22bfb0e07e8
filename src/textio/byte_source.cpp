#include "textio/byte_source.hpp"

#include <algorithm>

namespace ploskvin::textio {

ByteSource::ByteSource(platform::Handle file, std::size_t read_size)
    : file_(file), read_size_(std::clamp<std::size_t>(read_size, 1, buffer_size)), buffer_(new char[read_size_]) {
    first_ = next_ = last_ = buffer_.get();
}

ByteSource::ByteSource(std::span<const char> bytes)
    : first_(bytes.data()), next_(bytes.data()), last_(bytes.data() + bytes.size()), exhausted_(true) {}

int ByteSource::refill() {
    for (;;) {
        if (!fill()) return end;
        if (drop_pending_) {
            drop_pending_ = false;
            if (*next_ == drop_byte_) ++next_;
        }
        if (next_ != last_) return static_cast<unsigned char>(*next_++);
    }
}

bool ByteSource::fill() {
    if (exhausted_) return false;
    const platform::ReadResult got = platform::read_some(file_, buffer_.get(), read_size_);
    if (got.count == 0) {
        // A failed read ends the source too; the unit layer reports the error itself.
        error_ = got.error;
        exhausted_ = true;
        return false;
    }
    taken_before_ += static_cast<std::size_t>(last_ - first_);
    first_ = next_ = buffer_.get();
    last_ = next_ + got.count;
    return true;
}

void ByteSource::drop_next_if(char byte) {
    if (next_ == last_) {
        if (exhausted_) return;
        if (!platform::input_at_hand(file_)) {
            // Nothing to look at yet: waiting here would hold back what the program shows next.
            drop_pending_ = true;
            drop_byte_ = byte;
            return;
        }
        if (!fill()) return;
    }
    if (*next_ == byte) ++next_;
}

}  // namespace ploskvin::textio
