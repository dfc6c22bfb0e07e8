/*
 * Reads one coordinate's text as an angle: an optional N, E or W at either end, an optional sign,
 * then one to three numbers for degrees, minutes and seconds, with or without symbols. parse_angle
 * takes off the letter and the sign first, then collects the numbers with the symbols that
 * symbol_at finds, checks their order, and only then computes. Whether the degrees fit a latitude
 * or a longitude is not checked here.
 */
#include "ploskvin-prep/exports/angles.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "textio/byte_classes.hpp"

namespace ploskvin::prep::exports {

namespace {

// A joiner, a colon or a hyphen, parts two numbers without telling their unit, as in 46:03:20; it
// fits after any of them.
enum class Mark { none, degree, minute, second, joiner };

// The symbol at `at`, and how many bytes it takes (0 when none).
struct Symbol {
    Mark mark = Mark::none;
    std::size_t length = 0;
};

// `at` must lie inside the text, since the byte there is read directly when no table entry fits.
Symbol symbol_at(std::string_view text, std::size_t at) {
    struct Known {
        std::string_view bytes;
        Mark mark;
    };
    // The first match wins, so two apostrophes must stand before the single one: otherwise seconds
    // would be read as minutes.
    static constexpr std::array<Known, 12> known{{
        {"\xC2\xB0", Mark::degree},      // °
        {"\xC2\xBA", Mark::degree},      // º, often typed for °
        {"\xCB\x9A", Mark::degree},      // ˚
        {"''", Mark::second},            // two apostrophes for seconds
        {"'", Mark::minute},
        {"\xE2\x80\xB2", Mark::minute},  // ′
        {"\xE2\x80\x99", Mark::minute},  // ’
        {"\xC2\xB4", Mark::minute},      // ´
        {"\"", Mark::second},
        {"\xE2\x80\xB3", Mark::second},  // ″
        {"\xE2\x80\x9D", Mark::second},  // ”
        {":", Mark::joiner},
    }};
    for (const Known& k : known) {
        if (text.substr(at, k.bytes.size()) == k.bytes) return {k.mark, k.bytes.size()};
    }
    if (text[at] == '-') return {Mark::joiner, 1};
    return {};
}

using textio::bytes::is_digit;

// One number of an angle (degrees, minutes or seconds) and the symbol after it.
struct AnglePiece {
    std::string digits;  // with a period as the decimal mark
    bool whole = true;
    Mark mark = Mark::none;
};

}  // namespace

std::string degrees_text(double degrees) {
    char digits[400];  // the largest double has 309 digits before the point, and 9 decimals
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, degrees, std::chars_format::fixed, 9);
    (void)error;
    // Nine decimals are cut back to those that say something: 46.500000000 becomes 46.5. The zeros
    // stop at the point at the latest, so 100 keeps its own, and the point left bare goes next.
    std::string text(digits, end);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool has_angle_symbols(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const Symbol s = symbol_at(text, at);
        if (s.mark == Mark::degree || (s.mark != Mark::none && s.mark != Mark::joiner && text[at] != '\'' &&
                                       text[at] != '"')) {
            return true;
        }
        // A straight quote mark speaks for an angle only right after a digit: 20" does, l'Alpe
        // does not. Colons and hyphens alone do not count, as names hold them too.
        if ((text[at] == '\'' || text[at] == '"') && at > 0 && is_digit(text[at - 1])) return true;
    }
    return false;
}

