/*
 * Reads a points file record by record through the reader the program's own rules are built into,
 * and reports what would be rejected, misread or placed outside the grid. The run settles the
 * encoding first, since the display of text and several checks depend on it, then loops until the
 * file ends, a record is rejected or a zero coordinate closes the points. One point record is
 * reused throughout the loop, so an item that a record leaves out still holds its earlier value,
 * as the messages about kept values rely on. Findings are counted by kind, and the closing summary
 * and the command's exit status are worked out from those counts.
 */
#include "ploskvin-prep/check_points.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "grid/points.hpp"
#include "interp/interp.hpp"
#include "ploskvin-prep/exports/angles.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/exports/text_encoding.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/point_reading.hpp"
#include "ploskvin-prep/program_n.hpp"
#include "textio/byte_classes.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/line_ends.hpp"

namespace ploskvin::prep {

namespace {

using exports::has_angle_symbols;
using exports::looks_like_plane;
using exports::parse_angle;
using textio::Status;

// Places of a record looked at when naming what it holds: a point and a few values more.
constexpr std::size_t values_looked_at = 24;

// Continuation bytes have the bit pattern 10xxxxxx. In the pair C3 A9, A9 masked with C0 gives 80,
// so it matches, while C3 gives C0 and does not.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// Bytes from 80 up fail whichever way char is signed: as negative values they miss the lower
// bound, as positive ones the upper. Tabs and other control bytes fail too.
bool is_printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }
// False for empty text, so a value that a record does not have counts as one without digits.
bool has_digit(std::string_view text) { return std::any_of(text.begin(), text.end(), textio::bytes::is_digit); }

// How the file's bytes are encoded, when that is not the single bytes the program reads, and
// in which code page its names are letters.
struct Encoding {
    // Doubles as a flag: once it holds text, unread_after, why_rejected and check_record skip
    // their work on single bytes. The fields are filled by position in encoding_of, so their order
    // matters.
    std::string trap;  // empty for a file of single bytes
    exports::Encoding text = exports::Encoding::utf8;
    bool byte_order_mark = false;  // a UTF-8 byte order mark begins the file
};

// Sorts the file into three cases: UTF-16 with a mark, bytes with NULs that cannot be taken as
// text, and single bytes. The marked case has to come first, because the next test accepts any
// UTF-16.
Encoding encoding_of(std::string_view bytes) {
    const exports::ExportReading reading(bytes);
    const exports::FileForm& form = reading.form();
    const bool utf16 = form.encoding == exports::Encoding::utf16_le || form.encoding == exports::Encoding::utf16_be;
    if (utf16 && form.byte_order_mark) {
        return {say(Message::check_points_utf16,
                    {{"mark", form.encoding == exports::Encoding::utf16_le ? "FF FE" : "FE FF"}}),
                form.encoding, true};
    }
    // UTF-16 that gets here has no mark. A NUL byte alone is not enough for the other half of the
    // test: the reading of exports must also have found the file unreadable.
    if (utf16 || (!reading.readable() && bytes.find('\0') != std::string_view::npos)) {
        return {say(Message::check_points_nul_bytes), form.encoding, false};
    }
    // The empty trap lets all the record checks run. The mark is passed on so that check_name can
    // explain stray bytes before the first name.
    return {{}, form.encoding, form.byte_order_mark};
}

// What the reading of exports makes of the line that begins `record`: the point, when it
// reads one, with its name as the line's bytes.
struct Meant {
    // Used for messages, where the text is shown as UTF-8.
    exports::Point point;  // name in UTF-8
    // Used by check_record, which compares it with the first value as it stands in the file; a
    // UTF-8 name would differ there for any accented letter in another code page.
    std::string name;      // the name's bytes as in the line
};
// Cuts the record at its first line end, then takes the first data line the reading yields. The
// form of the export is judged from this one line, not from the whole file. Gives nothing when
// that line is no point or when no data line is found.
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
    // The coordinates keep the digits of the texts that were read instead of being printed anew
    // from numbers, so the suggested record has the precision of the file.
    const std::string coordinates = meant.latitude_text + " " + meant.longitude_text;
    double lat = 0;
    double lon = 0;
    // written_name takes the coordinates both as text and as numbers, so the two texts are read
    // back here.
    reads_as_number(meant.latitude_text, lat);
    reads_as_number(meant.longitude_text, lon);
    const std::string name = written_name(meant.name, coordinates, lat, lon);
    std::string changes;
    const auto change = [&](Message what) { changes += (changes.empty() ? "" : ", ") + say(what); };
    // written_name gives back a different text when the name cannot stand bare; that difference is
    // what tells the user to add quotes.
    if (name != meant.name) change(Message::check_points_change_name_quoted);
    if (meant.decimal_comma) change(Message::check_points_change_decimal_points);
    if (meant.form == exports::CoordinateForm::degrees_minutes_seconds) {
        change(Message::check_points_change_decimal_degrees);
    }
    const std::string record = name + " " + coordinates;
    // With no changes to list, the message without the bracketed list is used, so no empty
    // brackets appear.
    if (changes.empty()) return say(Message::check_points_write_as, {{"record", record}});
    return say(Message::check_points_write_as_changed, {{"record", record}, {"changes", changes}});
}

