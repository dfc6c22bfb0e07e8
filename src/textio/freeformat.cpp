#include "textio/freeformat.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace ploskvin::textio {

namespace {

constexpr int end_mark = ByteSource::end;
constexpr int empty_slot = -2;  // the pushback slot holds neither a byte nor the end mark

constexpr int repeat_count_limit = 200000000;
constexpr std::size_t minimum_text_room = 300;

constexpr std::uint64_t quiet_nan_bits = 0x7FF8000000000000;
constexpr std::uint64_t negative_quiet_nan_bits = 0xFFF8000000000000;

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
// A carriage return never reaches the grammar: take() turns it into a line feed.
constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }
constexpr bool is_quote(int c) { return c == '\'' || c == '"'; }
// What ends a value: a blank, a line feed, a comma, a semicolon or a slash.
constexpr bool is_separator(int c) {
    return is_blank(c) || c == '\n' || c == ',' || c == ';' || c == '/';
}
constexpr bool ends_value(int c) { return is_separator(c) || c == end_mark; }
// Letters in number texts match in either case.
constexpr bool is_letter(int c, char upper) { return c == upper || c == upper - 'A' + 'a'; }
constexpr bool is_exponent_letter(int c) {
    return is_letter(c, 'E') || is_letter(c, 'D') || is_letter(c, 'Q');
}
constexpr bool is_sign(int c) { return c == '+' || c == '-'; }

