// Number texts in two steps, as careful number parsers do: the characters are read into a
// parsed number (sign, digits, exponent, or a special value), and the parsed number is
// converted to the nearest double. The readers of free-format input fill the parsed number
// as they classify the bytes; this layer holds what a number text means.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/byte_classes.hpp"

namespace ploskvin::textio {

struct ParsedNumber {
    enum class Form { decimal, infinity, nan };
    Form form = Form::decimal;
    bool negative = false;
    // A decimal: its digits before and after the period (either may be empty), the written
    // exponent, and the digits as one integer, exact when there are at most 19 of them.
    std::string_view integer;
    std::string_view fraction;
    std::int64_t exponent = 0;
    std::uint64_t mantissa = 0;
    // The whole text: an optional sign, the digits with at most one period, then optionally
    // e, a sign and the exponent's digits. The exact conversion of long texts reads it.
    std::string_view text;

    std::size_t digit_count() const { return integer.size() + fraction.size(); }
};

// Exponents are held at this size: any exponent beyond it is out of range either way.
inline constexpr std::int64_t exponent_cap = 1'000'000'000'000'000;

// The exponent with one more digit written.
constexpr std::int64_t add_exponent_digit(std::int64_t exponent, int digit) {
    const std::int64_t grown = exponent * 10 + digit;
    return grown < exponent_cap ? grown : exponent_cap;
}

namespace detail {
inline constexpr std::array<std::uint64_t, 9> digit_scales{1,      10,      100,      1000,     10000,
                                                           100000, 1000000, 10000000, 100000000};

// The number that eight digit values (0 to 9 each, the first in the lowest byte) write:
// pairs, then fours, then the eight, each step by one multiplication of all lanes at once.
[[gnu::always_inline]] inline std::uint64_t eight_digit_number(std::uint64_t digits) {
    digits = digits * 10 + (digits >> 8);  // each pair in the lower byte of its two
    digits = (((digits & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32))) +
              (((digits >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32)))) >>
             32;
    return static_cast<std::uint32_t>(digits);
}

inline constexpr std::uint64_t digit_zeros = 0x3030303030303030;  // '0' in every byte

// Eight bytes less '0' each (`values`): the high bit set in the first byte that is no digit,
// and perhaps in later ones. A digit's value is below 10; a byte below '0' borrows from the
// byte after it, and a sum below carries into it; either reaches only bytes after one that
// is no digit. The bytes are read in the order of the text, so only where the lowest byte
// comes first.
[[gnu::always_inline]] inline std::uint64_t not_digit_bytes(std::uint64_t values) {
    return ((values + 0x7676767676767676) | values) & 0x8080808080808080;
}

// How many digits lead eight bytes, from their values less '0' (8 when all are digits).
[[gnu::always_inline]] inline int leading_digit_count(std::uint64_t values) {
    return std::countr_zero(not_digit_bytes(values)) / 8;
}

// The number that the `count` leading digits of eight bytes (values less '0') write.
[[gnu::always_inline]] inline std::uint64_t leading_digits_number(std::uint64_t values, int count) {
    // The leading digits' values moved to the top, zeros before them.
    return count == 0 ? 0 : eight_digit_number(values << ((64 - 8 * count) & 63));
}
}  // namespace detail

// Digits from `at` (up to `last`), added to `mantissa`; returns where they end. More than 19
// digits overflow the integer: the mantissa is then left to the exact conversion.
[[gnu::always_inline]] inline const char* take_digits_one_by_one(const char* at, const char* last,
                                                                 std::uint64_t& mantissa) {
    while (at != last && bytes::is_digit(*at)) mantissa = mantissa * 10 + static_cast<unsigned>(*at++ - '0');
    return at;
}

// The same, for runs that may be long (the decimals of a coordinate): where eight bytes are
// at hand, they are looked at together: how many digits lead them, and what number those
// make, added at once.
[[gnu::always_inline]] inline const char* take_digits(const char* at, const char* last, std::uint64_t& mantissa) {
    if constexpr (std::endian::native == std::endian::little) {
        while (last - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            const std::uint64_t values = word - detail::digit_zeros;
            const int count = detail::leading_digit_count(values);
            if (count == 0) return at;
            mantissa = mantissa * detail::digit_scales[static_cast<std::size_t>(count)] +
                       detail::leading_digits_number(values, count);
            at += count;
            if (count < 8) return at;
        }
    }
    return take_digits_one_by_one(at, last, mantissa);
}

