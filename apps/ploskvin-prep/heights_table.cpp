#include "ploskvin-prep/heights_table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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

// The height system a header word names beside a height (H_SVS2010, Nadm. višina SVS2000).
std::optional<HeightSystem> system_of_word(const std::string& word) {
    const exports::HeaderWord read = exports::read_header_word(word);
    if (read.role != Role::orthometric_height) return std::nullopt;
    switch (read.height_system) {
        case exports::HeightSystemWord::svs2010: return HeightSystem::svs2010;
        case exports::HeightSystemWord::svs2000: return HeightSystem::svs2000;
        case exports::HeightSystemWord::egm2008: return HeightSystem::egm2008;
        case exports::HeightSystemWord::none: break;
    }
    return std::nullopt;
}

// A system as the messages name it: h, SVS2010, SVS2000, EGM2008.
std::string system_words(HeightSystem system) {
    switch (system) {
        case HeightSystem::ellipsoidal: return say(Message::heights_system_ellipsoidal);
        case HeightSystem::svs2010: return "SVS2010";
        case HeightSystem::svs2000: return "SVS2000";
        case HeightSystem::egm2008: return "EGM2008";
    }
    return {};
}

// The values a conversion applies, in words: "N", "dH", "N and dH".
std::string values_words(const HeightConversion& conversion) {
    const auto symbol = [](const ConversionStep& step) {
        return std::string(step.model == HeightModel::offsets ? "dH" : "N");
    };
    if (conversion.count < 2) return symbol(conversion.steps[0]);
    return say(Message::heights_values_two,
               {{"first", symbol(conversion.steps[0])}, {"second", symbol(conversion.steps[1])}});
}

// Where a run's heights come from: the height column and its system, or why there is none.
// The user's --height-column, else the header's height column; never a guess from the
// values. The system from --from, else the column's word, else h (and with --to h, told
// or refused).
class ColumnChoice {
public:
    ColumnChoice(const std::optional<exports::Header>& header, const HeightsOptions& options)
        : header_(header), options_(options) {}

    std::optional<std::size_t> index;  // the height column, from 0
    HeightSystem from = HeightSystem::ellipsoidal;
    std::string how;                   // where the heights come from, when there is a column
    std::optional<Message> why;        // no height column: why
    std::optional<std::size_t> other;  // ... and the column of the other kind of height there

    // --height-column names the column.
    void by_option() {
        const std::string& given = *options_.height_column;
        if (all_digits(given)) {
            std::size_t number = 0;
            std::from_chars(given.data(), given.data() + given.size(), number);
            if (number == 0 || given.size() > 6) {
                throw PrepError(say(Message::heights_columns_from_one, {{"given", given}}));
            }
            index = number - 1;
        } else {
            if (!header_) throw PrepError(say(Message::heights_word_without_header, {{"given", given}}));
            // Header words as written: 'h' and 'H' are different heights.
            const auto found = std::find(header_->words.begin(), header_->words.end(), given);
            if (found == header_->words.end()) {
                throw PrepError(
                    say(Message::heights_word_not_in_header, {{"given", given}, {"words", header_words(*header_)}}));
            }
            index = static_cast<std::size_t>(found - header_->words.begin());
        }
        refuse_point_column(header_, *index, given);
        from = source_system(index);
        how = from_column(*index, Message::heights_as_option_says);
    }

    // No header line: no column, the system from --from.
    void without_header() {
        from = source_system(std::nullopt);
        why = from == HeightSystem::ellipsoidal ? Message::heights_no_header_ellipsoidal
                                                : Message::heights_no_header_orthometric;
    }

