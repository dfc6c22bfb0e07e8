#include "ploskvin-prep/heights_table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ostream>

#include "ploskvin-prep/export_words.hpp"
#include "ploskvin-prep/exports/header_words.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

namespace {

using exports::ExportLine;
using exports::ExportReading;
using exports::FileForm;
using exports::LineKind;
using exports::Role;

// The column that holds the heights, and how it was found, in words for the report.
struct HeightColumn {
    std::optional<std::size_t> index;  // from 0
    std::string how;
};

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string header_words(const exports::Header& header) {
    std::string words;
    for (const std::string& word : header.words) words += (words.empty() ? "'" : ", '") + word + "'";
    return words;
}

// A column the header gives to the point is no height column; without a header, the name,
// the latitude and the longitude stand in the first three.
void refuse_point_column(const std::optional<exports::Header>& header, std::size_t index, const std::string& given) {
    if (!header) {
        constexpr Message holds[] = {Message::heights_column_holds_name_unnamed,
                                     Message::heights_column_holds_latitude_unnamed,
                                     Message::heights_column_holds_longitude_unnamed};
        if (index < 3) throw PrepError(say(holds[index], {{"given", given}, {"number", std::to_string(index + 1)}}));
        return;
    }
    if (index >= header->roles.size() || index >= header->words.size()) return;
    const Role role = header->roles[index];
    std::optional<Message> holds;
    if (role == Role::name) holds = Message::heights_column_holds_name;
    if (role == Role::latitude) holds = Message::heights_column_holds_latitude;
    if (role == Role::longitude) holds = Message::heights_column_holds_longitude;
    if (role == Role::easting) holds = Message::heights_column_holds_easting;
    if (role == Role::northing) holds = Message::heights_column_holds_northing;
    if (holds) {
        throw PrepError(
            say(*holds, {{"given", given}, {"number", std::to_string(index + 1)}, {"word", header->words[index]}}));
    }
}

HeightColumn find_height_column(const ExportReading& reading, const HeightsOptions& options);

// The height column, refused when its header word names a length other than the metre.
HeightColumn height_column_in_metres(const ExportReading& reading, const HeightsOptions& options) {
    HeightColumn column = find_height_column(reading, options);
    const std::optional<exports::Header>& header = reading.header();
    if (column.index && header && *column.index < header->words.size()) {
        const std::string& word = header->words[*column.index];
        const std::string unit = exports::length_unit_beside(word);
        if (!unit.empty()) {
            throw PrepError(say(Message::heights_column_other_unit,
                                {{"number", std::to_string(*column.index + 1)},
                                 {"word", word},
                                 {"unit", unit},
                                 {"foot", exports::unit_is_feet(unit) ? say(Message::heights_which_foot) : ""}}));
        }
    }
    return column;
}

// The user's --height-column, else the header's height column; never a guess from the values.
HeightColumn find_height_column(const ExportReading& reading, const HeightsOptions& options) {
    const std::optional<exports::Header>& header = reading.header();
    // A column by its number and its header word: as the subject of a sentence, and as where
    // the heights come from.
    const auto named = [&](std::size_t index, Message bare, Message with_word) {
        const std::string number = std::to_string(index + 1);
        if (header && index < header->words.size()) {
            return say(with_word, {{"number", number}, {"word", header->words[index]}});
        }
        return say(bare, {{"number", number}});
    };
    const auto column = [&](std::size_t index) {
        return named(index, Message::heights_column, Message::heights_column_named);
    };
    const auto from_column = [&](std::size_t index, Message how) {
        return say(how, {{"column", named(index, Message::heights_from_column, Message::heights_from_column_named)}});
    };
    if (options.height_column) {
        const std::string& given = *options.height_column;
        if (all_digits(given)) {
            std::size_t number = 0;
            std::from_chars(given.data(), given.data() + given.size(), number);
            if (number == 0 || given.size() > 6) {
                throw PrepError(say(Message::heights_columns_from_one, {{"given", given}}));
            }
            refuse_point_column(header, number - 1, given);
            return {number - 1, from_column(number - 1, Message::heights_as_option_says)};
        }
        if (!header) throw PrepError(say(Message::heights_word_without_header, {{"given", given}}));
        // Header words as written: 'h' and 'H' are different heights.
        const auto found = std::find(header->words.begin(), header->words.end(), given);
        if (found == header->words.end()) {
            throw PrepError(
                say(Message::heights_word_not_in_header, {{"given", given}, {"words", header_words(*header)}}));
        }
        const auto index = static_cast<std::size_t>(found - header->words.begin());
        refuse_point_column(header, index, given);
        return {index, from_column(index, Message::heights_as_option_says)};
    }
    if (!header) {
        return {std::nullopt, say(options.to_ellipsoidal ? Message::heights_no_header_orthometric
                                                         : Message::heights_no_header_ellipsoidal)};
    }
    std::optional<std::size_t> index =
        header->column(options.to_ellipsoidal ? Role::orthometric_height : Role::ellipsoidal_height);
    // The column this command writes, when OUT is read back to undo the step.
    if (!index && options.to_ellipsoidal) {
        const auto found = std::find(header->words.begin(), header->words.end(), orthometric_column);
        if (found != header->words.end()) index = static_cast<std::size_t>(found - header->words.begin());
    }
    if (index) return {index, from_column(*index, Message::heights_by_header)};
    const std::optional<std::size_t> other =
        header->column(options.to_ellipsoidal ? Role::ellipsoidal_height : Role::orthometric_height);
    if (!other) {
        return {std::nullopt, say(options.to_ellipsoidal ? Message::heights_no_orthometric_column
                                                         : Message::heights_no_ellipsoidal_column)};
    }
    return {std::nullopt, say(options.to_ellipsoidal ? Message::heights_no_orthometric_column_ellipsoidal_there
                                                     : Message::heights_no_ellipsoidal_column_orthometric_there,
                              {{"column", column(*other)}})};
}

// A text as one field of the file: between double quotes when it holds the delimiter (or,
// in a blank-separated file, a blank) or a line end, its own double quotes written as
// apostrophes; an empty field of a blank-separated file as "", since blanks alone do not
// keep its place.
void append_field(std::string& tail, std::string_view text, char delimiter) {
    bool quote = delimiter == ' ' && text.empty();
    for (const char c : text) {
        quote = quote || c == delimiter || c == '"' || c == '\r' || c == '\n' || (delimiter == ' ' && c == '\t');
    }
    tail += delimiter;
    if (!quote) {
        tail += text;
        return;
    }
    tail += '"';
    for (const char c : text) tail += c == '"' ? '\'' : c;
    tail += '"';
}

// A height in metres to 4 decimals with the file's decimal mark.
void append_metres(std::string& tail, double metres, const FileForm& form) {
    FourDecimals text(metres);
    char* const digits = text.digits + text.first;
    if (form.decimal_mark != '.') std::replace(digits, digits + text.size, '.', form.decimal_mark);
    // Digits, a sign and the decimal mark (or asterisks) need quotes only where the
    // delimiter is the decimal mark.
    if (form.delimiter == form.decimal_mark) return append_field(tail, text.view(), form.delimiter);
    tail += form.delimiter;
    tail += text.view();
}

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 added to OUT in IN's encoding; ASCII stands as it is in UTF-8 and Windows-1250.
// An ASCII file is what Excel reads as Windows-1250: its notes are written so.
void append_encoded(std::string& out, std::string_view utf8, const FileForm& form) {
    const bool eight_bit = form.encoding == exports::Encoding::windows_1250 || form.ascii;
    const bool as_is = (form.encoding == exports::Encoding::utf8 && !form.ascii) || (eight_bit && ascii(utf8));
    if (as_is) {
        out += utf8;
    } else if (form.ascii) {
        FileForm windows_1250;
        windows_1250.encoding = exports::Encoding::windows_1250;
        out += exports::encode(utf8, windows_1250);
    } else {
        out += exports::encode(utf8, form);
    }
}

std::string_view byte_order_mark(const FileForm& form) {
    if (!form.byte_order_mark) return {};
    switch (form.encoding) {
        case exports::Encoding::utf8: return "\xEF\xBB\xBF";
        case exports::Encoding::utf16_le: return "\xFF\xFE";
        case exports::Encoding::utf16_be: return "\xFE\xFF";
        default: return {};
    }
}

Message delimiter_words(char delimiter) {
    switch (delimiter) {
        case ';': return Message::heights_columns_semicolons;
        case ',': return Message::heights_columns_commas;
        case '\t': return Message::heights_columns_tabs;
        default: return Message::heights_columns_blanks;
    }
}

// The parts of the summary line, each its own message, joined by commas.
void join(std::string& parts, const std::string& part) {
    if (!parts.empty()) parts += ", ";
    parts += part;
}

}  // namespace

