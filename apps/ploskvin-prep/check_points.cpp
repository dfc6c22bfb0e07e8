#include "ploskvin-prep/check_points.hpp"

#include <optional>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid_reader.hpp"
#include "grid/points.hpp"
#include "interp/interp.hpp"
#include "ploskvin-prep/angles.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/exports/text_encoding.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/point_reading.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "textio/byte_classes.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/line_ends.hpp"

namespace ploskvin::prep {

namespace {

using textio::Status;

// Places of a record looked at when naming what it holds: a point and a few values more.
constexpr std::size_t values_looked_at = 24;

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }
bool has_digit(std::string_view text) { return std::any_of(text.begin(), text.end(), textio::bytes::is_digit); }

// How the file's bytes are encoded, when that is not the single bytes the program reads, and
// in which code page its names are letters.
struct Encoding {
    std::string trap;  // empty for a file of single bytes
    exports::Encoding text = exports::Encoding::utf8;
    bool byte_order_mark = false;  // a UTF-8 byte order mark begins the file
};

Encoding encoding_of(std::string_view bytes) {
    const exports::ExportReading reading(bytes);
    const exports::FileForm& form = reading.form();
    const bool utf16 = form.encoding == exports::Encoding::utf16_le || form.encoding == exports::Encoding::utf16_be;
    if (utf16 && form.byte_order_mark) {
        return {std::string("the file is UTF-16 (it begins with the byte order mark ") +
                    (form.encoding == exports::Encoding::utf16_le ? "FF FE" : "FE FF") + ")",
                form.encoding, true};
    }
    if (utf16 || (!reading.readable() && bytes.find('\0') != std::string_view::npos)) {
        return {"the file holds NUL bytes (UTF-16 without a byte order mark, or not a text file)", form.encoding, false};
    }
    return {{}, form.encoding, form.byte_order_mark};
}

// What the reading of exports makes of the line that begins `record`: the point, when it
// reads one, with its name as the line's bytes.
struct Meant {
    exports::Point point;  // name in UTF-8
    std::string name;      // the name's bytes as in the line
};
std::optional<Meant> export_point(std::string_view record) {
    exports::ExportReading reading(record.substr(0, record.find_first_of("\r\n")));
    exports::ExportLine line;
    while (reading.next(line)) {
        if (line.kind != exports::LineKind::data) continue;
        if (!line.point) return std::nullopt;
        return Meant{*line.point, exports::encode(line.point->name, reading.form())};
    }
    return std::nullopt;
}

// How to write a line that the reading of exports reads as the point `meant`, so that the
// program reads it as meant: "write it as 'NOVO MESTO' 45.80 15.17 (the name in apostrophes),
// or let convert-points write the file".
std::string meant_as(const exports::Point& meant) {
    const std::string coordinates = meant.latitude_text + " " + meant.longitude_text;
    double lat = 0;
    double lon = 0;
    reads_as_number(meant.latitude_text, lat);
    reads_as_number(meant.longitude_text, lon);
    const std::string name = written_name(meant.name, coordinates, lat, lon);
    std::string changes;
    const auto change = [&](const char* what) { changes += (changes.empty() ? "" : ", ") + std::string(what); };
    if (name != meant.name) change("the name in apostrophes");
    if (meant.decimal_comma) change("decimal points");
    if (meant.form == exports::CoordinateForm::degrees_minutes_seconds) change("decimal degrees");
    return "write it as " + name + " " + coordinates + (changes.empty() ? "" : " (" + changes + ")") +
           ", or let convert-points write the file";
}

class PointsCheck {
public:
    PointsCheck(std::string_view bytes, const grid::Bounds& area, std::ostream& out)
        : bytes_(bytes),
          area_(area),
          out_(out),
          lines_(std::span<const char>(bytes.data(), bytes.size())),
          findings_(out) {}

