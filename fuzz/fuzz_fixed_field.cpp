// Fuzz target: the fixed-point field Fw.d for any double, width and number of decimals,
// checked against a reference carried here: the exact value of the double's bits as a big
// integer, scaled by 10^d and rounded half to even by hand, then laid out by the field's
// rules (sign from the sign bit, leading zeros dropped, a 0 before the point when there is
// room, asterisks when the digits do not fit). Nothing of the code under test is used to
// make the expected text.
//
// Input: 8 bytes of the double's bits, then the width and the decimals (small most of the
// time, now and then up to the 1074 decimals that the smallest subnormal needs, and widths
// of 0 and below, which append nothing).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "textio/format.hpp"

namespace {

using ploskvin::fuzz::check;
using ploskvin::fuzz::Input;

// A non-negative whole number, 32 bits a limb, least significant first.
class Natural {
public:
    explicit Natural(std::uint64_t value) {
        while (value != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(value));
            value >>= 32;
        }
    }
    bool zero() const { return limbs_.empty(); }
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
    void add_one() {
        for (std::uint32_t& limb : limbs_) {
            if (++limb != 0) return;
        }
        limbs_.push_back(1);
    }
    bool bit(std::size_t index) const {
        const std::size_t limb = index / 32;
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1) != 0;
    }
    bool any_bit_below(std::size_t index) const {
        for (std::size_t i = 0; i < index; ++i) {
            if (bit(i)) return true;
        }
        return false;
    }
    void shift_left(std::size_t count) {
        if (zero()) return;
        limbs_.insert(limbs_.begin(), count / 32, 0);
        const unsigned rest = count % 32;
        if (rest == 0) return;
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint32_t next = limb >> (32 - rest);
            limb = (limb << rest) | carry;
            carry = next;
        }
        if (carry != 0) limbs_.push_back(carry);
    }
    void shift_right(std::size_t count) {
        const std::size_t whole = count / 32;
        if (whole >= limbs_.size()) {
            limbs_.clear();
            return;
        }
        limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
        const unsigned rest = count % 32;
        if (rest != 0) {
            for (std::size_t i = 0; i < limbs_.size(); ++i) {
                const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - rest) : 0;
                limbs_[i] = (limbs_[i] >> rest) | high;
            }
        }
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }
    // Decimal digits, "0" for zero.
    std::string decimal() const {
        if (zero()) return "0";
        std::vector<std::uint32_t> rest = limbs_;
        std::string reversed;
        while (!rest.empty()) {
            std::uint64_t remainder = 0;
            for (std::size_t i = rest.size(); i-- > 0;) {
                const std::uint64_t current = (remainder << 32) | rest[i];
                rest[i] = static_cast<std::uint32_t>(current / 10);
                remainder = current % 10;
            }
            reversed += static_cast<char>('0' + remainder);
            while (!rest.empty() && rest.back() == 0) rest.pop_back();
        }
        return std::string(reversed.rbegin(), reversed.rend());
    }

private:
    std::vector<std::uint32_t> limbs_;
};

// |x| * 10^d rounded to a whole number, ties to even, from the exact binary value.
std::string scaled_digits(double x, int decimals) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent_field = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;  // the value is mantissa * 2^exponent
    if (exponent_field != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = exponent_field - 1075;
    }
    Natural value(mantissa);
    for (int i = 0; i < decimals; ++i) value.multiply(10);
    if (exponent >= 0) {
        value.shift_left(static_cast<std::size_t>(exponent));
        return value.decimal();
    }
    const auto drop = static_cast<std::size_t>(-exponent);
    const bool half_bit = value.bit(drop - 1);
    const bool below_half = value.any_bit_below(drop - 1);
    value.shift_right(drop);
    // Above half: up. Exactly half: up when the kept part is odd.
    if (half_bit && (below_half || value.bit(0))) value.add_one();
    return value.decimal();
}

std::string reference_field(double x, int width, int decimals) {
    if (width <= 0) return "";
    const auto w = static_cast<std::size_t>(width);
    if (!std::isfinite(x)) {
        if (width <= 2) return std::string(w, '*');
        std::string text;
        if (std::isnan(x)) {
            text = "NaN";
        } else if (!std::signbit(x)) {
            text = width >= 8 ? "Infinity" : "Inf";
        } else {
            if (width == 3) return std::string(w, '*');
            text = width >= 9 ? "-Infinity" : "-Inf";
        }
        return std::string(w - text.size(), ' ') + text;
    }
    const auto d = static_cast<std::size_t>(decimals);
    std::string digits = scaled_digits(x, decimals);
    if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - d);
    const std::string fraction = digits.substr(digits.size() - d);
    integer.erase(0, integer.find_first_not_of('0'));  // all zeros: empty
    const bool negative = std::signbit(x);
    long long blanks = static_cast<long long>(width) - static_cast<long long>(integer.size() + 1 + d) - (negative ? 1 : 0);
    bool leading_zero = false;
    if (integer.empty() && blanks > 0) {
        leading_zero = true;
        --blanks;
    }
    if (blanks < 0) return std::string(w, '*');
    return std::string(static_cast<std::size_t>(blanks), ' ') + (negative ? "-" : "") + (leading_zero ? "0" : "") +
           integer + "." + fraction;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint64_t bits = in.u64();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    const bool large = in.byte() % 16 == 0;
    const int width = large ? static_cast<int>(in.in(0, 1400)) - 2 : static_cast<int>(in.in(0, 40)) - 2;
    const int decimals = in.byte() % 16 == 0 ? static_cast<int>(in.in(0, 1100)) : static_cast<int>(in.in(0, 20));

    const std::string before = "  P0209  ";  // fields are appended to what the record holds
    std::string record = before;
    ploskvin::textio::append_fixed(record, x, width, decimals);
    check(record.compare(0, before.size(), before) == 0, "the record before the field changed");
    const std::string field = record.substr(before.size());
    const std::string expected = reference_field(x, width, decimals);
    char value[64];
    std::snprintf(value, sizeof value, "%a", x);
    check(field == expected, std::string("F") + std::to_string(width) + "." + std::to_string(decimals) + " of " +
                                 value + " gave '" + field + "', expected '" + expected + "'");
    return 0;
}