HeightsRows::HeightsRows(const ExportReading& reading, const GridInUse& grid_in_use, const HeightsOptions& options,
                         std::ostream& report)
    : grid_(*grid_in_use.grid), options_(options), geoid_(*grid_in_use.grid), report_(report), findings_(report) {
    if (!reading.readable()) throw PrepError(failure_of(reading.failure()));
    form_ = reading.form();
    slovenian_ = reading.header() && reading.header()->slovenian;
    const FileForm& form = form_;
    report << say(!form.decimal_mark_told       ? Message::heights_read_as_no_numbers
                  : form.decimal_mark == ','   ? Message::heights_read_as_decimal_commas
                                               : Message::heights_read_as_decimal_points,
                  {{"how", form_of(form)}, {"columns", say(delimiter_words(form.delimiter))}})
           << "\n";
    const HeightColumn height = height_column_in_metres(reading, options);
    height_ = {height.index, height.how};
    if (height.index) {
        report << say(options.to_ellipsoidal ? Message::heights_ellipsoidal_from : Message::heights_orthometric_from,
                      {{"column", height.how}})
               << "\n";
    } else {
        report << say(Message::heights_no_heights, {{"why", height.how}}) << "\n";
    }

    const grid::GridStore& grid = grid_;
    outside_note_ = say(Message::heights_note_outside, {{"south", show_degrees(grid.south)},
                                                        {"north", show_degrees(grid.north)},
                                                        {"west", show_degrees(grid.west)},
                                                        {"east", show_degrees(grid.east)}});
    near_edge_note_ = say(Message::heights_note_near_edge);
    no_window_note_ = say(Message::heights_note_no_window);
    unreadable_kind_ = findings_.kind(Message::heights_rows_unreadable, Message::heights_rows_unreadable_label);
    outside_kind_ = findings_.kind(Message::heights_points_outside, Message::heights_points_outside_label);
    fell_back_kind_ =
        findings_.kind(Message::heights_spline_points_near_edge, Message::heights_spline_points_near_edge_label);
    no_height_kind_ = findings_.kind(Message::heights_rows_without_height, Message::heights_rows_without_height_label);
    no_window_kind_ =
        findings_.kind(Message::heights_points_without_value, Message::heights_points_without_value_label);
}