// Holds the state of one check of one file. The counts and the shown names build up and are not
// reset, so an object serves for a single run. The file's bytes are viewed, not copied, and must
// outlive it.
class PointsCheck {
public:
    // The bounds are copied, so the grid they came from may be gone by the time of the run; the
    // bytes and the stream must stay alive.
    PointsCheck(std::string_view bytes, const grid::Bounds& area, std::ostream& out)
        : bytes_(bytes),
          area_(area),
          out_(out),
          lines_(std::span<const char>(bytes.data(), bytes.size())),
          findings_(out) {}

    PointsSummary run();

private:
    // A finding of line `line`: "line 12: ...".
    static std::string at_line(std::size_t line, const std::string& finding) {
        return say(Message::check_points_line, {{"line", std::to_string(line)}, {"finding", finding}});
    }
    // Bytes of the file between apostrophes: letters as letters in the file's code page.
    std::string show_text(std::string_view bytes) const { return exports::shown(bytes, encoding_.text); }
    // "(read: latitude 46.0000, longitude 3.0750)".
    std::string read_as() const {
        return say(Message::check_points_read_as,
                   {{"latitude", show_degrees(point_.lat)}, {"longitude", show_degrees(point_.lon)}});
    }
    // The lines that hold anything after `offset`, which the program never reads.
    std::string unread_after(std::size_t offset) const;
    // Returns empty text when no cause can be told. The run then picks a message that gives the
    // program's error alone.
    std::string why_rejected(const PointRead& read, std::size_t line, const std::vector<RecordValue>& values) const;
    // Findings about what the record holds; false when the record is no point at all to
    // check further (no name column).
    bool check_record(std::size_t line, const PointRead& read, const std::vector<RecordValue>& values);
    // Needs the current record already counted in summary_, since a count of 1 selects the wording
    // for the first record.
    void check_missing(std::size_t line, const PointRead& read);
    // `full` is the name as the record gives it, before it is cut to the length that point_ holds.
    void check_name(std::size_t line, const std::string& full);
    void check_position(std::size_t line);

    std::string_view bytes_;
    grid::Bounds area_;
    std::ostream& out_;
    // Turns byte offsets into line numbers for the findings.
    textio::LineNumbers lines_;
    Findings findings_;
    // Set at the start of run; until then the defaults would make show_text treat the file as
    // UTF-8.
    Encoding encoding_;
    PointsSummary summary_;
    // Passed to the reader for one record after another without being cleared. Clearing it between
    // records would break both the kept values that check_missing reports and the position checked
    // for them.
    grid::PointRecord point_;
    // Remembers the names met so far, so that a later name can be matched with an earlier line.
    ShownNames shown_names_;

    // Called by the initialisers of the constants below, which run in order of declaration.
    // findings_ therefore has to stay declared above them, and moving a constant changes the order
    // of the summary.
    int kind(Message counted, Message label) { return findings_.kind(counted, label); }
    // Kinds of findings, in the order the summary counts them.
    const int encoding_kind_ = kind(Message::check_points_kind_encoding, Message::check_points_kind_encoding_label);
    const int no_name_kind_ = kind(Message::check_points_kind_no_name, Message::check_points_kind_no_name_label);
    const int minutes_kind_ = kind(Message::check_points_kind_minutes, Message::check_points_kind_minutes_label);
    const int comma_kind_ =
        kind(Message::check_points_kind_decimal_comma, Message::check_points_kind_decimal_comma_label);
    const int blank_name_kind_ =
        kind(Message::check_points_kind_blank_name, Message::check_points_kind_blank_name_label);
    const int more_values_kind_ =
        kind(Message::check_points_kind_more_values, Message::check_points_kind_more_values_label);
    const int missing_kind_ =
        kind(Message::check_points_kind_values_missing, Message::check_points_kind_values_missing_label);
    const int runs_on_kind_ = kind(Message::check_points_kind_runs_on, Message::check_points_kind_runs_on_label);
    const int cut_short_kind_ = kind(Message::check_points_kind_cut_short, Message::check_points_kind_cut_short_label);
    const int zero_kind_ = kind(Message::check_points_kind_zero, Message::check_points_kind_zero_label);
    const int bom_kind_ =
        kind(Message::check_points_kind_byte_order_mark, Message::check_points_kind_byte_order_mark_label);
    const int non_ascii_kind_ = kind(Message::check_points_kind_non_ascii, Message::check_points_kind_non_ascii_label);
    const int cut_kind_ = kind(Message::check_points_kind_name_cut, Message::check_points_kind_name_cut_label);
    const int alike_kind_ = kind(Message::check_points_kind_names_alike, Message::check_points_kind_names_alike_label);
    const int plane_kind_ = kind(Message::check_points_kind_plane, Message::check_points_kind_plane_label);
    const int hint_kind_ = kind(Message::check_points_kind_outside_hint, Message::check_points_kind_outside_hint_label);
    const int nan_kind_ = kind(Message::check_points_kind_nan, Message::check_points_kind_nan_label);
    const int no_points_kind_ = kind(Message::check_points_kind_no_points, Message::check_points_kind_no_points_label);
    const int outside_kind_ = kind(Message::check_points_outside_count, Message::check_points_kind_outside_label);
};

