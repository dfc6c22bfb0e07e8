#include "ploskvin-prep/exports/export_reading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ploskvin-prep/exports/angles.hpp"
#include "ploskvin-prep/exports/header_words.hpp"
#include "ploskvin-prep/exports/line_scan.hpp"
#include "ploskvin-prep/exports/plane.hpp"
#include "ploskvin-prep/exports/text_encoding.hpp"
#include "textio/freeformat.hpp"
#include "textio/number_text.hpp"

namespace ploskvin::prep::exports {

namespace {

constexpr std::size_t lines_looked_at_for_form = 200;  // for the decimal mark

bool is_utf16(Encoding e) { return e == Encoding::utf16_le || e == Encoding::utf16_be; }
std::size_t unit_size(Encoding e) { return is_utf16(e) ? 2 : 1; }

// The code unit at `at`: a byte, or a UTF-16 unit.
unsigned unit_at(std::string_view bytes, std::size_t at, Encoding e) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    if (e == Encoding::utf16_le) return byte(at) | byte(at + 1) << 8;
    if (e == Encoding::utf16_be) return byte(at) << 8 | byte(at + 1);
    return byte(at);
}

// The line from `at`: its bytes and its line end's (CR LF, LF or CR).
struct RawLine {
    std::string_view raw;
    std::string_view end;
};
RawLine raw_line_at(std::string_view bytes, std::size_t at, Encoding e) {
    const std::size_t unit = unit_size(e);
    if (unit == 1) {
        std::size_t k = at;
        // Eight bytes at a time while none is below 14 (CR is 13, LF 10).
        while (k + 8 <= bytes.size()) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, bytes.data() + k, 8);
            if ((eight - 0x0E0E0E0E0E0E0E0Eu) & ~eight & 0x8080808080808080u) break;
            k += 8;
        }
        while (k < bytes.size() && bytes[k] != '\r' && bytes[k] != '\n') ++k;
        if (k == bytes.size()) return {bytes.substr(at), {}};
        const std::size_t end = bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n' ? 2 : 1;
        return {bytes.substr(at, k - at), bytes.substr(k, end)};
    }
    for (std::size_t k = at; k + unit <= bytes.size(); k += unit) {
        const unsigned c = unit_at(bytes, k, e);
        if (c != '\r' && c != '\n') continue;
        std::size_t end = unit;
        if (c == '\r' && k + 2 * unit <= bytes.size() && unit_at(bytes, k + unit, e) == '\n') end = 2 * unit;
        return {bytes.substr(at, k - at), bytes.substr(k, end)};
    }
    return {bytes.substr(at), {}};
}

// Whether the line at `at` stands whole in `bytes`: its line end is there, or `bytes` reach
// the file's end (`last`). A CR at their end may have its LF in the bytes after them.
bool stands_whole(std::string_view bytes, bool last, Encoding e, const RawLine& raw, std::size_t at) {
    if (last) return true;
    if (raw.end.empty()) return false;
    return !(raw.end.size() == unit_size(e) && at + raw.raw.size() + raw.end.size() == bytes.size() &&
             unit_at(raw.end, 0, e) == '\r');
}

}  // namespace

// The row from `at`: a line, or, where a double quote opens a cell (at a line's start or after
// `delimiter`, blanks before it; '\0': after any of ; tab ,), the lines to the line end after
// its closing quote. `whole` false when the bytes end before the row does and more follow;
// `unterminated` when the quote is never closed (the row runs to the file's end);
// `too_long` when it is not closed within quoted_cell_limit (the row is its first line).
struct RawRow {
    std::string_view raw;
    std::string_view end;
    std::size_t lines = 1;
    bool whole = true;
    bool unterminated = false;
    bool too_long = false;
};

namespace {

RawRow raw_row_at(std::string_view bytes, std::size_t at, bool last, Encoding e, char delimiter) {
    const RawLine line = raw_line_at(bytes, at, e);
    RawRow row{line.raw, line.end, 1, stands_whole(bytes, last, e, line, at), false, false};
    if (delimiter == ' ') return row;
    const std::size_t unit = unit_size(e);
    if (unit == 1 && line.raw.find('"') == std::string_view::npos) return row;
    const auto opens_cell = [&](unsigned c) {
        return delimiter == '\0' ? c == ';' || c == '\t' || c == ',' : c == static_cast<unsigned char>(delimiter);
    };
    bool cell_start = true;
    std::size_t lines = 1;
    std::size_t k = at;
    for (; k + unit <= bytes.size(); k += unit) {
        const unsigned c = unit_at(bytes, k, e);
        if (c == '\r' || c == '\n') break;
        if (c == '"' && cell_start) {
            std::size_t j = k + unit;
            bool closed = false;
            for (; j + unit <= bytes.size() && j - at <= quoted_cell_limit; j += unit) {
                const unsigned q = unit_at(bytes, j, e);
                const bool next_is = j + 2 * unit <= bytes.size();
                if (q == '"') {
                    if (next_is && unit_at(bytes, j + unit, e) == '"') {
                        j += unit;
                        continue;
                    }
                    closed = true;
                    break;
                }
                // Line ends inside the cell, the file's last one not (no line follows it).
                const bool line_end = q == '\n' || (q == '\r' && !(next_is && unit_at(bytes, j + unit, e) == '\n'));
                if (line_end && j + unit < bytes.size()) ++lines;
            }
            if (!closed) {
                if (j - at > quoted_cell_limit) {
                    row.too_long = true;
                    row.whole = true;
                    return row;
                }
                if (!last) {
                    row.whole = false;
                    return row;
                }
                return {bytes.substr(at), {}, lines, true, true, false};
            }
            k = j;
            cell_start = false;
            continue;
        }
        cell_start = opens_cell(c);
    }
    const RawLine rest = raw_line_at(bytes, k, e);
    row.raw = bytes.substr(at, k - at);
    row.end = rest.end;
    row.lines = lines;
    row.whole = stands_whole(bytes, last, e, {row.raw, row.end}, at);
    return row;
}

// The row from `at` as raw_row_at gives it, in a file of one byte per character split at
// `delimiter` (not blanks), when it is one line without a double quote (most rows): one
// pass over its bytes, which also counts its delimiters. False when a quote stands in the
// line: raw_row_at then tells where the row ends. With `ends`, where its first delimiters
// stand too (offsets in the row, as many as `ends` holds).
bool plain_row_at(std::string_view bytes, std::size_t at, bool last, char delimiter, RawRow& row,
                  std::size_t& delimiters, std::vector<std::size_t>* ends = nullptr) {
    const LineScan scan = ends ? scan_line(bytes, at, delimiter, *ends) : scan_line(bytes, at, delimiter);
    if (scan.quote) return false;
    const std::size_t k = scan.end;
    const std::size_t end = k == bytes.size() ? 0 : bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n' ? 2 : 1;
    const RawLine line{bytes.substr(at, k - at), bytes.substr(k, end)};
    row = RawRow{line.raw, line.end, 1, stands_whole(bytes, last, Encoding::utf8, line, at), false, false};
    delimiters = scan.delimiters;
    return true;
}

// The line's text in UTF-8 (a broken surrogate pair as U+FFFD): the raw bytes themselves
// when they are UTF-8, else decoded into `text`.
std::string_view decode_line(std::string_view raw, Encoding e, std::string& text) {
    text.clear();
    if (e == Encoding::utf8) return raw;
    if (e == Encoding::windows_1250) {
        for (const char b : raw) append_utf8(text, windows_1250_letter(static_cast<unsigned char>(b)));
        return text;
    }
    for (std::size_t at = 0; at + 2 <= raw.size(); at += 2) {
        char32_t c = unit_at(raw, at, e);
        if (c >= 0xD800 && c < 0xDC00 && at + 4 <= raw.size()) {
            const char32_t low = unit_at(raw, at + 2, e);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        append_utf8(text, c >= 0xD800 && c < 0xE000 ? char32_t{0xFFFD} : c);
    }
    return text;
}

// The double nearest to a decimal text of digits with at most one decimal point (a sign
// before them), through the library's own number reading.
std::from_chars_result decimal_value(const char* begin, const char* end, double& value) {
    textio::ParsedNumber number;
    if (!textio::parse_number_text(std::string_view(begin, static_cast<std::size_t>(end - begin)), number) ||
        number.form != textio::ParsedNumber::Form::decimal || !textio::to_double(number, value)) {
        return {begin, std::errc::invalid_argument};
    }
    return {end, std::errc()};
}

// The value of a decimal text the caller has read (`t`: a sign, `before` digits, perhaps a
// period and more digits, `mantissa` their value when they are at most 19): the parsed
// number filled as the reading found it, converted by the library's number reading.
double decimal_of(std::string_view t, std::size_t before, std::uint64_t mantissa) {
    const std::size_t sign = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const bool negative = sign == 1 && t[0] == '-';
    // The common case first, as to_double takes it: up to 19 digits, one exact division.
    const std::size_t places = sign + before < t.size() ? t.size() - sign - before - 1 : 0;
    const std::size_t digits = std::min(before, t.size() - sign) + places;
    double value = 0;
    if (digits - 1 < 19 && textio::detail::scaled_exactly(mantissa, -static_cast<std::int64_t>(places), negative, value)) {
        return value;
    }
    textio::ParsedNumber number;
    number.negative = negative;
    number.integer = t.substr(sign, before);
    number.fraction = sign + before < t.size() ? t.substr(sign + before + 1) : std::string_view();
    number.mantissa = mantissa;
    number.text = t;
    textio::to_double(number, value);
    return value;
}

// Whether `c` is a blank beside cells split at `separator`.
bool blank_beside(char c, char separator) { return c == ' ' || (c == '\t' && separator != '\t'); }

std::string_view trimmed_end(std::string_view text, char separator) {
    std::size_t size = text.size();
    while (size > 0 && blank_beside(text[size - 1], separator)) --size;
    return text.substr(0, size);
}

// Cells separated by `separator` into `fields` (their room reused from row to row), as a
// spreadsheet splits them: a cell that begins with a double quote runs to its closing quote,
// separators and line ends included, "" standing for one quote (unescaped into `room`, which
// must have the capacity for the row's size). Empty cells at the end are counted, not kept;
// so are cells beyond cells_kept. The count of cells.
std::size_t split_on(std::string_view line, char separator, std::vector<Field>& fields, std::string& room) {
    std::size_t count = 0;
    std::size_t columns = 0;
    std::size_t at = 0;
    for (;;) {
        ++columns;
        // A double quote opens a cell only as its first byte, as spreadsheets read it.
        Field field;
        std::size_t end = 0;
        if (at < line.size() && line[at] == '"') {
            const std::size_t open = at;
            std::size_t k = at + 1;
            bool doubled = false;
            bool closed = false;
            for (; k < line.size(); ++k) {
                if (line[k] != '"') continue;
                if (k + 1 < line.size() && line[k + 1] == '"') {
                    doubled = true;
                    ++k;
                    continue;
                }
                closed = true;
                break;
            }
            const std::size_t after = closed ? k + 1 : k;
            end = std::min(line.find(separator, after), line.size());
            if (trimmed_end(line.substr(after, end - after), separator).empty()) {
                field.quoted = true;
                const std::string_view inner = line.substr(open + 1, k - open - 1);
                if (doubled) {
                    const std::size_t from = room.size();
                    for (std::size_t q = 0; q < inner.size(); ++q) {
                        room += inner[q];
                        if (inner[q] == '"') ++q;
                    }
                    field.text = std::string_view(room).substr(from);
                } else {
                    field.text = inner;
                }
            } else {
                field.text = trimmed_end(line.substr(open, end - open), separator);
                field.text_after_quote = true;
            }
        } else {
            end = std::min(line.find(separator, at), line.size());
            std::size_t from = at;
            while (from < end && blank_beside(line[from], separator)) ++from;
            field.text = trimmed_end(line.substr(from, end - from), separator);
        }
        if (count < cells_kept) {
            if (count == fields.size()) fields.emplace_back();
            fields[count++] = field;
        }
        if (end >= line.size()) break;
        at = end + 1;
    }
    while (count > 0 && fields[count - 1].text.empty() && !fields[count - 1].quoted) --count;
    fields.resize(count);
    return columns;
}

// The cells of a line without a double quote split at `separator`, as split_on splits them,
// from where its delimiters stand (`ends`: the offsets of at least the first cells_kept of
// them, of `delimiters` in all), the line not looked for them again; `readable_end` is the
// end of the bytes that hold the line (Field::readable_end). The count of cells.
std::size_t split_plain(std::string_view line, char separator, const std::vector<std::size_t>& ends,
                        std::size_t delimiters, const char* readable_end, std::vector<Field>& fields) {
    const std::size_t kept = std::min(delimiters + 1, cells_kept);
    fields.resize(kept);
    std::size_t from = 0;
    for (std::size_t k = 0; k < kept; ++k) {
        const std::size_t end = k < delimiters ? ends[k] : line.size();
        std::size_t first = from;
        while (first < end && blank_beside(line[first], separator)) ++first;
        std::size_t last = end;
        while (last > first && blank_beside(line[last - 1], separator)) --last;
        fields[k] = Field{line.substr(first, last - first), false, false, readable_end};
        from = end + 1;
    }
    std::size_t count = kept;
    while (count > 0 && fields[count - 1].text.empty()) --count;
    fields.resize(count);
    return delimiters + 1;
}

// The closing quote of the quoted cell whose opening quote stands at `open` (doubled quotes
// inside it skipped), or the line's end when the cell is not closed on it.
std::size_t closing_quote(std::string_view line, std::size_t open) {
    std::size_t at = open + 1;
    for (; at < line.size(); ++at) {
        if (line[at] != '"') continue;
        if (at + 1 < line.size() && line[at + 1] == '"') {
            ++at;
            continue;
        }
        break;
    }
    return at;
}

// Each character of `line` outside its quoted cells that `is_delimiter` holds, given to
// `take`: a cell that begins with a double quote runs to its closing quote.
template <class IsDelimiter, class Take>
void delimiters_outside_quotes(std::string_view line, IsDelimiter is_delimiter, Take take) {
    bool cell_start = true;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"' && cell_start) {
            at = closing_quote(line, at);
            cell_start = false;
        } else {
            cell_start = is_delimiter(c);
            if (cell_start) take(c);
        }
    }
}

