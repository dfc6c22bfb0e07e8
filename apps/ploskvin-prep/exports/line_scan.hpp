// A line of a file of one byte per character (UTF-8, Windows-1250) looked at eight bytes at
// a time: where it ends, how many delimiters it holds and whether a double quote stands in
// it, in one pass, for the rows that hold no quoted cell (most of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ploskvin::prep::exports {

struct LineScan {
    std::size_t end = 0;         // the offset of its CR or LF, or the size of the bytes
    std::size_t delimiters = 0;  // the bytes equal to the delimiter before `end`
    bool quote = false;          // a double quote stands before `end`
};

namespace line_scan_detail {
inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Fu;
inline constexpr std::uint64_t highs = 0x8080808080808080u;
// 0x80 in every byte of `v` that is zero, and only there (no borrow runs between bytes).
inline std::uint64_t zero_bytes(std::uint64_t v) { return ~(((v & lows) + lows) | v | lows); }
// 0x80 in every byte of `v` below 14 (CR is 13, LF 10), and only there.
inline std::uint64_t bytes_below_14(std::uint64_t v) { return ~(((v & lows) + ones * (0x80 - 14)) | v) & highs; }
// How many bytes hold 0x80 in a mask of zero_bytes.
inline std::size_t marked(std::uint64_t mask) { return static_cast<std::size_t>(((mask >> 7) * ones) >> 56); }
}  // namespace line_scan_detail

// The line of `bytes` from `at`: eight bytes at a time while none is below 14, the rest of
// such a word byte by byte.
inline LineScan scan_line(std::string_view bytes, std::size_t at, char delimiter) {
    using namespace line_scan_detail;
    LineScan scan;
    const char* const p = bytes.data();
    const std::size_t n = bytes.size();
    const std::uint64_t quotes = ones * static_cast<unsigned char>('"');
    const std::uint64_t delimiters = ones * static_cast<unsigned char>(delimiter);
    std::size_t k = at;
    for (;;) {
        while (k + 8 <= n) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, p + k, 8);
            if (bytes_below_14(eight) != 0) break;
            scan.quote = scan.quote || zero_bytes(eight ^ quotes) != 0;
            scan.delimiters += marked(zero_bytes(eight ^ delimiters));
            k += 8;
        }
        // A word with a byte below 14 (or the last bytes): byte by byte, then on by words.
        const std::size_t stop = k + 8 <= n ? k + 8 : n;
        for (; k < stop; ++k) {
            const char c = p[k];
            if (c == '\r' || c == '\n') {
                scan.end = k;
                return scan;
            }
            scan.quote = scan.quote || c == '"';
            scan.delimiters += c == delimiter ? 1 : 0;
        }
        if (k == n) {
            scan.end = n;
            return scan;
        }
    }
}

}  // namespace ploskvin::prep::exports
