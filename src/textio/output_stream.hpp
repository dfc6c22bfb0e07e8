// The output side of a unit: bytes to an open file, either at once (console,
// pipe, device) or through an 8192-byte block buffer (a regular disk file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ploskvin::textio {

class OutputStream {
public:
    static constexpr std::size_t block_size = 8192;
    // A piece larger than this that meets an empty buffer is written directly.
    static constexpr std::size_t direct_write_size = 4096;

    OutputStream() = default;
    // `fd` is not owned; a regular file is block-buffered, anything else is not.
    void attach(int fd);
    void detach();

    // Hands bytes to the stream. Returns 0, or the system's error number of a refused
    // write; bytes the system refused are lost.
    int put(std::string_view bytes);
    // Writes out the held bytes. Returns 0 or the system's error number.
    int flush();

    bool buffered() const { return buffer_ != nullptr; }
    // Bytes handed over since the file was attached: the position in the file.
    std::uint64_t position() const { return position_; }

private:
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t held_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace ploskvin::textio