// The separators that stand outside quoted cells of a line split at any of ; tab , as bits
// (1 ';', 2 tab, 4 ',').
unsigned separators_outside_quotes(std::string_view line) {
    unsigned found = 0;
    delimiters_outside_quotes(
        line, [](char c) { return c == ';' || c == '\t' || c == ','; },
        [&found](char c) { found |= c == ';' ? 1u : c == '\t' ? 2u : 4u; });
    return found;
}

// The separator a line uses, of the bits of separators_outside_quotes: semicolons, tabs,
// commas, or blanks (' ').
char separator_of_bits(unsigned bits) {
    if (bits & 1u) return ';';
    if (bits & 2u) return '\t';
    if (bits & 4u) return ',';
    return ' ';
}

// The cells of a line split at `separator` as split_on counts them, nothing kept.
std::size_t count_cells(std::string_view line, char separator) {
    if (line.find('"') == std::string_view::npos) {
        return 1 + static_cast<std::size_t>(std::count(line.begin(), line.end(), separator));
    }
    std::size_t columns = 1;
    delimiters_outside_quotes(
        line, [separator](char c) { return c == separator; }, [&columns](char) { ++columns; });
    return columns;
}

// A number with thousands points and a decimal comma ("1.345,678", "462.000,12"): true, and
// its digits with a decimal point in `text`; a number of thousands points alone ("2.320"),
// which may as well be a decimal point: `point_or_thousands`.
bool thousands_number(std::string_view t, std::string& text, bool& point_or_thousands) {
    std::size_t at = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const std::size_t first = at;
    const auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    while (digit(at)) ++at;
    if (at == first || at - first > 3 || at == t.size() || t[at] != '.') return false;
    std::size_t groups = 0;
    while (at < t.size() && t[at] == '.' && digit(at + 1) && digit(at + 2) && digit(at + 3) &&
           (at + 4 == t.size() || t[at + 4] == '.' || t[at + 4] == ',')) {
        at += 4;
        ++groups;
    }
    if (groups == 0) return false;
    if (at == t.size()) {
        point_or_thousands = true;
        return false;
    }
    if (t[at] != ',' || !digit(at + 1)) return false;
    for (std::size_t k = at + 1; k < t.size(); ++k) {
        if (!digit(k)) return false;
    }
    text.clear();
    if (t[0] == '-') text += '-';
    for (std::size_t k = first; k < t.size(); ++k) {
        if (t[k] == ',') {
            text += '.';
        } else if (t[k] != '.') {
            text += t[k];
        }
    }
    return true;
}