std::string_view HeightsRows::start() const { return byte_order_mark(form_); }

void RowWidths::add(exports::ExportReading& reading) {
    std::size_t columns = 0;
    std::size_t number = 0;
    bool empty = false;
    while (reading.next_columns(columns, number, empty)) {
        if (columns == 0) continue;
        // Empty rows are given no new cells, but theirs count for the widest row.
        if (!empty) {
            ++rows;
            cells += columns;
        }
        if (columns > widest) {
            widest = columns;
            line = number;
        }
    }
}

void HeightsRows::columns_before(const RowWidths& widths, std::uint64_t in_size) {
    if (form_.delimiter == ' ') return;
    // OUT stays within a small multiple of IN: padding to a row far wider than the others is
    // refused, not written.
    const std::uint64_t padding = widths.widest * widths.rows - widths.cells;
    const std::uint64_t unit = form_.encoding == exports::Encoding::utf16_le || form_.encoding == exports::Encoding::utf16_be ? 2 : 1;
    if (padding * unit > in_size) {
        throw PrepError(say(Message::heights_widest_row_too_wide,
                            {{"line", std::to_string(widths.line)},
                             {"columns", std::to_string(widths.widest)},
                             {"megabytes", fixed(static_cast<double>(padding * unit) / (1 << 20), 1)}}));
    }
    widest_ = widths.widest;
}

