#include "ploskvin-prep/point_reading.hpp"

#include <algorithm>
#include <span>

#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "textio/byte_classes.hpp"
#include "textio/line_ends.hpp"

namespace ploskvin::prep {

namespace {

using textio::ListItem;

// A record is looked at up to a length that any point record or grid row stays within, so
// that a file without line ends costs no more than that.
constexpr std::size_t record_looked_at = 65536;  // bytes

bool is_white(std::string_view text, std::size_t at) {
    return textio::bytes::is_blank(text[at]) || textio::line_end_length(text, at) > 0;
}

// Reads the record into `at_most` text items of `length` bytes each, side by side in
// `texts`; the reports say which received a value.
std::vector<textio::ItemReport> read_places(std::string_view record, std::size_t at_most, std::string& texts,
                                            std::size_t length) {
    std::vector<ListItem> items;
    for (std::size_t k = 0; k < at_most; ++k) {
        items.push_back(ListItem::of(std::span<char>(texts.data() + k * length, length)));
    }
    std::vector<textio::ItemReport> reports(at_most);
    textio::ListReport report{reports};
    textio::ByteSource source(std::span<const char>(record.data(), record.size()));
    textio::ValueTextRoom reader;
    (void)read_list(source, items, reader, &report);  // the items read before an end or failure count
    return reports;
}

}  // namespace

PointReading::PointReading(std::string_view bytes) : source_(std::span<const char>(bytes.data(), bytes.size())) {}

PointRead PointReading::next(grid::PointRecord& point) {
    PointRead read;
    std::array<textio::ItemReport, 3> items;
    textio::ListReport report{items};
    read.outcome = read_list(source_, grid::point_items(point), reader_, &report);
    read.received = {items[0].received, items[1].received, items[2].received};
    read.values = {items[0].value, items[1].value, items[2].value};
    read.first_byte = report.first_byte;
    read.end_byte = report.end_byte;
    return read;
}

std::vector<RecordValue> record_values(std::string_view record, std::size_t at_most) {
    record = record.substr(0, record_looked_at);
    // Text items as long as the record hold any of its texts whole.
    const std::size_t length = record.size();
    std::string texts(length * at_most, ' ');
    const std::vector<textio::ItemReport> reports = read_places(record, at_most, texts, length);
    std::vector<RecordValue> values;
    for (std::size_t k = 0; k < at_most; ++k) {
        if (!reports[k].received) {
            values.push_back({});
            continue;
        }
        values.push_back({true, std::string(texts.data() + k * length, std::min(reports[k].text_length, length))});
    }
    // Places after the last value are no places at all.
    while (!values.empty() && !values.back().received) values.pop_back();
    return values;
}

std::size_t record_value_count(std::string_view record, std::size_t at_most) {
    // Text items of no length: the read tells which received a value, and keeps no text.
    std::string no_texts;
    const std::vector<textio::ItemReport> reports =
        read_places(record.substr(0, record_looked_at), at_most, no_texts, 0);
    std::size_t count = at_most;
    while (count > 0 && !reports[count - 1].received) --count;
    return count;
}

std::string_view decimal_comma(std::string_view text, std::size_t skipped) {
    using textio::bytes::is_digit;
    for (std::size_t at = skipped + 1; at + 1 < text.size(); ++at) {
        if (text[at] == ',' && is_digit(text[at - 1]) && is_digit(text[at + 1])) {
            std::size_t from = at;
            while (from > 0 && is_digit(text[from - 1])) --from;
            std::size_t to = at + 1;
            while (to < text.size() && is_digit(text[to])) ++to;
            return text.substr(from, to - from);
        }
    }
    return {};
}

std::string decimal_comma_finding(std::string_view digits) {
    return say(Message::points_decimal_comma, {{"digits", show_text(digits)}});
}

std::string written_name(const std::string& name, std::string_view coordinates, double lat, double lon) {
    const std::string record = name + " " + std::string(coordinates) + "\r\n";
    PointReading reading(record);
    grid::PointRecord point;
    const PointRead read = reading.next(point);
    std::string kept = name.substr(0, grid::name_kept);
    kept.resize(grid::name_kept, ' ');
    grid::PointRecord after;
    // A name that is a decimal number ("1.5", "46.000" cut from "46.0000 g") is read as a name,
    // but a reader of the file takes it for a coordinate of a file without names: quoted.
    double number = 0;
    const bool looks_like_coordinate = reads_as_number(name, number) && name.find('.') != std::string::npos;
    if (!looks_like_coordinate && read.outcome.ok() && read.received == std::array<bool, 3>{true, true, true} &&
        std::string_view(point.name.data(), point.name.size()) == kept && point.lat == lat && point.lon == lon &&
        reading.next(after).outcome.status == textio::Status::end_of_file) {
        return name;
    }
    std::string quoted = "'";
    for (const char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

std::size_t first_non_white(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to && is_white(text, from)) ++from;
    return from;
}

std::size_t last_non_white(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t at = to; at > from; --at) {
        if (!is_white(text, at - 1)) return at - 1;
    }
    return to;
}

std::size_t line_start(std::string_view text, std::size_t offset) {
    while (offset > 0 && textio::line_end_length(text, offset - 1) == 0) --offset;
    return offset;
}

std::size_t next_line_start(std::string_view text, std::size_t offset) {
    while (offset < text.size()) {
        const std::size_t length = textio::line_end_length(text, offset);
        if (length > 0) return offset + length;
        ++offset;
    }
    return offset;
}

}  // namespace ploskvin::prep
