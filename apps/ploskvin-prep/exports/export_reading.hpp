// Surveyors' exports (spreadsheets, GNSS controllers, Notepad, plane-coordinate lists) read
// as meant: the one reading that every command reading exports shares. It tells the file's
// encoding, delimiter, decimal mark and line ends, finds a header line and the role of each
// column, and gives, line by line, either a point (name, latitude, longitude) or the reason
// the line is left out. It never guesses: a line that reads in more than one way is left out
// with the reason.
//
//   ExportReading reading(bytes, {.plane = PlaneSystem::d96tm});
//   if (!reading.readable()) report(reading.failure());
//   ExportLine line;
//   while (reading.next(line)) {
//       if (line.kind != LineKind::data) continue;
//       if (line.point) use(*line.point); else list(line.number, *line.left_out);  // its kind
//   }
//
// Lines are decoded one at a time: the reading keeps a view of the caller's bytes and no
// copy of the whole file. A file too large to hold is read in two passes instead: its
// bytes in blocks through an EncodingScan, then ExportReading(scan) given the bytes again
// from the start, block by block (see give).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ploskvin-prep/exports/angles.hpp"
#include "ploskvin-prep/exports/file_form.hpp"

namespace ploskvin::prep::exports {

struct Header {
    std::size_t line = 0;             // its line number, from 1
    std::vector<Role> roles;          // one per column of the header line
    std::vector<std::string> words;   // the header's words, UTF-8, as written (trimmed)
    bool slovenian = false;           // its words are Slovenian (Točka, Širina, Višina, ...)
    bool names_d96tm = false;         // it names D96/TM (e/n columns, or the words D96 or TM)
    // The column of `role`, if the header has one.
    std::optional<std::size_t> column(Role role) const;
};

// The role of one header word in either language, case folded (č š ž ć đ too, whatever the
// file's encoding), with or without diacritics; Role::other when it names nothing known.
// `word` in UTF-8.
Role role_of_word(std::string_view word);

// ---------------------------------------------------------------------------------------
// Lines.

enum class LineKind {
    empty,   // nothing but blanks, tabs or delimiters (a spreadsheet's empty row)
    header,  // names the columns (see Header)
    data,    // any other line: a point, or left out with the reason
};

enum class CoordinateForm {
    decimal_degrees,  // the latitude and longitude are exactly the doubles of the decimal texts
    degrees_minutes_seconds,
    plane_d96tm,      // converted from D96/TM easting and northing
};

struct Point {
    std::string name;          // UTF-8, as written (quotes removed, blanks around it trimmed)
    double latitude = 0;       // degrees, north positive
    double longitude = 0;      // degrees, east positive
    CoordinateForm form = CoordinateForm::decimal_degrees;
    // Decimal degrees to write: the decimal text as given (decimal point) for decimal degrees,
    // else to 1e-9 degree (0.1 mm) without trailing zeros.
    std::string latitude_text;
    std::string longitude_text;
    bool decimal_comma = false;  // a decimal comma was read as the decimal point
};

enum class LeftOutKind {
    unreadable,       // no name followed by a latitude and a longitude in a form read here
    ambiguous,        // reads in more than one way
    empty_name,       // the name field is empty (a nameless record is never written)
    plane_unknown,    // plane coordinates, D96/TM or D48/GK not told (give --plane d96tm)
    plane_d48gk,      // D48/GK with the zone prefix: needs the national transformation first
    out_of_range,     // latitude beyond 90, longitude beyond 360, plane outside Slovenia's area
    zero_coordinate,  // a latitude or longitude of 0 would end the program's reading
    unterminated_quote,  // a double quote opens a cell that runs to the file's end
    quote_too_long,      // a quoted cell runs on past what the reading holds: the rest is not read
    too_many_cells,      // more cells than a spreadsheet's row holds
};

// What holds a row from being a point, as the reading finds it: a kind and what it concerns,
// never a text. The commands word it (export_words.hpp), in the run's language.
enum class Fault {
    too_few_fields,          // `count` fields where a name, a latitude and a longitude are expected
    name_empty,
    no_angle,                // `coordinate`'s cell is no angle in a form read here (`angle`: what
                             // stands in the way, when the angle's reading tells)
    number_before_point,     // no name column? the row begins with the number `text`
    no_point_read,           // no name followed by a latitude and a longitude
    name_or_coordinate,      // is the word `text` part of the name or a coordinate?
    where_name_ends,         // blank-separated: more than one place where the name may end
    commas_ambiguous,        // the commas separate cells or are decimal commas
    decimal_commas_in_commas,  // comma-separated with decimal commas between the cells
    plane_not_metres,
    plane_d48gk,             // an easting (`value`) with D48/GK's zone prefix
    plane_outside,
    plane_not_told,
    longitude_in_latitudes_place,  // the hemisphere letter `text`
    latitude_in_longitudes_place,
    latitude_beyond_90,
    longitude_beyond_360,
    latitude_zero,
    longitude_zero,
    unterminated_quote,      // a quote opened on this row is never closed: `count` lines to the end
    quote_too_long,          // a quoted cell runs past quoted_cell_limit: the rest is not read
    too_many_cells,          // more than cells_kept cells
};

enum class Coordinate { latitude, longitude, easting, northing };

struct LeftOut {
    LeftOutKind kind = LeftOutKind::unreadable;
    Fault fault = Fault::no_point_read;
    Coordinate coordinate = Coordinate::latitude;  // no_angle
    AngleFault angle = AngleFault::none;           // no_angle
    std::string text;        // the cell, word, number or letter it concerns, UTF-8 as written
    std::size_t count = 0;   // too_few_fields: the fields; unterminated_quote: the lines
    double value = 0;        // plane_d48gk: the easting
};

// How far a quoted cell may run over line ends before the reading stops (bytes).
inline constexpr std::size_t quoted_cell_limit = std::size_t{1} << 20;

// Why a file cannot be read as text at all.
enum class Unreadable {
    none,
    byte_order_mark_not_utf8,  // the UTF-8 byte order mark, and bytes that are not UTF-8
    utf32,                     // UTF-32, or NUL characters
    nul_bytes_not_utf16,       // NUL bytes, and no UTF-16 of either order
    neither_encoding,          // neither UTF-8 nor Windows-1250: `byte` is no letter there
    utf16_odd_bytes,
    utf16_broken_surrogate,    // a surrogate outside a pair at byte `at`
};

struct Failure {
    Unreadable kind = Unreadable::none;
    unsigned char byte = 0;
    std::uint64_t at = 0;
};


// A cell of a row, as a spreadsheet reads it (RFC 4180 as Excel and LibreOffice apply it): a
// cell that begins with a double quote runs to its closing quote, over delimiters and line
// ends, a doubled quote inside it standing for one.
struct Field {
    std::string_view text;  // UTF-8, blanks around it trimmed, quotes removed (valid until the
                            // next row is read)
    bool quoted = false;    // it stood between double quotes
    bool text_after_quote = false;  // text follows its closing quote ("300"5): `text` is the cell
                                    // as written, and no number
    // The end of the row's bytes that `text` is a view into, when they may be read past it
    // (a number's digits are looked at sixteen bytes at a time); null: `text`'s own end.
    const char* readable_end = nullptr;
};

// The most cells a row keeps (a spreadsheet's columns); more are counted, not kept.
inline constexpr std::size_t cells_kept = 16384;

struct ExportLine {
    std::size_t number = 0;  // from 1, as an editor counts the file's lines
    LineKind kind = LineKind::empty;
    std::string_view raw;       // the line's bytes as they stand in the file, without its line end
                                // (the byte order mark not included)
    std::string_view line_end;  // the line end's bytes as in the file (empty on a last line without)
    std::string_view text;      // the line in UTF-8 (valid until the next line is read)
    std::vector<Field> fields;  // the line split at the file's delimiter (blank-separated: words),
                                // empty cells at its end left out
    char separator = ' ';       // what `fields` were split at (' ': blanks)
    std::size_t columns = 0;    // its cells as a spreadsheet counts them at the file's delimiter
                                // (next_columns), empty ones at its end included
    std::size_t lines = 1;      // the file's lines it spans (a quoted cell may hold line ends)
    std::size_t point_end = 0;  // blank-separated: the word after the point's last coordinate
    std::optional<Point> point;        // data lines read as a point
    std::optional<LeftOut> left_out;   // data lines left out
    // Where `text` and `fields` stand when they are not the file's own bytes: the line decoded
    // into UTF-8, cells with a doubled quote unescaped. The line's own, so that its views hold
    // while the reading goes on to other lines; the room is kept from row to row.
    struct Room {
        std::string text;
        std::string cells;
    } room;
};

// ---------------------------------------------------------------------------------------
// The encoding of a whole file, told from its bytes given in blocks.

class EncodingScan {
public:
    // The file's next bytes: blocks of any size, in the order of the file.
    void add(std::string_view bytes);
    // What the bytes tell, once all are given.
    std::uint64_t size() const { return size_; }
    std::string_view first_bytes() const { return {first_, first_size_}; }  // up to 3
    bool has_nul() const { return has_nul_; }
    bool utf8() const { return utf8_ && need_ == 0; }
    // The first byte that is no letter in Windows-1250, if any.
    std::optional<unsigned char> first_non_windows_1250() const { return non_1250_; }
    bool ascii() const { return ascii_; }
    // A unit of two NUL bytes at an even offset: UTF-32, or NUL characters.
    bool zero_unit() const { return zero_unit_; }
    // Every unit of ASCII has a NUL byte after it (little-endian) or before it (big-endian);
    // a file of an odd size is neither.
    bool nul_after_ascii() const { return low_nul_ && size_ % 2 == 0; }
    bool nul_before_ascii() const { return high_nul_ && size_ % 2 == 0; }
    // Read as UTF-16 of that order: the byte of the first unit that is a surrogate outside a
    // pair, if any.
    std::optional<std::uint64_t> broken_surrogate(Encoding utf16) const;

private:
    struct Surrogates {
        bool tracked = true;
        std::optional<std::uint64_t> high_at;  // a high surrogate waiting for its low one
        std::optional<std::uint64_t> broken;
        void take(unsigned unit, std::uint64_t at);
    };
    std::uint64_t size_ = 0;
    char first_[3] = {};
    std::size_t first_size_ = 0;
    bool has_nul_ = false;
    bool ascii_ = true;
    bool zero_unit_ = false;
    bool utf8_ = true;
    unsigned need_ = 0;                // continuation bytes still due in a UTF-8 sequence
    unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next one
    std::optional<unsigned char> non_1250_;
    bool low_nul_ = true;
    bool high_nul_ = true;
    std::optional<unsigned char> odd_byte_;  // a unit's first byte, its second in the next block
    Surrogates little_;
    Surrogates big_;
    void take_unit(unsigned char a, unsigned char b, std::uint64_t at);
};

// ---------------------------------------------------------------------------------------
// The reading.

enum class PlaneSystem {
    unknown,  // plane coordinates are converted only when a header names D96/TM
    d96tm,    // the user says: easting and northing are D96/TM (EPSG:3794)
};

struct ReadOptions {
    PlaneSystem plane = PlaneSystem::unknown;
};

// A blank-separated row's readings of its words as angles, each made once per row: the angle
// that begins at a word and runs over one, two or three words. The reading's room, kept from
// row to row.
struct WordAngles {
    std::array<bool, 3> read{};  // by the count of words, less one
    std::array<std::optional<Angle>, 3> angle;
};

struct RawRow;  // a row's bytes, as the reading cuts the file into rows

class ExportReading {
public:
    // `bytes` must outlive the reading (its lines are views into it).
    explicit ExportReading(std::string_view bytes, ReadOptions options = {});
    // A file read block by block: its encoding from a scan of all its bytes; then give() its
    // bytes from the start.
    explicit ExportReading(const EncodingScan& scan, ReadOptions options = {});

