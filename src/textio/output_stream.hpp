// The output side of a unit: bytes to an open file, either at once (console,
// pipe, device) or through an 8192-byte block buffer (a regular disk file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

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

    // Hands bytes to the stream. Returns the system's error of a refused write, or none;
    // bytes the system refused are lost.
    platform::Error put(std::string_view bytes);
    // Writes out the held bytes. Returns the system's error, or none.
    platform::Error flush();

    bool buffered() const { return buffer_ != nullptr; }
    // Bytes handed over since the file was attached: the position in the file.
    std::uint64_t position() const { return position_; }

private:
    platform::Handle file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t held_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace ploskvin::textio
