// Fuzz target: one free-format read of an item list from bytes in memory, either the
// point record (a text of 6 and two reals) or, built with PLOSKVIN_FUZZ_ROW, a grid row
// of 241 reals.
//
// The first byte chooses how the rest is used:
// - raw (even byte): the rest is the input as it stands. Checked: the outcome is done, the
//   end of the file, or a failure whose reason is one of the reader's fixed texts; the
//   item a failure names and every later item keep their bytes; a NaN read is one of the
//   two the reader gives; a text never holds a line end; the plain-record path and the
//   scanner alone give the same items, outcome and report, and take the same bytes.
// - built (odd byte): the rest steers a small generator that writes an input of known shape
//   (names, numbers, special values, null values, repeat counts, a slash, separators of
//   every kind, line ends inside the list, text after the list) and knows what each item
//   must hold afterwards. Every real read is checked bit for bit against strtod of its
//   number text in the "C" locale (an infinity for a text out of range, the reader's NaN
//   for NAN), every text byte for byte; the outcome and its reason exactly.
#include <locale.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace {

using ploskvin::fuzz::check;
using ploskvin::fuzz::fail;
using ploskvin::fuzz::Input;
using ploskvin::textio::ListItem;
using ploskvin::textio::Status;

#ifdef PLOSKVIN_FUZZ_ROW
constexpr int item_count = 241;
constexpr bool has_text_item = false;
#else
constexpr int item_count = 3;
constexpr bool has_text_item = true;
#endif
constexpr std::size_t name_length = 6;

bool is_text(int index) { return has_text_item && index == 0; }

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
double from_bits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr std::uint64_t positive_nan = 0x7FF8000000000000;
constexpr std::uint64_t negative_nan = 0xFFF8000000000000;

// What the items hold: the name (if the list has one) and the bits of every real.
struct State {
    std::array<char, name_length> name{};
    std::array<std::uint64_t, item_count> reals{};
    Status status = Status::done;
    std::string reason;
    // What the read reported, and where the source stands after it.
    std::array<ploskvin::textio::ItemReport, item_count> items{};
    std::uint64_t first_byte = 0;
    std::uint64_t end_byte = 0;
    std::size_t consumed = 0;
};

constexpr std::size_t unset_length = static_cast<std::size_t>(-2);  // no text is so long

// The outcome and what the items hold.
bool same_items(const State& a, const State& b) {
    return a.status == b.status && a.reason == b.reason && a.name == b.name && a.reals == b.reals;
}

bool same_report(const State& a, const State& b) {
    for (int i = 0; i < item_count; ++i) {
        if (a.items[i].received != b.items[i].received || a.items[i].text_length != b.items[i].text_length ||
            a.items[i].value != b.items[i].value) {
            return false;
        }
    }
    return a.first_byte == b.first_byte && a.end_byte == b.end_byte && a.consumed == b.consumed;
}

// Before the read: bytes that no read produces, and signalling NaNs with their item in the payload.
State initial_state() {
    State state;
    state.name = {'\x7f', '~', '\x01', '#', '|', '\xfe'};
    for (int i = 0; i < item_count; ++i) state.reals[i] = 0x7FF4000000000000 | static_cast<std::uint64_t>(i + 1);
    state.items.fill(ploskvin::textio::ItemReport{true, unset_length, {}});  // every entry must be set by the read
    return state;
}

enum class Way { reported, unreported, scanner_alone };

State read(std::string_view bytes, Way way = Way::reported) {
    State state = initial_state();
    std::array<double, item_count> reals{};
    for (int i = 0; i < item_count; ++i) reals[i] = from_bits(state.reals[i]);
    std::array<ListItem, item_count> items{};
    for (int i = 0; i < item_count; ++i) {
        items[i] = is_text(i) ? ListItem::of(std::span<char>(state.name)) : ListItem::of(reals[i]);
    }
    ploskvin::textio::ByteSource source(std::span<const char>(bytes.data(), bytes.size()));
    ploskvin::textio::ValueTextRoom reader;
    ploskvin::textio::ListReport report{state.items};
    const ploskvin::textio::Outcome outcome =
        way == Way::scanner_alone ? ploskvin::textio::read_list_by_scanner(source, items, reader, &report)
        : way == Way::reported   ? ploskvin::textio::read_list(source, items, reader, &report)
                                 : ploskvin::textio::read_list(source, items, reader);
    state.first_byte = report.first_byte;
    state.end_byte = report.end_byte;
    state.consumed = source.consumed();
    for (int i = 0; i < item_count; ++i) state.reals[i] = bits_of(reals[i]);
    state.status = outcome.status;
    state.reason = outcome.reason();
    return state;
}

