/*
 * Turns an export into the text of a points file in one pass: ExportReading gives a line at a
 * time, and each data line ends either as one record in the text or as one line left out, with its
 * reason. The name takes its steps in a fixed order, ASCII letters, cut, quoting, because each
 * step works on the result of the one before; the coordinates go out in the texts the reading
 * gave. The command writes its file after the whole conversion, and only when at least one point
 * came of it.
 */
#include "ploskvin-prep/convert_points.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "grid/points.hpp"
#include "ploskvin-prep/export_words.hpp"
#include "ploskvin-prep/exports/angles.hpp"
#include "ploskvin-prep/exports/text_encoding.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/point_reading.hpp"

namespace ploskvin::prep {

namespace {

using exports::CoordinateForm;
using exports::ExportLine;
using exports::ExportReading;
using exports::LineKind;
using exports::shown;
using exports::trimmed;

// The double the program reads from a decimal text.
double read_as_program(const std::string& text) {
    double value = 0;
    reads_as_number(text, value);
    return value;
}

}  // namespace

Conversion convert_points(std::string_view bytes, std::ostream& report, exports::ReadOptions options) {
    Conversion conversion;
    ExportReading reading(bytes, options);
    // An input that cannot be read gives two lines of report and a Conversion still at 0 points,
    // which the command answers with status 1 and no file.
    if (!reading.readable()) {
        report << say(Message::convert_points_cannot_read, {{"reason", failure_of(reading.failure())}}) << "\n";
        report << say(Message::convert_points_no_point_written) << "\n";
        return conversion;
    }
    report << say(Message::convert_points_read_as, {{"how", form_of(reading.form())}}) << "\n";

    // The kinds are set up before the first line is read; the numbers they give back are what the
    // calls to add and count below go by.
    Findings findings(report);
    const int header_kind =
        findings.kind(Message::convert_points_header_lines, Message::convert_points_header_lines_label);
    const int left_out_kind =
        findings.kind(Message::convert_points_lines_left_out, Message::convert_points_lines_left_out_label);
    const int plane_kind =
        findings.kind(Message::convert_points_points_from_d96tm, Message::convert_points_points_from_d96tm_label);
    const int comma_kind =
        findings.kind(Message::convert_points_decimal_commas, Message::convert_points_decimal_commas_label);
    const int minutes_kind = findings.kind(Message::convert_points_degrees_minutes_seconds,
                                           Message::convert_points_degrees_minutes_seconds_label);
    const int letters_kind = findings.kind(Message::convert_points_names_outside_ascii,
                                           Message::convert_points_names_outside_ascii_label);
    const int quoted_kind =
        findings.kind(Message::convert_points_names_quoted, Message::convert_points_names_quoted_label);
    const int cut_kind = findings.kind(Message::convert_points_names_cut, Message::convert_points_names_cut_label);
    const int alike_kind =
        findings.kind(Message::convert_points_names_alike, Message::convert_points_names_alike_label);

    ShownNames shown_names;
    std::size_t data_lines = 0;
    ExportLine line;
    while (reading.next(line)) {
        // The line's number, for the lines that have something to say.
        const auto at = [&] { return std::to_string(line.number); };
        // An empty line is no data line: counting it would break the sum of points and lines left
        // out.
        if (line.kind == LineKind::empty) continue;
        if (line.kind == LineKind::header) {
            // Relies on the reading holding its header by the time it hands out a line of this
            // kind.
            const exports::Header& header = *reading.header();
            // A role without a column gives an empty word, so the name can be passed along below
            // even when the header has none.
            const auto word = [&](exports::Role role) {
                const auto column = header.column(role);
                return column ? shown(header.words[*column]) : std::string();
            };
            const auto name = header.column(exports::Role::name);
            std::string columns;
            // Latitude and longitude come first: a header that names both pairs is told by them.
            // Half a pair, such as a latitude alone, leaves `columns` empty, and the header is
            // then listed without its columns.
            if (header.column(exports::Role::latitude) && header.column(exports::Role::longitude)) {
                columns = say(name ? Message::convert_points_columns_name_latitude_longitude
                                   : Message::convert_points_columns_latitude_longitude,
                              {{"name", word(exports::Role::name)},
                               {"latitude", word(exports::Role::latitude)},
                               {"longitude", word(exports::Role::longitude)}});
            } else if (header.column(exports::Role::easting) && header.column(exports::Role::northing)) {
                const Message plane = header.names_d96tm
                                          ? (name ? Message::convert_points_columns_name_d96tm
                                                  : Message::convert_points_columns_d96tm)
                                          : (name ? Message::convert_points_columns_name_plane_not_told
                                                  : Message::convert_points_columns_plane_not_told);
                columns = say(plane, {{"name", word(exports::Role::name)},
                                      {"easting", word(exports::Role::easting)},
                                      {"northing", word(exports::Role::northing)}});
            }
            // Three words are at most a name and a pair, so the wording with other columns starts
            // at the fourth: name, latitude, longitude and height take it.
            const Message header_line = columns.empty()            ? Message::convert_points_header_line
                                        : header.words.size() > 3 ? Message::convert_points_header_line_columns_others
                                                                  : Message::convert_points_header_line_columns;
            findings.add(header_kind,
                         say(header_line, {{"line", at()}, {"text", shown(line.text)}, {"columns", columns}}));
            continue;
        }
        // Counted before the point is looked at: from here each line adds one to either `left_out`
        // or `points`, which keeps the sum the summary tells.
        ++data_lines;
        if (!line.point) {
            // reason_of reads line.left_out without a check, so it may be called only for a data
            // line that came without a point.
            findings.add(left_out_kind, say(Message::convert_points_left_out, {{"line", at()},
                                                                              {"reason", reason_of(line)},
                                                                              {"text", shown(line.text)}}));
            ++conversion.left_out;
            continue;
        }
        const exports::Point& point = *line.point;
        const auto coordinates_said = [&](Message id) {
            return say(id, {{"line", at()}, {"latitude", point.latitude_text}, {"longitude", point.longitude_text}});
        };
        // One finding is enough for a plane point: it already tells the coordinates written, so
        // decimal commas in the same line are not listed as well.
        if (point.form == CoordinateForm::plane_d96tm) {
            findings.add(plane_kind, coordinates_said(Message::convert_points_from_d96tm));
        } else if (point.decimal_comma) {
            findings.add(comma_kind, coordinates_said(Message::convert_points_decimal_commas_written));
        }
        // Stands apart from the choice above: a point in this form that also had decimal commas is
        // listed under both kinds.
        if (point.form == CoordinateForm::degrees_minutes_seconds) {
            findings.add(minutes_kind, coordinates_said(Message::convert_points_degrees_minutes_seconds_written));
        }
        // Must come before the cut, which counts bytes: in ASCII a letter is one byte, so no
        // letter can be split.
        const std::string name = exports::ascii_name(point.name);
        if (name != point.name) {
            findings.add(letters_kind, say(Message::convert_points_name_outside_ascii,
                                           {{"line", at()}, {"name", shown(point.name)}, {"written", shown(name)}}));
        }
        // The file holds the name as the program keeps it, so that it says what the program reads.
        const std::string kept = trimmed_name(std::string_view(name).substr(0, grid::name_kept));
        std::string shown_as = kept.substr(0, grid::name_shown);
        // Measured on the ASCII name before the cut. With 6 bytes kept, a name of 8 bytes is
        // listed, and one of exactly 6 is not.
        if (name.size() > grid::name_kept) {
            findings.add(cut_kind, say_count(Message::convert_points_name_cut, grid::name_kept,
                                             {{"line", at()},
                                              {"name", shown(name)},
                                              {"written", shown(kept)},
                                              {"shown", shown(trimmed(shown_as))}}));
        }
        const std::string coordinates = point.latitude_text + " " + point.longitude_text;
        // The values are read back from the texts that go into the file, so that the choice of
        // quoting rests on the numbers a run will get from this record.
        const std::string written = written_name(kept, coordinates, read_as_program(point.latitude_text),
                                                 read_as_program(point.longitude_text));
        if (written != kept) {
            findings.add(quoted_kind, say(Message::convert_points_name_quoted, {{"line", at()}, {"name", written}}));
        }
        // At most name_shown bytes long by now, so this only pads: names are compared at their
        // full width in the results. An empty answer from alike means there is nothing to list.
        shown_as.resize(grid::name_shown, ' ');
        if (const std::string alike = shown_names.alike(shown_as, trimmed(shown_as), line.number, name);
            !alike.empty()) {
            findings.add(alike_kind, say(Message::convert_points_line_finding, {{"line", at()}, {"finding", alike}}));
        }
        // One record, such as T1 46.05 14.5 with its line end: latitude goes before longitude,
        // whichever column came first in the export.
        conversion.text += written + " " + coordinates + "\r\n";
        ++conversion.points;
    }
    // After the last add and before the summary, so that the summary stays the report's last line.
    findings.close();
    // Every line that holds data is written or listed: the counts say so.
    const std::string lines = say_count(Message::convert_points_data_lines, data_lines);
    const std::string points = say_count(Message::convert_points_points_written, conversion.points);
    const std::string left_out = say_count(Message::convert_points_lines_left_out, conversion.left_out);
    // Lines left out and headers are findings but change no point. With 6 findings, 2 of them
    // lines left out and 1 a header, 3 changes remain. A point can count more than once, for a cut
    // name and for its commas.
    const std::size_t changes = findings.total() - findings.count(left_out_kind) - findings.count(header_kind);
    if (changes > 0) {
        report << say(Message::convert_points_summary_changes, {{"lines", lines},
                                                                {"points", points},
                                                                {"left_out", left_out},
                                                                {"changes", findings.counts(left_out_kind)}});
    } else {
        report << say(Message::convert_points_summary, {{"lines", lines}, {"points", points}, {"left_out", left_out}});
    }
    report << "\n";
    return conversion;
}

int convert_points_command(const std::filesystem::path& in, const std::filesystem::path& out, bool replace,
                           std::ostream& report, exports::ReadOptions options) {
    // The export is never the output, whatever name reaches it.
    refuse_to_replace(out, replace, {in});
    const std::string bytes = read_whole_file(in);
    const Conversion conversion = convert_points(bytes, report, options);
    // A file of no points would run as a clean run that gives nothing.
    if (conversion.points == 0) {
        report << say(Message::convert_points_nothing_to_write, {{"file", out.string()}}) << "\n";
        return 1;
    }
    // Made only now that there is text to write: a run without points has already returned.
    PartFile part(out, replace, {in});
    part.write(conversion.text);
    part.commit(report, say(Message::convert_points_wrote, {{"file", out.string()}}));
    // Status 1 can come with a written file: of 10 data lines with 2 left out, 8 points are
    // written and the status is 1.
    return conversion.left_out == 0 ? 0 : 1;
}

}  // namespace ploskvin::prep