// A text of a sign, digits and at most one decimal mark with digits after it (a period or a
// comma, as `marks` allows), read as textio's number reading takes the digits, where the text
// stands: false for any other text.
struct DecimalText {
    std::size_t sign = 0;    // 1 when a sign leads it
    std::size_t before = 0;  // the digits before the mark
    std::size_t after = 0;   // the digits after it
    std::size_t mark = std::string_view::npos;  // where the mark stands, if it does
    std::uint64_t mantissa = 0;  // the digits' value, when they are at most 19
    // The number's value, when the digits' value and count give it at once (one to 19 digits,
    // at most 2^53, at most 22 after the mark): as decimal_of converts it, found in the same pass.
    bool valued = false;
    double value = 0;
};
enum class Marks { period, comma, either };
// `readable_end`, when given, is where the bytes that hold `text` end: the digits are then
// read sixteen bytes at a time where that many stand, past the text's end when need be.
[[gnu::always_inline]] inline bool read_decimal_text(std::string_view text, Marks marks, DecimalText& read,
                                                     const char* readable_end = nullptr) {
    const char* const first = text.data();
    const char* const last = first + text.size();
    const std::size_t sign = first != last && (*first == '-' || *first == '+') ? 1 : 0;
    const char* const digits = first + sign;
    const char* integer_end = digits;
    // Summed in a local: through a reference the bytes read might alias it.
    std::uint64_t mantissa = 0;
    const char* end = textio::take_decimal(digits, readable_end ? readable_end : last, mantissa, integer_end);
    // Digits or a period just after the text were taken with it: the text alone, again.
    if (end > last) end = textio::take_decimal(digits, last, mantissa, integer_end);
    if (end != last) {
        // A comma where it may be the mark, just after the digits, with the digits after it.
        if (marks == Marks::period || end != integer_end || *end != ',') return false;
        end = textio::take_digits(end + 1, last, mantissa);
        if (end != last) return false;
    } else if (marks == Marks::comma && end != integer_end) {
        return false;  // a period where only a comma is a mark
    }
    const bool marked = integer_end != last;
    read.sign = sign;
    read.mantissa = mantissa;
    read.before = static_cast<std::size_t>(integer_end - digits);
    read.mark = marked ? static_cast<std::size_t>(integer_end - first) : std::string_view::npos;
    read.after = static_cast<std::size_t>(last - integer_end) - (marked ? 1 : 0);
    // (The places' bound, which the count implies, tells the compiler the power lies between
    // -19 and 0: scaled_exactly's range checks fall away.)
    read.valued = read.before + read.after - 1 < 19 && read.after <= 19 &&
                  textio::detail::scaled_exactly(mantissa, -static_cast<std::int64_t>(read.after),
                                                 sign == 1 && *first == '-', read.value);
    return true;
}

// The value of a decimal text read by read_decimal_text that its digits' value and count do
// not give at once (more than 19 digits, beyond 2^53): `text` with its sign, `before` digits
// before the mark and `after` after it, `mantissa` as read; a decimal comma at `comma`
// (npos: a point or no mark), which the exact conversion reads as a point. Kept out of the
// callers' way (and given values, not the reading): their common path has no room to make.
[[gnu::noinline]] double unvalued_decimal(std::string_view text, std::size_t before, std::size_t after,
                                          std::uint64_t mantissa, std::size_t comma) {
    if (comma == std::string_view::npos || before + after <= 15) {
        // The text as it stands: with a point, or a value the conversion takes from the digits.
        return decimal_of(text, before, mantissa);
    }
    // A number's text fits the buffer, a longer one takes room.
    char buffer[64];
    std::string room;
    char* with_point = buffer;
    if (text.size() > sizeof buffer) {
        room.resize(text.size());
        with_point = room.data();
    }
    text.copy(with_point, text.size());
    with_point[comma] = '.';
    return decimal_of(std::string_view(with_point, text.size()), before, mantissa);
}

// A coordinate as place() takes it: its degrees and form, and its decimal-degree text to
// write (a view into the cell or into the Angle it was read as).
struct CoordinateText {
    double degrees = 0;
    bool from_minutes = false;
    bool decimal_comma = false;
    char hemisphere = 0;
    std::string_view text;                       // a decimal comma in it written as a point
    std::size_t comma = std::string_view::npos;  // where that comma stands in `text`
};

CoordinateText text_of(const Angle& angle) {
    return {angle.degrees, angle.from_minutes, angle.decimal_comma, angle.hemisphere, angle.decimal_text};
}

// A plain decimal coordinate ("46.0511", "-13,5" with a decimal comma) read where it stands:
// true and `read` filled; false for any other text, which coordinate() reads in its general
// forms. The same value and text as parse_angle gives, without its general forms' cost.
// `readable_end` as read_decimal_text takes it.
[[gnu::always_inline]] inline bool plain_coordinate(std::string_view text, bool comma_is_decimal, CoordinateText& read,
                                                    const char* readable_end = nullptr) {
    DecimalText decimal;
    if (!read_decimal_text(text, comma_is_decimal ? Marks::either : Marks::period, decimal, readable_end)) return false;
    // Digits on either side of the mark.
    const bool marked = decimal.mark != std::string_view::npos;
    if (decimal.before == 0 || (marked && decimal.after == 0)) return false;
    const std::size_t plus = decimal.sign == 1 && text[0] == '+' ? 1 : 0;
    read = CoordinateText{};
    read.text = std::string_view(text.data() + plus, text.size() - plus);
    read.decimal_comma = marked && text[decimal.mark] == ',';
    if (decimal.valued) {
        read.degrees = decimal.value;
        if (read.decimal_comma) read.comma = decimal.mark - plus;
        return true;
    }
    read.comma = read.decimal_comma ? decimal.mark - plus : std::string_view::npos;
    read.degrees = unvalued_decimal(read.text, decimal.before, decimal.after, decimal.mantissa, read.comma);
    return true;
}

// A coordinate: a plain decimal number is read by plain_coordinate, any other form as
// parse_angle reads it.
std::optional<Angle> coordinate(std::string_view text, bool comma_is_decimal, AngleFault* fault = nullptr) {
    CoordinateText plain;
    if (plain_coordinate(text, comma_is_decimal, plain)) {
        Angle angle;
        angle.degrees = plain.degrees;
        angle.decimal_comma = plain.decimal_comma;
        angle.decimal_text = plain.text;
        if (plain.decimal_comma) angle.decimal_text[plain.comma] = '.';
        return angle;
    }
    if (comma_is_decimal && text.find('.') != std::string_view::npos && text.find(',') != std::string_view::npos) {
        // Thousands points before a decimal comma: plane coordinates ("462.000,12").
        Angle angle;
        bool point_or_thousands = false;
        if (thousands_number(text, angle.decimal_text, point_or_thousands)) {
            angle.decimal_comma = true;
            const std::string& t = angle.decimal_text;
            decimal_value(t.data(), t.data() + t.size(), angle.degrees);
            return angle;
        }
    }
    return parse_angle(text, comma_is_decimal, fault);
}

// Words separated by blanks; a word that begins with an apostrophe or a double quote runs to
// the same quote.
// Words beyond cells_kept are counted, not kept. The count of words.
std::size_t split_blanks(std::string_view line, std::vector<Field>& words) {
    words.clear();
    std::size_t count = 0;
    const auto add = [&](std::string_view text, bool quoted) {
        if (count++ < cells_kept) words.push_back({text, quoted, false});
    };
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        const char quote = line[at];
        if (quote == '"' || quote == '\'') {
            const std::size_t end = line.find(quote, at + 1);
            if (end != std::string_view::npos && (end + 1 == line.size() || line[end + 1] == ' ' || line[end + 1] == '\t')) {
                add(line.substr(at + 1, end - at - 1), true);
                at = end + 1;
                continue;
            }
        }
        const std::size_t end = line.find_first_of(" \t", at);
        add(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), false);
        if (end == std::string_view::npos) break;
        at = end;
    }
    return count;
}

bool is_empty_line(std::string_view line) { return line.find_first_not_of(" \t;,") == std::string_view::npos; }

