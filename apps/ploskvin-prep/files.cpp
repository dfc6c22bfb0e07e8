#include "ploskvin-prep/files.hpp"

#include <charconv>

#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

namespace {

std::string because(const std::filesystem::path& path, std::string_view what, platform::Error error) {
    return path.string() + ": " + std::string(what) + ": " + platform::error_text(error);
}

platform::Handle open_for_reading(const std::filesystem::path& path) {
    const platform::OpenResult opened = platform::open_path(path, platform::OpenMode::read_only, false);
    if (!opened.handle.valid()) throw PrepError(because(path, "cannot open for reading", opened.error));
    return opened.handle;
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[400];  // the largest double has 309 digits before the point
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    (void)error;  // 400 bytes hold any double with up to 80 decimals
    return std::string(text, end);
}

std::string read_whole_file(const std::filesystem::path& path) {
    const platform::Handle file = open_for_reading(path);
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(platform::file_size(file)) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const platform::ReadResult got = platform::read_some(file, bytes.data() + filled, bytes.size() - filled);
        if (got.error) {
            platform::close_file(file);
            throw PrepError(because(path, "cannot read", got.error));
        }
        if (got.count == 0) break;
        filled += got.count;
    }
    platform::close_file(file);
    bytes.resize(filled);
    return bytes;
}

InputFile::InputFile(const std::filesystem::path& path) : path_(path), handle_(open_for_reading(path)) {
    size_ = platform::file_size(handle_);
}

InputFile::~InputFile() { platform::close_file(handle_); }

void InputFile::read_at(std::uint64_t offset, char* into, std::size_t size) const {
    std::size_t filled = 0;
    while (filled < size) {
        const platform::ReadResult got = platform::read_at(handle_, offset + filled, into + filled, size - filled);
        if (got.error) throw PrepError(because(path_, "cannot read", got.error));
        if (got.count == 0) {
            throw PrepError(path_.string() + ": cannot read " + std::to_string(size) + " bytes at byte " +
                            std::to_string(offset) + ": the file ends at byte " + std::to_string(offset + filled));
        }
        filled += got.count;
    }
}

void refuse_to_replace(const std::filesystem::path& out, bool replace) {
    if (replace || !platform::path_exists(out)) return;
    throw PrepError(out.string() + " already exists and is left as it is; give --force to replace it");
}

void write_whole_file(const std::filesystem::path& out, std::string_view bytes) {
    std::filesystem::path part = out;
    part += ".part";
    const platform::OpenResult opened = platform::open_path(part, platform::OpenMode::write_only, true);
    if (!opened.handle.valid()) {
        throw PrepError(out.string() + ": cannot write: cannot create " + part.string() + ": " +
                        platform::error_text(opened.error));
    }
    // A .part file left by an earlier run that was stopped is emptied first.
    platform::Error error = platform::cut_file(opened.handle, 0);
    if (!error) error = platform::write_all(opened.handle, bytes.data(), bytes.size());
    const platform::Error closed = platform::close_file(opened.handle);
    if (!error) error = closed;
    if (!error) error = platform::replace_file(part, out);
    if (error) {
        platform::remove_file(part);
        throw PrepError(out.string() + ": cannot write: " + platform::error_text(error));
    }
}

std::string show_number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;  // 32 bytes hold any double's shortest form
    return std::string(text, end);
}

std::string show_number(float value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;  // 32 bytes hold any float's shortest form
    return std::string(text, end);
}

std::string show_metres(double metres) { return fixed(metres, 3); }
std::string show_degrees(double degrees) { return fixed(degrees, 4); }

std::string counted(std::size_t count, std::string_view thing, std::string_view things) {
    return std::to_string(count) + " " + std::string(count == 1 ? thing : things);
}

std::string trimmed_name(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(name.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::string show_text(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown = "'";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 15];
        }
    }
    return shown + "'";
}

}  // namespace ploskvin::prep
