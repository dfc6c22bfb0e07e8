#include "textio/plain_record.hpp"

#include <string_view>

#include "textio/byte_classes.hpp"
#include "textio/line_ends.hpp"
#include "textio/number_text.hpp"

namespace ploskvin::textio {

namespace {

// A plain decimal of many digits: [text, last) with its integer digits at [integer,
// integer_end) and its fraction digits after the period that follows them; `mantissa` holds
// the digits as one integer.
[[gnu::cold, gnu::noinline]] double exact_value(const char* text, const char* integer, const char* integer_end,
                                                const char* last, std::uint64_t mantissa) {
    ParsedNumber number;
    number.negative = *text == '-';
    number.mantissa = mantissa;
    number.integer = std::string_view(integer, static_cast<std::size_t>(integer_end - integer));
    if (integer_end != last) {
        number.fraction = std::string_view(integer_end + 1, static_cast<std::size_t>(last - integer_end - 1));
    }
    number.text = std::string_view(text, static_cast<std::size_t>(last - text));
    double value = 0.0;
    to_double(number, value);
    return value;
}

// Made twice: the read without a report carries none of its work.
template <bool reported>
[[gnu::always_inline]] inline std::size_t read_plain(const char* const first, const char* const last,
                                                     std::span<const ListItem> items, std::uint64_t offset,
                                                     ListReport* report) {
    using namespace bytes;
    constexpr std::size_t most_items = 256;  // a row of the grid file is 241
    if (items.empty() || items.size() > most_items) return 0;
    // Plain arrays (not of string views, which would all be set): left uninitialised, since
    // only the items of the record are set.
    double numbers[most_items];
    const char* text_starts[most_items];
    std::size_t text_lengths[most_items];
    const char* at = first;

    // A line feed, or a carriage return and line feed together; a carriage return alone (or
    // one whose line feed may lie beyond the bytes at hand) goes the general way.
    const auto take_line_end = [&] {
        const std::size_t length = line_end_length(at, last);
        if (length == 0 || (length == 1 && *at == carriage_return)) return false;
        at += length;
        return true;
    };
    // Blanks, tabs and line ends; false when the bytes at hand end first or at another line end.
    const auto skip_separation = [&] {
        for (;;) {
            if (at == last) return false;
            const char c = *at;
            if (is_blank(c)) {
                ++at;
            } else if (c == line_feed || c == carriage_return) {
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
        return is_blank(c) || c == line_feed || (c == carriage_return && line_end_length(at, last) == 2);
    };

    // Blanks and empty lines before the first value are skipped.
    if (!skip_separation()) return 0;
    const char* const record_first = at;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            const char* const before = at;
            if (!skip_separation() || at == before) return 0;
        }
        if (items[i].kind == ListItem::Kind::text) {
            const char* const start = at;
            if ((class_of(*at) & starts_no_name) != 0) return 0;
            ++at;
            while (at != last && (class_of(*at) & ends_name) == 0) ++at;
            if (!value_ends_plainly()) return 0;
            text_starts[i] = start;
            text_lengths[i] = static_cast<std::size_t>(at - start);
            continue;
        }
        // A sign, digits, a period, digits: the mantissa of a parsed number (number_text.hpp),
        // kept in registers for the common short numbers.
        const char* const start = at;
        const bool negative = *at == '-';
        if (is_sign(*at)) ++at;
        const char* const integer = at;
        std::uint64_t mantissa = 0;
        at = take_digits_one_by_one(at, last, mantissa);  // the integer part: a digit or a few
        const char* const integer_end = at;
        const char* fraction = at;
        if (at != last && *at == '.') {
            fraction = ++at;
            at = take_digits(at, last, mantissa);
        }
        const auto fraction_digits = static_cast<std::size_t>(at - fraction);
        const std::size_t digit_count = static_cast<std::size_t>(integer_end - integer) + fraction_digits;
        if (digit_count == 0 || !value_ends_plainly()) return 0;
        if (digit_count > 19 ||
            !detail::scaled_exactly(mantissa, -static_cast<std::int64_t>(fraction_digits), negative, numbers[i])) {
            numbers[i] = exact_value(start, integer, integer_end, at, mantissa);
        }
    }
    // Only blanks may follow the last value on its line.
    while (at != last && is_blank(*at)) ++at;
    if (at == last || !take_line_end()) return 0;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const ListItem& item = items[i];
        if (item.kind == ListItem::Kind::real) {
            *item.real = numbers[i];
        } else {
            item.give_text(std::string_view(text_starts[i], text_lengths[i]));
        }
    }
    const auto length = static_cast<std::size_t>(at - first);
    if constexpr (reported) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool text = items[i].kind == ListItem::Kind::text;
            report->items[i] = ItemReport{true, text ? text_lengths[i] : 0};
        }
        report->first_byte = offset + static_cast<std::uint64_t>(record_first - first);
        report->end_byte = offset + length;
    }
    return length;
}

}  // namespace

std::size_t read_plain_record(std::span<const char> bytes, std::span<const ListItem> items) {
    return read_plain<false>(bytes.data(), bytes.data() + bytes.size(), items, 0, nullptr);
}

std::size_t read_plain_record(std::span<const char> bytes, std::span<const ListItem> items, std::uint64_t offset,
                              ListReport& report) {
    return read_plain<true>(bytes.data(), bytes.data() + bytes.size(), items, offset, &report);
}

}  // namespace ploskvin::textio