std::string PointsCheck::unread_after(std::size_t offset) const {
    // Lines of a UTF-16 file are no lines of single bytes.
    if (!encoding_.trap.empty()) {
        // The search returns the end of its range when it finds nothing, so a result below the
        // size means that something is left. No line numbers are given here.
        return first_non_white(bytes_, offset, bytes_.size()) < bytes_.size() ? say(Message::check_points_rest_unread)
                                                                              : "";
    }
    // A read that failed may stop inside its line: the rest of that line is its own.
    if (offset > 0 && offset < bytes_.size() && line_start(bytes_, offset) != offset) {
        // Without this step, the tail of the rejected line would be reported as a line of its own.
        // An offset already at a line start is left alone, because that line has not been read.
        offset = next_line_start(bytes_, offset);
    }
    const std::size_t first = first_non_white(bytes_, offset, bytes_.size());
    if (first == bytes_.size()) return {};
    const std::size_t from = lines_.line_of(first);
    const std::size_t to = lines_.line_of(last_non_white(bytes_, first, bytes_.size()));
    if (from == to) return say(Message::check_points_line_unread, {{"line", std::to_string(from)}});
    return say(Message::check_points_lines_unread, {{"from", std::to_string(from)}, {"to", std::to_string(to)}});
}

// The plain-words cause of a record the program rejects.
std::string PointsCheck::why_rejected(const PointRead& read, std::size_t line,
                                      const std::vector<RecordValue>& values) const {
    // The causes below are tried from the most particular to the most general, and the first that
    // fits is returned. In a file with a trap the values are meaningless, so the encoding is
    // blamed before any of them is looked at.
    if (!encoding_.trap.empty()) {
        return say(Message::check_points_utf16_letters);
    }
    const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);
    // Gives empty text past the end, because a record may hold fewer values than the tests below
    // ask for.
    const auto text_of = [&](std::size_t k) { return k < values.size() ? values[k].text : std::string(); };
    // The item whose value broke the rule, from 1 (0 when the reader names none).
    const std::size_t item = read.outcome.fault == textio::ReadFault::no_digits ? 0 : read.outcome.item;
    // Items count from 1 and values from 0: a fault in item 2, the latitude, takes values[1].
    const std::string bad = item >= 1 ? text_of(item - 1) : std::string();
    if (read.outcome.fault == textio::ReadFault::text_for_real ||
        read.outcome.fault == textio::ReadFault::real_for_text) {
        // Text reaching a number, or a number reaching the name, is put down to a repeat count:
        // 2*A gives the text A to the name and then to the latitude. The finding quotes the bytes
        // of the first item by their offsets in the file.
        const textio::ByteSpan name = read.values[0];
        return say(Message::check_points_repeat_count,
                   {{"name", show_text(bytes_.substr(name.first, name.end - name.first))}});
    }
    // A first line such as "Name Lat Lon" has no digit in its second and third values. Tested
    // before the general cases, or the header would be reported as a bad number.
    if (line == 1 && values.size() >= 3 && !has_digit(text_of(1)) && !has_digit(text_of(2))) {
        return say(Message::check_points_header_line,
                   {{"line", show_text(trimmed_name(record.substr(0, record.find_first_of("\r\n"))))}});
    }
    if (has_angle_symbols(record)) {
        // The value at fault may not be the one with the symbols, or may not be known; the second
        // value, where a latitude stands, then serves as the example.
        const std::string example = has_angle_symbols(bad) ? bad : text_of(1);
        if (const auto angle = parse_angle(example, false)) {
            return say(Message::check_points_symbols_decimal,
                       {{"angle", show_text(example)}, {"decimal", show_degrees(angle->degrees)}});
        }
        // Reached when the example cannot be turned into degrees, so no decimal form is offered.
        return say(Message::check_points_symbols, {{"angle", show_text(example)}});
    }
    // Catches degrees and minutes joined without symbols. from_minutes is needed because
    // parse_angle may also accept a value that is simply a number.
    if (const auto angle = parse_angle(bad, false); angle && angle->from_minutes) {
        return say(Message::check_points_dashes,
                   {{"angle", show_text(bad)}, {"decimal", show_degrees(angle->degrees)}});
    }
    // The line as the reading of exports reads it (a name with a blank, decimal commas): the
    // record that the program reads as meant.
    const std::size_t line_begins = line_start(bytes_, read.first_byte);
    // Takes the whole line around the record's first byte instead of the record, since a failed
    // read may stop before the line ends and would hide the coordinates.
    const auto meant = export_point(bytes_.substr(line_begins, next_line_start(bytes_, line_begins) - line_begins));
    // Stays empty when the reading of exports finds no point in the line; the messages below
    // depend on that.
    const std::string fix = meant ? meant_as(meant->point) : std::string();
    // A name with a blank fails at the latitude: NOVO MESTO 45.80 15.17 gives four values, and
    // MESTO, which has no digit, is tried as item 2.
    if (item == 2 && values.size() >= 4 && !has_digit(text_of(1))) {
        double lat = 0;
        double lon = 0;
        if (meant) {
            return say(Message::check_points_blank_name_fix, {{"name", exports::shown(meant->point.name)},
                                                              {"first", show_text(text_of(0))},
                                                              {"second", show_text(text_of(1))},
                                                              {"fix", fix}});
        }
        // Without a point from the reading of exports, the last two values are taken as the
        // coordinates if both are numbers, and what stands before them as the name.
        if (reads_as_number(text_of(values.size() - 2), lat) && reads_as_number(text_of(values.size() - 1), lon)) {
            // For A B C 45.80 15.17 there are five values, so k runs over 1 and 2 and the name
            // becomes "A B C". Blanks between the parts come out as single spaces.
            std::string name = text_of(0);
            // Appended in two steps: g++ 12 warns of an overlap (-Wrestrict) that " " + a temporary cannot have.
            for (std::size_t k = 1; k + 2 < values.size(); ++k) {
                name += ' ';
                name += text_of(k);
            }
            return say(Message::check_points_blank_name_quote, {{"name", show_text(name)},
                                                                {"first", show_text(text_of(0))},
                                                                {"second", show_text(text_of(1))},
                                                                {"bare", name}});
        }
    }
    // The general case: the value is named, with the rewritten line added when there is one.
    if (!bad.empty()) {
        if (fix.empty()) return say(Message::check_points_not_a_number, {{"value", show_text(bad)}});
        return say(Message::check_points_not_a_number_fix, {{"value", show_text(bad)}, {"fix", fix}});
    }
    // No item is known to be at fault, so the suggestion is all there is to say; it may be empty.
    return fix;
}