    // The file's bytes from its start, or after the bytes used so far (used() of the bytes
    // given before), `last` when they reach the file's end; they must outlive the lines read
    // from them. The first bytes given must hold the lines the form is told from: false asks
    // for more of them (the same bytes and the next ones together), true when the form is
    // known. next() then gives the lines that stand whole in the bytes; the rows read to tell
    // the form it gives as they were read, not read again.
    bool give(std::string_view bytes, bool last);
    // How many of the bytes given last the lines read so far took.
    std::size_t used() const { return at_; }

    // False when the file cannot be read as text at all; failure() then tells why.
    bool readable() const { return failure_.kind == Unreadable::none; }
    const Failure& failure() const { return failure_; }
    const FileForm& form() const { return form_; }
    // Whether `other` read the same encoding (and the same failure) from its bytes: a reading
    // told from a file's first bytes and one told from all of them, say.
    bool same_encoding(const ExportReading& other) const;
    // The header, when the file has one (it is known from the start).
    const std::optional<Header>& header() const { return header_; }

    // The next line into `line` (its vectors reused); false after the last line (or, reading
    // block by block, when the next line does not stand whole in the bytes given).
    bool next(ExportLine& line);
    // The cells of the next row as a spreadsheet counts them (ExportLine::columns), the line
    // it begins on, and whether it is empty (LineKind::empty), nothing else read; false as
    // next() is.
    bool next_columns(std::size_t& columns, std::size_t& number, bool& empty);
    // Back to the first row, the form kept: the file's bytes from its start (see give).
    void from_start(std::string_view bytes, bool last);
    // The rows ahead in the bytes given cut in two, for two readings side by side: `rest`
    // becomes this reading at the start of the first row that begins `bytes_on` bytes or more
    // from here, and this reading stops there (next() false at the cut). False, nothing
    // changed, when no whole row begins past that in the bytes given, or a row before it is
    // one the reading stops at.
    bool cut(std::size_t bytes_on, ExportReading& rest);
    // After this reading's rows to the cut and `rest`'s after it: this reading goes on where
    // `rest` stands.
    void go_on_after(const ExportReading& rest);

private:
    std::string_view bytes_;
    bool last_ = true;         // bytes_ reach the file's end
    bool form_known_ = false;
    std::size_t start_ = 0;    // where the lines begin (after a byte order mark)
    ReadOptions options_;
    Failure failure_;
    FileForm form_;
    std::optional<Header> header_;
    std::size_t at_ = 0;      // byte offset of the next line
    std::size_t cut_ = std::string_view::npos;  // where the rows given stop (see cut)
    std::size_t number_ = 0;  // lines given so far
    // Where a header puts the name and the coordinates (by field; blank-separated lines go by
    // the order of the words instead).
    char header_separator_ = ' ';
    std::size_t columns_name_ = 0;
    std::size_t columns_first_ = 1;
    std::size_t columns_second_ = 2;
    bool columns_plane_ = false;
    bool columns_from_header_ = false;
    bool plane_header_ = false;  // a blank-separated header names easting and northing
    bool swapped_ = false;       // a blank-separated header puts the longitude first
    bool stopped_ = false;       // a quoted cell ran on too long: nothing after it is read
    bool plain_delimiter_ = false;  // the data row being read holds no quote and is split at
                                    // form_.delimiter (see next)
    bool cell_ends_known_ = false;    // and cell_ends_ holds where its delimiters stand (UTF-8)
    std::size_t plain_delimiters_ = 0;       // the delimiters of that row
    std::vector<std::size_t> cell_ends_ = std::vector<std::size_t>(64);  // their offsets in it, as
                                             // many as it holds (it grows up to cells_kept)
    Point room_;                             // texts whose room the next point read takes
    std::size_t header_columns_ = 0;  // the header's cells as the splitter counts them
    std::string decoded_line_;   // a line decoded into UTF-8, when the file is not UTF-8 (the
                                 // lines looked at ahead for the delimiter, and next_columns)
    std::vector<Field> words_;   // a comma line's blank-separated words (room kept from row to row)
    std::vector<WordAngles> word_angles_;  // the words' readings as angles (room kept likewise)
    ExportLine by_blanks_;       // a comma line read as blank-separated words
    std::string_view line_text_; // the current line in UTF-8 (the file's bytes or a line's room)
    // The rows tell_form read whole (the header, the data rows it read for the decimal mark)
    // that next() would read just as they were read: next() gives them, not reads them again.
    // Their views are into the bytes given and into their own room, which a list keeps where
    // it is: other bytes given drop them, and a copy of the reading holds none (it reads those
    // rows afresh, as after from_start).
    struct ToldRows {
        std::list<ExportLine> rows;  // in the file's order
        ToldRows() = default;
        ToldRows(const ToldRows&) {}
        ToldRows& operator=(const ToldRows&) {
            rows.clear();
            return *this;
        }
        ToldRows(ToldRows&&) = default;
        ToldRows& operator=(ToldRows&&) = default;
        ~ToldRows() = default;
    } told_;