// `fault` may be null, and is written only on a refusal: after a success it still holds what the
// caller put there. A refusal with AngleFault::none means the text is no angle, with no closer
// reason.
std::optional<Angle> parse_angle(std::string_view given, bool comma_is_decimal, AngleFault* fault) {
    std::string text = trimmed(given);
    const auto refuse = [&](AngleFault kind) -> std::optional<Angle> {
        if (fault != nullptr) *fault = kind;
        return std::nullopt;
    };
    if (text.empty()) return refuse(AngleFault::none);
    // A hemisphere letter before or after.
    bool negative = false;
    bool hemisphere = false;
    char letter = 0;
    // The front is looked at first, then the back of what remains, so a letter at each end, as in
    // N 46 E, is refused at the second.
    for (const bool at_end : {false, true}) {
        if (text.empty()) break;
        const char c = at_end ? text.back() : text.front();
        if (c == 'S' || c == 's') return refuse(AngleFault::letter_s);
        if (c == 'N' || c == 'E' || c == 'W' || c == 'n' || c == 'e' || c == 'w') {
            if (hemisphere) return refuse(AngleFault::none);
            hemisphere = true;
            negative = c == 'W' || c == 'w';
            letter = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
            const std::string_view rest = std::string_view(text);
            // trimmed builds its own string before `text` is overwritten, so `rest` may look into
            // `text` until then.
            text = trimmed(at_end ? rest.substr(0, rest.size() - 1) : rest.substr(1));
        }
    }
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        // A letter and a minus would give the sign twice, so the pair is refused. A plus passes
        // and leaves the letter's sign alone: W +14 gives -14.
        if (hemisphere && text.front() == '-') return refuse(AngleFault::none);
        negative = negative || text.front() == '-';
        text = trimmed(std::string_view(text).substr(1));
    }
    // Numbers, each followed by a symbol, a joiner, blanks or the end.
    Angle angle;
    std::vector<AnglePiece> parts;
    std::size_t at = 0;
    while (at < text.size()) {
        AnglePiece part;
        const std::size_t start = at;
        bool mark_seen = false;
        while (at < text.size()) {
            const char c = text[at];
            if (is_digit(c)) {
                part.digits += c;
            } else if ((c == '.' || (c == ',' && comma_is_decimal)) && !mark_seen) {
                mark_seen = true;
                part.whole = false;
                part.digits += '.';
                if (c == ',') angle.decimal_comma = true;
            } else {
                break;
            }
            ++at;
        }
        // A decimal mark needs a digit on both sides: 46. and .5 are refused. The test for no
        // progress comes first, because back() and front() need a text that is not empty.
        if (at == start || part.digits == "." || part.digits.back() == '.' || part.digits.front() == '.') {
            return refuse(AngleFault::none);
        }
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at < text.size()) {
            const Symbol s = symbol_at(text, at);
            // After blanks a digit may follow at once, so 46 3 20 gives three numbers; a second
            // decimal mark, as in 1.2.3, ends up here and is refused.
            if (s.mark == Mark::none && !is_digit(text[at])) return refuse(AngleFault::none);
            if (s.mark != Mark::none) {
                part.mark = s.mark;
                at += s.length;
                while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
            }
        }
        parts.push_back(part);
        if (parts.size() > 3) return refuse(AngleFault::none);
    }
    if (parts.empty()) return refuse(AngleFault::none);  // a sign or a hemisphere letter alone
    // The symbols, where given, must be degree, minute, second in this order.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Mark expected = k == 0 ? Mark::degree : k == 1 ? Mark::minute : Mark::second;
        const Mark m = parts[k].mark;
        if (m != Mark::none && m != Mark::joiner && m != expected) return refuse(AngleFault::none);
        // Only the last number may have a decimal mark: 46° 3.5' passes, 46.5° 3' does not.
        if (k + 1 < parts.size() && !parts[k].whole) return refuse(AngleFault::none);
    }
    // Minutes and seconds not given stay 0, so one sum serves one, two or three numbers.
    double values[3] = {0, 0, 0};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& digits = parts[k].digits;
        // Out of range leaves the value untouched (0): never read a number that way.
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), values[k]);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            return refuse(AngleFault::out_of_range);
        }
        // Holds for minutes and seconds alone: 59.9 passes and 60 does not, while the degrees have
        // no limit here.
        if (k > 0 && !(values[k] < 60)) return refuse(AngleFault::sixty_or_more);
    }
    angle.from_minutes = parts.size() > 1;
    angle.hemisphere = letter;
    double degrees = values[0] + values[1] / 60 + values[2] / 3600;
    // The sign was kept apart and is applied to the whole sum: -14° 30' gives -14.5 rather than
    // -13.5, and -0° 30' keeps its minus.
    if (negative) degrees = -degrees;
    angle.degrees = degrees;
    if (angle.from_minutes) {
        // A sum is rounded to 9 decimals: 46° 3' 20" gives 46.055555556.
        angle.decimal_text = degrees_text(degrees);
    } else {
        // A single number keeps its digits as written, with no rounding: 14,50 read with decimal
        // commas gives 14.50.
        angle.decimal_text = (negative ? "-" : "") + parts[0].digits;
    }
    return angle;
}

}  // namespace ploskvin::prep::exports
