// Fixed-point and character fields of record output.
#include "textio/format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace ploskvin::textio {

namespace {

void append_asterisks(std::string& record, int width) { record.append(static_cast<std::size_t>(width), '*'); }

void append_right_aligned(std::string& record, std::string_view text, int width) {
    record.append(static_cast<std::size_t>(width) - text.size(), ' ');
    record += text;
}

// An infinity or a NaN; the number of decimals plays no part.
void append_non_finite(std::string& record, double x, int width) {
    if (width <= 2) return append_asterisks(record, width);
    if (std::isnan(x)) return append_right_aligned(record, "NaN", width);  // never signed
    if (!std::signbit(x)) return append_right_aligned(record, width >= 8 ? "Infinity" : "Inf", width);
    if (width == 3) return append_asterisks(record, width);
    append_right_aligned(record, width >= 9 ? "-Infinity" : "-Inf", width);
}

}  // namespace

void append_fixed(std::string& record, double x, int width, int decimals) {
    if (width <= 0) return;
    if (!std::isfinite(x)) return append_non_finite(record, x, width);
    decimals = std::max(decimals, 0);

    // The sign comes from the sign bit, so that -0.0 and negatives that round to
    // zero keep their minus sign; the digits are those of |x|.
    const bool negative = std::signbit(x);
    const double magnitude = std::fabs(x);

    // The digits are produced in place, at the end of the record. Any value that fits
    // needs at most width + 1 characters from to_chars ("0.ddd" has a 0 that the field
    // may drop), so a value whose digits do not fit there cannot fit the field either.
    const std::size_t start = record.size();
    const std::size_t room = static_cast<std::size_t>(width) + 1;
    record.resize(start + room);
    char* const field = record.data() + start;
    // to_chars rounds correctly from the exact binary value, halfway cases to even.
    const auto [digits_end, error] =
        std::to_chars(field, field + room, magnitude, std::chars_format::fixed, decimals);
    if (error != std::errc{}) {
        record.resize(start);
        return append_asterisks(record, width);
    }
    const auto length = static_cast<std::size_t>(digits_end - field);
    const auto decimal_count = static_cast<std::size_t>(decimals);
    // With 0 decimals to_chars writes no point.
    const std::size_t integer_length = decimals > 0 ? length - 1 - decimal_count : length;
    // to_chars writes no leading zeros except the single 0 of a value below 1.
    const std::size_t integer_digits = (integer_length == 1 && field[0] == '0') ? 0 : integer_length;

    const long long used = static_cast<long long>(integer_digits) + 1 + decimals + (negative ? 1 : 0);
    long long blanks = width - used;
    const bool leading_zero = integer_digits == 0 && blanks > 0;
    if (leading_zero) --blanks;
    if (blanks < 0) {  // the value does not fit: no partial digits
        record.resize(start);
        return append_asterisks(record, width);
    }

    // Right-align: the decimals go to the end of the field, the integer digits in
    // front of the point. Both move right, except the decimals of a value below 1,
    // which may move one place left; memmove copes with either, and the decimals
    // move first so that nothing is overwritten before it has moved.
    char* const point = field + width - decimals - 1;
    if (decimals > 0) std::memmove(point + 1, field + integer_length + 1, decimal_count);
    std::memmove(point - integer_digits, field, integer_digits);
    *point = '.';
    char* cursor = point - integer_digits;
    if (leading_zero) *--cursor = '0';
    if (negative) *--cursor = '-';
    std::fill(field, cursor, ' ');
    record.resize(start + static_cast<std::size_t>(width));
}

void append_characters(std::string& record, std::string_view item, int width) {
    if (width <= 0) {  // A without a width: the whole item
        record += item;
        return;
    }
    const auto field_width = static_cast<std::size_t>(width);
    if (field_width < item.size()) {
        record += item.substr(0, field_width);
    } else {
        record.append(field_width - item.size(), ' ');
        record += item;
    }
}

}  // namespace ploskvin::textio