    // --from names the system: the header's column of it (for a height above sea level, one
    // whose word names that system, else one whose word names none).
    void by_header_from(HeightSystem system) {
        from = system;
        if (from == HeightSystem::ellipsoidal) {
            index = header_->column(Role::ellipsoidal_height);
            if (!index) missing(Role::orthometric_height, Message::heights_no_ellipsoidal_column_orthometric_there,
                                Message::heights_no_ellipsoidal_column);
        } else {
            std::optional<std::size_t> unnamed;
            for (std::size_t k = 0; k < header_->roles.size(); ++k) {
                if (header_->roles[k] != Role::orthometric_height) continue;
                const std::optional<HeightSystem> by_word = word_system(k);
                if (by_word == from && !index) index = k;
                if (!by_word && !unnamed) unnamed = k;
            }
            if (!index) index = unnamed;
            if (!index) missing(Role::ellipsoidal_height, Message::heights_no_orthometric_column_ellipsoidal_there,
                                Message::heights_no_orthometric_column);
        }
        if (index) how = from_column(*index, Message::heights_by_header);
    }

    // No --from: h where the header names it (and h is not asked for), else the one height
    // column whose word names a system other than the one asked for.
    void by_header_alone() {
        const HeightSystem to = options_.to;
        if (to != HeightSystem::ellipsoidal) index = header_->column(Role::ellipsoidal_height);
        if (!index) {
            std::optional<std::size_t> unnamed;
            std::string named_columns;
            std::size_t count = 0;
            for (std::size_t k = 0; k < header_->roles.size(); ++k) {
                if (header_->roles[k] != Role::orthometric_height) continue;
                const std::optional<HeightSystem> by_word = word_system(k);
                if (!by_word && !unnamed) unnamed = k;
                if (!by_word || *by_word == to) continue;
                if (!index) index = k;
                named_columns += (named_columns.empty() ? "" : ", ") + column(k);
                ++count;
            }
            if (count > 1) throw PrepError(say(Message::heights_several_systems, {{"columns", named_columns}}));
            if (index) {
                from = *word_system(*index);
            } else if (to == HeightSystem::ellipsoidal) {
                if (unnamed) throw PrepError(say(Message::heights_system_not_told, {{"column", column(*unnamed)}}));
                throw PrepError(say(Message::heights_system_not_told_no_column));
            } else {
                missing(Role::orthometric_height, Message::heights_no_ellipsoidal_column_orthometric_there,
                        Message::heights_no_ellipsoidal_column);
            }
        }
        if (index) how = from_column(*index, Message::heights_by_header);
    }

    // Why there is no column, in words, naming the values still written.
    std::string why_words(const std::string& values) const {
        return other ? say(*why, {{"column", column(*other)}, {"values", values}}) : say(*why, {{"values", values}});
    }

private:
    const std::optional<exports::Header>& header_;
    const HeightsOptions& options_;

    // A column by its number and its header word: as the subject of a sentence, and as where
    // the heights come from.
    std::string named(std::size_t index_from_0, Message bare, Message with_word) const {
        const std::string number = std::to_string(index_from_0 + 1);
        if (header_ && index_from_0 < header_->words.size()) {
            return say(with_word, {{"number", number}, {"word", header_->words[index_from_0]}});
        }
        return say(bare, {{"number", number}});
    }
    std::string column(std::size_t k) const { return named(k, Message::heights_column, Message::heights_column_named); }
    std::string from_column(std::size_t k, Message said) const {
        return say(said, {{"column", named(k, Message::heights_from_column, Message::heights_from_column_named)}});
    }
    std::optional<HeightSystem> word_system(std::size_t k) const {
        if (!header_ || k >= header_->words.size()) return std::nullopt;
        return system_of_word(header_->words[k]);
    }
    // No column of the kind needed: why, and the column of `there_role` if the header has one.
    void missing(Role there_role, Message with_other, Message alone) {
        other = header_->column(there_role);
        why = other ? with_other : alone;
    }
    // The given heights' system for the column `at`: --from and the column's word agree or
    // one of them tells it.
    HeightSystem source_system(std::optional<std::size_t> at) const {
        // Asked inside the test for a column: g++ -Os takes an optional made by a conditional
        // for one that may be used uninitialized.
        if (at) {
            if (const std::optional<HeightSystem> by_word = word_system(*at)) {
                if (options_.from && *options_.from != *by_word) {
                    throw PrepError(say(Message::heights_column_names_other_system,
                                        {{"column", column(*at)},
                                         {"system", system_words(*by_word)},
                                         {"from", system_words(*options_.from)}}));
                }
                if (!options_.from) return *by_word;
            }
        }
        if (options_.from) return *options_.from;
        if (options_.to == HeightSystem::ellipsoidal) {
            if (at) throw PrepError(say(Message::heights_system_not_told, {{"column", column(*at)}}));
            throw PrepError(say(Message::heights_system_not_told_no_column));
        }
        return HeightSystem::ellipsoidal;
    }
};