void HeightsRows::add(const ExportLine& line, std::string& out) {
    const FileForm& form = form_;
    const char delimiter = form.delimiter;
    const HeightsOptions& options = options_;
    HeightsCounts& counts = counts_;
    std::string& tail = tail_;
    std::string& note = note_;
    if (line.left_out && line.left_out->kind == exports::LeftOutKind::quote_too_long) {
        throw PrepError(say(Message::heights_line_note, {{"line", std::to_string(line.number)}, {"note", reason_of(line)}}));
    }
    out += line.raw;
    tail.clear();
    // The new columns stand after the widest row, so that they stand under their names.
    const auto pad = [&] {
        if (delimiter == ' ') return;
        for (std::size_t k = line.columns; k < widest_; ++k) tail += delimiter;
    };
    if (line.left_out && line.left_out->kind == exports::LeftOutKind::unterminated_quote) {
        // The rest of the file is its last cell: what is added would stand inside it.
        ++counts.data_rows;
        ++counts.unreadable;
        const std::string said = say(Message::heights_note_not_read, {{"reason", reason_of(line)}});
        findings_.add(unreadable_kind_, [&] {
            return say(Message::heights_line_note, {{"line", std::to_string(line.number)}, {"note", said}});
        });
        out += line.line_end;
        return;
    }
    if (line.kind == LineKind::header) {
        pad();
        append_field(tail, n_column, delimiter);
        if (height_.index) {
            append_field(tail, options.to_ellipsoidal ? ellipsoidal_column : orthometric_column, delimiter);
        }
        append_field(tail, slovenian_ ? "Metoda" : "method", delimiter);
        append_field(tail, slovenian_ ? "Opomba" : "note", delimiter);
    } else if (line.kind == LineKind::data) {
        ++counts.data_rows;
        pad();
        const auto listed = [&line](const std::string& text) {
            return say(Message::heights_line_note, {{"line", std::to_string(line.number)}, {"note", text}});
        };
        note.clear();
        std::optional<double> n;
        std::optional<double> result;
        std::string_view method;
        if (!line.point) {
            ++counts.unreadable;
            note = line.left_out ? say(Message::heights_note_not_read, {{"reason", reason_of(line)}})
                                 : say(Message::heights_note_not_read_no_point);
            findings_.add(unreadable_kind_, [&] { return listed(note); });
        } else {
            const exports::Point& point = *line.point;
            const auto at_point = [&point, &line](Message how, const std::string& text) {
                return say(how, {{"line", std::to_string(line.number)},
                                 {"name", point.name},
                                 {"latitude", point.latitude_text},
                                 {"longitude", point.longitude_text},
                                 {"note", text}});
            };
            const PointN answer = program_n(geoid_, grid_, point.latitude, point.longitude, options.method);
            if (answer.kind == PointN::Kind::outside) {
                ++counts.outside;
                note = outside_note_;
                findings_.add(outside_kind_, [&] { return at_point(Message::heights_line_point_is, note); });
            } else if (answer.kind == PointN::Kind::no_window) {
                ++counts.no_window;
                note = no_window_note_;
                findings_.add(no_window_kind_, [&] { return at_point(Message::heights_line_point_note, note); });
            } else {
                n = answer.n;
                method = answer.used == interp::Method::spline ? "S" : "B";
                ++counts.with_n;
                if (answer.fell_back) {
                    ++counts.fell_back;
                    note = near_edge_note_;
                    findings_.add(fell_back_kind_, [&] { return at_point(Message::heights_line_point_is, note); });
                }
                if (height_.index) {
                    const std::size_t column = *height_.index;
                    // Blank-separated: the words after the point's, however many words its name
                    // and coordinates took.
                    const std::size_t cell = line.separator == ' ' && column >= 3 ? line.point_end + column - 3 : column;
                    const exports::NumberCell given =
                        cell < line.fields.size() ? exports::read_number(line.fields[cell], form) : exports::NumberCell{};
                    // No height on Earth lies beyond these (the Dead Sea's shore, Everest).
                    const bool on_earth = given.value && *given.value >= -500 && *given.value <= 9000;
                    if (on_earth) {
                        result = options.to_ellipsoidal ? *given.value + *n : *given.value - *n;
                        ++counts.heights;
                        if (given.decimals > 4) ++more_decimals_;
                    } else {
                        ++counts.no_height;
                        const std::string number = std::to_string(column + 1);
                        const bool orthometric = options.to_ellipsoidal;
                        const std::string_view text = cell < line.fields.size() ? line.fields[cell].text : "";
                        const Message id =
                            text.empty()               ? (orthometric ? Message::heights_note_no_orthometric
                                                                      : Message::heights_note_no_ellipsoidal)
                            : given.value              ? (orthometric ? Message::heights_note_orthometric_beyond_earth
                                                                      : Message::heights_note_ellipsoidal_beyond_earth)
                            : given.point_or_thousands ? (orthometric ? Message::heights_note_orthometric_thousands
                                                                      : Message::heights_note_ellipsoidal_thousands)
                                                       : (orthometric ? Message::heights_note_orthometric_not_number
                                                                      : Message::heights_note_ellipsoidal_not_number);
                        const std::string why = say(id, {{"number", number}, {"text", text}});
                        note += (note.empty() ? "" : "; ") + why;
                        findings_.add(no_height_kind_, [&] { return at_point(Message::heights_line_point_note, why); });
                    }
                }
            }
        }
        if (n) {
            append_metres(tail, *n, form);
        } else {
            append_field(tail, "", delimiter);
        }
        if (height_.index) {
            if (result) {
                append_metres(tail, *result, form);
            } else {
                append_field(tail, "", delimiter);
            }
        }
        append_field(tail, method, delimiter);
        append_field(tail, note, delimiter);
    }
    append_encoded(out, tail, form);
    out += line.line_end;
}

