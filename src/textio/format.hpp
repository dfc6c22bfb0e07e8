// Record output: list output and format templates checked when the program compiles.
//
// A template such as "(2X,A5,2X,2f11.6,f10.4,5X,A2)" is parsed once, at compile
// time; a malformed template, or items that do not match its data elements in
// number or kind, do not compile. Every record ends with CR LF.
//
// Records are written where the caller wants them, with no copy on the way: a sink
// gives the room for a request's records and takes each record once it is terminated:
//   char* space(std::size_t bytes)  room for all the records of the request, `bytes`
//                                   in all, terminators included
//   void operator()(std::string_view record)
//                                   one record, terminator included, lying in that room
//                                   right behind the record before it
//
// Template elements: 'literal' (two apostrophes inside stand for one), nX (n
// blanks, written only before a later literal or field of the same record),
// A or Aw (a character item), rFw.d (r fixed-point fields, r optional), and /
// (record end, needs no comma). Blanks and tabs outside literals are ignored,
// letters may be of either case.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ploskvin::textio {

// The text of a format template, usable as a template argument.
template <std::size_t N>
struct TemplateText {
    char text[N]{};
    consteval TemplateText(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// Appends a fixed-point field Fw.d for x: correctly rounded (ties to even), exactly
// `width` characters, asterisks when the value does not fit. Width 1 and up (a width
// below 1 appends nothing); `decimals` 0 and up.
void append_fixed(std::string& record, double x, int width, int decimals);
// The same field written over field[0 .. width - 1].
void format_fixed(char* field, double x, int width, int decimals);

// A character field over field[0 ..], for an item of any length: `width` 0 stands for A
// without a width (the whole item); a positive width keeps the first `width` characters or
// right-aligns the item. Returns the end of the field.
[[gnu::always_inline]] inline char* format_characters(char* field, std::string_view item, std::size_t width) {
    if (width == 0) width = item.size();
    if (width <= item.size()) {
        std::memcpy(field, item.data(), width);
    } else {
        std::memset(field, ' ', width - item.size());
        if (!item.empty()) std::memcpy(field + (width - item.size()), item.data(), item.size());
    }
    return field + width;
}

// List output: one blank, then the items in full, as one record.
template <class Sink>
void format_list(Sink& sink, std::span<const std::string_view> items) {
    std::size_t bytes = 1 + 2;
    for (const std::string_view item : items) bytes += item.size();
    char* const record = sink.space(bytes);
    char* end = record;
    *end++ = ' ';
    for (const std::string_view item : items) {
        if (item.empty()) continue;  // an empty view may point nowhere
        std::memcpy(end, item.data(), item.size());
        end += item.size();
    }
    std::memcpy(end, "\r\n", 2);
    sink(std::string_view(record, bytes));
}

namespace format_detail {

inline constexpr std::string_view record_terminator = "\r\n";

// The fixed-point field by std::to_chars, for any value: what format_fixed falls back to
// beyond its exact integer arithmetic, and what that arithmetic is tested against.
void format_fixed_general(char* field, double x, int width, int decimals);

inline constexpr int most_exact_decimals = 18;  // 10^18 < 2^60: the scaled value stays below 2^113
inline constexpr int most_exact_binary_places = 120;

inline constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

inline constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the digits of `value` < 10^(Lead + Count) left to right from `first`: Lead digits
// (1 or 2), a point when `Point`, then Count digits; returns the end.
//
// The leading digits are value / 10^Count, taken from a product value * scale, scale =
// 2^57 / 10^Count rounded up, as its bits above the 57 fractional bits; each further pair
// (or last digit) is the same of the fraction times 100 (or 10). Exact: the rounding of the
// scale adds less than 10^(Lead + Count) to the product, which stays below 2^57 / 10^Count
// while 10^(Lead + Count) * 10^Count < 2^57. A test goes through every value of the counts
// that write_digits uses; the fields' tests through the rest.
template <int Lead, int Count, bool Point>
[[gnu::always_inline]] inline char* write_digits_from(char* first, std::uint64_t value) {
    constexpr int fraction_bits = 57;
    static_assert(Lead >= 1 && Lead <= 2 && Count >= 0 && 2 * Count + Lead <= 16, "the product would not be exact");
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
    constexpr std::uint64_t scale = (std::uint64_t{1} << fraction_bits) / powers_of_ten[Count] + 1;
    std::uint64_t product = value * scale;
    if constexpr (Lead == 2) {
        std::memcpy(first, &digit_pairs[static_cast<std::size_t>(2 * (product >> fraction_bits))], 2);
    } else {
        *first = static_cast<char>('0' + (product >> fraction_bits));
    }
    first += Lead;
    if constexpr (Point) *first++ = '.';
#pragma GCC unroll 4
    for (int pair = 0; pair < Count / 2; ++pair) {
        product = (product & fraction_mask) * 100;
        std::memcpy(first, &digit_pairs[static_cast<std::size_t>(2 * (product >> fraction_bits))], 2);
        first += 2;
    }
    if constexpr (Count % 2 == 1) {
        product = (product & fraction_mask) * 10;
        *first++ = static_cast<char>('0' + (product >> fraction_bits));
    }
    return first;
}

// Writes the `Count` decimal digits of `value` < 10^Count (leading zeros included) ending at
// `end`, two at a time, and returns where they begin.
template <int Count, class Unsigned>
[[gnu::always_inline]] inline char* write_digits(char* end, Unsigned value) {
    if constexpr (Count >= 3 && Count <= 8) {
        constexpr int lead = Count % 2 == 0 ? 2 : 1;
        write_digits_from<lead, Count - lead, false>(end - Count, value);
        return end - Count;
    } else if constexpr (Count >= 2) {
        end -= 2;
        std::memcpy(end, &digit_pairs[static_cast<std::size_t>(2 * (value % 100))], 2);
        return write_digits<Count - 2>(end, static_cast<Unsigned>(value / 100));
    } else if constexpr (Count == 1) {
        *--end = static_cast<char>('0' + value % 10);
        return end;
    } else {
        return end;
    }
}

// The same for a count known only when the program runs: the integer digits of a field.
[[gnu::always_inline]] inline char* write_digits(char* end, std::uint64_t value, int count) {
    // Values below 100, the usual integer part of a coordinate or a height, take one step.
    if (count <= 2) {
        if (count == 2) return write_digits<2>(end, static_cast<std::uint32_t>(value));
        if (count == 1) return write_digits<1>(end, static_cast<std::uint32_t>(value));
        return end;
    }
    while (count >= 2) {
        end = write_digits<2>(end, value);
        value /= 100;
        count -= 2;
    }
    return count == 1 ? write_digits<1>(end, value) : end;
}

// The number of decimal digits of `value`, none for 0. `value` < 10^19.
[[gnu::always_inline]] inline int decimal_digits(std::uint64_t value) {
    if (value < 100) return value >= 10 ? 2 : value != 0 ? 1 : 0;
    int digits = 3;
    while (digits < 19 && value >= powers_of_ten[static_cast<std::size_t>(digits)]) ++digits;
    return digits;
}

// significand * unit / 2^places rounded to an integer, to nearest and exactly halfway to the
// even one, for 1 <= places <= 63 where the result fits 64 bits: a double's exact value times
// a power of ten, on two 64-bit halves.
[[gnu::always_inline]] inline std::uint64_t scaled_half_even(std::uint64_t significand, std::uint64_t unit,
                                                             int places) {
    __extension__ typedef unsigned __int128 uint128;  // GCC and Clang, on every 64-bit target
    const uint128 product = uint128{significand} * unit;
    const auto low = static_cast<std::uint64_t>(product);
    const auto high = static_cast<std::uint64_t>(product >> 64);
    const std::uint64_t quotient = (high << (64 - places)) | (low >> places);
    const std::uint64_t remainder = low & ((std::uint64_t{1} << places) - 1);
    const std::uint64_t half = std::uint64_t{1} << (places - 1);
    // Round to nearest; exactly halfway, to the even neighbour: the sum reaches 2^places when
    // the remainder exceeds half, or equals it and the quotient is odd.
    return quotient + ((remainder + (half - 1) + (quotient & 1)) >> places);
}

// The field from the double's bits: |x| = m * 2^e, and the field shows m * 10^Decimals * 2^e
// rounded to an integer, half to even, as 128-bit integer arithmetic gives it exactly.
// False, with nothing written, for what it does not cover (|x| of 2^52 and more, or so large
// that |x| * 10^Decimals may reach 2^63, or below 2^-68; infinities and NaNs): the general
// path takes those. Inline, so that a template's constant width folds into it.
template <int Decimals>
[[gnu::always_inline]] inline bool format_fixed_exact(char* field, double x, int width) {
    static_assert(Decimals >= 0 && Decimals <= most_exact_decimals);
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);

    constexpr std::uint64_t unit = powers_of_ten[Decimals];
    // Below 2^magnitude_bits, |x| * 10^Decimals stays below 2^63 (19 digits at most): one test
    // of the exponent keeps every sum below within 64 bits.
    constexpr int magnitude_bits = 63 - std::bit_width(unit);
    constexpr int fewest_places = std::max(1, 53 - magnitude_bits);
    __extension__ typedef unsigned __int128 uint128;  // GCC and Clang, on every 64-bit target
    std::uint64_t scaled = 0;
    // The usual magnitudes, a normal |x| of 2^-11 up to that bound, with 1 to 63 binary places
    // below the point: the arithmetic on two 64-bit halves, behind one test.
    constexpr int usual_exponents_from = 1075 - 63;
    constexpr int usual_exponents_to = 1075 - fewest_places;
    if (static_cast<unsigned>(biased_exponent - usual_exponents_from) <=
        static_cast<unsigned>(usual_exponents_to - usual_exponents_from)) {
        const int places = 1075 - biased_exponent;  // binary places below the point
        scaled = scaled_half_even(fraction | (std::uint64_t{1} << 52), unit, places);
    } else if (biased_exponent == 0x7ff) {
        return false;  // infinities and NaNs
    } else if (fraction != 0 || biased_exponent != 0) {  // a zero stays 0
        // Tiny values (subnormals too), in 128 bits; larger ones go the general way.
        const std::uint64_t significand = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
        const int places = 1075 - (biased_exponent == 0 ? 1 : biased_exponent);
        if (places < 64 || places > most_exact_binary_places) return false;
        const uint128 product = uint128{significand} * unit;
        uint128 quotient = product >> places;
        const uint128 remainder = product - (quotient << places);
        const uint128 half = uint128{1} << (places - 1);
        if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
        scaled = static_cast<std::uint64_t>(quotient);
    }

    if constexpr (Decimals <= 7) {
        // The usual field, a value below 100: its integer part as a pair of digits, then the point
        // and the decimals, from one product.
        if (scaled < powers_of_ten[Decimals + 2] && width >= Decimals + 3) {
            // Shown before the point: the integer digits, or the 0 of a value below 1, for which
            // a field this wide always has room.
            const int shown = scaled >= powers_of_ten[Decimals + 1] ? 2 : 1;
            // Two digits, the point and the decimals fill the narrowest such field: no room for a
            // sign, and no partial digits.
            if (negative && shown == 2 && width == Decimals + 3) {
                std::memset(field, '*', static_cast<std::size_t>(width));
                return true;
            }
            std::memset(field, ' ', static_cast<std::size_t>(width));
            char* const pair = field + width - Decimals - 3;
            write_digits_from<2, Decimals, true>(pair, scaled);
            if (shown == 1) pair[0] = ' ';  // a leading zero of the pair
            if (negative) pair[1 - shown] = '-';
            return true;
        }
    }

    // The decimals in 32-bit arithmetic when they allow, which is cheaper.
    using Decimal = std::conditional_t<(Decimals <= 9), std::uint32_t, std::uint64_t>;
    const std::uint64_t whole = scaled / unit;
    const auto decimal_part = static_cast<Decimal>(scaled - whole * unit);
    const int integer_digits = decimal_digits(whole);
    long long blanks = static_cast<long long>(width) - integer_digits - 1 - Decimals - (negative ? 1 : 0);
    const bool leading_zero = integer_digits == 0 && blanks > 0;
    if (leading_zero) --blanks;
    if (blanks < 0) {  // the value does not fit: no partial digits
        std::memset(field, '*', static_cast<std::size_t>(width));
        return true;
    }
    // Blanks over the whole field first: with a constant width, a store or two.
    std::memset(field, ' ', static_cast<std::size_t>(width));
    char* cursor = write_digits<Decimals>(field + width, decimal_part);
    *--cursor = '.';
    cursor = write_digits(cursor, whole, integer_digits);
    if (leading_zero) *--cursor = '0';
    if (negative) *--cursor = '-';
    return true;
}

// The same for a number of decimals known only when the program runs; false also for
// more than 18 decimals.
bool format_fixed_exact(char* field, double x, int width, int decimals);

enum class ElementKind : unsigned char { literal, blank_skip, characters, fixed, record_end };

// One element of a parsed template; a repeated field rFw.d is held as r elements.
struct Element {
    ElementKind kind = ElementKind::record_end;
    int blanks = 0;    // blank skip: the count n of nX
    int width = 0;     // field width; 0 for A without a width
    int decimals = 0;  // F only
    std::size_t literal_offset = 0;  // literal: its characters in the parsed template's literal text
    std::size_t literal_length = 0;
};

// Why a template is malformed. The names are what the compiler shows when a
// template of the program does not parse, so they read as the message.
enum class TemplateError : unsigned char {
    none,
    template_must_begin_with_open_parenthesis,
    template_not_closed_by_parenthesis,
    text_after_closing_parenthesis,
    element_missing_before_comma,
    element_missing_after_comma,
    comma_missing_between_elements,
    literal_not_closed_by_apostrophe,
    blank_skip_needs_count,
    count_must_be_positive,
    count_allowed_only_before_X_and_F,
    width_must_be_positive,
    fixed_field_needs_width_point_and_decimals,
    number_too_large,
    unknown_element,
};

// What a parse found: the sizes of the parsed form, or the reason the template is malformed.
struct TemplateSizes {
    std::size_t elements = 0;
    std::size_t literal_chars = 0;
    std::size_t data_elements = 0;
    TemplateError error = TemplateError::none;
};

// The largest count, width or number of decimals a template may hold; a larger
// one is surely a typing error, and the field arithmetic stays far from overflow.
inline constexpr int largest_count = 1'000'000;

// Walks a template, handing its elements and the characters of its literals to
// `handler` (element(const Element&), literal_char(char)); stops at the first error.
template <class Handler>
constexpr TemplateSizes parse_template(std::string_view text, Handler& handler) {
    TemplateSizes sizes;
    std::size_t position = 0;

    const auto skip_blanks = [&] {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
    };
    const auto peek = [&]() -> char {  // next significant character, '\0' at the end
        skip_blanks();
        return position < text.size() ? text[position] : '\0';
    };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const auto fail = [&](TemplateError reason) {
        sizes.error = reason;
        return sizes;
    };
    // Digits, with blanks between them ignored; -1 when the number is too large.
    const auto read_number = [&]() -> int {
        int value = 0;
        while (is_digit(peek())) {
            value = value * 10 + (text[position++] - '0');
            if (value > largest_count) return -1;
        }
        return value;
    };
    const auto emit = [&](const Element& element) {
        handler.element(element);
        ++sizes.elements;
        if (element.kind == ElementKind::characters || element.kind == ElementKind::fixed) ++sizes.data_elements;
    };

    if (peek() != '(') return fail(TemplateError::template_must_begin_with_open_parenthesis);
    ++position;

    // What came last decides what may follow: a comma separates two elements,
    // a record end needs no comma on either side.
    enum class Last { open, element, comma, record_end };
    Last last = Last::open;
    for (;;) {
        const char c = peek();
        if (c == '\0') return fail(TemplateError::template_not_closed_by_parenthesis);
        if (c == ')') {
            if (last == Last::comma) return fail(TemplateError::element_missing_after_comma);
            ++position;
            break;
        }
        if (c == ',') {
            if (last == Last::open || last == Last::comma) return fail(TemplateError::element_missing_before_comma);
            ++position;
            last = Last::comma;
            continue;
        }
        if (c == '/') {
            ++position;
            emit(Element{.kind = ElementKind::record_end});
            last = Last::record_end;
            continue;
        }
        if (last == Last::element) return fail(TemplateError::comma_missing_between_elements);
        last = Last::element;

        if (c == '\'') {
            ++position;
            const std::size_t offset = sizes.literal_chars;
            for (;;) {
                if (position >= text.size()) return fail(TemplateError::literal_not_closed_by_apostrophe);
                const char ch = text[position++];
                if (ch == '\'') {
                    if (position < text.size() && text[position] == '\'') {
                        ++position;  // two apostrophes stand for one
                    } else {
                        break;
                    }
                }
                handler.literal_char(ch);
                ++sizes.literal_chars;
            }
            emit(Element{.kind = ElementKind::literal,
                         .literal_offset = offset,
                         .literal_length = sizes.literal_chars - offset});
            continue;
        }

        int count = 1;
        const bool has_count = is_digit(c);
        if (has_count) {
            count = read_number();
            if (count < 0) return fail(TemplateError::number_too_large);
            if (count == 0) return fail(TemplateError::count_must_be_positive);
        }
        const char letter = upper(peek());
        if (letter == 'X') {
            ++position;
            if (!has_count) return fail(TemplateError::blank_skip_needs_count);
            emit(Element{.kind = ElementKind::blank_skip, .blanks = count});
        } else if (letter == 'A') {
            ++position;
            if (has_count) return fail(TemplateError::count_allowed_only_before_X_and_F);
            int width = 0;
            if (is_digit(peek())) {
                width = read_number();
                if (width < 0) return fail(TemplateError::number_too_large);
                if (width == 0) return fail(TemplateError::width_must_be_positive);
            }
            emit(Element{.kind = ElementKind::characters, .width = width});
        } else if (letter == 'F') {
            ++position;
            if (!is_digit(peek())) return fail(TemplateError::fixed_field_needs_width_point_and_decimals);
            const int width = read_number();
            if (width < 0) return fail(TemplateError::number_too_large);
            if (width == 0) return fail(TemplateError::width_must_be_positive);
            if (peek() != '.') return fail(TemplateError::fixed_field_needs_width_point_and_decimals);
            ++position;
            if (!is_digit(peek())) return fail(TemplateError::fixed_field_needs_width_point_and_decimals);
            const int decimals = read_number();
            if (decimals < 0) return fail(TemplateError::number_too_large);
            for (int copy = 0; copy < count; ++copy) {
                emit(Element{.kind = ElementKind::fixed, .width = width, .decimals = decimals});
            }
        } else if (has_count) {
            return fail(TemplateError::count_allowed_only_before_X_and_F);
        } else {
            return fail(TemplateError::unknown_element);
        }
    }
    if (peek() != '\0') return fail(TemplateError::text_after_closing_parenthesis);
    return sizes;
}

struct IgnoreParsed {
    constexpr void element(const Element&) {}
    constexpr void literal_char(char) {}
};

// Checks a template: its sizes, or the reason it is malformed. Also usable at run time.
constexpr TemplateSizes measure_template(std::string_view text) {
    IgnoreParsed ignore;
    return parse_template(text, ignore);
}

template <std::size_t ElementCount, std::size_t LiteralChars>
struct ParsedTemplate {
    std::array<Element, ElementCount> elements{};
    std::array<char, LiteralChars> literal_text{};
    std::size_t data_elements = 0;
};

template <std::size_t ElementCount, std::size_t LiteralChars>
struct StoreParsed {
    ParsedTemplate<ElementCount, LiteralChars>& parsed;
    std::size_t next_element = 0;
    std::size_t next_char = 0;
    constexpr void element(const Element& element) { parsed.elements[next_element++] = element; }
    constexpr void literal_char(char c) { parsed.literal_text[next_char++] = c; }
};

// Never defined: a malformed template stops the build by naming this type, and
// the compiler's message shows the reason among its template arguments.
template <TemplateError reason>
struct malformed_format_template;

template <TemplateText T>
consteval auto parse() {
    constexpr TemplateSizes sizes = measure_template(T.view());
    if constexpr (sizes.error != TemplateError::none) {
        return malformed_format_template<sizes.error>{};
    } else {
        ParsedTemplate<sizes.elements, sizes.literal_chars> parsed{};
        StoreParsed<sizes.elements, sizes.literal_chars> store{parsed};
        parse_template(T.view(), store);
        parsed.data_elements = sizes.data_elements;
        return parsed;
    }
}

// Each template is parsed once, when the program compiles.
template <TemplateText T>
inline constexpr auto parsed_template = parse<T>();

// Character items are texts (anything that converts to std::string_view); numbers are double.
template <class Item>
inline constexpr bool is_character_item = std::is_convertible_v<const Item&, std::string_view>;
template <class Item>
inline constexpr bool is_number_item = std::is_same_v<std::remove_cv_t<Item>, double>;

// True when every item has the kind of its data element (a text for A, a double for F).
template <TemplateText T, class... Items>
consteval bool items_match_kinds() {
    constexpr const auto& parsed = parsed_template<T>;
    if constexpr (parsed.data_elements != sizeof...(Items)) {
        return true;  // the count check reports this case
    } else {
        constexpr std::array<bool, sizeof...(Items)> character{is_character_item<Items>...};
        constexpr std::array<bool, sizeof...(Items)> number{is_number_item<Items>...};
        std::size_t item = 0;
        for (const Element& element : parsed.elements) {
            if (element.kind == ElementKind::characters && !character[item++]) return false;
            if (element.kind == ElementKind::fixed && !number[item++]) return false;
        }
        return true;
    }
}

// Where the data element I of template T stands: its item, and the blanks of blank
// skips that its record holds before it, not yet written. Known when the program compiles.
template <TemplateText T, std::size_t I>
consteval std::size_t item_index() {
    std::size_t index = 0;
    for (std::size_t e = 0; e < I; ++e) {
        const ElementKind kind = parsed_template<T>.elements[e].kind;
        if (kind == ElementKind::characters || kind == ElementKind::fixed) ++index;
    }
    return index;
}

template <TemplateText T, std::size_t I>
consteval std::size_t pending_blanks() {
    std::size_t pending = 0;
    for (std::size_t e = 0; e < I; ++e) {
        const Element& element = parsed_template<T>.elements[e];
        // Blank skips wait for a later literal or field of the same record; these write
        // them, a record end drops them.
        pending = element.kind == ElementKind::blank_skip ? pending + static_cast<std::size_t>(element.blanks) : 0;
    }
    return pending;
}

// The bytes element I adds to the records (after its pending blanks, for a literal or a field),
// with a character field without a width counted as empty.
template <TemplateText T, std::size_t I>
consteval std::size_t element_bytes() {
    const Element& element = parsed_template<T>.elements[I];
    switch (element.kind) {
        case ElementKind::blank_skip:
            return 0;
        case ElementKind::record_end:
            return record_terminator.size();
        case ElementKind::literal:
            return pending_blanks<T, I>() + element.literal_length;
        case ElementKind::characters:
        case ElementKind::fixed:
            return pending_blanks<T, I>() + static_cast<std::size_t>(element.width);
    }
    return 0;
}

// The bytes of all the records of template T, terminators included, but for the items of
// character fields without a width. For every other template this is all its bytes.
template <TemplateText T>
consteval std::size_t fixed_bytes() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (record_terminator.size() + ... + element_bytes<T, I>());
    }(std::make_index_sequence<parsed_template<T>.elements.size()>{});
}