PointsSummary PointsCheck::run() {
    // Has to come before anything is reported, because show_text and the trap tests read it.
    encoding_ = encoding_of(bytes_);
    if (!encoding_.trap.empty()) {
        // Reading goes on after this finding, so the report also shows where the program would
        // stop in such a file.
        findings_.add(encoding_kind_, at_line(1, say(Message::check_points_single_bytes, {{"trap", encoding_.trap}})));
    }
    PointReading reading(bytes_);
    for (;;) {
        // Fills point_ and reports which items were received, the bytes the record covers and how
        // the read ended.
        const PointRead read = reading.next(point_);
        const bool holds_anything = read.first_byte < read.end_byte;
        // A read that covers no bytes has no first value to point at, so the place where it ended
        // gives the line.
        const std::size_t line = lines_.line_of(holds_anything ? read.first_byte : read.end_byte);
        const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);

        if (read.outcome.status == Status::end_of_file) {
            if (holds_anything) {
                // Bytes without a complete record at the end of the file are a finding, but are
                // not counted as a record, since the count is raised further down.
                findings_.add(cut_short_kind_, at_line(line, say(Message::check_points_cut_short)));
            }
            break;
        }
        const std::vector<RecordValue> values = record_values(record, values_looked_at);
        if (read.outcome.status == Status::failure) {
            const std::string unread = unread_after(read.end_byte);
            std::string cause = why_rejected(read, line, values);
            // The cause opens a sentence in the message. Only a to z are raised, so a quote mark,
            // a digit or a byte of a longer letter stays as it is.
            if (!cause.empty() && cause[0] >= 'a' && cause[0] <= 'z') {
                cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
            }
            // The program's own words for the error, as it shows them.
            const std::string error = read.outcome.reason();
            // Four messages cover the cases of a known or unknown cause with or without lines left
            // unread, so that no message has an empty place in it.
            const Message stops =
                cause.empty()
                    ? (unread.empty() ? Message::check_points_stops : Message::check_points_stops_unread)
                    : (unread.empty() ? Message::check_points_stops_cause : Message::check_points_stops_cause_unread);
            // Written straight to the output and not added to the findings, so a rejection does
            // not raise the count of warnings; the flag carries it to the summary and the exit
            // status.
            out_ << at_line(line, say(stops, {{"error", error}, {"cause", cause}, {"unread", unread}})) << "\n";
            summary_.rejected = true;
            break;
        }
        // Raised before check_record, which needs it for the first record's wording. The record
        // that ends the points is counted as well.
        ++summary_.records;
        const bool a_point = check_record(line, read, values);

        // A zero coordinate (either sign) ends the points.
        if (grid::ends_points(point_)) {
            const std::string unread = unread_after(read.end_byte);
            // When both coordinates are zero, the latitude is the one named.
            const bool latitude = point_.lat == 0;
            if (unread.empty()) {
                // With nothing after it, a zero coordinate is an ordinary way to end the file, so
                // the line is a note and not a warning. Text after it would go unread, which makes
                // it a finding.
                out_ << at_line(line, say(latitude ? Message::check_points_zero_latitude
                                                   : Message::check_points_zero_longitude))
                     << "\n";
            } else {
                findings_.add(zero_kind_, at_line(line, say(latitude ? Message::check_points_zero_latitude_unread
                                                                     : Message::check_points_zero_longitude_unread,
                                                            {{"unread", unread}})));
            }
            break;
        }
        // A name kept from an earlier record is not checked again, or it would be reported as
        // alike to itself.
        if (read.received[0] && a_point) check_name(line, values.empty() ? std::string() : values[0].text);
        // Runs even when values are missing, because the point is then placed with the kept ones.
        if (a_point) check_position(line);
    }

    // Added only when nothing else was reported. Points outside the grid are findings too, so a
    // file of such points already has its explanation.
    if (summary_.interpolated == 0 && !summary_.rejected && findings_.total() == 0) {
        // A run on it would write a results file of its header only, and end as if all went well.
        findings_.add(no_points_kind_, say(Message::check_points_no_points));
    }
    findings_.close();
    // Points outside for which a likely reason was found; these stay among the warnings.
    summary_.outside_noted = findings_.count(hint_kind_) + findings_.count(plane_kind_);
    summary_.outside = findings_.count(outside_kind_) + summary_.outside_noted;
    summary_.names_alike = findings_.count(alike_kind_);
    // Plain points outside are not warnings. With three plain, one hinted and one plane point and
    // no other finding, outside is 5 and warnings is 2.
    summary_.warnings = findings_.total() - findings_.count(outside_kind_);
    const std::string records = say_count(Message::check_points_records, summary_.records);
    const std::string interpolated = say_count(Message::check_points_interpolated, summary_.interpolated);
    const std::string outside = say_count(Message::check_points_outside_count, summary_.outside);
    const std::string warnings = say_count(Message::check_points_warnings, summary_.warnings);
    std::string summary =
        summary_.warnings == 0
            ? say(Message::check_points_summary,
                  {{"records", records}, {"interpolated", interpolated}, {"outside", outside}, {"warnings", warnings}})
            : say(Message::check_points_summary_kinds, {{"records", records},
                                                        {"interpolated", interpolated},
                                                        {"outside", outside},
                                                        {"warnings", warnings},
                                                        {"kinds", findings_.counts(outside_kind_)}});
    // Wraps the finished summary, so the counts up to the rejected record are still shown.
    if (summary_.rejected) summary = say(Message::check_points_summary_input_error, {{"summary", summary}});
    out_ << summary << "\n";
    return summary_;
}