// The digits of a plain decimal text from `at`: digits, then, after a period, more digits
// (either run may be empty). Returns where the text ends; `integer_end` is where the digits
// before the period end, and `mantissa` the digits as one integer (left to the exact
// conversion beyond 19 digits).
[[gnu::always_inline]] inline const char* take_decimal(const char* at, const char* last, std::uint64_t& mantissa,
                                                       const char*& integer_end) {
    mantissa = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The usual short decimal, with sixteen bytes at hand: the digits before the period from
        // one word, and those after it moved up against them in a second, then made into one
        // number at once.
        if (last - at >= 16) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            const std::uint64_t word_values = word - detail::digit_zeros;
            const int integer_digits = detail::leading_digit_count(word_values);
            if (integer_digits < 8) {
                integer_end = at + integer_digits;
                if (*integer_end != '.') {
                    mantissa = detail::leading_digits_number(word_values, integer_digits);
                    return integer_end;
                }
                std::uint64_t after_period;
                std::memcpy(&after_period, at + 1, 8);
                const std::uint64_t before_period = (std::uint64_t{1} << (8 * integer_digits)) - 1;
                const std::uint64_t values = ((word & before_period) | (after_period & ~before_period)) - detail::digit_zeros;
                const int digits = detail::leading_digit_count(values);
                mantissa = detail::leading_digits_number(values, digits);
                const char* const end = at + 1 + digits;
                return digits < 8 || !bytes::is_digit(*end) ? end : take_digits(end, last, mantissa);
            }
        }
    }
    at = take_digits_one_by_one(at, last, mantissa);
    integer_end = at;
    if (at != last && *at == '.') at = take_digits(at + 1, last, mantissa);
    return at;
}

// Reads a whole text of the form that ParsedNumber::text describes; false for any other text.
bool parse_number_text(std::string_view text, ParsedNumber& number);

namespace detail {
// Powers of ten that a double holds exactly.
inline constexpr std::array<double, 23> exact_powers_of_ten{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

// The division, for digits of at most 2^53 and at most 22 places after the period.
[[gnu::always_inline]] inline double divided_exactly(std::uint64_t digits, std::size_t places) {
    return static_cast<double>(digits) / exact_powers_of_ten[places];
}

// A decimal of at most 2^53 that a power of ten of at most 22 scales: one multiplication or
// division of two exact doubles, so one correct rounding. No flag but inexact can rise: the
// result is zero or at least 1e-22, far from the subnormal range and from overflow.
[[gnu::always_inline]] inline bool scaled_exactly(std::uint64_t digits, std::int64_t power, bool negative,
                                                  double& value) {
    if (digits > exact_integer_limit || power < -22 || power > 22) return false;
    const double magnitude = power >= 0 ? static_cast<double>(digits) * exact_powers_of_ten[static_cast<std::size_t>(power)]
                                        : divided_exactly(digits, static_cast<std::size_t>(-power));
    value = negative ? -magnitude : magnitude;
    return true;
}

// Every number that scaled_exactly does not take.
bool to_double_exactly(const ParsedNumber& number, double& value);
}  // namespace detail

// The nearest double, ties to even; beyond the range of a double an infinity or a zero of the
// number's sign, below the normal range a subnormal where one exists; INF an infinity and NAN
// the quiet NaN, of the number's sign. Raises no floating-point flag but inexact. False for a
// decimal without a digit before its exponent.
[[gnu::always_inline]] inline bool to_double(const ParsedNumber& number, double& value) {
    // The common forms, up to 19 digits and a small exponent, take one exact operation.
    if (number.form == ParsedNumber::Form::decimal && number.digit_count() - 1 < 19 &&
        detail::scaled_exactly(number.mantissa, number.exponent - static_cast<std::int64_t>(number.fraction.size()),
                               number.negative, value)) {
        return true;
    }
    return detail::to_double_exactly(number, value);
}

}  // namespace ploskvin::textio