    PointsSummary run();

private:
    std::string at_line(std::size_t line) const { return "line " + std::to_string(line) + ": "; }
    // Bytes of the file between apostrophes: letters as letters in the file's code page.
    std::string show_text(std::string_view bytes) const { return exports::shown(bytes, encoding_.text); }
    std::string read_as() const {
        return " (read: latitude " + show_degrees(point_.lat) + ", longitude " + show_degrees(point_.lon) + ")";
    }
    // The lines that hold anything after `offset`, which the program never reads.
    std::string unread_after(std::size_t offset) const;
    std::string why_rejected(const PointRead& read, std::size_t line, const std::vector<RecordValue>& values) const;
    // Findings about what the record holds; false when the record is no point at all to
    // check further (no name column).
    bool check_record(std::size_t line, const PointRead& read, const std::vector<RecordValue>& values);
    void check_missing(std::size_t line, const PointRead& read);
    void check_name(std::size_t line, const std::string& full);
    void check_position(std::size_t line);

    std::string_view bytes_;
    grid::Bounds area_;
    std::ostream& out_;
    textio::LineNumbers lines_;
    Findings findings_;
    Encoding encoding_;
    PointsSummary summary_;
    grid::PointRecord point_;
    ShownNames shown_names_;

    // Kinds of findings, in the order the summary counts them.
    const int encoding_kind_ = findings_.kind("file in UTF-16 or with NUL bytes", "files in UTF-16 or with NUL bytes");
    const int no_name_kind_ = findings_.kind("record without a name", "records without a name");
    const int minutes_kind_ = findings_.kind("degrees-minutes-seconds", "degrees-minutes-seconds");
    const int comma_kind_ = findings_.kind("decimal comma", "decimal commas");
    const int blank_name_kind_ = findings_.kind("name with a blank", "names with a blank");
    const int more_values_kind_ =
        findings_.kind("record with more values than a point", "records with more values than a point");
    const int missing_kind_ = findings_.kind("record with values missing", "records with values missing");
    const int runs_on_kind_ = findings_.kind("record over several lines", "records over several lines");
    const int cut_short_kind_ = findings_.kind("last record cut short", "last records cut short");
    const int zero_kind_ =
        findings_.kind("zero coordinate with lines after it", "zero coordinates with lines after them");
    const int bom_kind_ = findings_.kind("byte order mark", "byte order marks");
    const int non_ascii_kind_ = findings_.kind("name with bytes outside ASCII", "names with bytes outside ASCII");
    const int cut_kind_ = findings_.kind("name cut", "names cut");
    const int alike_kind_ = findings_.kind("name alike in the results", "names alike in the results");
    const int plane_kind_ = findings_.kind("point in plane coordinates", "points in plane coordinates");
    const int hint_kind_ = findings_.kind("point outside with a hint", "points outside with a hint");
    const int nan_kind_ = findings_.kind("NaN coordinate", "NaN coordinates");
    const int no_points_kind_ = findings_.kind("file without points", "files without points");
    const int outside_kind_ = findings_.kind("outside", "outside");
};

std::string PointsCheck::unread_after(std::size_t offset) const {
    // Lines of a UTF-16 file are no lines of single bytes.
    if (!encoding_.trap.empty()) {
        return first_non_white(bytes_, offset, bytes_.size()) < bytes_.size() ? "the rest of the file is never read"
                                                                               : "";
    }
    // A read that failed may stop inside its line: the rest of that line is its own.
    if (offset > 0 && offset < bytes_.size() && line_start(bytes_, offset) != offset) {
        offset = next_line_start(bytes_, offset);
    }
    const std::size_t first = first_non_white(bytes_, offset, bytes_.size());
    if (first == bytes_.size()) return {};
    const std::size_t from = lines_.line_of(first);
    const std::size_t to = lines_.line_of(last_non_white(bytes_, first, bytes_.size()));
    if (from == to) return "line " + std::to_string(from) + " after it is never read";
    return "lines " + std::to_string(from) + " to " + std::to_string(to) + " after it are never read";
}

// The plain-words cause of a record the program rejects.
std::string PointsCheck::why_rejected(const PointRead& read, std::size_t line,
                                      const std::vector<RecordValue>& values) const {
    if (!encoding_.trap.empty()) {
        return "the letters of a UTF-16 file have NUL bytes between them";
    }
    const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);
    const auto text_of = [&](std::size_t k) { return k < values.size() ? values[k].text : std::string(); };
    // The item whose value broke the rule, from 1 (0 when the reader names none).
    const std::size_t item = read.outcome.fault == textio::ReadFault::no_digits ? 0 : read.outcome.item;
    const std::string bad = item >= 1 ? text_of(item - 1) : std::string();
    if (read.outcome.fault == textio::ReadFault::text_for_real ||
        read.outcome.fault == textio::ReadFault::real_for_text) {
        const textio::ByteSpan name = read.values[0];
        return "a name that begins with digits and a star (" +
               show_text(bytes_.substr(name.first, name.end - name.first)) +
               ") is a repeat count: the name goes to the latitude too; put the name in apostrophes";
    }
    if (line == 1 && values.size() >= 3 && !has_digit(text_of(1)) && !has_digit(text_of(2))) {
        return "a header line? " + show_text(trimmed_name(record.substr(0, record.find_first_of("\r\n")))) +
               " names columns and holds no point: the program reads points from the first line on; remove the "
               "line (convert-points leaves it out)";
    }
    if (has_angle_symbols(record)) {
        const std::string example = has_angle_symbols(bad) ? bad : text_of(1);
        std::string decimal;
        if (const auto angle = parse_angle(example, false)) decimal = " (" + show_degrees(angle->degrees) + ")";
        return "degrees, minutes and seconds written with symbols (" + show_text(example) +
               "): the program reads decimal degrees only" + decimal + "; convert-points converts them";
    }
    if (const auto angle = parse_angle(bad, false); angle && angle->from_minutes) {
        return "degrees, minutes and seconds written with dashes or colons (" + show_text(bad) +
               "): the program reads decimal degrees only (" + show_degrees(angle->degrees) +
               "); convert-points converts them";
    }
    // The line as the reading of exports reads it (a name with a blank, decimal commas): the
    // record that the program reads as meant.
    const std::size_t line_begins = line_start(bytes_, read.first_byte);
    const auto meant = export_point(bytes_.substr(line_begins, next_line_start(bytes_, line_begins) - line_begins));
    const std::string fix = meant ? meant_as(meant->point) : std::string();
    if (item == 2 && values.size() >= 4 && !has_digit(text_of(1))) {
        double lat = 0;
        double lon = 0;
        if (meant) {
            return "a name with a blank? " + exports::shown(meant->point.name) + ": the program takes " +
                   show_text(text_of(0)) + " as the name and " + show_text(text_of(1)) + " as the latitude; " + fix;
        }
        if (reads_as_number(text_of(values.size() - 2), lat) && reads_as_number(text_of(values.size() - 1), lon)) {
            std::string name = text_of(0);
            for (std::size_t k = 1; k + 2 < values.size(); ++k) name += " " + text_of(k);
            return "a name with a blank? " + show_text(name) + ": the program takes " + show_text(text_of(0)) +
                   " as the name and " + show_text(text_of(1)) +
                   " as the latitude; put the name in apostrophes ('" + name + "') or write it without blanks";
        }
    }
    if (!bad.empty()) {
        return show_text(bad) + " is not a number as the program reads numbers (digits with a decimal point, "
                                "an optional sign and exponent)" + (fix.empty() ? "" : "; " + fix);
    }
    return fix;
}