bool PointsCheck::check_record(std::size_t line, const PointRead& read, const std::vector<RecordValue>& values) {
    // Values cannot be told apart in such a file, but true is returned so that the name and
    // position checks still run.
    if (!encoding_.trap.empty()) return true;
    const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);
    // Gives end_byte when the record is all white space; the record then counts as ending on its
    // own line. A last line beyond `line` means that values were taken from a following line.
    const std::size_t last = last_non_white(bytes_, read.first_byte, read.end_byte);
    const std::size_t last_line = last < read.end_byte ? lines_.line_of(last) : line;
    const auto text_of = [&](std::size_t k) { return k < values.size() ? values[k].text : std::string(); };
    double number = 0;

    // A first value with a decimal point that is a coordinate, not a name ("1.1" may be a name):
    // the record takes the next line's first value, or the point lies inside the grid when
    // the values move up by one.
    // A quoted first value is a name its writer meant as one.
    const std::string first = text_of(0);
    // The emptiness test guards front(), which needs at least one character.
    const bool quoted = !record.empty() && textio::bytes::is_quote(record.front());
    // Take 45.80 15.17 300 without a name: 45.80 becomes the name and 15.17, 300 the point, which
    // is outside, while 45.80, 15.17 may be inside. reads_as_number must stay ahead of the grid
    // test, because it sets the `number` used there.
    if (read.received[0] && !quoted && reads_as_number(first, number) && first.find('.') != std::string::npos &&
        (last_line > line ||
         (grid::outside(area_, point_.lat, point_.lon) && !grid::outside(area_, number, point_.lat)))) {
        findings_.add(
            no_name_kind_,
            at_line(
                line,
                last_line > line
                    ? say(Message::check_points_no_name_column_next_line,
                          {{"number", show_text(first)}, {"line", std::to_string(last_line)}, {"read", read_as()}})
                    : say(Message::check_points_no_name_column, {{"number", show_text(first)}, {"read", read_as()}})));
        // Tells the run to skip the name and position checks, whose findings would only follow
        // from the shifted values. The test for a zero coordinate still applies.
        return false;
    }
    // More values than a point: a decimal comma, degrees and minutes (a name and four numbers)
    // or degrees, minutes and seconds (six numbers) separated by blanks, a name with a blank,
    // or values the read leaves.
    // A name, a latitude, a longitude and other columns (heights, codes): read as meant when
    // the reading of exports reads the line as the same point.
    if (values.size() > 3) {
        bool numbers = true;
        // Stops reading values at the first that is no number. The name in values[0] is left out.
        for (std::size_t k = 1; k < values.size(); ++k) numbers = numbers && reads_as_number(text_of(k), number);
        // The coordinates are compared exactly: both readings start from the same digits, and any
        // difference means that the columns were taken differently. P1 45.80 15.17 300, with a
        // height last, can pass here and is then not reported for its extra value.
        if (const auto meant = export_point(record); meant && numbers &&
                                                    read.received == std::array<bool, 3>{true, true, true} &&
                                                    meant->name == first && meant->point.latitude == point_.lat &&
                                                    meant->point.longitude == point_.lon) {
            check_missing(line, read);
            return true;
        }
        // Plane coordinates with a height: the position check names them.
        if (numbers && looks_like_plane(point_.lat, point_.lon)) {
            // Returning here keeps the same point from being reported twice, once for its extra
            // value and once for its position.
            check_missing(line, read);
            return true;
        }
    }
    if (values.size() > 3) {
        // Shared by both calls of the lambda below, with room for the longer form.
        std::array<double, 6> parts{};
        // True when the record is a name and exactly `numbers` numbers, which go to `parts`.
        const auto name_and_numbers = [&](std::size_t numbers) {
            // The size is tested before anything is stored, so of the two calls below just the one
            // that fits the record can write to `parts`.
            if (values.size() != numbers + 1) return false;
            for (std::size_t k = 0; k < numbers; ++k) {
                if (!reads_as_number(text_of(k + 1), parts[k])) return false;
            }
            return true;
        };
        const bool six_numbers = name_and_numbers(6);
        const bool four_numbers = name_and_numbers(4);
        // Minutes and seconds run from 0 up to but not including 60. A NaN fails these
        // comparisons.
        const auto minutes = [](double m, double s) { return m >= 0 && m < 60 && s >= 0 && s < 60; };
        // A decimal comma first: its halves would pass for degrees and minutes.
        if (const std::string_view comma = decimal_comma(record, first.size()); !comma.empty()) {
            // P1 45,30 15,17 falls apart at its commas into 45 30 15 17, which the next test would
            // accept as 45 degrees 30 minutes and 15 degrees 17 minutes.
            findings_.add(comma_kind_,
                          at_line(line, say(Message::check_points_decimal_comma,
                                            {{"finding", decimal_comma_finding(comma)}, {"read", read_as()}})));
        } else if (four_numbers && parts[0] == std::trunc(parts[0]) && parts[2] == std::trunc(parts[2]) &&
                   minutes(parts[1], 0) && minutes(parts[3], 0)) {
            // P1 45 48 15 10.2 gives 45 + 48/60 = 45.8 and 15 + 10.2/60 = 15.17. Degrees must be
            // whole numbers for this case, while minutes may have decimals.
            const auto decimal = [](double d, double m) { return show_degrees(d + m / 60); };
            findings_.add(minutes_kind_, at_line(line, say(Message::check_points_minutes_blanks,
                                                           {{"angle", show_text(text_of(1) + " " + text_of(2))},
                                                            {"read", read_as()},
                                                            {"latitude", decimal(parts[0], parts[1])},
                                                            {"longitude", decimal(parts[2], parts[3])}})));
        } else if (six_numbers && minutes(parts[1], parts[2]) && minutes(parts[4], parts[5])) {
            // P1 45 48 0 15 10 12 gives 45 + 48/60 + 0/3600 = 45.8 and 15 + 10/60 + 12/3600 =
            // 15.17.
            const auto decimal = [](double d, double m, double s) { return show_degrees(d + m / 60 + s / 3600); };
            findings_.add(minutes_kind_,
                          at_line(line, say(Message::check_points_seconds_blanks,
                                            {{"angle", show_text(text_of(1) + " " + text_of(2) + " " + text_of(3))},
                                             {"read", read_as()},
                                             {"latitude", decimal(parts[0], parts[1], parts[2])},
                                             {"longitude", decimal(parts[3], parts[4], parts[5])}})));
        } else if (values.size() == 4 && reads_as_number(text_of(1), number) &&
                   reads_as_number(text_of(2), number) && reads_as_number(text_of(3), number)) {
            // A name whose second part is a number, as in Novo 2 45.80 15.17, is not rejected: it
            // is read as the name Novo at 2, 45.80. A second part that is no number fails the read
            // instead and is explained by why_rejected.
            findings_.add(blank_name_kind_, at_line(line, say(Message::check_points_blank_name,
                                                              {{"name", show_text(text_of(0) + " " + text_of(1))},
                                                               {"first", show_text(text_of(0))},
                                                               {"second", show_text(text_of(1))},
                                                               {"read", read_as()}})));
        } else {
            // The values looked at may not be all the record holds.
            findings_.add(
                more_values_kind_,
                at_line(line, say(values.size() == values_looked_at ? Message::check_points_more_values_or_more
                                                                    : Message::check_points_more_values,
                                  {{"values", std::to_string(values.size())}, {"read", read_as()}})));
        }
    }
    check_missing(line, read);
    // Added besides any finding above, since a record can hold too many values and also take some
    // from the next line.
    if (last_line > line) {
        findings_.add(runs_on_kind_,
                      at_line(line, say(Message::check_points_runs_on, {{"line", std::to_string(last_line)}})));
    }
    return true;
}

