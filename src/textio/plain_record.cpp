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
    // Where each value lies, for the report (left uninitialised: only the record's items are set).
    const char* value_first[reported ? most_items : 1];
    const char* value_end[reported ? most_items : 1];
    const char* at = first;

    // Blanks, tabs and line ends (a line feed, or a carriage return and line feed together);
    // false when the bytes at hand end first, or at a carriage return alone (or one whose line
    // feed may lie beyond the bytes at hand) or another control byte: those go the general way.
    const auto skip_separation = [&] {
        // The usual separation, one blank before the next value, at once.
        if (last - at >= 2 && at[0] == ' ' && static_cast<unsigned char>(at[1]) > ' ') {
            ++at;
            return true;
        }
        for (;;) {
            if (at == last) return false;
            const char c = *at;
            if (static_cast<unsigned char>(c) > ' ') return true;  // where the next value begins
            if (is_blank(c) || c == line_feed) {
                ++at;
            } else if (line_end_length(at, last) == 2) {
                at += 2;
            } else {
                return false;
            }
        }
    };
    // What may end a value here: a blank, a tab or a line end that skip_separation takes; not
    // the end of the bytes at hand.
    const auto value_ends_plainly = [&] {
        if (at == last) return false;
        const char c = *at;
        return is_blank(c) || c == line_feed || (c == carriage_return && line_end_length(at, last) == 2);
    };

    // Blanks and empty lines before the first value are skipped.
    if (!skip_separation()) return 0;
    const char* const record_first = at;
    // Each value goes to its item once it is known to end plainly: the scanner, which reads a
    // record that is not plain again from its start, gives those items the same values.
    for (std::size_t i = 0;;) {
        const ListItem& item = items[i];
        const char* const start = at;
        if (item.kind == ListItem::Kind::text) {
            if ((class_of(*at) & starts_no_name) != 0) return 0;
            at = name_end(at + 1, last);
            if (!value_ends_plainly()) return 0;
            const auto length = static_cast<std::size_t>(at - start);
            item.give_text(std::string_view(start, length));
        } else {
            // A sign, digits, a period, digits: the mantissa of a parsed number (number_text.hpp),
            // kept in registers for the common short numbers.
            const bool negative = *at == '-';
            if (is_sign(*at)) ++at;
            const char* const integer = at;
            std::uint64_t mantissa;
            const char* integer_end;
            at = take_decimal(at, last, mantissa, integer_end);
            const auto integer_digits = static_cast<std::size_t>(integer_end - integer);
            const std::size_t fraction_digits = integer_end == at ? 0 : static_cast<std::size_t>(at - integer_end - 1);
            const std::size_t digit_count = integer_digits + fraction_digits;
            if (digit_count == 0 || !value_ends_plainly()) return 0;
            if (digit_count <= 19 && mantissa <= detail::exact_integer_limit) {
                // At most 19 decimals, so no range test is needed.
                const double magnitude = detail::divided_exactly(mantissa, fraction_digits);
                *item.real = negative ? -magnitude : magnitude;
            } else {
                *item.real = exact_value(start, integer, integer_end, at, mantissa);
            }
        }
        if constexpr (reported) {
            value_first[i] = start;
            value_end[i] = at;
        }
        if (++i == items.size()) break;
        if (!skip_separation()) return 0;
    }
    // Only blanks may follow the last value on its line.
    if (at != last && *at == line_feed) {
        ++at;  // the usual line end, at once
    } else {
        while (at != last && is_blank(*at)) ++at;
        if (at == last) return 0;
        const std::size_t line_end = line_end_length(at, last);
        if (line_end == 0 || (line_end == 1 && *at == carriage_return)) return 0;
        at += line_end;
    }

    const auto length = static_cast<std::size_t>(at - first);
    if constexpr (reported) {
        const auto offset_of = [&](const char* byte) { return offset + static_cast<std::uint64_t>(byte - first); };
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool text = items[i].kind == ListItem::Kind::text;
            const auto text_length = static_cast<std::size_t>(value_end[i] - value_first[i]);
            report->items[i] =
                ItemReport{true, text ? text_length : 0, {offset_of(value_first[i]), offset_of(value_end[i])}};
        }
        report->first_byte = offset_of(record_first);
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