std::string describe(const State& state) {
    std::string text = "status " + std::to_string(static_cast<int>(state.status)) + " '" + state.reason + "'";
    if (has_text_item) text += " name '" + std::string(state.name.data(), name_length) + "'";
    char number[48];
    for (int i = has_text_item ? 1 : 0; i < item_count && i < 8; ++i) {
        std::snprintf(number, sizeof number, " %a", from_bits(state.reals[i]));
        text += number;
    }
    return text;
}

// The invariants that hold for any input.
void check_any(std::string_view bytes, const State& after) {
    const State before = initial_state();
    switch (after.status) {
        case Status::done:
            check(after.reason.empty(), "done with a reason: " + after.reason);
            break;
        case Status::end_of_file:
            check(after.reason == "End of file", "end of file with reason " + after.reason);
            break;
        case Status::failure: {
            int item = 0;
            check(ploskvin::fuzz::is_reader_reason(after.reason, item_count, has_text_item, item),
                  "not a reason of the reader: '" + after.reason + "'");
            // The item that failed and every later one keep their bytes.
            for (int i = item > 0 ? item - 1 : item_count; i < item_count; ++i) {
                if (is_text(i)) {
                    check(after.name == before.name, "a failure changed the name: " + after.reason);
                } else {
                    check(after.reals[i] == before.reals[i],
                          "a failure changed item " + std::to_string(i + 1) + ": " + after.reason);
                }
            }
            break;
        }
        default:
            fail("an outcome that is none of done, end of file, failure");
    }
    for (int i = 0; i < item_count; ++i) {
        if (is_text(i)) continue;
        const double value = from_bits(after.reals[i]);
        if (after.reals[i] != before.reals[i] && std::isnan(value)) {
            check(after.reals[i] == positive_nan || after.reals[i] == negative_nan, "a NaN the reader never gives");
        }
    }
    if (has_text_item && after.name != before.name) {
        for (const char c : after.name) check(c != '\n', "a line feed inside a text item");
    }
    // The same bytes read again give the same result.
    const State again = read(bytes);
    check(same_items(again, after), "two reads of the same bytes differ");
    check(same_report(again, after), "two reports of the same bytes differ");
    // The read without a report (the program's) takes the same bytes into the same items.
    const State unreported = read(bytes, Way::unreported);
    check(same_items(unreported, after) && unreported.consumed == after.consumed,
          "the read without a report reads otherwise: " + describe(unreported) + " against " + describe(after));
    const State slow = read(bytes, Way::scanner_alone);
    check(same_items(slow, after) && same_report(slow, after),
          "the scanner alone reads otherwise than read_list: " + describe(slow) + " against " + describe(after));
    check(after.end_byte == after.consumed, "the report ends elsewhere than the read");
    check(after.first_byte <= after.end_byte, "the report's record begins after its end");
    for (int i = 0; i < item_count; ++i) {
        // A value changes an item only when the report says the item received one.
        const bool changed = is_text(i) ? after.name != before.name : after.reals[i] != before.reals[i];
        if (changed) check(after.items[i].received, "item " + std::to_string(i + 1) + " changed without a report");
        check(after.items[i].text_length != unset_length, "the read left a report entry unset");
        // A value received lies inside the read, and is never empty.
        const ploskvin::textio::ByteSpan value = after.items[i].value;
        if (after.items[i].received) {
            check(after.first_byte <= value.first && value.first < value.end && value.end <= after.end_byte,
                  "item " + std::to_string(i + 1) + "'s value lies outside the read");
        }
    }
}

// ---------------------------------------------------------------------------------------
// The generator of inputs of known shape.

locale_t c_locale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

char any_case(Input& in, char lower) {
    const bool letter = lower >= 'a' && lower <= 'z';
    return letter && in.flag() ? static_cast<char>(lower - 'a' + 'A') : lower;
}
std::string any_case(Input& in, std::string_view lower) {
    std::string text;
    for (const char c : lower) text += any_case(in, c);
    return text;
}
std::string digits(Input& in, std::uint32_t count) {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) text += static_cast<char>('0' + in.byte() % 10);
    return text;
}

struct Number {
    std::string text;          // as written in the input
    std::uint64_t bits = 0;    // what the reader must store
    bool unconvertible = false;  // no digit before the exponent: the read fails
};

