// ploskvin-prep's messages are UTF-8: while a ConsoleText lives, standard output and standard
// error go through the platform layer, so that a Windows console shows their letters (č, š,
// ž in a name) whatever its code page, and a file or pipe receives the bytes as they are.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "platform/platform.hpp"

namespace ploskvin::prep {

class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(platform::Handle stream) : stream_(stream) {}
    // The reason the first failed write failed; empty while every write went.
    platform::Error error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    static constexpr std::size_t held_at_most = 8192;  // bytes held before whole lines go
    platform::Handle stream_;
    std::string held_;
    platform::Error error_;
};

// Puts std::cout and std::cerr through TextBuffers until it goes (then flushes them and puts
// the standard buffers back).
class ConsoleText {
public:
    ConsoleText();
    ~ConsoleText();
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    // Flushes standard output; the reason when a write to it failed (a full disk, a closed
    // pipe), so that a report that did not reach its reader is never a success.
    platform::Error output_error();

private:
    TextBuffer output_;
    TextBuffer errors_;
    std::streambuf* old_output_;
    std::streambuf* old_errors_;
};

}  // namespace ploskvin::prep