PointsSummary PointsCheck::run() {
    encoding_ = encoding_of(bytes_);
    if (!encoding_.trap.empty()) {
        findings_.add(encoding_kind_, at_line(1) + encoding_.trap +
                                          ": the program reads single bytes and does not read such a file as "
                                          "meant; save it as plain text (ANSI or UTF-8), or let ploskvin-prep "
                                          "convert-points write it");
    }
    PointReading reading(bytes_);
    for (;;) {
        const PointRead read = reading.next(point_);
        const bool holds_anything = read.first_byte < read.end_byte;
        const std::size_t line = lines_.line_of(holds_anything ? read.first_byte : read.end_byte);
        const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);

        if (read.outcome.status == Status::end_of_file) {
            if (holds_anything) {
                findings_.add(cut_short_kind_,
                              at_line(line) + "the file ends inside this record: the program does not process it");
            }
            break;
        }
        const std::vector<RecordValue> values = record_values(record, values_looked_at);
        if (read.outcome.status == Status::failure) {
            const std::string unread = unread_after(read.end_byte);
            std::string cause = why_rejected(read, line, values);
            if (!cause.empty() && cause[0] >= 'a' && cause[0] <= 'z') {
                cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
            }
            out_ << at_line(line) << "the program stops here with an input error: " << read.outcome.reason()
                 << (cause.empty() ? "" : ". " + cause) << (unread.empty() ? "" : "; " + unread) << "\n";
            summary_.rejected = true;
            break;
        }
        ++summary_.records;
        const bool a_point = check_record(line, read, values);

        // A zero coordinate (either sign) ends the points.
        if (grid::ends_points(point_)) {
            const std::string unread = unread_after(read.end_byte);
            const std::string what = std::string(point_.lat == 0 ? "the latitude" : "the longitude") +
                                     " is 0: the program stops reading the points here";
            if (unread.empty()) {
                out_ << at_line(line) << what << "\n";
            } else {
                findings_.add(zero_kind_, at_line(line) + what + "; " + unread);
            }
            break;
        }
        if (read.received[0] && a_point) check_name(line, values.empty() ? std::string() : values[0].text);
        if (a_point) check_position(line);
    }

    if (summary_.interpolated == 0 && !summary_.rejected && findings_.total() == 0) {
        // A run on it would write a results file of its header only, and end as if all went well.
        findings_.add(no_points_kind_, "the file holds no point: the program would write a results file of its "
                                       "header only");
    }
    findings_.close();
    summary_.outside_noted = findings_.count(hint_kind_) + findings_.count(plane_kind_);
    summary_.outside = findings_.count(outside_kind_) + summary_.outside_noted;
    summary_.names_alike = findings_.count(alike_kind_);
    summary_.warnings = findings_.total() - findings_.count(outside_kind_);
    out_ << counted(summary_.records, "record", "records") << ": "
         << counted(summary_.interpolated, "point", "points") << " interpolated, " << summary_.outside
         << " outside, " << counted(summary_.warnings, "warning", "warnings");
    if (summary_.warnings > 0) out_ << " (" << findings_.counts(outside_kind_) << ")";
    if (summary_.rejected) out_ << "; the run ends with an input error";
    out_ << "\n";
    return summary_;
}