Number number(Input& in) {
    Number result;
    const std::string sign = in.pick({"", "", "+", "-"});
    const bool negative = sign == "-";
    const std::uint8_t kind = in.byte() % 16;
    if (kind == 0) {  // infinity
        result.text = sign + any_case(in, in.flag() ? "inf" : "infinity");
        result.bits = bits_of(negative ? -HUGE_VAL : HUGE_VAL);
        return result;
    }
    if (kind == 1) {  // NaN, with or without a group after it
        result.text = sign + any_case(in, "nan");
        const std::uint8_t group = in.byte() % 3;
        if (group == 1) result.text += "()";
        if (group == 2) result.text += "(" + any_case(in, "q_") + digits(in, in.in(0, 3)) + ")";
        result.bits = negative ? negative_nan : positive_nan;
        return result;
    }
    if (kind == 2 && in.flag()) {  // a mantissa without a digit
        result.text = sign + "." + (in.flag() ? std::string(1, any_case(in, 'e')) + digits(in, 1) : "");
        result.unconvertible = true;
        return result;
    }
    // Mostly short numbers, now and then long ones.
    const bool long_digits = in.byte() % 8 == 0;
    std::string whole = digits(in, in.in(0, long_digits ? 40 : 4));
    std::string point;
    std::string fraction;
    if (in.byte() % 4 != 0) {
        point = ".";
        fraction = digits(in, in.in(0, long_digits ? 40 : 8));
    }
    if (whole.empty() && fraction.empty()) whole = digits(in, 1);
    std::string exponent_text;
    std::string exponent_value;
    switch (in.byte() % 4) {
        case 0:
        case 1:
            break;
        case 2: {  // a letter, an optional sign, digits
            const char letter = any_case(in, in.pick({"e", "d", "q"})[0]);
            const std::string exponent_sign = in.pick({"", "+", "-"});
            const std::string exponent_digits = digits(in, in.in(1, in.byte() % 8 == 0 ? 12 : 3));
            exponent_text = letter + exponent_sign + exponent_digits;
            exponent_value = "e" + (exponent_sign.empty() ? std::string("+") : exponent_sign) + exponent_digits;
            break;
        }
        case 3: {  // a sign without a letter
            const std::string exponent_sign = in.flag() ? "+" : "-";
            const std::string exponent_digits = digits(in, in.in(1, 3));
            exponent_text = exponent_sign + exponent_digits;
            exponent_value = "e" + exponent_sign + exponent_digits;
            break;
        }
    }
    result.text = sign + whole + point + fraction + exponent_text;
    const std::string normalised = sign + whole + point + fraction + exponent_value;
    result.bits = bits_of(::strtod_l(normalised.c_str(), nullptr, c_locale()));
    return result;
}

struct Name {
    std::string text;
    std::array<char, name_length> value{};
};

Name name(Input& in) {
    static constexpr std::string_view first_bytes =
        "ABCXYZabcxyz_#@!?&%$^~|<>[]{}.-+=*\xc3\xa8\xef\xbb\xbf\x80\xff";
    static constexpr std::string_view later_bytes = "ABCXYZabcxyz0123456789_#@!?.-+*'\"\xc5\xbe";
    std::string value;
    Name result;
    switch (in.byte() % 4) {
        case 0:
        case 1: {  // undelimited
            value += first_bytes[in.byte() % first_bytes.size()];
            if (in.byte() % 16 == 0) value[0] = '\0';
            const std::uint32_t length = in.in(0, 11);
            for (std::uint32_t i = 0; i < length; ++i) value += later_bytes[in.byte() % later_bytes.size()];
            result.text = value;
            break;
        }
        case 2: {  // digits first: digits only, or digits and then letters
            value = digits(in, in.in(1, 4));
            if (in.flag()) value += any_case(in, "ab");
            result.text = value;
            break;
        }
        case 3: {  // delimited, the delimiter doubled inside, line ends inside that are dropped
            const char quote = in.flag() ? '\'' : '"';
            static constexpr std::string_view inner = "AB yz,;/09\t'\"";
            result.text = quote;
            const std::uint32_t length = in.in(0, 10);
            for (std::uint32_t i = 0; i < length; ++i) {
                const std::uint8_t what = in.byte() % 16;
                if (what == 0) {
                    result.text += std::string(2, quote);
                    value += quote;
                } else if (what == 1) {
                    result.text += in.flag() ? "\n" : "\r\n";
                } else {
                    char c = inner[in.byte() % inner.size()];
                    if (c == quote) c = 'Q';
                    result.text += c;
                    value += c;
                }
            }
            result.text += quote;
            break;
        }
    }
    result.value.fill(' ');
    std::memcpy(result.value.data(), value.data(), std::min(value.size(), name_length));
    return result;
}

struct Built {
    std::string bytes;
    State expected;
};

