#include "ploskvin-prep/check_points.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid_file.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "ploskvin-prep/text_scan.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace ploskvin::prep {

namespace {

using textio::ByteSource;
using textio::ListItem;
using textio::ListReader;
using textio::Status;

constexpr std::size_t name_length = 6;   // the program's point name
constexpr std::size_t shown_length = 5;  // the name column of the results
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A NaN that the reader never stores (it stores only the two quiet NaNs): an item that still
// holds it after a read received no value.
constexpr std::uint64_t no_value_bits = 0x7FF0DEADBEEF0001;
double no_value() { return std::bit_cast<double>(no_value_bits); }
bool received(double item) { return std::bit_cast<std::uint64_t>(item) != no_value_bits; }

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

std::string trimmed_name(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(name.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// The record read again by itself with a name item longer than any name in it, which gives
// the whole name text. The reading does not depend on an item's length.
struct WholeName {
    bool received = false;
    std::string text;  // trailing blanks dropped
};

WholeName read_whole_name(std::string_view bytes, std::size_t start, std::size_t end) {
    // A carriage return that ended the record keeps its line feed, as in the whole file.
    if (end > start && bytes[end - 1] == '\r' && end < bytes.size() && bytes[end] == '\n') ++end;
    const std::string_view record = bytes.substr(start, end - start);
    ByteSource source(std::span<const char>(record.data(), record.size()));
    ListReader reader;
    // Longer than the record: a name read is padded with at least one blank.
    std::string name(record.size() + name_length + 1, '\0');
    double lat = 0;
    double lon = 0;
    const std::array items{ListItem::of(std::span<char>(name.data(), name.size())), ListItem::of(lat),
                           ListItem::of(lon)};
    WholeName whole;
    if (read_list(source, items, reader).status != Status::done) return whole;
    whole.received = name.back() == ' ';
    if (whole.received) whole.text = trimmed_name(name);
    return whole;
}

class PointsCheck {
public:
    PointsCheck(std::string_view bytes, const Bounds& bounds, std::ostream& out)
        : bytes_(bytes), bounds_(bounds), out_(out), lines_(bytes) {}

    PointsSummary run();

private:
    void warn(std::size_t line, const std::string& text) {
        out_ << "line " << line << ": " << text << "\n";
        ++summary_.warnings;
    }
    // The point as the program takes it, for a message.
    std::string read_as() const {
        return " (read: latitude " + show_number(lat_) + ", longitude " + show_number(lon_) + ")";
    }
    // The lines that hold anything after `offset`, which the program never reads.
    std::string unread_after(std::size_t offset) const;
    void check_record_text(std::size_t line, std::size_t start, std::size_t end, const std::array<bool, 3>& got);
    void check_name(std::size_t line, const WholeName& whole);
    void check_position(std::size_t line);

    std::string_view bytes_;
    Bounds bounds_;
    std::ostream& out_;
    LineIndex lines_;
    PointsSummary summary_;
    // The current point, as the program holds it: blank name and zero coordinates at first.
    std::array<char, name_length> name_{' ', ' ', ' ', ' ', ' ', ' '};
    double lat_ = 0;
    double lon_ = 0;
    // Name columns of the results seen so far: shown text -> (line, whole name).
    std::map<std::string, std::pair<std::size_t, std::string>> shown_names_;
};

std::string PointsCheck::unread_after(std::size_t offset) const {
    // A read that failed may stop inside its line: the rest of that line is its own.
    const bool at_line_start = offset == 0 || bytes_[offset - 1] == '\n' || bytes_[offset - 1] == '\r';
    if (!at_line_start) {
        while (offset < bytes_.size() && bytes_[offset] != '\n' && bytes_[offset] != '\r') ++offset;
        if (offset < bytes_.size() && bytes_[offset] == '\r') ++offset;
        if (offset < bytes_.size() && bytes_[offset] == '\n') ++offset;
    }
    const std::size_t first = first_non_white(bytes_, offset, bytes_.size());
    if (first == bytes_.size()) return {};
    const std::size_t from = lines_.line_of(first);
    const std::size_t to = lines_.line_of(last_non_white(bytes_, first, bytes_.size()));
    if (from == to) return "line " + std::to_string(from) + " after it is never read";
    return "lines " + std::to_string(from) + " to " + std::to_string(to) + " after it are never read";
}

PointsSummary PointsCheck::run() {
    ByteSource source(std::span<const char>(bytes_.data(), bytes_.size()));
    ListReader reader;
    std::array<char, name_length> name{};
    double lat = 0;
    double lon = 0;
    const std::array items{ListItem::of(name), ListItem::of(lat), ListItem::of(lon)};

    for (;;) {
        const std::size_t start = source.consumed();
        lat = no_value();
        lon = no_value();
        const textio::Outcome outcome = read_list(source, items, reader);
        const std::size_t end = source.consumed();
        const std::size_t first = first_non_white(bytes_, start, end);
        const std::size_t line = lines_.line_of(first < end ? first : start);

        if (outcome.status == Status::end_of_file) {
            if (first < end) warn(line, "the file ends inside this record: the program does not process it");
            break;
        }
        if (outcome.status == Status::failure) {
            const std::string unread = unread_after(end);
            out_ << "line " << line << ": the program stops here with an input error: " << outcome.reason
                 << (unread.empty() ? "" : "; " + unread) << "\n";
            summary_.rejected = true;
            break;
        }
        ++summary_.records;

        const WholeName whole = read_whole_name(bytes_, start, end);
        const std::array<bool, 3> got{whole.received, received(lat), received(lon)};
        if (got[0]) name_ = name;
        if (got[1]) lat_ = lat;
        if (got[2]) lon_ = lon;

        check_record_text(line, start, end, got);

        // A zero coordinate (either sign) ends the points.
        if (lat_ == 0 || lon_ == 0) {
            const std::string unread = unread_after(end);
            const std::string what = std::string(lat_ == 0 ? "the latitude" : "the longitude") + " is 0: " +
                                     "the program stops reading the points here";
            if (unread.empty()) {
                out_ << "line " << line << ": " << what << "\n";
            } else {
                warn(line, what + "; " + unread);
            }
            break;
        }
        if (got[0]) check_name(line, whole);
        check_position(line);
    }

    out_ << counted(summary_.records, "record", "records") << ": "
         << counted(summary_.interpolated, "point", "points") << " interpolated, " << summary_.outside
         << " outside, " << counted(summary_.warnings, "warning", "warnings");
    if (summary_.rejected) out_ << "; the run ends with an input error";
    out_ << "\n";
    return summary_;
}

void PointsCheck::check_record_text(std::size_t line, std::size_t start, std::size_t end,
                                    const std::array<bool, 3>& got) {
    const std::size_t first = first_non_white(bytes_, start, end);
    const std::size_t last = last_non_white(bytes_, first, end);
    const std::string_view text = bytes_.substr(first, end - first);
    const std::size_t last_line = last < end ? lines_.line_of(last) : line;

    static constexpr std::array<const char*, 3> item_names{"the name", "the latitude", "the longitude"};
    std::string missing;
    std::string kept;
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k]) continue;
        missing += missing.empty() ? "" : " and ";
        missing += item_names[k];
        if (!kept.empty()) kept += ", ";
        if (k == 0) kept += show_text(trimmed_name(std::string_view(name_.data(), name_.size())));
        if (k == 1) kept += show_number(lat_);
        if (k == 2) kept += show_number(lon_);
    }
    if (!missing.empty()) {
        const std::size_t slash = list_ending_slash(text);
        std::string cause = slash != std::string_view::npos
                                ? "a slash ends the record (a name with a slash must be quoted, 'T1/2')"
                                : "a value is left empty between separators";
        const bool one = missing.find(" and ") == std::string::npos;
        const std::string keeps = summary_.records == 1
                                      ? std::string(one ? " gets" : " get") +
                                            " no value: the program starts with a blank name and zero coordinates ("
                                      : std::string(one ? " keeps" : " keep") + " the previous point's (";
        warn(line, cause + ": " + missing + keeps + kept + ")");
    }