bool PointsCheck::check_record(std::size_t line, const PointRead& read, const std::vector<RecordValue>& values) {
    if (!encoding_.trap.empty()) return true;
    const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);
    const std::size_t last = last_non_white(bytes_, read.first_byte, read.end_byte);
    const std::size_t last_line = last < read.end_byte ? lines_.line_of(last) : line;
    const auto text_of = [&](std::size_t k) { return k < values.size() ? values[k].text : std::string(); };
    double number = 0;

    // A first value with a decimal point that is a coordinate, not a name ("1.1" may be a name):
    // the record takes the next line's first value, or the point lies inside the grid when
    // the values move up by one.
    // A quoted first value is a name its writer meant as one.
    const std::string first = text_of(0);
    const bool quoted = !record.empty() && textio::bytes::is_quote(record.front());
    if (read.received[0] && !quoted && reads_as_number(first, number) && first.find('.') != std::string::npos &&
        (last_line > line ||
         (grid::outside(area_, point_.lat, point_.lon) && !grid::outside(area_, number, point_.lat)))) {
        std::string next = "the longitude";
        if (last_line > line) next += " from line " + std::to_string(last_line);
        findings_.add(no_name_kind_,
                      at_line(line) + "no name column? the record begins with the number " + show_text(first) +
                          ": the program takes it as the name, the next value as the latitude and the one after "
                          "it as " + next + read_as() + "; put a name before the coordinates");
        return false;
    }
    // More values than a point: a decimal comma, degrees and minutes (a name and four numbers)
    // or degrees, minutes and seconds (six numbers) separated by blanks, a name with a blank,
    // or values the read leaves.
    // A name, a latitude, a longitude and other columns (heights, codes): read as meant when
    // the reading of exports reads the line as the same point.
    if (values.size() > 3) {
        bool numbers = true;
        for (std::size_t k = 1; k < values.size(); ++k) numbers = numbers && reads_as_number(text_of(k), number);
        if (const auto meant = export_point(record); meant && numbers &&
                                                    read.received == std::array<bool, 3>{true, true, true} &&
                                                    meant->name == first && meant->point.latitude == point_.lat &&
                                                    meant->point.longitude == point_.lon) {
            check_missing(line, read);
            return true;
        }
        // Plane coordinates with a height: the position check names them.
        if (numbers && looks_like_plane(point_.lat, point_.lon)) {
            check_missing(line, read);
            return true;
        }
    }
    if (values.size() > 3) {
        std::array<double, 6> parts{};
        // True when the record is a name and exactly `numbers` numbers, which go to `parts`.
        const auto name_and_numbers = [&](std::size_t numbers) {
            if (values.size() != numbers + 1) return false;
            for (std::size_t k = 0; k < numbers; ++k) {
                if (!reads_as_number(text_of(k + 1), parts[k])) return false;
            }
            return true;
        };
        const bool six_numbers = name_and_numbers(6);
        const bool four_numbers = name_and_numbers(4);
        const auto minutes = [](double m, double s) { return m >= 0 && m < 60 && s >= 0 && s < 60; };
        const std::string count = std::to_string(values.size()) + (values.size() == values_looked_at ? " or more" : "");
        // A decimal comma first: its halves would pass for degrees and minutes.
        if (const std::string_view comma = decimal_comma(record, first.size()); !comma.empty()) {
            findings_.add(comma_kind_, at_line(line) + decimal_comma_finding(comma) + read_as() +
                                           "; convert-points writes the decimal commas as points");
        } else if (four_numbers && parts[0] == std::trunc(parts[0]) && parts[2] == std::trunc(parts[2]) &&
                   minutes(parts[1], 0) && minutes(parts[3], 0)) {
            const auto decimal = [](double d, double m) { return show_degrees(d + m / 60); };
            findings_.add(minutes_kind_,
                          at_line(line) + "degrees and minutes separated by blanks? " +
                              show_text(text_of(1) + " " + text_of(2)) +
                              ": the program reads decimal degrees, takes the first two numbers as latitude and "
                              "longitude and ignores the rest" + read_as() + "; meant: " +
                              decimal(parts[0], parts[1]) + " " + decimal(parts[2], parts[3]) +
                              " (convert-points converts them)");
        } else if (six_numbers && minutes(parts[1], parts[2]) && minutes(parts[4], parts[5])) {
            const auto decimal = [](double d, double m, double s) { return show_degrees(d + m / 60 + s / 3600); };
            findings_.add(minutes_kind_,
                          at_line(line) + "degrees, minutes and seconds separated by blanks? " +
                              show_text(text_of(1) + " " + text_of(2) + " " + text_of(3)) +
                              ": the program reads decimal degrees, takes the first two numbers as latitude and "
                              "longitude and ignores the rest" + read_as() + "; meant: " +
                              decimal(parts[0], parts[1], parts[2]) + " " + decimal(parts[3], parts[4], parts[5]) +
                              " (convert-points converts them)");
        } else if (values.size() == 4 && reads_as_number(text_of(1), number) &&
                   reads_as_number(text_of(2), number) && reads_as_number(text_of(3), number)) {
            findings_.add(blank_name_kind_,
                          at_line(line) + "a name with a blank? " + show_text(text_of(0) + " " + text_of(1)) +
                              ": the program takes " + show_text(text_of(0)) + " as the name and " +
                              show_text(text_of(1)) + " as the latitude" + read_as() +
                              "; put the name in apostrophes or write it without blanks");
        } else {
            findings_.add(more_values_kind_, at_line(line) + "the record holds " + count +
                                                 " values but only a name, a latitude and a longitude are read; "
                                                 "the rest is ignored (two points on one line?)" + read_as());
        }
    }
    check_missing(line, read);
    if (last_line > line) {
        findings_.add(runs_on_kind_, at_line(line) + "the record runs on to line " + std::to_string(last_line) +
                                         ": a line with fewer than three values takes the rest from the next line");
    }
    return true;
}