// The height column is refused when its header word names a length other than the metre.
void refuse_other_unit(const std::optional<exports::Header>& header, std::optional<std::size_t> column) {
    if (!column || !header || *column >= header->words.size()) return;
    const std::string& word = header->words[*column];
    const std::string unit = exports::length_unit_beside(word);
    if (unit.empty()) return;
    throw PrepError(say(Message::heights_column_other_unit,
                        {{"number", std::to_string(*column + 1)},
                         {"word", word},
                         {"unit", unit},
                         {"foot", exports::unit_is_feet(unit) ? say(Message::heights_which_foot) : ""}}));
}

}  // namespace

HeightsPlan plan_heights(const ExportReading& reading, const HeightsOptions& options) {
    if (!reading.readable()) throw PrepError(failure_of(reading.failure()));
    const std::optional<exports::Header>& header = reading.header();
    ColumnChoice choice(header, options);
    if (options.height_column) {
        choice.by_option();
    } else if (!header) {
        choice.without_header();
    } else if (options.from) {
        choice.by_header_from(*options.from);
    } else {
        choice.by_header_alone();
    }
    HeightsPlan plan;
    plan.from = choice.from;
    plan.to = options.to;
    const std::optional<HeightConversion> conversion = conversion_between(plan.from, plan.to);
    if (!conversion) {
        const std::string from = system_words(plan.from);
        if (plan.from == plan.to) throw PrepError(say(Message::heights_same_system, {{"system", from}}));
        throw PrepError(say(Message::heights_no_official_way, {{"from", from}, {"to", system_words(plan.to)}}));
    }
    plan.conversion = *conversion;
    plan.column = choice.index;
    refuse_other_unit(header, plan.column);
    plan.how = choice.why ? choice.why_words(values_words(plan.conversion)) : choice.how;
    return plan;
}

