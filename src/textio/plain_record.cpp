#include "textio/plain_record.hpp"

#include <string_view>

#include "textio/byte_classes.hpp"
#include "textio/line_ends.hpp"
#include "textio/number_text.hpp"

namespace ploskvin::textio {

std::size_t read_plain_record(std::span<const char> bytes, std::uint64_t offset, std::span<const ListItem> items,
                              ListReport* report) {
    using namespace bytes;
    constexpr std::size_t most_items = 256;  // a row of the grid file is 241
    if (items.empty() || items.size() > most_items) return 0;
    // Plain arrays: left uninitialised, since only the items of the record are set.
    double numbers[most_items];
    std::string_view texts[most_items];
    const char* const first = bytes.data();
    const char* const last = first + bytes.size();
    const char* at = first;

    // The line end here, if it is a line feed or a carriage return and line feed; a carriage
    // return alone (or one whose line feed may lie beyond the bytes at hand) goes the general way.
    const auto plain_line_end = [&] {
        const std::size_t length = line_end_length(at, last);
        return length == 1 && *at == carriage_return ? 0 : length;
    };
    // Blanks, tabs and line ends; false when the bytes at hand end first or at another line end.
    const auto skip_separation = [&] {
        for (;;) {
            if (at == last) return false;
            if (is_blank(*at)) {
                ++at;
            } else if (*at == line_feed || *at == carriage_return) {
                const std::size_t length = plain_line_end();
                if (length == 0) return false;
                at += length;
            } else {
                return true;
            }
        }
    };
    // What may end a value here: a blank, a tab or a line end; not the end of the bytes.
    const auto value_ends_plainly = [&] { return at != last && (is_blank(*at) || plain_line_end() != 0); };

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
            texts[i] = std::string_view(start, static_cast<std::size_t>(at - start));
            continue;
        }
        ParsedNumber number;
        at = parse_decimal(at, last, number);
        if (number.digit_count() == 0 || !value_ends_plainly()) return 0;
        to_double(number, numbers[i]);
    }
    // Only blanks may follow the last value on its line.
    while (at != last && is_blank(*at)) ++at;
    if (at == last) return 0;
    const std::size_t line_end = plain_line_end();
    if (line_end == 0) return 0;
    at += line_end;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const ListItem& item = items[i];
        if (item.kind == ListItem::Kind::real) {
            *item.real = numbers[i];
        } else {
            item.give_text(texts[i]);
        }
    }
    const auto length = static_cast<std::size_t>(at - first);
    if (report != nullptr) [[unlikely]] {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool text = items[i].kind == ListItem::Kind::text;
            report->items[i] = ItemReport{true, text ? texts[i].size() : 0};
        }
        report->first_byte = offset + static_cast<std::uint64_t>(record_first - first);
        report->end_byte = offset + length;
    }
    return length;
}

}  // namespace ploskvin::textio