void PointsCheck::check_missing(std::size_t line, const PointRead& read) {
    static constexpr std::array<const char*, 3> item_names{"the name", "the latitude", "the longitude"};
    std::string missing;
    std::string kept;
    std::size_t count = 0;
    for (std::size_t k = 0; k < read.received.size(); ++k) {
        if (read.received[k]) continue;
        missing += missing.empty() ? "" : " and ";
        missing += item_names[k];
        ++count;
        if (!kept.empty()) kept += ", ";
        if (k == 0) kept += show_text(trimmed_name(std::string_view(point_.name.data(), point_.name.size())));
        if (k == 1) kept += show_degrees(point_.lat);
        if (k == 2) kept += show_degrees(point_.lon);
    }
    if (count == 0) return;
    const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);
    const std::string cause = record.find('/') != std::string_view::npos
                                  ? "a slash ends the record (a name with a slash must be quoted, 'T1/2')"
                                  : "a value is left empty between separators";
    const std::string keeps = summary_.records == 1
                                  ? std::string(count == 1 ? " gets" : " get") +
                                        " no value: the program starts with a blank name and zero coordinates ("
                                  : std::string(count == 1 ? " keeps" : " keep") + " the previous point's (";
    findings_.add(missing_kind_, at_line(line) + cause + ": " + missing + keeps + kept + ")");
}