// Goes through the name, latitude and longitude in that order and lists those not received, with
// what point_ holds for them. For "P4 /" after a point at 45.80 15.17, the latitude and longitude
// are missing and 45.8000, 15.1700 is kept.
void PointsCheck::check_missing(std::size_t line, const PointRead& read) {
    static constexpr std::array<Message, 3> item_names{Message::check_points_missing_name,
                                                       Message::check_points_missing_latitude,
                                                       Message::check_points_missing_longitude};
    std::string missing;
    std::string kept;
    std::size_t count = 0;
    for (std::size_t k = 0; k < read.received.size(); ++k) {
        if (read.received[k]) continue;
        // The list grows by wrapping what is there: with all three missing, the first two are
        // joined and that text is joined with the third.
        missing = missing.empty()
                      ? say(item_names[k])
                      : say(Message::check_points_missing_and, {{"items", missing}, {"item", say(item_names[k])}});
        ++count;
        if (!kept.empty()) kept += ", ";
        if (k == 0) kept += show_text(trimmed_name(std::string_view(point_.name.data(), point_.name.size())));
        if (k == 1) kept += show_degrees(point_.lat);
        if (k == 2) kept += show_degrees(point_.lon);
    }
    if (count == 0) return;
    const std::string_view record = bytes_.substr(read.first_byte, read.end_byte - read.first_byte);
    // A slash ends a list-directed record and leaves the remaining items as they were. Without
    // one, the gap is put down to an empty value, as between two commas.
    const std::string cause = say(record.find('/') != std::string_view::npos ? Message::check_points_slash_ends
                                                                             : Message::check_points_empty_value);
    // The first record has no point before it: its items keep what they were given at the start.
    findings_.add(missing_kind_,
                  at_line(line, say_count(summary_.records == 1 ? Message::check_points_missing_at_start
                                                                : Message::check_points_missing_kept,
                                          count, {{"cause", cause}, {"missing", missing}, {"kept", kept}})));
}