    const std::size_t comma = decimal_comma(text);
    if (comma != std::string_view::npos) {
        std::size_t from = comma;
        while (from > 0 && text[from - 1] >= '0' && text[from - 1] <= '9') --from;
        std::size_t to = comma + 1;
        while (to < text.size() && ((text[to] >= '0' && text[to] <= '9'))) ++to;
        warn(line, "a decimal comma? " + show_text(text.substr(from, to - from)) +
                       " reads as two values; the decimal mark is a period" + read_as());
    } else if (const std::size_t values = count_values(text.substr(0, last + 1 - first)); values > 3) {
        warn(line, "the record holds " + std::to_string(values) +
                       " values but only a name, a latitude and a longitude are read; the rest of the line is "
                       "ignored (degrees, minutes and seconds? two points on one line?)" + read_as());
    }
    if (last_line > line) {
        warn(line, "the record runs on to line " + std::to_string(last_line) +
                       ": a line with fewer than three values takes the rest from the next line");
    }
}

void PointsCheck::check_name(std::size_t line, const WholeName& whole) {
    const std::string_view full = whole.text;
    const std::string kept = trimmed_name(std::string_view(name_.data(), name_.size()));
    const std::string shown = std::string(name_.data(), shown_length);
    if (summary_.records == 1 && full.substr(0, byte_order_mark.size()) == byte_order_mark) {
        warn(line, "the file begins with a UTF-8 byte order mark, which becomes part of the first name: " +
                       show_text(kept));
    } else if (!std::all_of(full.begin(), full.end(), is_printable_ascii)) {
        const bool split = (full.size() > name_length && is_utf8_continuation(full[name_length])) ||
                           (full.size() > shown_length && is_utf8_continuation(full[shown_length]));
        warn(line, "the name " + show_text(full) + " holds bytes that are not printable ASCII" +
                       (split ? "; the cut to " + std::to_string(name_length) + " (results: " +
                                    std::to_string(shown_length) + ") bytes splits a multi-byte letter"
                              : ""));
    }
    if (full.size() > name_length) {
        warn(line, "the name " + show_text(full) + " is cut to " + show_text(kept) + " (results show " +
                       show_text(trimmed_name(shown)) + ")");
    }
    const auto [seen, inserted] = shown_names_.try_emplace(shown, line, std::string(full));
    if (!inserted && seen->second.second != full) {
        warn(line, "the name " + show_text(full) + " shows as " + show_text(trimmed_name(shown)) +
                       " in the results, like " + show_text(seen->second.second) + " on line " +
                       std::to_string(seen->second.first));
    }
}