// A text beyond the range of a double, which from_chars reports without a value:
// its decimal magnitude tells an overflow (an infinity) from an underflow (a zero).
double beyond_double_range(std::string_view text) {
    const bool negative = text.front() == '-';
    // Decimal exponent of the first significant digit, plus one: 0.d... x 10^magnitude.
    std::int64_t magnitude = 0;
    bool in_integer_part = true;
    bool significant = false;
    std::size_t at = is_sign(text.front()) ? 1 : 0;
    for (; at < text.size() && text[at] != 'e'; ++at) {
        const char c = text[at];
        if (c == '.') {
            in_integer_part = false;
        } else if (significant || c != '0') {
            significant = true;
            if (in_integer_part) ++magnitude;
        } else if (!in_integer_part) {
            --magnitude;
        }
    }
    if (significant && at < text.size()) {
        // Exponent digits saturate: any exponent beyond the cap is out of range either way.
        constexpr std::int64_t exponent_cap = 1'000'000'000'000'000;
        const bool exponent_negative = text[at + 1] == '-';
        std::int64_t exponent = 0;
        for (at += 2; at < text.size(); ++at) exponent = std::min(exponent * 10 + (text[at] - '0'), exponent_cap);
        magnitude += exponent_negative ? -exponent : exponent;
    }
    const double infinity = std::numeric_limits<double>::infinity();
    const bool overflow = significant && magnitude > 0;
    if (overflow) return negative ? -infinity : infinity;
    return negative ? -0.0 : 0.0;
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> exact_powers_of_ten{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

// A decimal of at most 2^53 that a power of ten of at most 22 scales: one multiplication or
// division of two exact doubles, so one correct rounding. No flag but inexact can rise: the
// result is zero or at least 1e-22, far from the subnormal range and from overflow.
[[gnu::always_inline]] inline bool scaled_exactly(std::uint64_t digits, int power, bool negative, double& value) {
    if (digits > exact_integer_limit || power < -22 || power > 22) return false;
    const auto whole = static_cast<double>(digits);
    const double magnitude = power >= 0 ? whole * exact_powers_of_ten[static_cast<std::size_t>(power)]
                                        : whole / exact_powers_of_ten[static_cast<std::size_t>(-power)];
    value = negative ? -magnitude : magnitude;
    return true;
}

// What reading one item came to.
enum class ItemRead {
    value,     // a value was read: the number, or the text in the value text
    no_value,  // a null value: the item and those of its repeat count stay unchanged
    stopped,   // the end of the file or a failure ends the call
};

enum class SavedKind { none, real, text };

const char* kind_name(ListItem::Kind kind) { return kind == ListItem::Kind::text ? "CHARACTER" : "REAL"; }

// One read_list call: its state lives exactly as long as the call.
class ListRead {
public:
    ListRead(ByteSource& source, ListReader& reader)
        : source_(source), value_text_(reader.value_text), saved_text_(reader.saved_text) {
        // The whole room of the buffer is in use; text_size_ counts the collected bytes.
        value_text_.resize(std::max(value_text_.capacity(), minimum_text_room));
    }

    Outcome run(std::span<const ListItem> items) {
        for (const ListItem& item : items) {
            ++item_number_;
            ItemRead got = ItemRead::no_value;
            if (first_item_) {
                repeat_count_ = 1;
                first_item_ = false;
                input_complete_ = false;
                line_end_ = false;
                const int c = skip_blanks();
                if (c == end_mark) return Outcome::end_of_file();
                if (c == ',' || c == ';' || c == '/') {
                    // A null value in the first place of the list (a slash leaves every item as it is).
                    repeat_count_ = 0;
                    take_separator();
                    continue;
                }
                if (c == '\n') {
                    // Empty lines and lines of blanks before the first value are skipped.
                    repeat_count_ = 0;
                    take_separator();
                    if (!continue_after_line_end()) return Outcome::end_of_file();
                    if (input_complete_) continue;
                }
                got = read_item(item);
            } else if (repeat_count_ > 0) {
                if (!take_saved_value(item)) return std::move(stop_);
                count_down_repeat();
                continue;
            } else {
                if (input_complete_) continue;
                if (line_end_) {
                    continue_after_line_end();
                } else {
                    skip_blanks();
                    if (line_end_) continue_after_line_end();
                }
                // An end of the file found here is met again by the item's reader.
                if (input_complete_) continue;
                saved_kind_ = SavedKind::none;
                repeat_count_ = 1;
                got = read_item(item);
            }
            if (got == ItemRead::stopped) return std::move(stop_);
            if (got == ItemRead::value) keep_value(item);
            count_down_repeat();
        }
        return finish();
    }

private:
    // --- The five primitives through which every character is taken. ---

    // A record ends at a line feed, at a carriage return and line feed together, or at a
    // carriage return alone (as old editors end lines): all three come out as one line feed.
    int take() {
        int c;
        if (pushback_ != empty_slot) {
            c = pushback_;
            pushback_ = empty_slot;
        } else {
            c = source_.take();
            if (c == '\r') [[unlikely]] {
                source_.drop_next_if('\n');
                c = '\n';
            }
        }
        line_end_ = c == '\n' || c == end_mark;
        return c;
    }

    // Every take-back follows a take, so one slot suffices; the line-end flag stays.
    void take_back(int c) { pushback_ = c; }

    int skip_blanks() {
        int c;
        do {
            c = take();
        } while (is_blank(c));
        take_back(c);
        return c;
    }

    void take_separator() {
        skip_blanks();
        comma_ = false;
        const int c = take();
        if (c == ',' || c == ';') {
            comma_ = true;
            skip_blanks();
        } else if (c == '/') {
            input_complete_ = true;
        } else if (c != '\n' && c != end_mark) {
            take_back(c);
        }
    }

    // Moves past line ends to where the next value begins; false when the file ends first.
    bool continue_after_line_end() {
        for (;;) {
            skip_blanks();
            const int c = take();
            if (c == '\n') continue;
            if (c == ',') {
                // After a line that ended in a comma or semicolon, a comma here is a null value;
                // otherwise it only separates.
                if (comma_) {
                    take_back(c);
                    return true;
                }
                const int seen = skip_blanks();
                if (seen == '\n') continue;
                return seen != end_mark;
            }
            if (c == '/') {
                input_complete_ = true;
                return true;
            }
            if (c == end_mark) return false;
            // A semicolon at the start of a line is always a null value.
            take_back(c);
            return true;
        }
    }

    // Kept inline and free of a call: every byte of a value passes through here.
    void collect(int c) {
        if (text_size_ == value_text_.size()) [[unlikely]]
            grow_text();
        value_text_[text_size_++] = static_cast<char>(c);
    }
    [[gnu::noinline]] void grow_text() { value_text_.resize(2 * text_size_); }  // the room doubles when full
    void drop_text() { text_size_ = 0; }
    std::string_view text() const { return {value_text_.data(), text_size_}; }

    // --- Items. ---

    ItemRead read_item(const ListItem& item) {
        return item.kind == ListItem::Kind::real ? read_number() : read_text();
    }

    void keep_value(const ListItem& item) {
        if (item.kind == ListItem::Kind::real) {
            *item.real = number_;
            if (repeat_count_ > 0) {
                saved_kind_ = SavedKind::real;
                saved_number_ = number_;
            }
        } else {
            give_text(item, text());
            if (repeat_count_ > 0) {
                saved_kind_ = SavedKind::text;
                saved_text_.assign(text());
            }
        }
    }

    static void give_text(const ListItem& item, std::string_view text) {
        const std::size_t kept = std::min(text.size(), item.length);
        std::copy_n(text.data(), kept, item.text);
        std::fill(item.text + kept, item.text + item.length, ' ');
    }

    bool take_saved_value(const ListItem& item) {
        if (saved_kind_ == SavedKind::none) return true;  // a repeated null value
        const ListItem::Kind saved = saved_kind_ == SavedKind::text ? ListItem::Kind::text : ListItem::Kind::real;
        if (saved != item.kind) {
            // A repeat count cannot carry a value to an item of another kind.
            return fail(std::string("Read type ") + kind_name(saved) + " where " + kind_name(item.kind) +
                        " was expected for item " + std::to_string(item_number_));
        }
        if (item.kind == ListItem::Kind::real) {
            *item.real = saved_number_;
        } else {
            give_text(item, saved_text_);
        }
        return true;
    }

    void count_down_repeat() {
        --repeat_count_;
        if (repeat_count_ <= 0) saved_kind_ = SavedKind::none;
    }

    // Values after the last item on its line are ignored: the next call starts on a new line.
    Outcome finish() {
        if (line_end_) return Outcome::done();
        int c = take();
        // The last item was handled, but the file ends without the line end that would close the list.
        if (c == end_mark) return Outcome::end_of_file();
        while (c != '\n' && c != end_mark) c = take();
        return Outcome::done();
    }

    bool fail(std::string reason) {
        stop_ = Outcome::failure(std::move(reason));
        return false;
    }

    ItemRead stop_at_end_of_file() {
        stop_ = Outcome::end_of_file();
        return ItemRead::stopped;
    }

    ItemRead null_value(int c) {
        take_back(c);
        take_separator();
        return ItemRead::no_value;
    }

    // The collected digits before a star are a repeat count for this item and the following ones.
    bool start_repeat() {
        std::int64_t count = 0;
        for (const char digit : text()) {
            count = count * 10 + (digit - '0');
            if (count > repeat_count_limit) break;  // stays far from the int64 range
        }
        drop_text();
        // A zero repeat count would give the value to no item.
        if (count == 0) return fail("Zero repeat count in item " + std::to_string(item_number_) + " of list input");
        // Repeat counts are limited to 200000000.
        if (count > repeat_count_limit) {
            return fail("Repeat count overflow in item " + std::to_string(item_number_) + " of list input");
        }
        repeat_count_ = static_cast<int>(count);
        return true;
    }

    // --- Number reader: collects a normalised number text and converts it. ---

    ItemRead read_number() {
        drop_text();
        period_seen_ = false;
        const int c = take();
        if (is_digit(c)) {
            collect(c);
            return number_repeat_digits();
        }
        if (c == '.') {
            collect(c);
            period_seen_ = true;
            return number_repeat_digits();
        }
        if (is_sign(c)) return number_sign(c);
        if (is_letter(c, 'I') || is_letter(c, 'N')) return special_value(c);
        if (is_separator(c)) return null_value(c);
        return bad_number(c);
    }

    // Digits that may still turn out to be a repeat count.
    ItemRead number_repeat_digits() {
        for (;;) {
            int c = take();
            if (is_digit(c)) {
                collect(c);
            } else if (c == '.') {
                // A number has at most one period.
                if (period_seen_) return bad_number(c);
                collect(c);
                period_seen_ = true;
                return number_mantissa();
            } else if (c == '*') {
                // A repeat count is digits only.
                if (period_seen_) return bad_number(c);
                if (!start_repeat()) return ItemRead::stopped;
                return number_after_repeat();
            } else if (is_exponent_letter(c)) {
                return number_exponent_letter();
            } else if (is_sign(c)) {
                // An exponent without its letter, as in 1.5-3.
                collect('e');
                collect(c);
                return number_exponent_digits(take());
            } else if (ends_value(c)) {
                return end_of_number(c);
            } else {
                // No other character may follow digits.
                return bad_number(c);
            }
        }
    }

    ItemRead number_after_repeat() {
        const int c = take();
        // A repeat count needs a value or a separator after its star.
        if (c == end_mark) return bad_number(c);
        if (is_separator(c)) return null_value(c);  // the saved kind stays none: r items unchanged
        if (!is_sign(c)) collect('+');
        return number_sign(c);
    }

    // An optional sign, then the first character of the mantissa.
    ItemRead number_sign(int c) {
        if (is_sign(c)) {
            collect(c);
            c = take();
            // A sign alone is not a number.
            if (c == end_mark) return bad_number(c);
        }
        if (is_digit(c)) {
            collect(c);
            return number_mantissa();
        }
        if (c == '.') {
            collect(c);
            period_seen_ = true;
            return number_mantissa();
        }
        if (is_letter(c, 'I') || is_letter(c, 'N')) return special_value(c);
        // After a sign or repeat count only a digit, a period or a special value may come.
        return bad_number(c);
    }

    ItemRead number_mantissa() {
        for (;;) {
            const int c = take();
            if (is_digit(c)) {
                collect(c);
            } else if (c == '.') {
                // A number has at most one period.
                if (period_seen_) return bad_number(c);
                collect(c);
                period_seen_ = true;
            } else if (is_exponent_letter(c)) {
                return number_exponent_letter();
            } else if (is_sign(c)) {
                // An exponent without its letter, as in 1.5+0.
                collect('e');
                collect(c);
                return number_exponent_digits(take());
            } else if (ends_value(c)) {
                return end_of_number(c);
            } else {
                // No other character belongs to a mantissa.
                return bad_number(c);
            }
        }
    }

    // E, D and Q all mark the exponent; the text always carries e.
    ItemRead number_exponent_letter() {
        collect('e');
        int c = take();
        // An exponent letter needs its digits.
        if (c == end_mark) return bad_number(c);
        if (is_sign(c)) {
            collect(c);
            c = take();
        } else {
            collect('+');
        }
        return number_exponent_digits(c);
    }

    ItemRead number_exponent_digits(int c) {
        // An exponent needs at least one digit.
        if (!is_digit(c)) return bad_number(c);
        collect(c);
        for (;;) {
            c = take();
            if (is_digit(c)) {
                collect(c);
            } else if (ends_value(c)) {
                return end_of_number(c);
            } else {
                // Only digits belong to an exponent.
                return bad_number(c);
            }
        }
    }

    // Takes the given upper-case letters in either case; on a mismatch reports the character met.
    bool take_letters(std::string_view letters, int& mismatch) {
        for (const char letter : letters) {
            const int c = take();
            if (!is_letter(c, letter)) {
                mismatch = c;
                return false;
            }
        }
        return true;
    }

    // INF, INFINITY, NAN and NAN(...), after an optional sign.
    ItemRead special_value(int first) {
        const bool negative = text_size_ > 0 && value_text_[0] == '-';
        int c = 0;
        double value = 0.0;
        if (is_letter(first, 'I')) {
            if (!take_letters("NF", c)) return bad_number(c);
            c = take();
            if (!ends_value(c)) {
                // The only longer form is INFINITY.
                if (!is_letter(c, 'I')) return bad_number(c);
                if (!take_letters("NITY", c)) return bad_number(c);
                c = take();
            }
            const double infinity = std::numeric_limits<double>::infinity();
            value = negative ? -infinity : infinity;
        } else {
            if (!take_letters("AN", c)) return bad_number(c);
            c = take();
            if (c == '(') {
                // The group's characters carry no meaning and are not kept; the file may
                // not end inside it, and no separator may occur in it.
                do {
                    c = take();
                    if (ends_value(c)) return bad_number(c);
                } while (c != ')');
                c = take();
            }
            value = std::bit_cast<double>(negative ? negative_quiet_nan_bits : quiet_nan_bits);
        }
        // A special value ends at a separator or the end of the file.
        if (!ends_value(c)) return bad_number(c);
        take_back(c);
        take_separator();
        number_ = value;
        return ItemRead::value;
    }

    ItemRead bad_number(int failed) {
        drop_text();
        // A value cut off by the end of the file is the end of the file, not a bad number.
        if (failed == end_mark) return stop_at_end_of_file();
        if (failed != '\n') skip_rest_of_record();
        fail("Bad real number in item " + std::to_string(item_number_) + " of list input");
        return ItemRead::stopped;
    }

    void skip_rest_of_record() {
        int c;
        do {
            c = take();
        } while (c != '\n' && c != end_mark);
    }

    ItemRead end_of_number(int c) {
        take_back(c);
        take_separator();
        return convert_number();
    }

    ItemRead convert_number() {
        if (!convert_number_text(text(), number_)) {
            // No digit before the exponent: a lone period, a sign and a period, or ".e5".
            fail("Error during floating point read");
            return ItemRead::stopped;
        }
        return ItemRead::value;
    }

    // --- Text reader. ---

    ItemRead read_text() {
        drop_text();
        int c = take();
        if (c == end_mark) return stop_at_end_of_file();
        if (is_separator(c)) return null_value(c);
        if (is_quote(c)) return delimited_text(c);
        collect(c);
        if (!is_digit(c)) return undelimited_text();
        // Leading digits may be a repeat count, or the start of a text.
        for (;;) {
            c = take();
            if (is_digit(c)) {
                collect(c);
            } else if (ends_value(c)) {
                return close_text(c);
            } else if (c == '*') {
                break;
            } else {
                collect(c);
                return undelimited_text();
            }
        }
        if (!start_repeat()) return ItemRead::stopped;
        c = take();
        if (c == end_mark) return stop_at_end_of_file();
        if (is_separator(c)) return null_value(c);  // the saved kind stays none: r items unchanged
        if (is_quote(c)) return delimited_text(c);
        collect(c);
        return undelimited_text();
    }

    // Quotes inside an undelimited text are ordinary bytes.
    ItemRead undelimited_text() {
        for (;;) {
            const int c = take();
            if (ends_value(c)) return close_text(c);
            collect(c);
        }
    }

    ItemRead delimited_text(int delimiter) {
        for (;;) {
            int c = take();
            // An unclosed text at the end of the file is accepted.
            if (c == end_mark) return close_text(c);
            if (c == delimiter) {
                c = take();
                if (c != delimiter) return close_text(c);  // the doubled delimiter stands for one
                collect(c);
            } else if (c != '\n') {
                collect(c);  // a line end (a carriage return too) inside the text adds no byte
            }
        }
    }

    ItemRead close_text(int c) {
        // A text must be followed by a separator.
        if (!ends_value(c)) {
            fail("Invalid string input in item " + std::to_string(item_number_));
            return ItemRead::stopped;
        }
        take_back(c);
        take_separator();
        return ItemRead::value;
    }

    ByteSource& source_;
    std::string& value_text_;
    std::size_t text_size_ = 0;  // bytes collected in value_text_
    std::string& saved_text_;

    int item_number_ = 0;
    bool first_item_ = true;
    int repeat_count_ = 0;
    SavedKind saved_kind_ = SavedKind::none;
    double saved_number_ = 0.0;
    int pushback_ = empty_slot;
    bool line_end_ = false;        // the last character taken was a line feed or the end mark
    bool input_complete_ = false;  // a slash has ended the item list
    bool comma_ = false;           // the last separator taken was a comma or a semicolon
    bool period_seen_ = false;
    double number_ = 0.0;  // the value of the double just read
    Outcome stop_;         // the end of the file or the failure that stopped the call
};

// --- The common record shape, read straight from the bytes at hand. ---
//
// Values separated by blanks, tabs and line ends: names that begin with no digit, quote or
// separator, and plain decimal numbers (a sign, digits, one period); after the last value
// only blanks up to the line end. Read this way, every such record gives what the state
// machine gives. At the first other byte, or when the record runs past the bytes at hand,
// nothing has been taken and the state machine reads the record from its start.

enum ByteClass : unsigned char {
    ends_name = 1,    // a separator, or a carriage return: ends an undelimited text
    starts_no_name = 2,  // a separator, a quote or a digit: no plain name begins with it
};

constexpr std::array<unsigned char, 256> byte_classes = [] {
    std::array<unsigned char, 256> classes{};
    for (const char c : std::string_view(" \t\n\r,;/")) {
        classes[static_cast<unsigned char>(c)] = ends_name | starts_no_name;
    }
    for (const char c : std::string_view("'\"0123456789")) classes[static_cast<unsigned char>(c)] = starts_no_name;
    return classes;
}();

constexpr unsigned char byte_class(char c) { return byte_classes[static_cast<unsigned char>(c)]; }

// Digits from `at`, added to `digits`; returns where they end. An overflow of the 64 bits
// is harmless: more than 19 digits take the general conversion.
[[gnu::always_inline]] inline const char* take_digits(const char* at, const char* last, std::uint64_t& digits) {
    while (at != last && is_digit(*at)) digits = digits * 10 + static_cast<unsigned>(*at++ - '0');
    return at;
}

// Reads a plain record from [first, last) into the items and reports its length; false,
// with no item changed, when the record is not plain or runs past `last`.
bool read_plain_record(const char* const first, const char* const last, std::span<const ListItem> items,
                       std::size_t& length) {
    constexpr std::size_t most_items = 256;  // a row of the grid file is 241
    if (items.empty() || items.size() > most_items) return false;
    // Plain arrays: left uninitialised, since only the items of the record are set.
    double numbers[most_items];
    const char* text_starts[most_items];
    std::size_t text_lengths[most_items];
    const char* at = first;

    // A line feed, or a carriage return and line feed together.
    const auto take_line_end = [&] {
        if (*at == '\n') {
            ++at;
            return true;
        }
        if (*at == '\r' && last - at >= 2 && at[1] == '\n') {
            at += 2;
            return true;
        }
        return false;
    };
    // Blanks, tabs and line ends; false when the bytes at hand end first or at a lone CR.
    const auto skip_separation = [&] {
        for (;;) {
            if (at == last) return false;
            const char c = *at;
            if (c == ' ' || c == '\t') {
                ++at;
            } else if (c == '\n' || c == '\r') {
                if (!take_line_end()) return false;
            } else {
                return true;
            }
        }
    };
    // What may end a value here: a blank, a tab or a line end; not the end of the bytes.
    const auto value_ends_plainly = [&] {
        if (at == last) return false;
        const char c = *at;
        return c == ' ' || c == '\t' || c == '\n' || (c == '\r' && last - at >= 2 && at[1] == '\n');
    };

    // Blanks and empty lines before the first value are skipped.
    if (!skip_separation()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            const char* const before = at;
            if (!skip_separation() || at == before) return false;
        }
        const char* const start = at;
        if (items[i].kind == ListItem::Kind::text) {
            if ((byte_class(*at) & starts_no_name) != 0) return false;
            ++at;
            while (at != last && (byte_class(*at) & ends_name) == 0) ++at;
            if (!value_ends_plainly()) return false;
            text_starts[i] = start;
            text_lengths[i] = static_cast<std::size_t>(at - start);
            continue;
        }
        const bool negative = *at == '-';
        if (is_sign(*at)) ++at;
        // Digits, a period, digits; more than 19 digits overflow the integer, and such a
        // text takes the general conversion.
        const char* const first_digit = at;
        std::uint64_t digits = 0;
        at = take_digits(at, last, digits);
        std::ptrdiff_t digit_count = at - first_digit;
        std::ptrdiff_t decimals = 0;
        if (at != last && *at == '.') {
            const char* const first_decimal = ++at;
            at = take_digits(at, last, digits);
            decimals = at - first_decimal;
            digit_count += decimals;
        }
        if (digit_count == 0 || !value_ends_plainly()) return false;
        if (digit_count > 19 || !scaled_exactly(digits, -static_cast<int>(decimals), negative, numbers[i])) {
            convert_number_text(std::string_view(start, static_cast<std::size_t>(at - start)), numbers[i]);
        }
    }
    // Only blanks may follow the last value on its line.
    while (at != last && (*at == ' ' || *at == '\t')) ++at;
    if (at == last || !take_line_end()) return false;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const ListItem& item = items[i];
        if (item.kind == ListItem::Kind::real) {
            *item.real = numbers[i];
        } else {
            const std::size_t kept = std::min(text_lengths[i], item.length);
            std::copy_n(text_starts[i], kept, item.text);
            std::fill(item.text + kept, item.text + item.length, ' ');
        }
    }
    length = static_cast<std::size_t>(at - first);
    return true;
}

}  // namespace