void HeightsRows::finish() {
    const HeightsCounts& counts = counts_;
    const HeightsOptions& options = options_;
    std::ostream& report = report_;
    if (counts.data_rows == 0) throw PrepError(say(Message::heights_no_rows));
    findings_.close();
    const auto counted = [](Message id, std::size_t count) { return say(id, {{"count", std::to_string(count)}}); };
    std::string given = counted(Message::heights_n_for, counts.with_n);
    if (height_column()) {
        join(given, counted(options.to_ellipsoidal ? Message::heights_ellipsoidal_for : Message::heights_orthometric_for,
                            counts.heights));
    }
    std::string missing = counted(Message::heights_outside, counts.outside);
    join(missing, say_count(Message::heights_unreadable, counts.unreadable));
    if (options.method == interp::Method::spline) join(missing, counted(Message::heights_near_edge, counts.fell_back));
    if (height_column()) join(missing, counted(Message::heights_without_height, counts.no_height));
    if (counts.no_window > 0) join(missing, counted(Message::heights_without_value, counts.no_window));
    report << say_count(Message::heights_summary, counts.data_rows, {{"given", given}, {"missing", missing}}) << "\n";
    if (more_decimals_ > 0) {
        const bool back = options.to_ellipsoidal;
        report << say_count(Message::heights_more_decimals, more_decimals_,
                            {{"given", back ? "H" : "h"}, {"written", back ? "h" : "H"}})
               << "\n";
    }
}

HeightsTable add_heights(std::string_view in_bytes, const GridInUse& grid, const HeightsOptions& options,
                         std::ostream& report) {
    ExportReading reading(in_bytes, {.plane = options.plane});
    HeightsRows rows(reading, grid, options, report);
    ExportReading widths = reading;
    RowWidths widest;
    widest.add(widths);
    rows.columns_before(widest, in_bytes.size());
    HeightsTable table;
    // The columns added take about as many bytes as a short row holds: one allocation serves.
    table.text.reserve(2 * in_bytes.size());
    table.text += rows.start();
    ExportLine line;
    while (reading.next(line)) rows.add(line, table.text);
    rows.finish();
    table.counts = rows.counts();
    table.height_column = rows.height_column();
    return table;
}

}  // namespace ploskvin::prep
