// N at points as the program gives it: the grid file read and checked as check-grid reads
// it, named by its SHA-256, and the program's rules for a point (a point on a bound is
// outside; a spline point too close to the edge takes the bilinear value).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "grid/grid.hpp"
#include "interp/geoid.hpp"
#include "textio/format.hpp"

namespace ploskvin::prep {

// A grid file that reads as meant, as the program would hold it.
struct GridInUse {
    std::filesystem::path path;
    std::string sha256;  // of the file's bytes, 64 lowercase hexadecimal digits
    std::unique_ptr<grid::GridStore> grid;
};

// Throws PrepError when the file cannot be read, or with check-grid's report when check-grid
// would list anything about it (rows reversed, heights off the coarse reference, a short
// file, ...): such a grid gives wrong heights without a word, so it is not used.
GridInUse load_grid_in_use(const std::filesystem::path& path);

// The SHA-256 of `bytes`, 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// What the program gives for one point.
struct PointN {
    enum class Kind { value, outside, no_window };
    Kind kind = Kind::value;
    double n = 0;                                      // metres, for Kind::value
    interp::Method used = interp::Method::bilinear;    // the method that gave n
    bool fell_back = false;                            // spline asked, bilinear given (near the edge)
};

// N at latitude, longitude (degrees) by `method`, as the program's point loop computes it.
// A zero coordinate is a coordinate here (it ends the program's points file, not a row).
PointN program_n(interp::Geoid& geoid, const grid::Bounds& bounds, double lat, double lon, interp::Method method);

// N as the program's results line shows it (its F10.4 field without the blanks before it):
// 4 decimals, correctly rounded from the exact double, a minus sign kept on a value that
// rounds to zero. Other fixed texts of 4 decimals (H, h) are made the same way.
std::string four_decimals(double metres);
// Room write_four_decimals needs: a sign, 7 integer digits, the mark and 4 decimals.
inline constexpr std::size_t four_decimals_room = 13;

// The text of four_decimals, with `mark` for its decimal point, written at `at` (room for
// four_decimals_room bytes); returns its end. Only for the usual magnitudes: |metres| from
// 2^-11 to below 10^7, and zeros; for any other value (tiny, large, infinite, NaN) nothing is
// written and the answer is nullptr. |metres| * 10^4 is rounded from the double's exact value,
// half to even, in 128-bit integer arithmetic.
[[gnu::always_inline]] inline char* write_four_decimals(char* at, double metres, char mark) {
    const auto bits = std::bit_cast<std::uint64_t>(metres);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const auto biased_exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
    std::uint64_t scaled = 0;  // |metres| * 10^4, rounded
    // |metres| of 2^-11 up to below 2^24: 29 to 63 binary places below the point.
    constexpr unsigned from = 1075 - 63;
    constexpr unsigned to = 1075 - 29;
    if (biased_exponent - from <= to - from) {
        const auto places = static_cast<int>(1075 - biased_exponent);
        scaled = textio::format_detail::scaled_half_even(fraction | (std::uint64_t{1} << 52), 10000, places);
        if (scaled >= 100'000'000'000) return nullptr;
    } else if (fraction != 0 || biased_exponent != 0) {
        return nullptr;
    }
    if ((bits >> 63) != 0) *at++ = '-';
    auto whole = static_cast<std::uint32_t>(scaled / 10000);
    const auto decimals = static_cast<std::uint32_t>(scaled - std::uint64_t{whole} * 10000);
    const auto pair = [](std::uint32_t value) { return &textio::format_detail::digit_pairs[2 * value]; };
    // The integer digits from the left: one or two pairs for the usual heights, below 10^4.
    const auto lead = [&at, &pair](std::uint32_t value) {  // 0 to 99: one digit below 10, else two
        if (value < 10) {
            *at++ = static_cast<char>('0' + value);
        } else {
            std::memcpy(at, pair(value), 2);
            at += 2;
        }
    };
    if (whole < 100) {
        lead(whole);
    } else if (whole < 10000) {
        lead(whole / 100);
        std::memcpy(at, pair(whole % 100), 2);
        at += 2;
    } else {
        if (whole >= 100000) lead(whole / 100000);
        const std::uint32_t rest = whole % 100000;  // five digits: one and two pairs
        *at = static_cast<char>('0' + rest / 10000);
        std::memcpy(at + 1, pair(rest / 100 % 100), 2);
        std::memcpy(at + 3, pair(rest % 100), 2);
        at += 5;
    }
    *at = mark;
    std::memcpy(at + 1, pair(decimals / 100), 2);
    std::memcpy(at + 3, pair(decimals % 100), 2);
    return at + 5;
}

// The same text in place, without an allocation.
struct FourDecimals {
    explicit FourDecimals(double metres);
    std::string_view view() const { return {digits + first, size}; }
    char digits[24];
    std::size_t first = 0;  // where the text begins in `digits`
    std::size_t size = 0;
};

}  // namespace ploskvin::prep
