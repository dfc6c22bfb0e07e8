// Fixed-point and character fields of record output.
#include "textio/format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace ploskvin::textio {

namespace {

void fill_asterisks(char* field, int width) { std::memset(field, '*', static_cast<std::size_t>(width)); }

void right_align(char* field, std::string_view text, int width) {
    const std::size_t blanks = static_cast<std::size_t>(width) - text.size();
    std::memset(field, ' ', blanks);
    std::memcpy(field + blanks, text.data(), text.size());
}

// An infinity or a NaN; the number of decimals plays no part.
void format_non_finite(char* field, double x, int width) {
    if (width <= 2) return fill_asterisks(field, width);
    if (std::isnan(x)) return right_align(field, "NaN", width);  // never signed
    if (!std::signbit(x)) return right_align(field, width >= 8 ? "Infinity" : "Inf", width);
    if (width == 3) return fill_asterisks(field, width);
    right_align(field, width >= 9 ? "-Infinity" : "-Inf", width);
}

// Lays out a field from its digits: `integer_digits` digits (none for a value below 1)
// followed by `decimals` digits, all in `digits`. False when it does not fit.
bool lay_out(char* field, const char* digits, int integer_digits, int decimals, bool negative, int width) {
    long long blanks = static_cast<long long>(width) - integer_digits - 1 - decimals - (negative ? 1 : 0);
    const bool leading_zero = integer_digits == 0 && blanks > 0;
    if (leading_zero) --blanks;
    if (blanks < 0) return false;  // no partial digits
    char* cursor = field + blanks;
    std::memset(field, ' ', static_cast<std::size_t>(blanks));
    if (negative) *cursor++ = '-';
    if (leading_zero) *cursor++ = '0';
    std::memcpy(cursor, digits, static_cast<std::size_t>(integer_digits));
    cursor += integer_digits;
    *cursor++ = '.';
    std::memcpy(cursor, digits + integer_digits, static_cast<std::size_t>(decimals));
    return true;
}

}  // namespace

namespace format_detail {

void format_fixed_general(char* field, double x, int width, int decimals) {
    if (!std::isfinite(x)) return format_non_finite(field, x, width);
    decimals = std::max(decimals, 0);
    // The sign comes from the sign bit, so that -0.0 and negatives that round to
    // zero keep their minus sign; the digits are those of |x|.
    const bool negative = std::signbit(x);
    const double magnitude = std::fabs(x);

    // Any value that fits needs at most width + 1 characters from to_chars ("0.ddd" has a
    // 0 that the field may drop), so a value whose digits do not fit there cannot fit the
    // field either.
    const std::size_t room = static_cast<std::size_t>(width) + 1;
    char small[64];
    std::string large;
    char* digits = small;
    if (room > sizeof small) {
        large.resize(room);
        digits = large.data();
    }
    // to_chars rounds correctly from the exact binary value, halfway cases to even.
    const auto [digits_end, error] =
        std::to_chars(digits, digits + room, magnitude, std::chars_format::fixed, decimals);
    if (error != std::errc{}) return fill_asterisks(field, width);
    const auto length = static_cast<int>(digits_end - digits);
    // With 0 decimals to_chars writes no point.
    const int integer_length = decimals > 0 ? length - 1 - decimals : length;
    if (decimals > 0) std::memmove(digits + integer_length, digits + integer_length + 1, static_cast<std::size_t>(decimals));
    // to_chars writes no leading zeros except the single 0 of a value below 1.
    const bool below_one = integer_length == 1 && digits[0] == '0';
    const char* const shown = below_one ? digits + 1 : digits;
    if (!lay_out(field, shown, below_one ? 0 : integer_length, decimals, negative, width)) {
        fill_asterisks(field, width);
    }
}

}  // namespace format_detail

namespace format_detail {

namespace {

using ExactPath = bool (*)(char*, double, int);

template <std::size_t... Decimals>
constexpr std::array<ExactPath, sizeof...(Decimals)> exact_paths(std::index_sequence<Decimals...>) {
    return {&format_fixed_exact<static_cast<int>(Decimals)>...};
}

// The exact path for each number of decimals it covers, the same code the templates lay out.
constexpr auto exact_path = exact_paths(std::make_index_sequence<most_exact_decimals + 1>{});

}  // namespace

bool format_fixed_exact(char* field, double x, int width, int decimals) {
    if (decimals < 0 || decimals > most_exact_decimals) return false;
    return exact_path[static_cast<std::size_t>(decimals)](field, x, width);
}

}  // namespace format_detail

void format_fixed(char* field, double x, int width, int decimals) {
    if (width <= 0) return;
    if (format_detail::format_fixed_exact(field, x, width, decimals)) return;
    format_detail::format_fixed_general(field, x, width, decimals);
}

void append_fixed(std::string& record, double x, int width, int decimals) {
    if (width <= 0) return;
    const std::size_t start = record.size();
    record.resize(start + static_cast<std::size_t>(width));
    format_fixed(record.data() + start, x, width, decimals);
}

}  // namespace ploskvin::textio