void assign(State& state, int index, const Name* text, std::uint64_t bits) {
    if (is_text(index)) {
        if (text != nullptr) state.name = text->value;
    } else {
        state.reals[index] = bits;
    }
}

Built build(Input& in) {
    static constexpr const char* separators[] = {" ", "  ", "\t", " \t", ",", ", ", " ,", " , ", ";", " ; ",
                                                 "\n", "\r\n", " \n", "\n\n", " \r\n \n ", ",\n", ";\r\n"};
    Built built;
    State& expected = built.expected;
    expected = initial_state();
    std::string& text = built.bytes;

    // Blank lines before the list; a comma right after them only separates.
    bool comma_before = true;  // a comma here would make a null value
    if (in.byte() % 4 == 0) {
        text += in.pick({"\n", "  \n", "\r\n\t\n", " "});
        comma_before = text == " ";
    }
    int index = 0;
    bool list_ended = false;  // by a slash
    bool first = true;
    while (index < item_count) {
        if (in.empty() || in.byte() % 64 == 0) break;  // the input ends early
        if (!first && !comma_before) {
            const char* separator = in.pick(separators);
            text += separator;
            const std::string_view s(separator);
            comma_before = s.find('\n') == std::string_view::npos && s.find_first_of(",;") != std::string_view::npos;
        }
        first = false;
        const std::uint8_t what = in.byte() % 32;
        if (what < 3 && comma_before) {  // a null value
            text += in.flag() ? "," : ";";
            text += in.flag() ? " " : "";
            ++index;
            continue;  // the comma before the next value is there already
        }
        comma_before = false;
        if (what == 3) {  // a slash ends the list
            text += "/";
            list_ended = true;
            break;
        }
        if (what == 4 || what == 5) {  // a repeat count
            const std::uint32_t count = in.in(1, item_count == 3 ? 3 : 300);
            text += (in.byte() % 8 == 0 ? "0" : "") + std::to_string(count) + "*";
            if (what == 4) {  // of null values
                text += " ";
                index += static_cast<int>(count);
                continue;
            }
            if (is_text(index)) {
                const Name repeated = name(in);
                text += repeated.text;
                assign(expected, index, &repeated, 0);
                if (count >= 2) {  // the text cannot go to the real that follows
                    expected.status = Status::failure;
                    expected.reason = "Read type CHARACTER where REAL was expected for item 2";
                    text += " 1 2\n";
                    return built;
                }
                ++index;
                continue;
            }
            const Number value = number(in);
            text += value.text;
            if (value.unconvertible) {
                expected.status = Status::failure;
                expected.reason = "Error during floating point read";
                text += "\n";
                return built;
            }
            for (std::uint32_t k = 0; k < count && index < item_count; ++k) assign(expected, index++, nullptr, value.bits);
            continue;
        }
        if (is_text(index)) {
            const Name value = name(in);
            text += value.text;
            assign(expected, index, &value, 0);
        } else {
            const Number value = number(in);
            text += value.text;
            if (value.unconvertible) {
                expected.status = Status::failure;
                expected.reason = "Error during floating point read";
                text += "\n";
                return built;
            }
            assign(expected, index, nullptr, value.bits);
        }
        ++index;
    }

    if (index >= item_count || list_ended) {
        // What follows the list on its line is skipped; the slash at the very end of the
        // input is the one case that meets the end of the file.
        const char* tail = in.pick({"", "\n", "\r\n", " \n", " extra 1 2\n", ",\n", " , x\n", "\n next 1 2\n", "  "});
        if (list_ended && std::string_view(tail).empty()) expected.status = Status::end_of_file;
        text += tail;
    } else {
        text += in.pick({"", "\n", "  \n\n", "\r\n"});
        expected.status = Status::end_of_file;
    }
    if (expected.status == Status::end_of_file) expected.reason = "End of file";
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Input in(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const std::string_view bytes = in.rest();
        check_any(bytes, read(bytes));
        return 0;
    }
    const Built built = build(in);
    // PLOSKVIN_FUZZ_SHOW=1 shows each built input and what it must give, to see what the generator writes.
    static const bool show = std::getenv("PLOSKVIN_FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(stderr, "input '%s'\n  expected %s\n", built.bytes.c_str(), describe(built.expected).c_str());
    const State after = read(built.bytes);
    check_any(built.bytes, after);
    if (after.status != built.expected.status || after.reason != built.expected.reason ||
        after.name != built.expected.name || after.reals != built.expected.reals) {
        fail("input '" + built.bytes + "'\n  read     " + describe(after) + "\n  expected " + describe(built.expected));
    }
    return 0;
}
