#include "ploskvin-prep/point_reading.hpp"

#include <bit>
#include <span>

namespace ploskvin::prep {

namespace {

using textio::ListItem;

// A NaN that the reader never stores (it stores only the two quiet NaNs): an item that still
// holds it after a read received no value.
constexpr std::uint64_t no_value_bits = 0x7FF0DEADBEEF0001;
double no_value() { return std::bit_cast<double>(no_value_bits); }
bool received(double item) { return std::bit_cast<std::uint64_t>(item) != no_value_bits; }

constexpr std::size_t record_looked_at = 65536;  // bytes

constexpr bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

PointReading::PointReading(std::string_view bytes)
    : bytes_(bytes), source_(std::span<const char>(bytes.data(), bytes.size())) {}

PointRead PointReading::next(HeldPoint& point) {
    PointRead read;
    const std::size_t start = source_.consumed();
    std::array<char, name_kept> name{};
    double lat = no_value();
    double lon = no_value();
    const std::array items{ListItem::of(name), ListItem::of(lat), ListItem::of(lon)};
    read.outcome = read_list(source_, items, reader_);
    read.end_byte = source_.consumed();
    std::size_t first = start;
    while (first < read.end_byte && is_white(bytes_[first])) ++first;
    read.first_byte = first;
    // The name received a value when the record's first value is one.
    const std::vector<RecordValue> values =
        record_values(bytes_.substr(first, read.end_byte - first), 1);
    read.received = {!values.empty() && values[0].received, received(lat), received(lon)};
    if (read.received[0]) point.name = name;
    if (read.received[1]) point.lat = lat;
    if (read.received[2]) point.lon = lon;
    return read;
}

std::vector<RecordValue> record_values(std::string_view record, std::size_t at_most) {
    // A record is looked at up to a length that any point record or grid row stays within,
    // so that a file without line ends costs no more than that.
    record = record.substr(0, record_looked_at);
    // Text items longer than the record: a text that received a value ends in a blank.
    const std::size_t length = record.size() + 1;
    std::string texts(length * at_most, '\0');
    std::vector<ListItem> items;
    for (std::size_t k = 0; k < at_most; ++k) {
        items.push_back(ListItem::of(std::span<char>(texts.data() + k * length, length)));
    }
    textio::ByteSource source(std::span<const char>(record.data(), record.size()));
    textio::ListReader reader;
    (void)read_list(source, items, reader);  // the items handled before an end or failure keep their texts
    std::vector<RecordValue> values;
    for (std::size_t k = 0; k < at_most; ++k) {
        const std::string_view text(texts.data() + k * length, length);
        if (text.back() != ' ') {
            values.push_back({});
            continue;
        }
        const std::size_t last = text.find_last_not_of(' ');
        values.push_back({true, std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1))});
    }
    // Places after the last value are no places at all.
    while (!values.empty() && !values.back().received) values.pop_back();
    return values;
}

bool reads_as_number(std::string_view text, double& value) {
    // One value's text, not a list of them.
    if (text.empty() || text.find_first_of(" \t\r\n,;/'\"") != std::string_view::npos) return false;
    double read = no_value();
    const std::array items{ListItem::of(read)};
    textio::ByteSource source(std::span<const char>(text.data(), text.size()));
    textio::ListReader reader;
    const textio::Outcome outcome = read_list(source, items, reader);
    // The whole text must be the one value: nothing may follow it.
    if (!outcome.ok() || !received(read) || source.consumed() != text.size()) return false;
    value = read;
    return true;
}

}  // namespace ploskvin::prep
