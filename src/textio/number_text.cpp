#include "textio/number_text.hpp"

#include <bit>
#include <charconv>
#include <limits>
#include <system_error>

namespace ploskvin::textio {

namespace {

constexpr std::uint64_t quiet_nan_bits = 0x7FF8000000000000;
constexpr std::uint64_t negative_quiet_nan_bits = 0xFFF8000000000000;

// A number beyond the range of a double, which from_chars reports without a value: the
// decimal magnitude of its first significant digit tells an overflow (an infinity) from an
// underflow (a zero). Only the leading zeros are looked at.
double beyond_double_range(const ParsedNumber& number) {
    // The magnitude m of 0.d... x 10^m, d the first significant digit.
    std::int64_t magnitude = number.exponent;
    bool significant = true;
    const std::size_t integer_zeros = number.integer.find_first_not_of('0');
    const std::size_t fraction_zeros = number.fraction.find_first_not_of('0');
    if (integer_zeros != std::string_view::npos) {
        magnitude += static_cast<std::int64_t>(number.integer.size() - integer_zeros);
    } else if (fraction_zeros != std::string_view::npos) {
        magnitude -= static_cast<std::int64_t>(fraction_zeros);
    } else {
        significant = false;  // all digits are zeros
    }
    const double infinity = std::numeric_limits<double>::infinity();
    const bool overflow = significant && magnitude > 0;
    if (overflow) return number.negative ? -infinity : infinity;
    return number.negative ? -0.0 : 0.0;
}

}  // namespace

bool parse_number_text(std::string_view text, ParsedNumber& number) {
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* at = first;
    number = ParsedNumber{};
    number.negative = at != last && *at == '-';
    if (at != last && bytes::is_sign(*at)) ++at;
    const char* const integer = at;
    const char* integer_end = nullptr;
    at = take_decimal(at, last, number.mantissa, integer_end);
    number.integer = std::string_view(integer, static_cast<std::size_t>(integer_end - integer));
    if (at != integer_end) number.fraction = std::string_view(integer_end + 1, static_cast<std::size_t>(at - integer_end - 1));
    if (at != last && *at == 'e') {
        ++at;
        const bool negative = at != last && *at == '-';
        if (at != last && bytes::is_sign(*at)) ++at;
        // An exponent needs at least one digit.
        if (at == last) return false;
        for (; at != last && bytes::is_digit(*at); ++at) number.exponent = add_exponent_digit(number.exponent, *at - '0');
        if (negative) number.exponent = -number.exponent;
    }
    number.text = text;
    return at == last;
}

namespace detail {

bool to_double_exactly(const ParsedNumber& number, double& value) {
    if (number.form == ParsedNumber::Form::infinity) {
        const double infinity = std::numeric_limits<double>::infinity();
        value = number.negative ? -infinity : infinity;
        return true;
    }
    if (number.form == ParsedNumber::Form::nan) {
        value = std::bit_cast<double>(number.negative ? negative_quiet_nan_bits : quiet_nan_bits);
        return true;
    }
    // No digit before the exponent: a lone period, a sign and a period, or ".e5".
    if (number.digit_count() == 0) return false;
    if (number.digit_count() <= 19 && number.mantissa == 0) {
        value = number.negative ? -0.0 : 0.0;
        return true;
    }
    const char* first = number.text.data();
    const char* const last = first + number.text.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double converted = 0.0;
    // Correctly rounded for any number of digits; it raises no floating-point flag, not even
    // beyond the range of a double, so the run's flags are left as they were.
    const auto [stop, error] = std::from_chars(first, last, converted, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        converted = beyond_double_range(number);
    } else if (error != std::errc{} || stop != last) {
        return false;
    }
    value = converted;
    return true;
}

}  // namespace detail

}  // namespace ploskvin::textio