// Works with three lengths of the name: as written, as kept in point_, and as shown in its first
// name_shown characters. One name can bring several findings, since the cut and the likeness are
// tested whatever the first test found.
void PointsCheck::check_name(std::size_t line, const std::string& full) {
    const std::string kept = trimmed_name(std::string_view(point_.name.data(), point_.name.size()));
    const std::string shown = std::string(point_.name.data(), grid::name_shown);
    // The mark's bytes come before the first name and are not ASCII, so this case is tested first;
    // otherwise they would be reported as letters of the name.
    if (summary_.records == 1 && encoding_.byte_order_mark) {
        findings_.add(bom_kind_,
                      at_line(line, say(Message::check_points_byte_order_mark, {{"name", show_text(kept)}})));
    } else if (!std::all_of(full.begin(), full.end(), is_printable_ascii)) {
        // The byte at the index of the cut is the first one dropped. If it continues a letter,
        // that letter began before the cut and loses its end. The size tests keep the index within
        // the name.
        const bool split = (full.size() > grid::name_kept && is_utf8_continuation(full[grid::name_kept])) ||
                           (full.size() > grid::name_shown && is_utf8_continuation(full[grid::name_shown]));
        findings_.add(non_ascii_kind_,
                      at_line(line, split ? say(Message::check_points_non_ascii_split,
                                                {{"name", show_text(full)},
                                                 {"kept", std::to_string(grid::name_kept)},
                                                 {"shown", std::to_string(grid::name_shown)}})
                                          : say(Message::check_points_non_ascii, {{"name", show_text(full)}})));
    }
    if (full.size() > grid::name_kept) {
        findings_.add(cut_kind_,
                      at_line(line, say(Message::check_points_name_cut, {{"name", show_text(full)},
                                                                         {"kept", show_text(kept)},
                                                                         {"shown", show_text(trimmed_name(shown))}})));
    }
    // Compares what is shown, so two names that differ only after that length count as alike. The
    // full name and the line go along for the message.
    if (const std::string alike = shown_names_.alike(shown, trimmed_name(shown), line, full); !alike.empty()) {
        findings_.add(alike_kind_, at_line(line, alike));
    }
}