bool digits_only(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where the header puts the columns a point needs.
struct Columns {
    std::size_t name = 0;
    std::size_t first = 1;   // latitude, or easting
    std::size_t second = 2;  // longitude, or northing
    bool plane = false;      // the header names easting and northing
    bool from_header = false;
};

// Slovenia's area and a degree round it: a reading of a line with no name column lands here.
bool near_slovenia(double lat, double lon) { return lat > 44 && lat < 48 && lon > 12 && lon < 18; }

// The number a name stands for when it is one: as an angle of the file's form, or as the
// program reads a number ("46." and "4.6E1" too, which the program takes for 46).
std::optional<double> name_as_number(std::string_view name, bool comma_is_decimal) {
    if (const auto angle = parse_angle(name, comma_is_decimal)) return angle->degrees;
    double value = 0;
    if (textio::reads_as_number(name, value)) return value;
    return std::nullopt;
}

// A row left out for `fault`, with nothing more to tell.
LeftOut left_out(LeftOutKind kind, Fault fault) {
    LeftOut out;
    out.kind = kind;
    out.fault = fault;
    return out;
}

// The same, for the cell, word, number or letter `text`.
LeftOut left_out(LeftOutKind kind, Fault fault, std::string_view text) {
    LeftOut out = left_out(kind, fault);
    out.text = text;
    return out;
}

// The texts of `from` handed to `to`, their room with them: a point read takes the room of
// the one before it, so that rows allocate nothing once names and texts have found room.
void hand_room(Point& from, Point& to) {
    // Only room beyond what a string holds in itself is worth the swap.
    const auto hand = [](std::string& a, std::string& b) {
        if (a.capacity() > b.capacity()) a.swap(b);
    };
    hand(from.name, to.name);
    hand(from.latitude_text, to.latitude_text);
    hand(from.longitude_text, to.longitude_text);
}

// A view into `from` (a room's text, where it stood before the room was handed on) as the
// same view into `to`, where the text stands now; any other view as it is.
std::string_view moved_view(std::string_view view, std::string_view from, std::string_view to) {
    const auto at = reinterpret_cast<std::uintptr_t>(view.data());
    const auto first = reinterpret_cast<std::uintptr_t>(from.data());
    if (at < first || at + view.size() > first + from.size()) return view;
    return to.substr(at - first, view.size());
}

// The line `from` handed to `to` as it stands, nothing copied (their vectors and strings
// swapped, `to`'s room kept for `from`), its views into its own room made views into `to`'s:
// a short text stands in the string itself, and moves with it.
void hand_line(ExportLine& from, ExportLine& to) {
    const std::string_view text_room = from.room.text;
    const std::string_view cells_room = from.room.cells;
    std::swap(from, to);
    to.text = moved_view(to.text, text_room, to.room.text);
    for (Field& field : to.fields) {
        const std::string_view text = field.text;
        field.text = moved_view(moved_view(text, text_room, to.room.text), cells_room, to.room.cells);
        if (field.text.data() != text.data()) field.readable_end = nullptr;
    }
}

// `text` into `to` (a new point's, which may hold the room and the text of one before it):
// emptied and appended, the quickest way in.
void put(std::string& to, std::string_view text) {
    to.clear();
    to.append(text.data(), text.size());
}

struct Reader {
    bool plane_known = false;
    Point* room = nullptr;  // a point's texts whose room the next point takes, if any
    std::vector<WordAngles>* word_angles = nullptr;  // read_words' room

    // line.point made anew, its texts' room taken from `room`.
    Point& new_point(ExportLine& line) const {
        Point& point = line.point.emplace();
        if (room) hand_room(*room, point);
        return point;
    }

    // A point from a name and two angles in the places of the latitude and the longitude (or
    // of the easting and northing, when `plane` says so), or the reason it is none.
    void place(std::string_view name, CoordinateText a, CoordinateText b, bool plane, ExportLine& line) const {
        const auto refuse = [&](LeftOutKind kind, Fault fault) { line.left_out = left_out(kind, fault); };
        const bool plain = !a.from_minutes && !b.from_minutes && a.hemisphere == 0 && b.hemisphere == 0;
        if (plane || (plain && looks_like_plane(a.degrees, b.degrees))) {
            if (!plain) return refuse(LeftOutKind::unreadable, Fault::plane_not_metres);
            double east = a.degrees;
            double north = b.degrees;
            // Eastings and northings lie in ranges that do not overlap: the values tell which is which.
            if (!plane && in_national_northing(east) && in_national_easting(north)) std::swap(east, north);
            if (!plane && in_zoned_northing(east) && in_zoned_easting(north)) std::swap(east, north);
            if (in_zoned_easting(east) && in_zoned_northing(north)) {
                refuse(LeftOutKind::plane_d48gk, Fault::plane_d48gk);
                line.left_out->value = east;
                return;
            }
            if (!in_national_easting(east) || !in_national_northing(north)) {
                return refuse(LeftOutKind::out_of_range, Fault::plane_outside);
            }
            if (!plane_known) return refuse(LeftOutKind::plane_unknown, Fault::plane_not_told);
            const Geographic g = d96tm_to_geographic(east, north);
            Point& point = new_point(line);
            point.name = name;
            point.latitude = g.latitude;
            point.longitude = g.longitude;
            point.form = CoordinateForm::plane_d96tm;
            point.latitude_text = degrees_text(g.latitude);
            point.longitude_text = degrees_text(g.longitude);
            point.decimal_comma = a.decimal_comma || b.decimal_comma;
            return;
        }
        // Hemisphere letters choose the axis: E or W marks a longitude, N a latitude.
        const bool a_east_west = a.hemisphere == 'E' || a.hemisphere == 'W';
        if (a_east_west && b.hemisphere == 'N') {
            std::swap(a, b);
        } else if (a_east_west || b.hemisphere == 'N') {
            const char letter = a_east_west ? a.hemisphere : b.hemisphere;
            line.left_out = left_out(LeftOutKind::ambiguous,
                                     a_east_west ? Fault::longitude_in_latitudes_place
                                                 : Fault::latitude_in_longitudes_place,
                                     std::string_view(&letter, 1));
            return;
        }
        if (!(std::abs(a.degrees) <= 90)) {
            return refuse(LeftOutKind::out_of_range, Fault::latitude_beyond_90);
        }
        if (!(std::abs(b.degrees) <= largest_degrees)) {
            return refuse(LeftOutKind::out_of_range, Fault::longitude_beyond_360);
        }
        if (a.degrees == 0 || b.degrees == 0) {
            return refuse(LeftOutKind::zero_coordinate, a.degrees == 0 ? Fault::latitude_zero : Fault::longitude_zero);
        }
        const CoordinateForm form = a.from_minutes || b.from_minutes ? CoordinateForm::degrees_minutes_seconds
                                                                     : CoordinateForm::decimal_degrees;
        // Made in its place, its texts written into the room it has.
        Point& point = new_point(line);
        put(point.name, name);
        point.latitude = a.degrees;
        point.longitude = b.degrees;
        point.form = form;
        put(point.latitude_text, a.text);
        if (a.comma != std::string_view::npos) point.latitude_text[a.comma] = '.';
        put(point.longitude_text, b.text);
        if (b.comma != std::string_view::npos) point.longitude_text[b.comma] = '.';
        point.decimal_comma = a.decimal_comma || b.decimal_comma;
    }

    // A line of fields: the name and coordinates where the columns say; other columns are
    // left as they are.
    void read_fields(const std::vector<Field>& fields, bool comma_is_decimal, const Columns& columns,
                     ExportLine& line) const {
        const std::size_t needed = std::max({columns.name, columns.first, columns.second}) + 1;
        if (fields.size() < needed) {
            line.left_out = left_out(LeftOutKind::unreadable, Fault::too_few_fields);
            line.left_out->count = fields.size();
            return;
        }
        const std::string_view name = fields[columns.name].text;
        if (name.empty()) {
            line.left_out = left_out(LeftOutKind::empty_name, Fault::name_empty);
            return;
        }
        // A quoted cell may hold a decimal comma whatever the separator ("46,15" in a comma file).
        const Field& first = fields[columns.first];
        const Field& second = fields[columns.second];
        // Plain decimals read where they stand (most rows); any other form as an Angle.
        CoordinateText a;
        CoordinateText b;
        const bool a_plain = plain_coordinate(first.text, comma_is_decimal || first.quoted, a, first.readable_end);
        const bool b_plain = plain_coordinate(second.text, comma_is_decimal || second.quoted, b, second.readable_end);
        if (!a_plain || !b_plain) {
            read_angles(fields, comma_is_decimal, columns, a_plain ? &a : nullptr, b_plain ? &b : nullptr, line);
            return;
        }
        read_point(name, comma_is_decimal, columns, a, b, line);
    }

    // read_fields on, a coordinate or both in a form other than plain decimals (the plain
    // one given as `plain_a` or `plain_b`).
    void read_angles(const std::vector<Field>& fields, bool comma_is_decimal, const Columns& columns,
                     const CoordinateText* plain_a, const CoordinateText* plain_b, ExportLine& line) const {
        AngleFault fault_a = AngleFault::none;
        AngleFault fault_b = AngleFault::none;
        const Field& first = fields[columns.first];
        const Field& second = fields[columns.second];
        std::optional<Angle> a;
        std::optional<Angle> b;
        if (!plain_a) a = coordinate(first.text, comma_is_decimal || first.quoted, &fault_a);
        if (!plain_b) b = coordinate(second.text, comma_is_decimal || second.quoted, &fault_b);
        if ((!plain_a && !a) || (!plain_b && !b)) {
            const bool a_bad = !plain_a && !a;
            // The coordinate, and what the angle's reading says stands in the way.
            line.left_out = left_out(LeftOutKind::unreadable, Fault::no_angle,
                                     fields[a_bad ? columns.first : columns.second].text);
            line.left_out->coordinate = columns.plane ? (a_bad ? Coordinate::easting : Coordinate::northing)
                                                      : (a_bad ? Coordinate::latitude : Coordinate::longitude);
            line.left_out->angle = a_bad ? fault_a : fault_b;
            return;
        }
        read_point(fields[columns.name].text, comma_is_decimal, columns, plain_a ? *plain_a : text_of(*a),
                   plain_b ? *plain_b : text_of(*b), line);
    }

    // read_fields on, both coordinates read.
    void read_point(std::string_view name, bool comma_is_decimal, const Columns& columns, const CoordinateText& a,
                    const CoordinateText& b, ExportLine& line) const {
        // A line without a name column: its first two numbers are a point in the area, and the
        // reading with the first as the name is not.
        if (!columns.from_header && !columns.plane && name.find_first_of(".,") != std::string::npos) {
            const std::optional<double> shifted = name_as_number(name, comma_is_decimal);
            if (shifted && near_slovenia(*shifted, a.degrees) && !near_slovenia(a.degrees, b.degrees)) {
                line.left_out = left_out(LeftOutKind::ambiguous, Fault::number_before_point, name);
                return;
            }
        }
        place(name, a, b, columns.plane, line);
    }

    // Blank-separated words: a name (one or more words), then the latitude and the longitude
    // in the same form, each one word (46.0511, 46°03'04.5") or two or three (46 03 04.5,
    // 46° 03' 04.5"), then any other values (heights, codes).
    void read_words(const std::vector<Field>& words, bool comma_is_decimal, bool swapped, bool plane,
                    ExportLine& line) const {
        // Each word's readings are made once, when first asked, and kept for the row.
        std::vector<WordAngles>& readings = *word_angles;
        if (readings.size() < words.size()) readings.resize(words.size());
        for (std::size_t k = 0; k < words.size(); ++k) readings[k].read = {};
        const auto angle = [&](std::size_t from, std::size_t count) -> const std::optional<Angle>& {
            WordAngles& at = readings[from];
            if (!at.read[count - 1]) {
                at.read[count - 1] = true;
                if (count == 1) {
                    at.angle[0] = coordinate(words[from].text, comma_is_decimal);
                } else {
                    std::string text;
                    for (std::size_t k = from; k < from + count; ++k) {
                        if (k > from) text += ' ';
                        text += words[k].text;
                    }
                    at.angle[count - 1] = parse_angle(text, comma_is_decimal);
                }
            }
            return at.angle[count - 1];
        };
        const auto joined = [&](std::size_t count) {
            std::string text;
            for (std::size_t k = 0; k < count; ++k) {
                if (k > 0) text += ' ';
                text += words[k].text;
            }
            return text;
        };
        // A reading with the name's words before `from`: decimal degrees (other values may
        // follow) or degrees-minutes-seconds over exactly the rest.
        const auto reading = [&](std::size_t from, bool extras, ExportLine& into) {
            into.point.reset();
            into.left_out.reset();
            const std::size_t rest = words.size() - from;
            for (const std::size_t parts : {std::size_t{3}, std::size_t{2}}) {
                if (rest != 2 * parts || plane) continue;
                const std::optional<Angle>& a = angle(from, parts);
                const std::optional<Angle>& b = angle(from + parts, parts);
                // Whole degrees first: 46 03.075 is degrees and minutes, never two coordinates.
                if (a && b && (digits_only(words[from].text) || !angle(from, 1) || !angle(from + 1, 1))) {
                    // Picked, not swapped: g++ 12 -O2 takes a swapped optional for unset (-Wmaybe-uninitialized).
                    place(joined(from), text_of(swapped ? *b : *a), text_of(swapped ? *a : *b), false, into);
                    into.point_end = from + 2 * parts;
                    return;
                }
            }
            if (rest < 2 || (!extras && rest != 2)) return;
            const std::optional<Angle>& a = angle(from, 1);
            const std::optional<Angle>& b = angle(from + 1, 1);
            if (!a || !b) return;
            place(joined(from), text_of(swapped ? *b : *a), text_of(swapped ? *a : *b), plane, into);
            into.point_end = from + 2;
        };
        std::size_t first_number = 1;
        while (first_number < words.size() && !angle(first_number, 1)) ++first_number;
        if (words.size() < 3 || first_number >= words.size()) {
            line.left_out = left_out(LeftOutKind::unreadable, Fault::no_point_read);
            return;
        }
        reading(first_number, true, line);
        if (line.point) {
            // A name of several words whose last is a whole number: "T 1 46.05 14.5", or with
            // more values after the point, "T 1 46.05 14.5 300" (a point at 1 N 46.05 E, h 14.5?).
            // A point that takes every word (degrees, minutes and seconds) leaves no such doubt.
            ExportLine other;
            if (line.point_end < words.size() && digits_only(words[first_number].text)) {
                reading(first_number + 1, true, other);
                if (other.point) {
                    line.point.reset();
                    line.left_out =
                        left_out(LeftOutKind::ambiguous, Fault::name_or_coordinate, words[first_number].text);
                    return;
                }
            }
            // No name column: the name is a number and the numbers after it read as a point. (The
            // name's word is read only here, when it may be that number.)
            if (first_number != 1 || words[0].text.find_first_of(".,") == std::string::npos) return;
            const auto name_number = name_as_number(words[0].text, comma_is_decimal);
            if (name_number && near_slovenia(*name_number, angle(1, 1)->degrees) &&
                !near_slovenia(line.point->latitude, line.point->longitude)) {
                line.point.reset();
                line.left_out = left_out(LeftOutKind::ambiguous, Fault::number_before_point, words[0].text);
            }
            return;
        }
        // Names with number words ("KOTA 502 46.05 14.5"): the one reading that holds.
        std::vector<ExportLine> found;
        for (std::size_t from = first_number + 1; from + 2 <= words.size(); ++from) {
            ExportLine other;
            reading(from, false, other);
            if (other.point) found.push_back(std::move(other));
        }
        if (found.size() == 1) {
            line.left_out.reset();
            line.point = std::move(found.front().point);
            line.point_end = found.front().point_end;
        } else if (found.size() > 1) {
            line.left_out = left_out(LeftOutKind::ambiguous, Fault::where_name_ends);
        } else if (!line.left_out) {
            line.left_out = left_out(LeftOutKind::unreadable, Fault::no_point_read);
        }
    }
};

}  // namespace