void PointsCheck::check_position(std::size_t line) {
    const std::string point = show_text(trimmed_name(std::string_view(name_.data(), name_.size()))) + " " +
                              show_number(lat_) + " " + show_number(lon_);
    // The program's test, in its order: a NaN passes it, a bound is outside.
    const auto outside = [&](double lat, double lon) {
        return lat >= bounds_.north || lat <= bounds_.south || lon <= bounds_.west || lon >= bounds_.east;
    };
    if (!outside(lat_, lon_)) {
        ++summary_.interpolated;
        if (std::isnan(lat_) || std::isnan(lon_)) {
            warn(line, point + ": a coordinate is NaN: the point passes the bounds test and its N is written as "
                               "999.9900");
        }
        return;
    }
    ++summary_.outside;
    std::string hint;
    const auto strictly = [](double x, double low, double high) { return x > low && x < high; };
    if (std::isinf(lat_) || std::isinf(lon_)) {
        hint = "a coordinate is infinite";
    } else if (!outside(lon_, lat_)) {
        hint = "latitude and longitude swapped? The other way round the point is inside";
    } else if ((lat_ == bounds_.south || lat_ == bounds_.north || strictly(lat_, bounds_.south, bounds_.north)) &&
               (lon_ == bounds_.west || lon_ == bounds_.east || strictly(lon_, bounds_.west, bounds_.east))) {
        hint = "it lies on the grid's bound, which counts as outside";
    }
    out_ << "line " << line << ": " << point << " is outside the grid (" << show_number(bounds_.south) << " to "
         << show_number(bounds_.north) << " N, " << show_number(bounds_.west) << " to "
         << show_number(bounds_.east) << " E, bounds excluded)" << (hint.empty() ? "" : "; " + hint) << "\n";
    if (!hint.empty()) ++summary_.warnings;
}

}  // namespace

PointsSummary check_points(std::string_view bytes, const Bounds& bounds, std::ostream& out) {
    return PointsCheck(bytes, bounds, out).run();
}

Bounds read_grid_bounds(const std::filesystem::path& grid_path) {
    const std::string bytes = read_whole_file(grid_path);
    ByteSource source(std::span<const char>(bytes.data(), bytes.size()));
    ListReader reader;
    const auto grid = std::make_unique<grid::GridStore>();
    std::array<ListItem, grid::file::bounds_count> items;
    const auto bounds = grid::file::bounds_in_file_order(*grid);
    for (std::size_t k = 0; k < items.size(); ++k) items[k] = ListItem::of(*bounds[k]);
    const textio::Outcome outcome = read_list(source, items, reader);
    if (!outcome.ok()) throw PrepError(grid_path.string() + ": the bounds cannot be read: " + outcome.reason);
    return {grid->south, grid->north, grid->west, grid->east};
}

int check_points_command(const std::filesystem::path& points, const std::optional<std::filesystem::path>& grid,
                         std::ostream& out) {
    const Bounds bounds = grid ? read_grid_bounds(*grid) : Bounds{};
    const std::string bytes = read_whole_file(points);
    const PointsSummary summary = check_points(bytes, bounds, out);
    return summary.warnings == 0 && summary.outside == 0 && !summary.rejected ? 0 : 1;
}

}  // namespace ploskvin::prep