namespace {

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

// Room put_metres needs: the delimiter, quotes and the longest text of four_decimals.
constexpr std::size_t metres_room = 3 + sizeof FourDecimals::digits;

// A height in metres to 4 decimals with the file's decimal mark, as one field (its delimiter
// first) at `at`, within metres_room bytes; returns its end. Digits, a sign and the decimal
// mark (or asterisks) need quotes only where the delimiter is the decimal mark: `quoted` says
// so, for the usual text, which always holds the mark.
[[gnu::always_inline]] inline char* put_metres(char* at, double metres, char delimiter, char mark, bool quoted) {
    *at++ = delimiter;
    if (quoted) *at++ = '"';
    if (char* const end = write_four_decimals(at, metres, mark)) {
        if (quoted) *end = '"';
        return end + (quoted ? 1 : 0);
    }
    // Values beyond the usual: the whole field's text, quoted if it holds the delimiter.
    FourDecimals text(metres);
    char* const digits = text.digits + text.first;
    if (mark != '.') std::replace(digits, digits + text.size, '.', mark);
    if (quoted) --at;
    const bool quote = std::find(digits, digits + text.size, delimiter) != digits + text.size;
    if (quote) *at++ = '"';
    std::memcpy(at, digits, text.size);
    at += text.size;
    if (quote) *at++ = '"';
    return at;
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

// The cell of the header's column `column` (from 0) on `line`. Blank-separated: the words
// after the point's, however many words its name and coordinates took.
std::size_t cell_of(const ExportLine& line, std::size_t column) {
    return line.separator == ' ' && column >= 3 ? line.point_end + column - 3 : column;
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

HeightsRows::HeightsRows(const ExportReading& reading, const HeightsPlan& plan, const HeightModels& models,
                         const HeightsOptions& options, std::ostream& report)
    : plan_(plan), options_(options), report_(report), findings_(report) {
    if (!reading.readable()) throw PrepError(failure_of(reading.failure()));
    form_ = reading.form();
    metres_quoted_ = form_.delimiter == form_.decimal_mark;
    ascii_as_is_ = form_.encoding == exports::Encoding::utf8 || form_.encoding == exports::Encoding::windows_1250;
    slovenian_ = reading.header() && reading.header()->slovenian;
    national_ = !plan.conversion.uses(HeightModel::egm2008_grid);
    const FileForm& form = form_;
    report << say(!form.decimal_mark_told       ? Message::heights_read_as_no_numbers
                  : form.decimal_mark == ','   ? Message::heights_read_as_decimal_commas
                                               : Message::heights_read_as_decimal_points,
                  {{"how", form_of(form)}, {"columns", say(delimiter_words(form.delimiter))}})
           << "\n";
    const bool to_ellipsoidal = plan.to == HeightSystem::ellipsoidal;
    if (plan.column && national_) {
        const std::string source(plan.from == HeightSystem::ellipsoidal ? "h" : height_column_of(plan.from));
        report << say(Message::heights_convert_from,
                      {{"formula", conversion_formula(plan.conversion, plan.to, source)},
                       {"source", source},
                       {"column", plan.how}})
               << "\n";
    } else if (plan.column) {
        report << say(to_ellipsoidal ? Message::heights_ellipsoidal_from : Message::heights_orthometric_from,
                      {{"column", plan.how}})
               << "\n";
    } else {
        report << say(Message::heights_no_heights, {{"why", plan.how}}) << "\n";
    }
    values_text_ = values_words(plan.conversion);

    for (std::size_t k = 0; k < plan.conversion.count; ++k) {
        Step& step = steps_[k];
        step.step = plan.conversion.steps[k];
        const bool given = step.step.model == HeightModel::egm2008_grid ? models.grid != nullptr
                           : step.step.model == HeightModel::quasigeoid  ? models.quasigeoid != nullptr
                                                                         : models.offsets != nullptr;
        if (!given) throw std::invalid_argument("heights: a surface of the conversion was not given");
        if (step.step.model == HeightModel::egm2008_grid) {
            grid_ = models.grid->grid.get();
            geoid_.emplace(*grid_);
            step.outside = fixed_note(say(Message::heights_note_outside, {{"south", show_degrees(grid_->south)},
                                                                    {"north", show_degrees(grid_->north)},
                                                                    {"west", show_degrees(grid_->west)},
                                                                    {"east", show_degrees(grid_->east)}}));
            continue;
        }
        const bool quasigeoid = step.step.model == HeightModel::quasigeoid;
        step.surface = &(quasigeoid ? models.quasigeoid : models.offsets)->surface;
        const surfaces::SurfaceNodes& nodes = step.surface->nodes();
        const std::string_view model = quasigeoid ? quasigeoid_model_name : offsets_model_name;
        step.outside = fixed_note(say(Message::heights_note_outside_model, {{"model", model},
                                                                      {"south", show_degrees(nodes.south)},
                                                                      {"north", show_degrees(nodes.north())},
                                                                      {"west", show_degrees(nodes.west)},
                                                                      {"east", show_degrees(nodes.east())}}));
        step.outside_area = fixed_note(say(Message::heights_note_outside_area, {{"model", model}}));
    }
    near_edge_ = fixed_note(say(Message::heights_note_near_edge));
    no_window_ = fixed_note(say(Message::heights_note_no_window));
    unreadable_kind_ = findings_.kind(Message::heights_rows_unreadable, Message::heights_rows_unreadable_label);
    outside_kind_ = findings_.kind(Message::heights_points_outside, Message::heights_points_outside_label);
    fell_back_kind_ =
        findings_.kind(Message::heights_spline_points_near_edge, Message::heights_spline_points_near_edge_label);
    no_height_kind_ = findings_.kind(Message::heights_rows_without_height, Message::heights_rows_without_height_label);
    no_window_kind_ =
        findings_.kind(Message::heights_points_without_value, Message::heights_points_without_value_label);
    outside_area_kind_ =
        findings_.kind(Message::heights_points_outside_area, Message::heights_points_outside_area_label);
    not_undone_kind_ = findings_.kind(Message::heights_rows_not_undone, Message::heights_rows_not_undone_label);
    // The way back to h over an OUT of this command: its height came with values (and, on
    // the program's grid, a method) the row states, and h comes back only with those.
    if (plan.to == HeightSystem::ellipsoidal && plan.column) made_ = made_by_columns(reading.header());
}

HeightsRows::FixedNote HeightsRows::fixed_note(std::string text) const {
    FixedNote note{std::move(text), {}};
    std::string field;
    append_field(field, note.text, form_.delimiter);
    append_encoded(note.field, field, form_);
    return note;
}

std::optional<HeightsRows::MadeBy> HeightsRows::made_by_columns(const std::optional<exports::Header>& header) {
    const std::size_t height = *plan_.column;
    const std::size_t steps = plan_.conversion.count;
    if (!header || height < steps || height + 1 >= header->words.size()) return std::nullopt;
    const std::vector<std::string>& words = header->words;
    const bool method = words[height + 1] == "method" || words[height + 1] == "Metoda";
    if (!method || words[height] != height_column_of(plan_.from)) return std::nullopt;
    MadeBy made;
    made.method_column = height + 1;
    // Each step's value among the columns just before the height, in the order they were added.
    for (std::size_t k = 0; k < steps; ++k) {
        const std::string_view name = value_column_of(steps_[k].step.model);
        const auto found = std::find(words.begin() + static_cast<std::ptrdiff_t>(height - steps),
                                     words.begin() + static_cast<std::ptrdiff_t>(height), name);
        if (found == words.begin() + static_cast<std::ptrdiff_t>(height)) return std::nullopt;
        made.value_columns[k] = static_cast<std::size_t>(found - words.begin());
    }
    header_method_word_ = words[made.method_column];
    return made;
}

std::string HeightsRows::method_column_line() const {
    return say(Message::heights_method_by_rows,
               {{"number", std::to_string(made_->method_column + 1)}, {"word", header_method_word_}});
}

bool HeightsRows::made_so(const ExportLine& line, interp::Method used, std::optional<interp::Method> named,
                          std::string& why) const {
    const MadeBy& made = *made_;
    const std::size_t method_cell = cell_of(line, made.method_column);
    const std::string_view letter =
        method_cell < line.fields.size() ? std::string_view(line.fields[method_cell].text) : "";
    const auto other_method = [&] {
        why = say(Message::heights_note_other_method, {{"made", std::string(method_name(*named))},
                                                       {"number", std::to_string(made.method_column + 1)},
                                                       {"letter", std::string(letter)},
                                                       {"used", std::string(method_name(used))}});
        return false;
    };
    // On the program's grid the row's method chooses N; the national models are bilinear
    // alone, and a row is theirs when its values are.
    if (!national_) {
        if (!named) {
            why = say(Message::heights_note_no_method, {{"number", std::to_string(made.method_column + 1)}});
            return false;
        }
        if (used != *named) return other_method();
    }
    // The values written beside the height, to their 4 decimals: another grid gives others.
    for (std::size_t k = 0; k < plan_.conversion.count; ++k) {
        const std::size_t column = made.value_columns[k];
        const std::size_t cell = cell_of(line, column);
        if (cell >= line.fields.size()) continue;
        const std::optional<double> written = exports::read_number(line.fields[cell], form_).value;
        if (!written || FourDecimals(*written).view() == FourDecimals(values_[k]).view()) continue;
        if (national_ && named == interp::Method::spline) return other_method();
        why = say(Message::heights_note_other_n, {{"value", steps_[k].step.model == HeightModel::offsets ? "dH" : "N"},
                                                  {"n", four_decimals(values_[k])},
                                                  {"number", std::to_string(column + 1)},
                                                  {"given", line.fields[cell].text}});
        return false;
    }
    return true;
}

std::string_view HeightsRows::start() const { return byte_order_mark(form_); }

void RowWidths::add(exports::ExportReading& reading) {
    std::size_t columns = 0;
    std::size_t number = 0;
    bool empty = false;
    while (reading.next_columns(columns, number, empty)) take(columns, number, empty);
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

HeightsRows HeightsRows::rows_after() const {
    HeightsRows later(*this);
    later.counts_ = {};
    later.more_decimals_ = 0;
    later.findings_ = findings_.held_after();
    return later;
}

void HeightsRows::take_after(HeightsRows& later) {
    findings_.take_after(later.findings_);
    counts_ += later.counts_;
    more_decimals_ += later.more_decimals_;
    later.counts_ = {};
    later.more_decimals_ = 0;
}

void HeightsRows::add(const ExportLine& line, std::string& out) {
    const FileForm& form = form_;
    const char delimiter = form.delimiter;
    const HeightsPlan& plan = plan_;
    const std::size_t steps = plan.conversion.count;
    HeightsCounts& counts = counts_;
    std::string& tail = tail_;
    std::string& note = note_;
    if (line.left_out && line.left_out->kind == exports::LeftOutKind::quote_too_long) {
        throw PrepError(say(Message::heights_line_note, {{"line", std::to_string(line.number)}, {"note", reason_of(line)}}));
    }
    out += line.raw;
    tail.clear();
    // The new columns stand after the widest row, so that they stand under their names.
    const auto pad = [&](std::string& cells) {
        if (delimiter != ' ' && line.columns < widest_) cells.append(widest_ - line.columns, delimiter);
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
        pad(tail);
        for (std::size_t k = 0; k < steps; ++k) append_field(tail, value_column_of(steps_[k].step.model), delimiter);
        if (plan.column) append_field(tail, height_column_of(plan.to), delimiter);
        append_field(tail, slovenian_ ? "Metoda" : "method", delimiter);
        append_field(tail, slovenian_ ? "Opomba" : "note", delimiter);
    } else if (line.kind == LineKind::data) {
        ++counts.data_rows;
        // In an encoding of single bytes, where ASCII stands as itself, the numbers and the
        // method go straight to OUT; the note alone may need its letters encoded.
        std::string& cells = ascii_as_is_ ? out : tail;
        pad(cells);
        const auto listed = [&line](const std::string& text) {
            return say(Message::heights_line_note, {{"line", std::to_string(line.number)}, {"note", text}});
        };
        note.clear();
        const FixedNote* fixed = nullptr;  // the row's note, when it is one of the fixed ones alone
        // The note grows by `more`: a fixed note so far becomes the start of the row's own.
        const auto add_to_note = [&](const std::string& more) {
            if (fixed) note = fixed->text;
            fixed = nullptr;
            note += (note.empty() ? "" : "; ") + more;
        };
        std::size_t given_values = 0;  // the steps' values found, in turn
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
            // The national surfaces' nodes round the point on their way into the cache while
            // the height is read.
            if (national_) {
                for (std::size_t k = 0; k < steps; ++k) steps_[k].surface->prefetch(point.latitude, point.longitude);
            }
            exports::NumberCell given;  // the height cell's number
            if (plan.column) {
                const std::size_t cell = cell_of(line, *plan.column);
                if (cell < line.fields.size()) given = exports::read_number(line.fields[cell], form);
            }
            // On the way back, the method the row names, unless --method asks for one.
            std::optional<interp::Method> named;
            if (made_ && cell_of(line, made_->method_column) < line.fields.size()) {
                named = named_method(line.fields[cell_of(line, made_->method_column)].text);
            }
            const interp::Method asked = options_.method ? *options_.method : named.value_or(interp::Method::spline);
            interp::Method used = interp::Method::bilinear;  // the national models' alone
            if (!national_) {
                const PointN answer = program_n(*geoid_, *grid_, point.latitude, point.longitude, asked);
                if (answer.kind == PointN::Kind::outside) {
                    ++counts.outside;
                    fixed = &steps_[0].outside;
                    findings_.add(outside_kind_, [&] { return at_point(Message::heights_line_point_is, fixed->text); });
                } else if (answer.kind == PointN::Kind::no_window) {
                    ++counts.no_window;
                    fixed = &no_window_;
                    findings_.add(no_window_kind_, [&] { return at_point(Message::heights_line_point_note, fixed->text); });
                } else {
                    values_[0] = answer.n;
                    used = answer.used;
                    given_values = 1;
                    method = answer.used == interp::Method::spline ? "S" : "B";
                    ++counts.with_n;
                    if (answer.fell_back) {
                        ++counts.fell_back;
                        fixed = &near_edge_;
                        findings_.add(fell_back_kind_,
                                      [&] { return at_point(Message::heights_line_point_is, fixed->text); });
                    }
                }
            } else {
                // Each surface in turn, bilinear on its nodes; the first that has no value
                // at the point ends the row's steps.
                for (; given_values < steps; ++given_values) {
                    const std::optional<double> value =
                        steps_[given_values].surface->at(point.latitude, point.longitude);
                    if (!value) break;
                    values_[given_values] = *value;
                }
                if (given_values > 0) method = "B";
                if (given_values < steps) {
                    ++counts.outside;
                    fixed = &steps_[given_values].outside;
                    findings_.add(outside_kind_, [&] { return at_point(Message::heights_line_point_is, fixed->text); });
                } else {
                    ++counts.with_n;
                    if (!in_area_of_use(point.latitude, point.longitude)) {
                        ++counts.outside_area;
                        fixed = &steps_[0].outside_area;
                        findings_.add(outside_area_kind_,
                                      [&] { return at_point(Message::heights_line_point_note, fixed->text); });
                    }
                }
            }
            if (given_values == steps && plan.column) {
                const std::size_t column = *plan.column;
                const std::size_t cell = cell_of(line, column);
                // No height on Earth lies beyond these (the Dead Sea's shore, Everest).
                const bool on_earth = given.value && *given.value >= -500 && *given.value <= 9000;
                std::string not_undone;
                if (on_earth && made_ && !made_so(line, used, named, not_undone)) {
                    ++counts.not_undone;
                    add_to_note(not_undone);
                    findings_.add(not_undone_kind_,
                                  [&] { return at_point(Message::heights_line_point_note, not_undone); });
                } else if (on_earth) {
                    // Each value in turn, as the steps go: the way back undoes them in reverse.
                    double height = *given.value;
                    for (std::size_t k = 0; k < steps; ++k) {
                        height = steps_[k].step.add ? height + values_[k] : height - values_[k];
                    }
                    result = height;
                    ++counts.heights;
                    if (given.decimals > 4) ++more_decimals_;
                } else {
                    ++counts.no_height;
                    const bool ellipsoidal = plan.from == HeightSystem::ellipsoidal;
                    const std::string number = std::to_string(column + 1);
                    const std::string_view text = cell < line.fields.size() ? line.fields[cell].text : "";
                    const Message id =
                        text.empty()               ? (ellipsoidal ? Message::heights_note_no_ellipsoidal
                                                                  : Message::heights_note_no_orthometric)
                        : given.value              ? (ellipsoidal ? Message::heights_note_ellipsoidal_beyond_earth
                                                                  : Message::heights_note_orthometric_beyond_earth)
                        : given.point_or_thousands ? (ellipsoidal ? Message::heights_note_ellipsoidal_thousands
                                                                  : Message::heights_note_orthometric_thousands)
                                                   : (ellipsoidal ? Message::heights_note_ellipsoidal_not_number
                                                                  : Message::heights_note_orthometric_not_number);
                    const std::string why = say(id, {{"number", number}, {"text", text}, {"values", values_text_}});
                    add_to_note(why);
                    findings_.add(no_height_kind_, [&] { return at_point(Message::heights_line_point_note, why); });
                }
            }
        }
        // The values and the height (or empty fields) built in place, and added in one step.
        char row[3 * metres_room + 5];
        char* at = row;
        const auto empty_field = [&at, delimiter] {
            *at++ = delimiter;
            if (delimiter == ' ') at = std::copy_n("\"\"", 2, at);  // a blank-separated file's ""
        };
        for (std::size_t k = 0; k < steps; ++k) {
            if (k < given_values) {
                at = put_metres(at, values_[k], delimiter, form.decimal_mark, metres_quoted_);
            } else {
                empty_field();
            }
        }
        if (plan.column) {
            if (result) {
                at = put_metres(at, *result, delimiter, form.decimal_mark, metres_quoted_);
            } else {
                empty_field();
            }
        }
        const bool usual_end = note.empty() && !fixed && method.size() <= 1 && delimiter != ' ';
        if (usual_end) {
            // The usual end of a row: the method's letter (or none) and an empty note.
            *at++ = delimiter;
            if (!method.empty()) *at++ = method[0];
            *at++ = delimiter;
            if (ascii_as_is_ && line.line_end.size() <= 2) {
                // Nothing to encode after it: the line end too, and the line is done.
                for (const char c : line.line_end) *at++ = c;
                out.append(row, static_cast<std::size_t>(at - row));
                return;
            }
        }
        cells.append(row, static_cast<std::size_t>(at - row));
        if (!usual_end) {
            append_field(cells, method, delimiter);
            if (fixed && ascii_as_is_) {
                cells += fixed->field;  // `cells` is OUT itself here
            } else if (fixed) {
                append_field(tail, fixed->text, delimiter);
            } else {
                append_field(note.empty() ? cells : tail, note, delimiter);
            }
        }
    }
    if (!tail.empty()) append_encoded(out, tail, form);
    out += line.line_end;
}

void HeightsRows::finish() {
    const HeightsCounts& counts = counts_;
    const HeightsPlan& plan = plan_;
    std::ostream& report = report_;
    if (counts.data_rows == 0) throw PrepError(say(Message::heights_no_rows));
    findings_.close();
    const auto counted = [](Message id, std::size_t count) { return say(id, {{"count", std::to_string(count)}}); };
    std::string given = national_ ? say(Message::heights_values_for,
                                        {{"values", values_text_}, {"count", std::to_string(counts.with_n)}})
                                  : counted(Message::heights_n_for, counts.with_n);
    if (height_column()) {
        if (national_) {
            join(given, say(Message::heights_height_for,
                            {{"column", height_column_of(plan.to)}, {"count", std::to_string(counts.heights)}}));
        } else {
            join(given, counted(plan.to == HeightSystem::ellipsoidal ? Message::heights_ellipsoidal_for
                                                                     : Message::heights_orthometric_for,
                                counts.heights));
        }
    }
    std::string missing = counted(Message::heights_outside, counts.outside);
    join(missing, say_count(Message::heights_unreadable, counts.unreadable));
    // The spline asked, or taken without a word: its points near the edge count.
    const bool spline = options_.method ? *options_.method == interp::Method::spline : !made_;
    if (!national_ && (spline || counts.fell_back > 0)) {
        join(missing, counted(Message::heights_near_edge, counts.fell_back));
    }
    if (height_column()) join(missing, counted(Message::heights_without_height, counts.no_height));
    if (made_) join(missing, counted(Message::heights_not_undone, counts.not_undone));
    if (counts.no_window > 0) join(missing, counted(Message::heights_without_value, counts.no_window));
    if (national_) join(missing, counted(Message::heights_outside_area, counts.outside_area));
    report << say_count(Message::heights_summary, counts.data_rows, {{"given", given}, {"missing", missing}}) << "\n";
    if (more_decimals_ > 0) {
        report << say_count(Message::heights_more_decimals, more_decimals_,
                            {{"given", plan.from == HeightSystem::ellipsoidal ? "h" : "H"},
                             {"written", plan.to == HeightSystem::ellipsoidal ? "h" : "H"}})
               << "\n";
    }
}

HeightsTable add_heights(std::string_view in_bytes, const HeightModels& models, const HeightsOptions& options,
                         std::ostream& report) {
    ExportReading reading(in_bytes, {.plane = options.plane});
    const HeightsPlan plan = plan_heights(reading, options);
    HeightsRows rows(reading, plan, models, options, report);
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

HeightsTable add_heights(std::string_view in_bytes, const GridInUse& grid, const HeightsOptions& options,
                         std::ostream& report) {
    return add_heights(in_bytes, HeightModels{.grid = &grid}, options, report);
}

}  // namespace ploskvin::prep