std::optional<std::size_t> Header::column(Role role) const {
    const auto found = std::find(roles.begin(), roles.end(), role);
    if (found == roles.end()) return std::nullopt;
    return static_cast<std::size_t>(found - roles.begin());
}

void EncodingScan::Surrogates::take(unsigned unit, std::uint64_t at) {
    if (broken) return;
    const bool low = unit >= 0xDC00 && unit < 0xE000;
    if (high_at) {
        if (!low) broken = high_at;
        high_at.reset();
        return;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
        high_at = at;
    } else if (low) {
        broken = at;
    }
}

void EncodingScan::take_unit(unsigned char a, unsigned char b, std::uint64_t at) {
    // ASCII has a NUL byte on the side of the order; letters of the Latin, Greek and Cyrillic
    // blocks (KRŠKO's Š is 60 01 little-endian) and punctuation (U+20xx) a small byte there.
    if (a < 0x80 && b < 0x80) {
        low_nul_ = low_nul_ && (b <= 0x05 || b == 0x20);
        high_nul_ = high_nul_ && (a <= 0x05 || a == 0x20);
    }
    zero_unit_ = zero_unit_ || (a == 0 && b == 0);
    if (little_.tracked) little_.take(static_cast<unsigned>(a) | static_cast<unsigned>(b) << 8, at);
    if (big_.tracked) big_.take(static_cast<unsigned>(a) << 8 | b, at);
    // Units are looked at while the file may be UTF-16 of that order: NUL bytes beside every
    // ASCII letter, or its byte order mark.
    const auto begins = [&](char first, char second) {
        return first_size_ < 2 || (first_[0] == first && first_[1] == second);
    };
    little_.tracked = little_.tracked && (low_nul_ || begins('\xFF', '\xFE'));
    big_.tracked = big_.tracked && (high_nul_ || begins('\xFE', '\xFF'));
}

void EncodingScan::add(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::uint64_t offset = size_;
    for (std::size_t k = 0; k < bytes.size() && first_size_ < sizeof first_; ++k) first_[first_size_++] = bytes[k];
    size_ += bytes.size();
    has_nul_ = has_nul_ || bytes.find('\0') != std::string_view::npos;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // UTF-8 and Windows-1250, byte by byte past the runs of ASCII.
    for (std::size_t k = 0; k < n && (utf8_ || !non_1250_);) {
        if (need_ == 0) {
            while (k + 8 <= n) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, p + k, 8);
                if (eight & 0x8080808080808080u) break;
                k += 8;
            }
            if (k == n) break;
        }
        const unsigned char b = p[k++];
        if (b >= 0x80) ascii_ = false;
        if (b >= 0x80 && !non_1250_ && windows_1250_letter(b) == 0) non_1250_ = b;
        if (!utf8_) continue;
        if (need_ > 0) {
            if (b < low_ || b > high_) {
                utf8_ = false;
                need_ = 0;
            } else {
                --need_;
                low_ = 0x80;
                high_ = 0xBF;
            }
            continue;
        }
        if (b < 0x80) continue;
        // The lead byte: how many bytes follow, and the range of the first (no overlong form,
        // no surrogate, nothing beyond U+10FFFF).
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2;
            if (b == 0xE0) low_ = 0xA0;
            if (b == 0xED) high_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3;
            if (b == 0xF0) low_ = 0x90;
            if (b == 0xF4) high_ = 0x8F;
        } else {
            utf8_ = false;
        }
    }
    // UTF-16: the units, while the file may still be UTF-16 of either order.
    if (low_nul_ || high_nul_ || little_.tracked || big_.tracked) {
        std::size_t k = 0;
        if (odd_byte_) {
            take_unit(*odd_byte_, p[0], offset - 1);
            odd_byte_.reset();
            k = 1;
        }
        for (; k + 2 <= n && (low_nul_ || high_nul_ || little_.tracked || big_.tracked); k += 2) {
            take_unit(p[k], p[k + 1], offset + k);
        }
        if (k + 1 == n) odd_byte_ = p[k];
    }
}

std::optional<std::uint64_t> EncodingScan::broken_surrogate(Encoding utf16) const {
    const Surrogates& s = utf16 == Encoding::utf16_le ? little_ : big_;
    return s.broken ? s.broken : s.high_at;
}

ExportReading::ExportReading(std::string_view bytes, ReadOptions options) : bytes_(bytes), options_(options) {
    EncodingScan scan;
    scan.add(bytes);
    take_encoding(scan);
    give(bytes, true);
}