    // The row from byte `at` as the reading cuts the file into rows: true when it holds no
    // quote and was found with its `delimiters` (and where they stand, in `ends`, if given).
    bool row_at(std::size_t at, RawRow& raw, std::size_t& delimiters, std::vector<std::size_t>* ends = nullptr) const;
    // `line` made the row `raw`, the `number`th line, nothing in it read yet but its text
    // (into line_text_).
    void begin_line(const RawRow& raw, std::size_t number, ExportLine& line);
    // The row `raw`, the `number`th line, into `line` as tell_form read it, when it did.
    bool give_told(const RawRow& raw, std::size_t number, ExportLine& line);
    // Reads the data line in line_text_ into `line`; the delimiter it was split at.
    char read_data(ExportLine& line);
    // `room` emptied, with room for the unescaped cells of `text` that its views keep.
    static void make_room_for_cells(std::string& room, std::string_view text);
    // The cells of the line in line_text_ as a spreadsheet counts them at the file's delimiter.
    std::size_t cells_of_line();
    // The delimiter a data row is split at.
    char separator_for(std::string_view text) const;
    // The encoding and its failures, from the scan of the whole file.
    void take_encoding(const EncodingScan& scan);
    // The line ends, the header and the decimal mark, from the first lines of bytes_.
    void tell_form();
};

// A number field (a height, say) read with the file's decimal mark: "300,12" with a decimal
// comma is 300.12. Empty when the text is no plain decimal number. `utf8_text` as in Field.
std::optional<double> read_number(std::string_view utf8_text, const FileForm& form);

// A cell read as a number, as a spreadsheet of the file's form shows it: with the file's
// decimal mark (a decimal point in an unquoted cell of a comma-separated file), thousands
// points in a file of decimal commas when a decimal comma follows them ("1.345,678").
struct NumberCell {
    std::optional<double> value;
    bool point_or_thousands = false;  // "2.320" in a file of decimal commas: 2320 or 2.32?
    std::size_t decimals = 0;         // the digits after the decimal mark
};
NumberCell read_number(const Field& cell, const FileForm& form);

// `utf8_text` in the file's encoding (no byte order mark), for writing into the same file's
// form: letters the encoding lacks (Windows-1250) become '?'.
std::string encode(std::string_view utf8_text, const FileForm& form);

// The line end's bytes in the file's encoding ("\r\n", or "\r\0\n\0" in UTF-16 LE).
std::string line_end_bytes(const FileForm& form);

// ---------------------------------------------------------------------------------------
// Text rules shared by everything that shows or writes a name from a file.

// The name in ASCII: letters of Latin-1 and Latin Extended-A as their base letters
// (Č as C, Đ as D, ß as ss), any other sign as '_'.
std::string ascii_name(std::string_view utf8_name);

}  // namespace ploskvin::prep::exports
