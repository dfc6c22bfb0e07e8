#include "ploskvin-prep/files.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

std::string read_whole_file(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw PrepError(path.string() + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PrepError(path.string() + ": cannot open for reading");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw PrepError(path.string() + ": cannot read");
    return bytes;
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

std::string counted(std::size_t count, std::string_view thing, std::string_view things) {
    return std::to_string(count) + " " + std::string(count == 1 ? thing : things);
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