ExportReading::ExportReading(const EncodingScan& scan, ReadOptions options) : options_(options) {
    take_encoding(scan);
}

void ExportReading::take_encoding(const EncodingScan& scan) {
    // The encoding, told by the byte order mark, by NUL bytes, or by the bytes being UTF-8.
    const std::string_view first = scan.first_bytes();
    const auto unreadable = [&](Unreadable kind) { failure_.kind = kind; };
    form_ = FileForm{};
    if (first.substr(0, 3) == "\xEF\xBB\xBF") {
        form_.byte_order_mark = true;
        if (!scan.utf8()) unreadable(Unreadable::byte_order_mark_not_utf8);
        start_ = 3;
    } else if (first.substr(0, 2) == "\xFF\xFE" || first.substr(0, 2) == "\xFE\xFF") {
        form_.encoding = first[0] == '\xFF' ? Encoding::utf16_le : Encoding::utf16_be;
        form_.byte_order_mark = true;
        start_ = 2;
        if (scan.zero_unit()) unreadable(Unreadable::utf32);
    } else if (scan.has_nul()) {
        // UTF-16 without a byte order mark: every ASCII letter has a NUL byte on the same side.
        const bool low_nul = scan.nul_after_ascii();   // little-endian: "L\0J\0"
        const bool high_nul = scan.nul_before_ascii();  // big-endian: "\0L\0J"
        if (scan.zero_unit() && (low_nul || high_nul)) {
            unreadable(Unreadable::utf32);
        } else if (low_nul == high_nul) {
            unreadable(Unreadable::nul_bytes_not_utf16);
        } else {
            form_.encoding = low_nul ? Encoding::utf16_le : Encoding::utf16_be;
        }
    } else if (scan.utf8()) {
        form_.ascii = scan.ascii();
    } else {
        form_.encoding = Encoding::windows_1250;
        if (const auto byte = scan.first_non_windows_1250()) {
            unreadable(Unreadable::neither_encoding);
            failure_.byte = *byte;
        }
    }
    if (is_utf16(form_.encoding) && readable()) {
        if ((scan.size() - start_) % 2 != 0) {
            unreadable(Unreadable::utf16_odd_bytes);
        } else if (const auto at = scan.broken_surrogate(form_.encoding)) {
            unreadable(Unreadable::utf16_broken_surrogate);
            failure_.at = *at;
        }
    }
    at_ = start_;
}

bool ExportReading::give(std::string_view bytes, bool last) {
    bytes_ = bytes;
    last_ = last;
    at_ = 0;
    cut_ = std::string_view::npos;
    told_.rows.clear();
    if (!readable()) {
        at_ = bytes.size();
        return true;
    }
    if (form_known_) return true;
    // The rows the form is told from stand whole in the bytes, or they are the whole file.
    if (!last) {
        std::size_t at = start_;
        std::size_t rows = 0;
        for (; rows < lines_looked_at_for_form && at < bytes.size(); ++rows) {
            const RawRow raw = raw_row_at(bytes, at, last, form_.encoding, '\0');
            if (!raw.whole) return false;
            at += raw.raw.size() + raw.end.size();
        }
        if (rows < lines_looked_at_for_form) return false;
    }
    tell_form();
    form_known_ = true;
    at_ = start_;
    return true;
}

bool ExportReading::same_encoding(const ExportReading& other) const {
    const FileForm& a = form_;
    const FileForm& b = other.form_;
    return a.encoding == b.encoding && a.byte_order_mark == b.byte_order_mark && a.ascii == b.ascii &&
           start_ == other.start_ && failure_.kind == other.failure_.kind && failure_.byte == other.failure_.byte &&
           failure_.at == other.failure_.at;
}

void ExportReading::from_start(std::string_view bytes, bool last) {
    bytes_ = bytes;
    last_ = last;
    at_ = readable() ? start_ : bytes.size();
    cut_ = std::string_view::npos;
    number_ = 0;
    stopped_ = false;
    // The bytes may be others at the same place (a block read again): every row is read afresh.
    told_.rows.clear();
}

bool ExportReading::cut(std::size_t bytes_on, ExportReading& rest) {
    if (stopped_ || !form_known_ || !readable() || cut_ != std::string_view::npos) return false;
    const std::size_t wanted = at_ + std::min(bytes_on, bytes_.size() - at_);
    std::size_t at = at_;
    std::size_t lines = 0;
    if (wanted > at_ && !is_utf16(form_.encoding)) {
        // Where no quote stands, a row is a line: the cut is after the first line end that
        // ends at `wanted` or later, and the rows before it are the line ends before it.
        const std::string_view b = bytes_;
        const std::size_t end = b.find_first_of("\r\n", wanted - 1);
        if (end == std::string_view::npos || (b[end] == '\r' && end + 1 == b.size() && !last_)) return false;
        const std::size_t after = end + (b[end] == '\r' && end + 1 < b.size() && b[end + 1] == '\n' ? 2 : 1);
        if (form_.delimiter == ' ' || b.substr(at_, after - at_).find('"') == std::string_view::npos) {
            at = after;
            lines = line_ends_between(b, at_, after);
        }
    }
    // Else the rows' ends as next() finds them, nothing else read.
    while (at < wanted) {
        RawRow raw;
        std::size_t delimiters = 0;
        row_at(at, raw, delimiters);
        if (!raw.whole || raw.too_long || raw.unterminated) return false;
        at += raw.raw.size() + raw.end.size();
        lines += raw.lines;
    }
    if (at >= bytes_.size()) return false;
    rest = *this;
    rest.at_ = at;
    rest.number_ = number_ + lines;
    cut_ = at;
    return true;
}

void ExportReading::go_on_after(const ExportReading& rest) {
    at_ = rest.at_;
    number_ = rest.number_;
    stopped_ = rest.stopped_;
    cut_ = rest.cut_;
}

namespace {

// A cell a spreadsheet shows as an error ("#N/A", "#VALUE!"): it names nothing.
bool error_value(std::string_view text) { return !text.empty() && text[0] == '#'; }

}  // namespace

