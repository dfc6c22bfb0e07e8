/*
 * Gathers what std::cout and std::cerr are given and passes it to platform::write_text in runs
 * that end with a line, or earlier when a flush asks for it. The first error a write gives is
 * kept: from then on held text is dropped, and each sync reports failure.
 */
#include "ploskvin-prep/console_text.hpp"

#include <iostream>

namespace ploskvin::prep {

TextBuffer::int_type TextBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    held_ += byte;
    // Whole lines go, so that no letter of several bytes is cut between two writes.
    if (byte == '\n' && held_.size() >= held_at_most && sync() != 0) return traits_type::eof();
    return c;
}

std::streamsize TextBuffer::xsputn(const char* text, std::streamsize count) {
    held_.append(text, static_cast<std::size_t>(count));
    if (held_.size() >= held_at_most && !held_.empty() && held_.back() == '\n' && sync() != 0) return 0;
    return count;
}

int TextBuffer::sync() {
    if (!held_.empty() && !error_) error_ = platform::write_text(stream_, held_);
    held_.clear();
    return error_ ? -1 : 0;
}

ConsoleText::ConsoleText()
    : output_(platform::standard_output()),
      errors_(platform::standard_error()),
      old_output_(std::cout.rdbuf(&output_)),
      old_errors_(std::cerr.rdbuf(&errors_)) {}

platform::Error ConsoleText::output_error() {
    std::cout.flush();
    return output_.error();
}

ConsoleText::~ConsoleText() {
    // Flushed while these buffers are still in place: once the old ones are back, a flush would no
    // longer reach what is held here.
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(old_output_);
    std::cerr.rdbuf(old_errors_);
}

}  // namespace ploskvin::prep