// The bytes of the item that element I takes in full: its length for a character field
// without a width, nothing for any other element.
template <TemplateText T, std::size_t I, class Values>
std::size_t whole_item_bytes(const Values& values) {
    constexpr Element element = parsed_template<T>.elements[I];
    if constexpr (element.kind == ElementKind::characters && element.width == 0) {
        return std::string_view(std::get<item_index<T, I>()>(values)).size();
    } else {
        return 0;
    }
}

// The bytes of all the records of template T for these items, terminators included.
template <TemplateText T, class Values>
std::size_t record_bytes(const Values& values) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (fixed_bytes<T>() + ... + whole_item_bytes<T, I>(values));
    }(std::make_index_sequence<parsed_template<T>.elements.size()>{});
}

// Where the records being written stand: the current record began at `start`, and its
// next character goes to `end`.
struct RecordCursor {
    char* start;
    char* end;
};

[[gnu::always_inline]] inline void end_record(auto& sink, RecordCursor& cursor) {
    std::memcpy(cursor.end, record_terminator.data(), record_terminator.size());
    cursor.end += record_terminator.size();
    sink(std::string_view(cursor.start, static_cast<std::size_t>(cursor.end - cursor.start)));
    cursor.start = cursor.end;
}

// Element I of template T, laid out when the program compiles: what it writes, and where,
// is fixed but for the items' values (and the length of an item in A without a width).
template <TemplateText T, std::size_t I, class Sink, class Values>
[[gnu::always_inline]] inline void execute_element(Sink& sink, const Values& values, RecordCursor& cursor) {
    constexpr Element element = parsed_template<T>.elements[I];
    if constexpr (element.kind == ElementKind::blank_skip) {
        // Its blanks are written by the literal or field that follows in the same record.
    } else if constexpr (element.kind == ElementKind::record_end) {
        end_record(sink, cursor);  // a blank skip never leaves trailing blanks
    } else {
        constexpr std::size_t pending = pending_blanks<T, I>();
        if constexpr (pending > 0) {
            std::memset(cursor.end, ' ', pending);
            cursor.end += pending;
        }
        if constexpr (element.kind == ElementKind::literal) {
            if constexpr (element.literal_length > 0) {  // '' holds nothing, maybe not even storage
                std::memcpy(cursor.end, parsed_template<T>.literal_text.data() + element.literal_offset,
                            element.literal_length);
                cursor.end += element.literal_length;
            }
        } else if constexpr (element.kind == ElementKind::characters) {
            const std::string_view text(std::get<item_index<T, I>()>(values));
            cursor.end = format_characters(cursor.end, text, static_cast<std::size_t>(element.width));
        } else {
            // The exact path laid out with this field's width and decimals; rare values go the general way.
            const double x = std::get<item_index<T, I>()>(values);
            if constexpr (element.decimals <= most_exact_decimals) {
                if (!format_fixed_exact<element.decimals>(cursor.end, x, element.width)) {
                    format_fixed_general(cursor.end, x, element.width, element.decimals);
                }
            } else {
                format_fixed_general(cursor.end, x, element.width, element.decimals);
            }
            cursor.end += element.width;
        }
    }
}

}  // namespace format_detail

// Template output: executes template T against the items (a text such as std::string_view
// for a character field, double for a fixed-point field) and terminates its last record;
// the records go into the sink's room. The items must match the template's data elements
// in number and kind, or the call does not compile.
template <TemplateText T, class Sink, class... Items>
void format_template(Sink& sink, const Items&... items) {
    constexpr const auto& parsed = format_detail::parsed_template<T>;  // a malformed template stops here
    if constexpr (format_detail::measure_template(T.view()).error == format_detail::TemplateError::none) {
        static_assert(parsed.data_elements == sizeof...(Items),
                      "format template: the number of items differs from the number of its A and F fields");
        static_assert(format_detail::items_match_kinds<T, Items...>(),
                      "format template: an item does not match its field (a text for A, a double for F)");
        const std::tuple<const Items&...> values(items...);
        const std::size_t bytes = format_detail::record_bytes<T>(values);
        char* const room = sink.space(bytes);
        format_detail::RecordCursor cursor{room, room};
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (format_detail::execute_element<T, I>(sink, values, cursor), ...);
        }(std::make_index_sequence<parsed.elements.size()>{});
        format_detail::end_record(sink, cursor);  // the last record, also when it is empty
    }
}

}  // namespace ploskvin::textio