void ExportReading::tell_form() {
    const std::string_view bytes = bytes_;
    // The line ends, the delimiter, the header and the decimal mark, from the first rows.
    bool first = true;
    std::size_t looked_at = 0;
    std::size_t line_number = 1;
    bool delimiter_known = false;
    bool line_end_known = false;
    // Each row read in its own line, kept for next() when next() would read it just so (see
    // told_), while the rows kept hold no more room for cells than one row may (of a file of
    // wide rows, a few are kept); a row not kept leaves its line to the next row.
    std::list<ExportLine>& told = told_.rows;
    std::size_t told_cells = 0;
    bool kept = true;
    const auto keep = [&](const ExportLine& line, bool as_next_reads) {
        kept = as_next_reads && told_cells + line.fields.capacity() <= cells_kept;
        if (kept) told_cells += line.fields.capacity();
    };
    for (std::size_t at = start_; at < bytes.size() && looked_at < lines_looked_at_for_form; ++looked_at) {
        const RawRow raw = raw_row_at(bytes, at, last_, form_.encoding, '\0');
        if (!raw.whole) break;
        if (kept) told.emplace_back();
        kept = false;
        ExportLine& line = told.back();
        const std::size_t this_line = line_number;
        line_number += raw.lines;
        at += raw.raw.size() + raw.end.size();
        if (!raw.end.empty() && !line_end_known) {
            line_end_known = true;
            const std::size_t unit = unit_size(form_.encoding);
            form_.line_end = raw.end.size() == 2 * unit ? LineEnd::crlf
                             : unit_at(raw.end, 0, form_.encoding) == '\n' ? LineEnd::lf
                                                                           : LineEnd::cr;
        }
        begin_line(raw, this_line, line);
        if (is_empty_line(line_text_)) continue;
        // next() reads a quote never closed, or one that runs on too long, in its own way.
        const bool as_next_reads = !raw.unterminated && !raw.too_long;
        if (first) {
            first = false;
            // The delimiter: the one this line and the next row both use (a ';' in a header
            // cell of a tab-separated file is text), else this line's own.
            const unsigned bits = separators_outside_quotes(line_text_);
            unsigned next_bits = bits;
            for (std::size_t next = at, rows = 0; next < bytes.size() && rows < 8; ++rows) {
                const RawRow after = raw_row_at(bytes, next, last_, form_.encoding, '\0');
                if (!after.whole) break;
                next += after.raw.size() + after.end.size();
                const std::string_view text = decode_line(after.raw, form_.encoding, decoded_line_);
                if (is_empty_line(text)) continue;
                next_bits = separators_outside_quotes(text);
                break;
            }
            const char separator = separator_of_bits((bits & next_bits) != 0 ? bits & next_bits : bits);
            // A header names columns: where the coordinates stand, it holds no number.
            std::vector<Field>& words = line.fields;
            make_room_for_cells(line.room.cells, line_text_);
            const std::size_t columns = separator == ' ' ? split_blanks(line_text_, words)
                                                         : split_on(line_text_, separator, words, line.room.cells);
            Header header;
            bool any_d96tm = false;
            bool known = false;
            std::size_t letters_e_n = 0;
            for (const Field& w : words) {
                const HeaderWord read = read_header_word(w.text);
                header.roles.push_back(read.role);
                header.words.emplace_back(w.text);
                header.slovenian = header.slovenian || read.slovenian;
                any_d96tm = any_d96tm || read.names_d96tm;
                letters_e_n += read.letter_e_or_n ? 1 : 0;
                known = known || read.role != Role::other;
            }
            header.line = this_line;
            const auto lat = header.column(Role::latitude);
            const auto lon = header.column(Role::longitude);
            const auto east = header.column(Role::easting);
            const auto north = header.column(Role::northing);
            Columns named;
            if (lat && lon) {
                named.first = *lat;
                named.second = *lon;
                named.from_header = true;
            } else if (east && north) {
                named.first = *east;
                named.second = *north;
                named.plane = true;
                named.from_header = true;
            }
            const auto is_number = [&](const Field& w) {
                return parse_angle(w.text, separator != ',' || w.quoted).has_value();
            };
            const auto holds_number = [&](std::size_t c) { return c < words.size() && is_number(words[c]); };
            // A line of unknown words is a header only when it holds no number and no
            // spreadsheet's error value (T1;#N/A;#N/A;300 is a row).
            const bool names_something =
                known || std::none_of(words.begin(), words.end(), [&](const Field& w) {
                    return is_number(w) || error_value(w.text);
                });
            if (words.size() >= 2 && !holds_number(named.first) && !holds_number(named.second) && names_something) {
                if (named.from_header) {
                    const auto name = header.column(Role::name);
                    named.name = name ? *name : 0;
                    if (!name) {
                        // The first column that holds no coordinate.
                        while (named.name == named.first || named.name == named.second) ++named.name;
                    }
                }
                header.names_d96tm = any_d96tm || (named.plane && letters_e_n == 2);
                header_ = std::move(header);
                header_columns_ = columns;
                if (separator == ' ') {
                    swapped_ = named.from_header && !named.plane && named.second < named.first;
                    plane_header_ = named.plane;
                    if (named.plane && named.second < named.first) swapped_ = true;
                } else {
                    columns_name_ = named.name;
                    columns_first_ = named.first;
                    columns_second_ = named.second;
                    columns_plane_ = named.plane;
                    columns_from_header_ = named.from_header;
                }
                header_separator_ = separator;
                form_.delimiter = separator;
                delimiter_known = true;
                // As next() gives a header: its cells split at its delimiter.
                line.kind = LineKind::header;
                line.separator = separator;
                line.columns = columns;
                keep(line, as_next_reads);
                continue;
            }
        }
        line.kind = LineKind::data;
        const char used = read_data(line);
        // The first line with data tells the delimiter, whether it reads as a point or not.
        if (!delimiter_known) {
            form_.delimiter = used;
            delimiter_known = true;
        }
        // The delimiter is told now, and the header (read first) is known. What next() reads
        // besides is a row's cells counted at the file's delimiter (and, in a row of commas,
        // what that count tells of decimal commas between cells): the same as read here in a
        // row split at that delimiter, or in a blank-separated file, whose cells are counted as
        // they are split. Any other row next() reads afresh.
        keep(line, as_next_reads && (form_.delimiter == ' ' || line.separator == form_.delimiter));
        if (!line.point) continue;
        form_.decimal_mark_told = true;
        const bool fraction = line.point->latitude_text.find('.') != std::string::npos ||
                              line.point->longitude_text.find('.') != std::string::npos;
        if (line.point->decimal_comma) {
            form_.decimal_mark = ',';
            break;
        }
        if (fraction && line.point->form == CoordinateForm::decimal_degrees) break;
    }
    if (!kept) told.pop_back();
}

void ExportReading::make_room_for_cells(std::string& room, std::string_view text) {
    room.clear();
    // Only doubled quotes make a cell's text other than the row's own bytes.
    if (text.find("\"\"") != std::string_view::npos) room.reserve(text.size());
}

char ExportReading::separator_for(std::string_view text) const {
    if (text.find('"') == std::string_view::npos) {
        // No quoted cell: the separators as they stand.
        if (header_ && header_separator_ != ' ' && text.find(header_separator_) != std::string_view::npos) {
            return header_separator_;
        }
        for (const char separator : {';', '\t', ','}) {
            if (text.find(separator) != std::string_view::npos) return separator;
        }
        return ' ';
    }
    const unsigned bits = separators_outside_quotes(text);
    if (header_ && header_separator_ != ' ' && separator_of_bits(bits & (header_separator_ == ';' ? 1u : header_separator_ == '\t' ? 2u : 4u)) == header_separator_) {
        return header_separator_;
    }
    return separator_of_bits(bits);
}

char ExportReading::read_data(ExportLine& line) {
    Reader reader{options_.plane == PlaneSystem::d96tm || (header_ && header_->names_d96tm), &room_, &word_angles_};
    const std::string_view text = line_text_;
    char separator = form_.delimiter;
    if (plain_delimiter_) {
        line.room.cells.clear();  // no quote, so no doubled one to unescape
    } else {
        make_room_for_cells(line.room.cells, text);
        separator = separator_for(text);
    }
    Columns columns;
    if (header_ && separator == header_separator_) {
        columns = {columns_name_, columns_first_, columns_second_, columns_plane_, columns_from_header_};
    }
    line.separator = separator;
    const auto too_many = [&] {
        if (line.columns <= cells_kept) return false;
        line.left_out = left_out(LeftOutKind::too_many_cells, Fault::too_many_cells);
        return true;
    };
    if (separator == ' ') {
        line.columns = split_blanks(text, line.fields);
        if (!too_many()) reader.read_words(line.fields, false, swapped_, plane_header_, line);
        if (form_known_ && form_.delimiter != ' ') line.columns = count_cells(text, form_.delimiter);
        return ' ';
    }
    line.columns = cell_ends_known_ ? split_plain(text, separator, cell_ends_, plain_delimiters_,
                                                  bytes_.data() + bytes_.size(), line.fields)
                                    : split_on(text, separator, line.fields, line.room.cells);
    const bool kept = !too_many();
    const std::size_t split_cells = line.columns;  // the cells at `separator`
    // A spreadsheet splits every row at the file's delimiter: the row's cells as it counts them.
    if (form_known_ && form_.delimiter != ' ' && separator != form_.delimiter) {
        line.columns = count_cells(text, form_.delimiter);
    }
    if (!kept) return separator;
    if (separator != ',') {
        reader.read_fields(line.fields, true, columns, line);
        return separator;
    }
    // Commas between fields, or decimal commas between blank-separated words: only one of the
    // two may read.
    reader.read_fields(line.fields, false, columns, line);
    ExportLine& by_blanks = by_blanks_;
    by_blanks.point.reset();
    by_blanks.left_out.reset();
    const std::size_t word_count = split_blanks(text, words_);
    reader.read_words(words_, true, swapped_, plane_header_, by_blanks);
    // Degrees and minutes with a blank between commas ("T1 46,05 14,50" split at its commas
    // gives '05 14') are no reading beside the decimal commas between blank-separated words.
    const auto blank_in = [&](std::size_t k) { return k < line.fields.size() && line.fields[k].text.find(' ') != std::string::npos; };
    if (line.point && by_blanks.point && (blank_in(columns.first) || blank_in(columns.second))) line.point.reset();
    if (line.point && by_blanks.point) {
        line.point.reset();
        line.left_out = left_out(LeftOutKind::ambiguous, Fault::commas_ambiguous);
    } else if (by_blanks.point) {
        line.point = std::move(by_blanks.point);
        line.point_end = by_blanks.point_end;
        line.left_out.reset();
        std::swap(line.fields, words_);
        line.columns = form_known_ && form_.delimiter != ' ' ? count_cells(text, form_.delimiter) : word_count;
        line.separator = ' ';
        return ' ';
    } else if (!columns.plane) {
        // Whole degrees followed by a cell of digits, in a row of more cells than the header
        // (or without one): decimal commas that the commas between cells split.
        const auto whole = [&](std::size_t k, std::size_t most) {
            if (k >= line.fields.size() || line.fields[k].quoted) return false;
            std::string_view t = line.fields[k].text;
            if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
            return digits_only(t) && t.size() <= most;
        };
        if (whole(columns.first, 3) && whole(columns.first + 1, 20) && whole(columns.second, 20) &&
            (!header_ || split_cells > header_columns_)) {
            line.point.reset();
            line.left_out = left_out(LeftOutKind::ambiguous, Fault::decimal_commas_in_commas);
        }
    }
    return ',';
}

