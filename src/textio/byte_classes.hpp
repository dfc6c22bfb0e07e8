// The classes of bytes in free-format input. Bytes are taken as they are (no character
// set); a byte is passed as 0..255, or as end_mark for the end of the file.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ploskvin::textio::bytes {

// The end of the file, where a byte is passed as 0..255 (ByteSource::end is this mark).
inline constexpr int end_mark = -1;

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
// A carriage return is a line end, not a blank (line_ends.hpp).
constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }
constexpr bool is_quote(int c) { return c == '\'' || c == '"'; }
constexpr bool is_sign(int c) { return c == '+' || c == '-'; }
// What ends a value: a blank, a line feed, a comma, a semicolon or a slash.
constexpr bool is_separator(int c) { return is_blank(c) || c == '\n' || c == ',' || c == ';' || c == '/'; }
constexpr bool ends_value(int c) { return is_separator(c) || c == end_mark; }
// Letters in number texts match in either case; `upper` is the upper-case letter.
constexpr bool is_letter(int c, char upper) { return c == upper || c == upper - 'A' + 'a'; }
constexpr bool is_exponent_letter(int c) { return is_letter(c, 'E') || is_letter(c, 'D') || is_letter(c, 'Q'); }
// The first letter of INF, INFINITY or NAN.
constexpr bool starts_special_value(int c) { return is_letter(c, 'I') || is_letter(c, 'N'); }

// The same classes as one table, for readers that look at whole records in memory.
enum Class : unsigned char {
    ends_name = 1,       // a separator or a carriage return: ends an undelimited text
    starts_no_name = 2,  // a separator, a carriage return, a quote or a digit: no plain name begins with it
};

inline constexpr std::array<unsigned char, 256> classes = [] {
    std::array<unsigned char, 256> table{};
    for (const char c : std::string_view(" \t\n\r,;/")) table[static_cast<unsigned char>(c)] = ends_name | starts_no_name;
    for (const char c : std::string_view("'\"0123456789")) table[static_cast<unsigned char>(c)] = starts_no_name;
    return table;
}();

constexpr unsigned char class_of(char c) { return classes[static_cast<unsigned char>(c)]; }

// Where a name without quotes that goes on from `at` ends: at the first byte that ends a
// name, or at `last`.
inline const char* name_end(const char* at, const char* last) {
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the first that is below '!' (blanks, line ends, other control
        // bytes) or a comma, semicolon or slash, found in one go, then looked up. Each test
        // finds its first such byte exactly (a borrow reaches only later bytes), so the first
        // of all of them is exact too.
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        const auto nul_byte_marks = [](std::uint64_t word) { return (word - ones) & ~word & highs; };
        while (last - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            const std::uint64_t candidates = ((word - 0x21 * ones) & ~word & highs) | nul_byte_marks(word ^ (',' * ones)) |
                                             nul_byte_marks(word ^ (';' * ones)) | nul_byte_marks(word ^ ('/' * ones));
            if (candidates == 0) {
                at += 8;
                continue;
            }
            at += std::countr_zero(candidates) / 8;
            if ((class_of(*at) & ends_name) != 0) return at;
            ++at;  // a control byte that names may hold
        }
    }
    while (at != last && (class_of(*at) & ends_name) == 0) ++at;
    return at;
}

}  // namespace ploskvin::textio::bytes