// Gives a point at most one finding. The likely reasons are tried in order, and a point outside
// with no reason found goes to the plain count.
void PointsCheck::check_position(std::size_t line) {
    const double lat = point_.lat;
    const double lon = point_.lon;
    const std::string point = show_text(trimmed_name(std::string_view(point_.name.data(), point_.name.size()))) +
                              " " + show_degrees(lat) + " " + show_degrees(lon);
    // The program's test: a NaN passes it, a bound is outside.
    const auto outside = [&](double a, double b) { return grid::outside(area_, a, b); };
    if (!outside(lat, lon)) {
        // Counts points with a NaN too, because they pass the grid test and the program goes on to
        // interpolate them; the finding names the value that comes out.
        ++summary_.interpolated;
        if (std::isnan(lat) || std::isnan(lon)) {
            findings_.add(nan_kind_,
                          at_line(line, say(Message::check_points_nan,
                                            {{"point", point}, {"value", fixed(interp::failure_value, 4)}})));
        }
        return;
    }
    // Whole degrees as they are ("45"), other bounds to 1/10,000 of a degree.
    const auto bound = [](double degrees) {
        return degrees == std::trunc(degrees) ? show_number(degrees) : show_degrees(degrees);
    };
    const std::string where = say(Message::check_points_outside, {{"point", point},
                                                                  {"south", bound(area_.south)},
                                                                  {"north", bound(area_.north)},
                                                                  {"west", bound(area_.west)},
                                                                  {"east", bound(area_.east)}});
    // Puts a hint behind the common sentence about the point and the bounds, so that sentence
    // reads the same for all kinds.
    const auto with_hint = [&](Message hint) {
        return at_line(line, say(Message::check_points_outside_hint, {{"outside", where}, {"hint", say(hint)}}));
    };
    // Infinite values are held back from this case, so that they get their own hint below.
    if (looks_like_plane(lat, lon) && std::isfinite(lat) && std::isfinite(lon)) {
        findings_.add(plane_kind_, with_hint(Message::check_points_plane));
        return;
    }
    std::optional<Message> hint;
    const auto strictly = [](double x, double low, double high) { return x > low && x < high; };
    if (std::isinf(lat) || std::isinf(lon)) {
        hint = Message::check_points_infinite;
    } else if (!outside(lon, lat)) {
        // A point that fits the grid once latitude and longitude change places, such as 15.17
        // 45.80 on a grid around 45.80 15.17.
        hint = Message::check_points_swapped;
    } else if ((lat == area_.south || lat == area_.north || strictly(lat, area_.south, area_.north)) &&
               (lon == area_.west || lon == area_.east || strictly(lon, area_.west, area_.east))) {
        // Both coordinates lie within the bounds or on them, yet the point is outside, so at least
        // one of them is exactly on a bound.
        hint = Message::check_points_on_bound;
    }
    if (hint) {
        findings_.add(hint_kind_, with_hint(*hint));
    } else {
        // This kind is taken off the warnings in the summary, unlike the hinted ones.
        findings_.add(outside_kind_, at_line(line, where));
    }
}

}  // namespace

// Makes a new checker for each call, so counts and names do not carry over from one file to the
// next.
PointsSummary check_points(std::string_view bytes, const grid::Bounds& area, std::ostream& out) {
    return PointsCheck(bytes, area, out).run();
}

// Without a named grid the default area is used. The bounds are copied out of the loaded grid
// within the same statement, before the temporary result that holds it goes away.
int check_points_command(const std::filesystem::path& points, const std::optional<std::filesystem::path>& grid,
                         std::ostream& out) {
    // A grid named is the grid the program would use: checked as heights checks it.
    const grid::Bounds area = grid ? static_cast<const grid::Bounds&>(*load_grid_in_use(*grid).grid) : grid::default_area;
    // Keeps the whole file in memory for the length of the check, which works on a view of it.
    const std::string bytes = read_whole_file(points);
    const PointsSummary summary = check_points(bytes, area, out);
    // Plain points outside are not warnings but still give 1, so 0 means that all the points read
    // are on the grid and nothing was reported as a warning or rejected.
    return summary.warnings == 0 && summary.outside == 0 && !summary.rejected ? 0 : 1;
}

}  // namespace ploskvin::prep