bool ExportReading::next(ExportLine& line) {
    if (stopped_ || at_ >= bytes_.size() || at_ >= cut_) return false;
    RawRow raw;
    std::size_t delimiters = 0;
    // In UTF-8 the row's text is its bytes: where its delimiters stand is where its cells end.
    const bool utf8 = form_.encoding == Encoding::utf8;
    const bool plain = row_at(at_, raw, delimiters, utf8 ? &cell_ends_ : nullptr);
    if (!raw.whole) return false;
    at_ += raw.raw.size() + raw.end.size();
    const std::size_t number = number_ + 1;
    number_ += raw.lines;
    if (give_told(raw, number, line)) return true;
    begin_line(raw, number, line);
    if (raw.too_long) {
        // Where the quoted cell ends is not known: nothing after it is read.
        stopped_ = true;
        at_ = bytes_.size();
        line.kind = LineKind::data;
        line.fields.clear();
        line.left_out = left_out(LeftOutKind::quote_too_long, Fault::quote_too_long);
        return true;
    }
    if (!raw.unterminated && is_empty_line(line_text_)) {
        // Given nothing, but a spreadsheet shows its cells all the same.
        line.fields.clear();
        line.kind = LineKind::empty;
        line.columns = plain ? 1 + delimiters : cells_of_line();
        return true;
    }
    if (header_ && header_->line == line.number) {
        line.kind = LineKind::header;
        line.separator = header_separator_;
        make_room_for_cells(line.room.cells, line_text_);
        line.columns = header_separator_ == ' ' ? split_blanks(line_text_, line.fields)
                                                : split_on(line_text_, header_separator_, line.fields, line.room.cells);
        return true;
    }
    line.kind = LineKind::data;
    // A row without a quote that holds the file's delimiter is split at it, as separator_for
    // finds: the header's delimiter, or semicolons, which come first.
    plain_delimiter_ = plain && delimiters > 0 &&
                       ((header_ && header_separator_ == form_.delimiter) || form_.delimiter == ';');
    // Where the delimiters stand is known when cell_ends_ held them all (up to cells_kept);
    // else it grows for the rows after this one.
    const std::size_t kept_ends = std::min(delimiters, cells_kept);
    cell_ends_known_ = plain_delimiter_ && utf8 && kept_ends <= cell_ends_.size();
    if (utf8 && kept_ends > cell_ends_.size()) {
        cell_ends_.resize(std::min(cells_kept, std::max(kept_ends, 2 * cell_ends_.size())));
    }
    plain_delimiters_ = delimiters;
    read_data(line);
    plain_delimiter_ = false;
    cell_ends_known_ = false;
    if (raw.unterminated) {
        line.point.reset();
        line.left_out = left_out(LeftOutKind::unterminated_quote, Fault::unterminated_quote);
        line.left_out->count = raw.lines;
    }
    return true;
}

bool ExportReading::row_at(std::size_t at, RawRow& raw, std::size_t& delimiters, std::vector<std::size_t>* ends) const {
    if (!is_utf16(form_.encoding) && form_.delimiter != ' ' &&
        plain_row_at(bytes_, at, last_, form_.delimiter, raw, delimiters, ends)) {
        return true;
    }
    raw = raw_row_at(bytes_, at, last_, form_.encoding, form_.delimiter);
    return false;
}

void ExportReading::begin_line(const RawRow& raw, std::size_t number, ExportLine& line) {
    line.number = number;
    line.lines = raw.lines;
    line.raw = raw.raw;
    line.line_end = raw.end;
    if (line.point) hand_room(*line.point, room_);
    line.point.reset();
    line.left_out.reset();
    line.point_end = 0;
    line.separator = ' ';
    line.columns = 0;
    line_text_ = decode_line(raw.raw, form_.encoding, line.room.text);
    line.text = line_text_;
}

bool ExportReading::give_told(const RawRow& raw, std::size_t number, ExportLine& line) {
    std::list<ExportLine>& told = told_.rows;
    // Rows passed over (by next_columns, or within a row next() cut otherwise) are given no
    // more. All are views into bytes_.
    while (!told.empty() && told.front().raw.data() < raw.raw.data()) told.pop_front();
    if (told.empty() || told.front().raw.data() != raw.raw.data()) return false;
    ExportLine& row = told.front();
    // The same row when next() cuts it where tell_form did: the same bytes, from the same line
    // (tell_form cuts rows before it knows the delimiter, so a quote may run on differently).
    const bool same = !raw.unterminated && !raw.too_long && row.number == number && row.lines == raw.lines &&
                      row.raw.size() == raw.raw.size() && row.line_end.size() == raw.end.size();
    if (same) {
        if (line.point) hand_room(*line.point, room_);
        hand_line(row, line);
    }
    told.pop_front();
    return same;
}

bool ExportReading::next_columns(std::size_t& columns, std::size_t& number, bool& empty) {
    if (stopped_ || at_ >= bytes_.size() || at_ >= cut_) return false;
    RawRow raw;
    std::size_t delimiters = 0;
    const bool plain = row_at(at_, raw, delimiters);
    if (!raw.whole) return false;
    if (plain) {
        // A line without a quote: its cells are its delimiters and one, and it is empty as
        // its bytes are (the bytes of " \t;," are those letters in either encoding).
        at_ += raw.raw.size() + raw.end.size();
        number = ++number_;
        columns = 1 + delimiters;
        empty = is_empty_line(raw.raw);
        return true;
    }
    at_ += raw.raw.size() + raw.end.size();
    number = number_ + 1;
    number_ += raw.lines;
    columns = 0;
    empty = false;
    if (raw.too_long) {
        stopped_ = true;
        at_ = bytes_.size();
        return true;
    }
    line_text_ = decode_line(raw.raw, form_.encoding, decoded_line_);
    // An empty row is given nothing, but a spreadsheet shows its cells all the same.
    empty = !raw.unterminated && is_empty_line(line_text_);
    columns = cells_of_line();
    return true;
}

std::size_t ExportReading::cells_of_line() {
    return form_.delimiter == ' ' ? split_blanks(line_text_, words_) : count_cells(line_text_, form_.delimiter);
}

namespace {

// The number of a plain decimal text with `decimal_mark`; `decimals`, if given, its digits
// after the mark. `readable_end` as read_decimal_text takes it.
[[gnu::always_inline]] inline std::optional<double> number_with_mark(std::string_view utf8_text, char decimal_mark,
                                                                     const char* readable_end = nullptr,
                                                                     std::size_t* decimals = nullptr) {
    const char* first = utf8_text.data();
    const char* last = first + utf8_text.size();
    while (first != last && (*first == ' ' || *first == '\t')) ++first;
    while (last != first && (last[-1] == ' ' || last[-1] == '\t')) --last;
    const std::string_view trimmed(first, static_cast<std::size_t>(last - first));
    DecimalText decimal;
    const Marks marks = decimal_mark == ',' ? Marks::comma : Marks::period;
    if (!read_decimal_text(trimmed, marks, decimal, readable_end) || decimal.before + decimal.after == 0) {
        return std::nullopt;
    }
    if (decimals) *decimals = decimal.after;
    if (decimal.valued) return decimal.value;
    return unvalued_decimal(trimmed, decimal.before, decimal.after, decimal.mantissa,
                            decimal_mark == ',' ? decimal.mark : std::string_view::npos);
}

// A cell of a file of decimal commas that is no plain number: read as thousands points
// before a decimal comma, if it is that (kept out of the plain numbers' way).
[[gnu::noinline]] void thousands_cell(std::string_view text, NumberCell& read) {
    if (text.find('.') == std::string_view::npos) return;
    std::string digits;
    if (thousands_number(text, digits, read.point_or_thousands)) read.value = number_with_mark(digits, '.');
    const std::size_t at = text.rfind(',');
    if (read.value && at != std::string_view::npos) {
        std::size_t k = at + 1;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
        read.decimals = k - at - 1;
    }
}

}  // namespace

std::optional<double> read_number(std::string_view utf8_text, const FileForm& form) {
    return number_with_mark(utf8_text, form.decimal_mark);
}

NumberCell read_number(const Field& cell, const FileForm& form) {
    NumberCell read;
    if (cell.text_after_quote) return read;
    // An unquoted cell of a comma-separated file holds no decimal comma.
    const char mark = form.delimiter == ',' && !cell.quoted ? '.' : form.decimal_mark;
    const std::string_view text = cell.text;
    read.value = number_with_mark(text, mark, cell.readable_end, &read.decimals);
    if (!read.value && mark == ',') thousands_cell(text, read);
    return read;
}

std::string encode(std::string_view utf8_text, const FileForm& form) {
    if (form.encoding == Encoding::utf8) return std::string(utf8_text);
    std::string bytes;
    for (std::size_t at = 0; at < utf8_text.size();) {
        auto [c, length] = utf8_at(utf8_text, at);
        if (length == 0) c = '?', length = 1;
        at += length;
        if (form.encoding == Encoding::windows_1250) {
            const unsigned char b = windows_1250_byte(c);
            bytes += b == 0 ? '?' : static_cast<char>(b);
            continue;
        }
        const auto put = [&](unsigned unit) {
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            if (form.encoding == Encoding::utf16_le) {
                bytes += low;
                bytes += high;
            } else {
                bytes += high;
                bytes += low;
            }
        };
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return bytes;
}

std::string line_end_bytes(const FileForm& form) {
    return encode(form.line_end == LineEnd::crlf ? "\r\n" : form.line_end == LineEnd::lf ? "\n" : "\r", form);
}

}  // namespace ploskvin::prep::exports
