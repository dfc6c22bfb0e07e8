#include "ploskvin-prep/convert_points.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "grid/points.hpp"
#include "ploskvin-prep/angles.hpp"
#include "ploskvin-prep/exports/text_encoding.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/point_reading.hpp"

namespace ploskvin::prep {

namespace {

using exports::CoordinateForm;
using exports::ExportLine;
using exports::ExportReading;
using exports::LineKind;
using exports::shown;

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
    if (!reading.readable()) {
        report << "the file cannot be read: " << reading.failure() << "\n";
        report << "no point written\n";
        return conversion;
    }
    report << "read as " << reading.form().how << "\n";

    Findings findings(report);
    const int header_kind = findings.kind("header line", "header lines");
    const int left_out_kind = findings.kind("line left out", "lines left out");
    const int plane_kind = findings.kind("point from D96/TM", "points from D96/TM");
    const int comma_kind = findings.kind("decimal comma", "decimal commas");
    const int minutes_kind = findings.kind("degrees-minutes-seconds", "degrees-minutes-seconds");
    const int letters_kind = findings.kind("name with letters outside ASCII", "names with letters outside ASCII");
    const int quoted_kind = findings.kind("name quoted", "names quoted");
    const int cut_kind = findings.kind("name cut", "names cut");
    const int alike_kind = findings.kind("name alike in the results", "names alike in the results");

    ShownNames shown_names;
    std::size_t data_lines = 0;
    ExportLine line;
    while (reading.next(line)) {
        const std::string at = "line " + std::to_string(line.number) + ": ";
        if (line.kind == LineKind::empty) continue;
        if (line.kind == LineKind::header) {
            const exports::Header& header = *reading.header();
            std::string how;
            const auto word = [&](exports::Role role) {
                const auto column = header.column(role);
                return column ? shown(header.words[*column]) : std::string();
            };
            const auto name = header.column(exports::Role::name);
            if (header.column(exports::Role::latitude) && header.column(exports::Role::longitude)) {
                how = "; its columns give " + (name ? "the name (" + shown(header.words[*name]) + "), " : std::string()) +
                      "latitude (" + word(exports::Role::latitude) + ") and longitude (" +
                      word(exports::Role::longitude) + ")";
            } else if (header.column(exports::Role::easting) && header.column(exports::Role::northing)) {
                how = "; its columns give " + (name ? "the name (" + shown(header.words[*name]) + "), " : std::string()) +
                      "easting (" + word(exports::Role::easting) + ") and northing (" +
                      word(exports::Role::northing) + ")" +
                      (header.names_d96tm ? " in D96/TM" : ": D96/TM or D48/GK is not told");
            }
            if (!how.empty() && header.words.size() > 3) how += ", the other columns are left as they are";
            findings.add(header_kind, at + "a header line, left out: " + shown(line.text) + how);
            continue;
        }
        ++data_lines;
        if (!line.point) {
            findings.add(left_out_kind, at + "left out: " + line.left_out->reason + ": " + shown(line.text));
            ++conversion.left_out;
            continue;
        }
        const exports::Point& point = *line.point;
        if (point.form == CoordinateForm::plane_d96tm) {
            findings.add(plane_kind, at + "D96/TM easting and northing written as latitude and longitude: " +
                                         point.latitude_text + " " + point.longitude_text);
        } else if (point.decimal_comma) {
            findings.add(comma_kind, at + "decimal commas written as points: " + point.latitude_text + " " +
                                         point.longitude_text);
        }
        if (point.form == CoordinateForm::degrees_minutes_seconds) {
            findings.add(minutes_kind, at + "degrees, minutes and seconds written as decimal degrees: " +
                                           point.latitude_text + " " + point.longitude_text);
        }
        const std::string name = exports::ascii_name(point.name);
        if (name != point.name) {
            findings.add(letters_kind, at + "the name " + shown(point.name) + " is written " + shown(name) +
                                           " (letters outside ASCII as their base letters, other signs as _)");
        }
        // The file holds the name as the program keeps it, so that it says what the program reads.
        const std::string kept = trimmed_name(std::string_view(name).substr(0, grid::name_kept));
        std::string shown_as = kept.substr(0, grid::name_shown);
        if (name.size() > grid::name_kept) {
            findings.add(cut_kind, at + "the name " + shown(name) + " is written " + shown(kept) + ", the " +
                                       std::to_string(grid::name_kept) +
                                       " bytes the program keeps of it (results show " +
                                       shown(trimmed(shown_as)) + ")");
        }
        const std::string coordinates = point.latitude_text + " " + point.longitude_text;
        const std::string written = written_name(kept, coordinates, read_as_program(point.latitude_text),
                                                 read_as_program(point.longitude_text));
        if (written != kept) {
            findings.add(quoted_kind, at + "the name " + written +
                                          " is quoted: it holds a blank, comma, semicolon, slash, quote or repeat "
                                          "count that would end or split it");
        }
        shown_as.resize(grid::name_shown, ' ');
        if (const std::string alike = shown_names.alike(shown_as, trimmed(shown_as), line.number, name);
            !alike.empty()) {
            findings.add(alike_kind, at + alike);
        }
        conversion.text += written + " " + coordinates + "\r\n";
        ++conversion.points;
    }
    findings.close();
    // Every line that holds data is written or listed: the counts say so.
    report << counted(data_lines, "data line", "data lines") << ": " << counted(conversion.points, "point", "points")
           << " written, " << counted(conversion.left_out, "line", "lines") << " left out";
    const std::size_t changes = findings.total() - findings.count(left_out_kind) - findings.count(header_kind);
    if (changes > 0) report << "; changes: " << findings.counts(left_out_kind);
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
        report << "no point to write: " << out.string() << " is not written\n";
        return 1;
    }
    write_whole_file(out, conversion.text, {in});
    report << "wrote " << out.string() << "\n";
    return conversion.left_out == 0 ? 0 : 1;
}

}  // namespace ploskvin::prep