void PointsCheck::check_name(std::size_t line, const std::string& full) {
    const std::string kept = trimmed_name(std::string_view(point_.name.data(), point_.name.size()));
    const std::string shown = std::string(point_.name.data(), grid::name_shown);
    if (summary_.records == 1 && encoding_.byte_order_mark) {
        findings_.add(bom_kind_, at_line(line) +
                                     "the file begins with a UTF-8 byte order mark, which becomes part of the first "
                                     "name: " + show_text(kept));
    } else if (!std::all_of(full.begin(), full.end(), is_printable_ascii)) {
        const bool split = (full.size() > grid::name_kept && is_utf8_continuation(full[grid::name_kept])) ||
                           (full.size() > grid::name_shown && is_utf8_continuation(full[grid::name_shown]));
        findings_.add(non_ascii_kind_,
                      at_line(line) + "the name " + show_text(full) + " holds bytes that are not printable ASCII" +
                          (split ? "; the cut to " + std::to_string(grid::name_kept) + " (results: " +
                                       std::to_string(grid::name_shown) + ") bytes splits a multi-byte letter"
                                 : ""));
    }
    if (full.size() > grid::name_kept) {
        findings_.add(cut_kind_, at_line(line) + "the name " + show_text(full) + " is cut to " + show_text(kept) +
                                     " (results show " + show_text(trimmed_name(shown)) + ")");
    }
    if (const std::string alike = shown_names_.alike(shown, trimmed_name(shown), line, full); !alike.empty()) {
        findings_.add(alike_kind_, at_line(line) + alike);
    }
}

