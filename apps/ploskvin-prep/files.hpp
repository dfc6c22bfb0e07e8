// Whole files in memory, files read at places, files replaced whole, and how numbers and
// names are shown in reports. Every file operation goes through the platform layer, so a
// failure carries the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace ploskvin::prep {

// The file's bytes; throws PrepError naming the file and the system's reason.
std::string read_whole_file(const std::filesystem::path& path);

// A file open for reading at places; closed when it goes.
class InputFile {
public:
    // Throws PrepError naming the file and the system's reason.
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const { return size_; }
    // Fills `into` with the `size` bytes at `offset`; throws PrepError when the file gives
    // fewer (its size changed) or the system refuses.
    void read_at(std::uint64_t offset, char* into, std::size_t size) const;

private:
    std::filesystem::path path_;
    platform::Handle handle_;
    std::uint64_t size_ = 0;
};

// Throws PrepError when `out` exists and `replace` was not asked for: a made file never
// takes the place of another by surprise.
void refuse_to_replace(const std::filesystem::path& out, bool replace);

// Writes `bytes` first to `out` with ".part" added, then gives that file the name `out`,
// so that `out` holds either its old content or all of `bytes`. Throws PrepError.
void write_whole_file(const std::filesystem::path& out, std::string_view bytes);

// `value` with `decimals` digits after the point (0 to 80), correctly rounded: 46.0511 with
// 9 decimals is "46.051100000".
std::string fixed(double value, int decimals);
// The shortest text that reads back to the same double ("46.0511", "inf", "nan").
std::string show_number(double value);
std::string show_number(float value);
// Heights and differences to the millimetre ("0.020"), positions to 1/10,000 of a degree
// ("45.8667"); "nan" and "inf" as they are.
std::string show_metres(double metres);
std::string show_degrees(double degrees);

// "1 record", "2 records".
std::string counted(std::size_t count, std::string_view thing, std::string_view things);

// A name without the blanks at its end, as the program keeps and shows it.
std::string trimmed_name(std::string_view name);

// Bytes between apostrophes, with those that are not printable ASCII as \xHH.
std::string show_text(std::string_view bytes);

}  // namespace ploskvin::prep
