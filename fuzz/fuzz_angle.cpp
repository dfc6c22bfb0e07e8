// Fuzz target: ploskvin-prep's angle reader (parse_angle), two ways.
//
// Built angles (first byte even): degrees, minutes and seconds from digit strings, joined by
// one of the accepted spellings (blanks, dashes, colons, degree-minute-second symbols),
// with a sign, a decimal point or comma on the last part. The expected value comes from a
// reference carried here: each part converted by the C library's strtod in the "C" locale
// (correctly rounded, as from_chars is), a part out of range or minutes or seconds of 60 or
// more refused, then degrees + minutes / 60 + seconds / 3600. Accepted angles must give the
// same bits and the same kind; refused ones must be refused for the reason of the first part
// the reference refuses.
//
// Raw bytes (first byte odd): any text, with or without the decimal comma. No crash; an
// accepted angle has a decimal text that reads back to its value (as given, or to 1e-9
// degree for degrees and minutes).
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "ploskvin-prep/exports/angles.hpp"

namespace {

using ploskvin::fuzz::check;
using ploskvin::fuzz::Input;

// The C library's reading of a decimal text ("12.5"), or empty when out of range.
std::optional<double> reference_number(const std::string& digits) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    char* end = nullptr;
    const double value = ::strtod_l(digits.c_str(), &end, c_locale);
    if (errno == ERANGE) return std::nullopt;
    check(end == digits.c_str() + digits.size(), "reference: digits not read whole: " + digits);
    return value;
}

std::string digits_of(Input& input, std::size_t most) {
    const std::size_t count = 1 + input.byte() % most;
    std::string digits;
    for (std::size_t k = 0; k < count; ++k) digits += static_cast<char>('0' + input.byte() % 10);
    return digits;
}

void built(Input& input) {
    const std::size_t parts = 1 + input.byte() % 3;
    // Now and then a part hundreds of digits long, past the range of a double.
    const std::size_t most = input.byte() % 16 == 0 ? 400 : 4;
    std::vector<std::string> digits;
    for (std::size_t k = 0; k < parts; ++k) digits.push_back(digits_of(input, most));
    const bool comma = input.flag();
    if (input.flag()) digits.back() += "." + digits_of(input, most);
    static const char* const joints[][3] = {
        {" ", " ", ""}, {"-", "-", ""}, {":", ":", ""}, {"\xC2\xB0", "'", "\""},
        {"\xC2\xB0 ", "' ", "\""}, {"\xC2\xB0", "\xE2\x80\xB2", "\xE2\x80\xB3"},
    };
    const auto& joint = joints[input.byte() % 6];
    static const char* const signs[] = {"", "-", "+"};
    const std::string sign = input.pick(signs);
    std::string text = sign;
    for (std::size_t k = 0; k < parts; ++k) {
        std::string part = digits[k];
        if (comma) {
            const std::size_t point = part.find('.');
            if (point != std::string::npos) part[point] = ',';
        }
        text += part;
        if (k + 1 < parts || parts > 1) text += joint[k];
    }
    // The reference, and why it refuses, as of the first part it refuses.
    using ploskvin::prep::exports::AngleFault;
    std::optional<AngleFault> refused;
    double values[3] = {0, 0, 0};
    for (std::size_t k = 0; k < parts && !refused; ++k) {
        const std::optional<double> value = reference_number(digits[k]);
        if (!value) {
            refused = AngleFault::out_of_range;
            break;
        }
        values[k] = *value;
        if (k > 0 && !(values[k] < 60)) refused = AngleFault::sixty_or_more;
    }
    double expected = values[0] + values[1] / 60 + values[2] / 3600;
    if (sign == "-") expected = -expected;

    AngleFault fault = AngleFault::none;
    const std::optional<ploskvin::prep::exports::Angle> angle = ploskvin::prep::exports::parse_angle(text, comma, &fault);
    if (refused) {
        check(!angle.has_value(), "accepted, where the reference refuses: " + text.substr(0, 80));
        check(fault == *refused, "refused for another reason than the reference: " + text.substr(0, 80));
        return;
    }
    check(angle.has_value(), "refused, where the reference reads it: " + text.substr(0, 80));
    check(std::memcmp(&angle->degrees, &expected, sizeof expected) == 0,
          "another value than the reference's: " + text.substr(0, 80));
    check(angle->from_minutes == (parts > 1), "the kind differs from the reference's: " + text.substr(0, 80));
}

void raw(Input& input) {
    const bool comma = input.flag();
    const std::string text(input.rest());
    const std::optional<ploskvin::prep::exports::Angle> angle = ploskvin::prep::exports::parse_angle(text, comma);
    if (!angle) return;
    const std::optional<double> back = reference_number(angle->decimal_text);
    check(back.has_value(), "a decimal text out of range: " + angle->decimal_text.substr(0, 80));
    if (angle->from_minutes) {
        check(std::abs(*back - angle->degrees) <= 5e-10 * std::max(1.0, std::abs(angle->degrees)),
              "the decimal text departs from the value by more than its rounding: " + angle->decimal_text);
    } else {
        check(*back == angle->degrees || (std::isnan(*back) && std::isnan(angle->degrees)),
              "the decimal text does not read back to the value: " + angle->decimal_text.substr(0, 80));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    if (input.byte() % 2 == 0) {
        built(input);
    } else {
        raw(input);
    }
    return 0;
}