bool convert_number_text(std::string_view text, double& value) {
    // Sign, digits up to 19 significant ones, the period, and a short exponent: the common
    // forms convert exactly with one operation; the rest goes to from_chars.
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && is_sign(text[0])) ++at;
    std::uint64_t digits = 0;
    int significant = 0;
    int decimals = 0;
    bool any_digit = false;
    bool period = false;
    bool short_enough = true;
    for (; at < text.size() && text[at] != 'e'; ++at) {
        const char c = text[at];
        if (c == '.' && !period) {
            period = true;
            continue;
        }
        if (!is_digit(c)) {
            short_enough = false;  // not the normalised form: from_chars decides
            break;
        }
        any_digit = true;
        if (digits == 0 && c == '0') {
            if (period) ++decimals;
            continue;
        }
        if (++significant > 19) {
            short_enough = false;
            break;
        }
        digits = digits * 10 + static_cast<unsigned>(c - '0');
        if (period) ++decimals;
    }
    int power = -decimals;
    if (short_enough && any_digit && at < text.size()) {
        // The exponent: e, a sign, one to four digits; anything else goes the general way.
        std::size_t first_digit = at + 1;
        const bool exponent_negative = first_digit < text.size() && text[first_digit] == '-';
        if (first_digit < text.size() && is_sign(text[first_digit])) ++first_digit;
        const std::size_t exponent_digits = text.size() - first_digit;
        short_enough = exponent_digits >= 1 && exponent_digits <= 4;
        int exponent = 0;
        for (std::size_t i = first_digit; i < text.size() && short_enough; ++i) {
            short_enough = is_digit(text[i]);
            exponent = exponent * 10 + (text[i] - '0');
        }
        power += exponent_negative ? -exponent : exponent;
    }
    if (short_enough && any_digit) {
        if (digits == 0) {
            value = negative ? -0.0 : 0.0;
            return true;
        }
        if (scaled_exactly(digits, power, negative, value)) return true;
    }

    const char* first = text.data();
    const char* const last = first + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    double converted = 0.0;
    // Correctly rounded for any number of digits; it raises no floating-point flag, not even
    // beyond the range of a double, so the run's flags are left as they were.
    const auto [stop, error] = std::from_chars(first, last, converted, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        converted = beyond_double_range(text);
    } else if (error != std::errc{} || stop != last) {
        return false;
    }
    value = converted;
    return true;
}

Outcome read_list(ByteSource& source, std::span<const ListItem> items, ListReader& reader) {
    const std::span<const char> ahead = source.ahead();
    std::size_t length = 0;
    if (read_plain_record(ahead.data(), ahead.data() + ahead.size(), items, length)) {
        source.skip_ahead(length);
        return Outcome::done();
    }
    return ListRead(source, reader).run(items);
}

namespace detail {
Outcome read_list_byte_by_byte(ByteSource& source, std::span<const ListItem> items, ListReader& reader) {
    return ListRead(source, reader).run(items);
}
}  // namespace detail

}  // namespace ploskvin::textio
