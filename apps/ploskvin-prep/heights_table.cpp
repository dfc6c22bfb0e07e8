#include "ploskvin-prep/heights_table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// A column the header gives to the point is no height column.
void refuse_point_column(const std::optional<exports::Header>& header, std::size_t index, const std::string& given) {
    if (!header || index >= header->roles.size() || index >= header->words.size()) return;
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
// in a blank-separated file, a blank), its own double quotes written as apostrophes; an
// empty field of a blank-separated file as "", since blanks alone do not keep its place.
void append_field(std::string& tail, std::string_view text, char delimiter) {
    bool quote = delimiter == ' ' && text.empty();
    for (const char c : text) quote = quote || c == delimiter || c == '"' || (delimiter == ' ' && c == '\t');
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
void append_encoded(std::string& out, std::string_view utf8, const FileForm& form) {
    const bool as_is = form.encoding == exports::Encoding::utf8 ||
                       (form.encoding == exports::Encoding::windows_1250 && ascii(utf8));
    if (as_is) {
        out += utf8;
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

// The columns of a line as written (empty ones at its end included, which the reading's
// fields leave out): its delimiters outside quoted fields, plus one; or `enough`, when it
// has at least as many. A field is quoted when
// a double quote opens it (the seconds sign of 46°03'04.5" opens nothing). `raw` in the
// file's encoding; the delimiter is never blank here.
std::size_t columns_written(std::string_view raw, const FileForm& form, std::size_t enough = SIZE_MAX) {
    const bool utf16 = form.encoding == exports::Encoding::utf16_le || form.encoding == exports::Encoding::utf16_be;
    if (!utf16 && raw.find('"') == std::string_view::npos) {
        // No double quote: every delimiter counts, up to `enough`.
        std::size_t columns = 1;
        for (std::size_t at = raw.find(form.delimiter); at != std::string_view::npos && columns < enough;
             at = raw.find(form.delimiter, at + 1)) {
            ++columns;
        }
        return columns;
    }
    const std::size_t step = utf16 ? 2 : 1;
    std::size_t columns = 1;
    bool quoted = false;
    bool field_start = true;
    for (std::size_t at = 0; at + step <= raw.size(); at += step) {
        unsigned unit = static_cast<unsigned char>(raw[at]);
        if (utf16) {
            const auto second = static_cast<unsigned char>(raw[at + 1]);
            unit = form.encoding == exports::Encoding::utf16_le ? unit | second << 8 : unit << 8 | second;
        }
        if (quoted) {
            quoted = unit != '"';
        } else if (unit == static_cast<unsigned char>(form.delimiter)) {
            ++columns;
            field_start = true;
        } else if (unit == '"' && field_start) {
            quoted = true;
            field_start = false;
        } else if (unit != ' ') {
            field_start = false;
        }
    }
    return columns;
}

// The columns N_EGM2008 and method|Metoda on either side of H_EGM2008 at `height` (from 0):
// an OUT of this command, read back. None for any other column.
std::optional<std::pair<std::size_t, std::size_t>> made_by_columns(const std::optional<exports::Header>& header,
                                                                   std::size_t height) {
    if (!header || height == 0 || height + 1 >= header->words.size()) return std::nullopt;
    const std::vector<std::string>& words = header->words;
    const bool method = words[height + 1] == "method" || words[height + 1] == "Metoda";
    if (words[height] != orthometric_column || words[height - 1] != n_column || !method) return std::nullopt;
    return std::pair{height - 1, height + 1};
}

// The method a method cell names: this command writes B or S.
std::optional<interp::Method> named_method(std::string_view cell) {
    if (cell == "B") return interp::Method::bilinear;
    if (cell == "S") return interp::Method::spline;
    return std::nullopt;
}

std::string_view method_name(interp::Method method) {
    return method == interp::Method::spline ? "spline" : "bilinear";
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
    if (!reading.readable()) throw PrepError(reading.failure());
    form_ = reading.form();
    slovenian_ = reading.header() && reading.header()->slovenian;
    const FileForm& form = form_;
    report << say(form.decimal_mark == ',' ? Message::heights_read_as_decimal_commas
                                            : Message::heights_read_as_decimal_points,
                  {{"how", form.how}, {"columns", say(delimiter_words(form.delimiter))}})
           << "\n";
    const HeightColumn height = find_height_column(reading, options);
    height_ = {height.index, height.how};
    if (height.index) {
        report << say(options.to_ellipsoidal ? Message::heights_ellipsoidal_from : Message::heights_orthometric_from,
                      {{"column", height.how}})
               << "\n";
    } else {
        report << say(Message::heights_no_heights, {{"why", height.how}}) << "\n";
    }
    // The way back over an OUT of this command: its H came with an N whose method (and grid)
    // the row states, and h comes back only with that N.
    if (options.to_ellipsoidal && height.index) {
        if (const auto columns = made_by_columns(reading.header(), *height.index)) {
            made_ = MadeBy{columns->first, columns->second};
            header_method_word_ = reading.header()->words[columns->second];
        }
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
    not_undone_kind_ = findings_.kind(Message::heights_rows_not_undone, Message::heights_rows_not_undone_label);
}

std::string HeightsRows::method_column_line() const {
    return say(Message::heights_method_by_rows,
               {{"number", std::to_string(made_->method_column + 1)}, {"word", header_method_word_}});
}

std::optional<double> HeightsRows::undone(const ExportLine& line, double given, double n, interp::Method used,
                                          std::optional<interp::Method> named, std::string& why) const {
    const MadeBy& made = *made_;
    if (!named) {
        why = say(Message::heights_note_no_method, {{"number", std::to_string(made.method_column + 1)}});
        return std::nullopt;
    }
    if (used != *named) {
        why = say(Message::heights_note_other_method, {{"made", std::string(method_name(*named))},
                                                       {"number", std::to_string(made.method_column + 1)},
                                                       {"letter", line.fields[made.method_column].text},
                                                       {"used", std::string(method_name(used))}});
        return std::nullopt;
    }
    // The N written beside H, to its 4 decimals: another grid gives another.
    if (made.n_column < line.fields.size()) {
        const std::string& cell = line.fields[made.n_column].text;
        const std::optional<double> written = exports::read_number(cell, form_);
        if (written && FourDecimals(*written).view() != FourDecimals(n).view()) {
            why = say(Message::heights_note_other_n, {{"n", four_decimals(n)},
                                                      {"number", std::to_string(made.n_column + 1)},
                                                      {"given", cell}});
            return std::nullopt;
        }
    }
    return given + n;
}

std::string_view HeightsRows::start() const { return byte_order_mark(form_); }

void HeightsRows::add(const ExportLine& line, std::string& out) {
    const FileForm& form = form_;
    const char delimiter = form.delimiter;
    const HeightsOptions& options = options_;
    HeightsCounts& counts = counts_;
    std::string& tail = tail_;
    std::string& note = note_;
    out += line.raw;
    tail.clear();
    if (line.kind == LineKind::header) {
        if (delimiter != ' ') header_columns_ = columns_written(line.raw, form);
        append_field(tail, n_column, delimiter);
        if (height_.index) {
            append_field(tail, options.to_ellipsoidal ? ellipsoidal_column : orthometric_column, delimiter);
        }
        append_field(tail, slovenian_ ? "Metoda" : "method", delimiter);
        append_field(tail, slovenian_ ? "Opomba" : "note", delimiter);
    } else if (line.kind == LineKind::data) {
        ++counts.data_rows;
        // Rows shorter than the header are filled up to it, so that the new columns stand
        // under their names.
        if (delimiter != ' ') {
            for (std::size_t k = columns_written(line.raw, form, header_columns_); k < header_columns_; ++k) {
                tail += delimiter;
            }
        }
        const auto listed = [&line](const std::string& text) {
            return say(Message::heights_line_note, {{"line", std::to_string(line.number)}, {"note", text}});
        };
        note.clear();
        std::optional<double> n;
        std::optional<double> result;
        std::string_view method;
        if (!line.point) {
            ++counts.unreadable;
            note = line.left_out ? say(Message::heights_note_not_read, {{"reason", line.left_out->reason}})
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
            // On the way back, the method the row names, unless --method asks for one.
            std::optional<interp::Method> named;
            if (made_ && made_->method_column < line.fields.size()) {
                named = named_method(line.fields[made_->method_column].text);
            }
            const interp::Method asked = options.method ? *options.method : named.value_or(interp::Method::spline);
            const PointN answer = program_n(geoid_, grid_, point.latitude, point.longitude, asked);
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
                    const std::optional<double> given =
                        column < line.fields.size() ? exports::read_number(line.fields[column].text, form)
                                                    : std::nullopt;
                    if (given) {
                        std::string not_undone;
                        result = made_ ? undone(line, *given, *n, answer.used, named, not_undone)
                                       : options.to_ellipsoidal ? *given + *n : *given - *n;
                        if (result) {
                            ++counts.heights;
                        } else {
                            ++counts.not_undone;
                            note += (note.empty() ? "" : "; ") + not_undone;
                            findings_.add(not_undone_kind_,
                                          [&] { return at_point(Message::heights_line_point_note, not_undone); });
                        }
                    } else {
                        ++counts.no_height;
                        const std::string number = std::to_string(column + 1);
                        const std::string why =
                            column >= line.fields.size() || line.fields[column].text.empty()
                                ? say(options.to_ellipsoidal ? Message::heights_note_no_orthometric
                                                             : Message::heights_note_no_ellipsoidal,
                                      {{"number", number}})
                                : say(options.to_ellipsoidal ? Message::heights_note_orthometric_not_number
                                                             : Message::heights_note_ellipsoidal_not_number,
                                      {{"number", number}, {"text", line.fields[column].text}});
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
    // The spline asked, or taken without a word: its points near the edge count.
    const bool spline = options.method ? *options.method == interp::Method::spline : !made_;
    if (spline || counts.fell_back > 0) join(missing, counted(Message::heights_near_edge, counts.fell_back));
    if (height_column()) join(missing, counted(Message::heights_without_height, counts.no_height));
    if (made_) join(missing, counted(Message::heights_not_undone, counts.not_undone));
    if (counts.no_window > 0) join(missing, counted(Message::heights_without_value, counts.no_window));
    report << say_count(Message::heights_summary, counts.data_rows, {{"given", given}, {"missing", missing}}) << "\n";
}

HeightsTable add_heights(std::string_view in_bytes, const GridInUse& grid, const HeightsOptions& options,
                         std::ostream& report) {
    ExportReading reading(in_bytes, {.plane = options.plane});
    HeightsRows rows(reading, grid, options, report);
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