void PointsCheck::check_position(std::size_t line) {
    const double lat = point_.lat;
    const double lon = point_.lon;
    const std::string point = show_text(trimmed_name(std::string_view(point_.name.data(), point_.name.size()))) +
                              " " + show_degrees(lat) + " " + show_degrees(lon);
    // The program's test: a NaN passes it, a bound is outside.
    const auto outside = [&](double a, double b) { return grid::outside(area_, a, b); };
    if (!outside(lat, lon)) {
        ++summary_.interpolated;
        if (std::isnan(lat) || std::isnan(lon)) {
            findings_.add(nan_kind_, at_line(line) + point +
                                         ": a coordinate is NaN: the point passes the bounds test and its N is "
                                         "written as " + fixed(interp::failure_value, 4));
        }
        return;
    }
    // Whole degrees as they are ("45"), other bounds to 1/10,000 of a degree.
    const auto bound = [](double degrees) {
        return degrees == std::trunc(degrees) ? show_number(degrees) : show_degrees(degrees);
    };
    const std::string where = " is outside the grid (" + bound(area_.south) + " to " + bound(area_.north) +
                              " N, " + bound(area_.west) + " to " + bound(area_.east) + " E, bounds excluded)";
    if (looks_like_plane(lat, lon) && std::isfinite(lat) && std::isfinite(lon)) {
        findings_.add(plane_kind_, at_line(line) + point + where +
                                       "; these look like plane coordinates (easting and northing in metres), not "
                                       "degrees: D96/TM or D48/GK? convert-points --plane d96tm converts D96/TM "
                                       "to latitude and longitude; D48/GK needs the national transformation to "
                                       "D96/TM first");
        return;
    }
    std::string hint;
    const auto strictly = [](double x, double low, double high) { return x > low && x < high; };
    if (std::isinf(lat) || std::isinf(lon)) {
        hint = "a coordinate is infinite";
    } else if (!outside(lon, lat)) {
        hint = "latitude and longitude swapped? The other way round the point is inside";
    } else if ((lat == area_.south || lat == area_.north || strictly(lat, area_.south, area_.north)) &&
               (lon == area_.west || lon == area_.east || strictly(lon, area_.west, area_.east))) {
        hint = "it lies on the grid's bound, which counts as outside";
    }
    findings_.add(hint.empty() ? outside_kind_ : hint_kind_, at_line(line) + point + where +
                                                                 (hint.empty() ? "" : "; " + hint));
}

// The bounds of a grid file, read as the program reads them; its rows do not matter here.
grid::Bounds read_grid_bounds(const std::filesystem::path& grid_path) {
    const std::string bytes = read_whole_file(grid_path);
    textio::ByteSource source(std::span<const char>(bytes.data(), bytes.size()));
    textio::ValueTextRoom reader;
    grid::Bounds bounds;
    const textio::Outcome outcome = read_list(source, grid::bound_items(bounds), reader);
    if (!outcome.ok()) throw PrepError(grid_path.string() + ": the bounds cannot be read: " + outcome.reason());
    if (const std::string why = unusable_bounds(bounds); !why.empty()) throw PrepError(grid_path.string() + ": " + why);
    return bounds;
}

}  // namespace

PointsSummary check_points(std::string_view bytes, const grid::Bounds& area, std::ostream& out) {
    return PointsCheck(bytes, area, out).run();
}

int check_points_command(const std::filesystem::path& points, const std::optional<std::filesystem::path>& grid,
                         std::ostream& out) {
    const grid::Bounds area = grid ? read_grid_bounds(*grid) : grid::default_area;
    const std::string bytes = read_whole_file(points);
    const PointsSummary summary = check_points(bytes, area, out);
    return summary.warnings == 0 && summary.outside == 0 && !summary.rejected ? 0 : 1;
}

}  // namespace ploskvin::prep
