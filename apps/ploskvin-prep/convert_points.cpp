#include "ploskvin-prep/convert_points.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "grid/points.hpp"
#include "ploskvin-prep/angles.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/findings.hpp"
#include "textio/byte_classes.hpp"
#include "textio/line_ends.hpp"

namespace ploskvin::prep {

namespace {

// Windows-1250 bytes 0x80 to 0xFF as Unicode code points; 0 where the code page has none.
constexpr std::array<char32_t, 128> windows_1250{
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Latin letters U+00C0 to U+017F as ASCII: the base letter without its marks ("" for the
// signs x and /, which have none).
constexpr std::array<std::string_view, 192> ascii_letters{
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", "D", "N", "O",
    "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss", "a", "a", "a", "a", "a", "a",
    "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o", "o", "", "o",
    "u", "u", "u", "u", "y", "th", "y", "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c",
    "C", "c", "D", "d", "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G",
    "g", "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i", "I", "i",
    "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L", "l", "L", "l", "N",
    "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o", "O", "o", "OE", "oe", "R", "r",
    "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", "S", "s", "T", "t", "T", "t", "T", "t", "U",
    "u", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z",
    "z", "Z", "z", "s",
};

void append_utf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `at` and its length; length 0 when the bytes
// there are no valid UTF-8.
std::pair<char32_t, std::size_t> utf8_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return {0, 0};
        c = c << 6 | (byte(at + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000)) {
        return {0, 0};
    }
    return {c, length};
}

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_at(text, at).second;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The export's text in UTF-8, and how it was read; empty text and a reason when it cannot be.
struct Decoded {
    std::string text;
    std::string how;
    std::string failure;
};

Decoded decode_utf16(std::string_view bytes, bool little_endian, std::string how) {
    Decoded decoded{{}, std::move(how), {}};
    const auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(little_endian ? a | b << 8 : a << 8 | b);
    };
    if (bytes.size() % 2 != 0) {
        decoded.failure = "it reads as UTF-16 but has an odd number of bytes";
        return decoded;
    }
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t c = unit(at);
        if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            decoded.failure = "it reads as UTF-16 but holds a broken surrogate pair at byte " + std::to_string(at);
            return decoded;
        }
        append_utf8(decoded.text, c);
    }
    return decoded;
}

Decoded decode(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), true, "UTF-16 (byte order mark FF FE)");
    if (bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), false, "UTF-16 (byte order mark FE FF)");
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        if (is_utf8(bytes.substr(3))) return {std::string(bytes.substr(3)), "UTF-8 (byte order mark)", {}};
        return {{}, {}, "it begins with the UTF-8 byte order mark but is not UTF-8"};
    }
    if (bytes.find('\0') != std::string_view::npos) {
        // UTF-16 without a byte order mark: every ASCII letter has a NUL byte on the same side.
        bool low_nul = bytes.size() % 2 == 0;  // little-endian: "L\0J\0"
        bool high_nul = low_nul;                // big-endian: "\0L\0J"
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const auto a = static_cast<unsigned char>(bytes[at]);
            const auto b = static_cast<unsigned char>(bytes[at + 1]);
            if (a >= 0x80 || b >= 0x80) continue;  // a letter beyond ASCII, either way
            low_nul = low_nul && b == 0;
            high_nul = high_nul && a == 0;
        }
        if (low_nul != high_nul) {
            return decode_utf16(bytes, low_nul, low_nul ? "UTF-16 little-endian (no byte order mark; NUL bytes after "
                                                          "the letters)"
                                                        : "UTF-16 big-endian (no byte order mark; NUL bytes before "
                                                          "the letters)");
        }
        return {{}, {}, "it holds NUL bytes but is no UTF-16 text"};
    }
    if (is_utf8(bytes)) return {std::string(bytes), "UTF-8", {}};
    Decoded decoded{{}, "Windows-1250 (the bytes are not UTF-8)", {}};
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const char32_t c = b < 0x80 ? b : windows_1250[b - 0x80];
        if (c == 0) {
            decoded.failure = "it is neither UTF-8 nor Windows-1250 (the byte " + show_text(std::string(1, byte)) +
                              " is no letter there)";
            return decoded;
        }
        append_utf8(decoded.text, c);
    }
    return decoded;
}

// A field between quotes loses them; a doubled quote inside stands for one.
struct Field {
    std::string text;
    bool quoted = false;
};

// Fields separated by `separator`; a field that begins with a double quote runs to its
// closing quote, separators included.
std::vector<Field> split_on(std::string_view line, char separator) {
    std::vector<Field> fields;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || (line[at] == '\t' && separator != '\t'))) ++at;
        Field field;
        if (at < line.size() && line[at] == '"') {
            field.quoted = true;
            for (++at; at < line.size(); ++at) {
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field.text += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field.text += line[at];
            }
            const std::size_t end = line.find(separator, at);
            if (!trimmed(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at)).empty()) {
                field.quoted = false;  // text after the closing quote: not a quoted field after all
            }
            at = end;
        } else {
            const std::size_t end = line.find(separator, at);
            field.text = trimmed(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            at = end;
        }
        fields.push_back(field);
        if (at == std::string_view::npos) break;
        ++at;
    }
    // Spreadsheets end rows with empty cells.
    while (!fields.empty() && fields.back().text.empty() && !fields.back().quoted) fields.pop_back();
    return fields;
}

// Words separated by blanks; a word that begins with an apostrophe or a double quote runs to
// the same quote.
std::vector<Field> split_blanks(std::string_view line) {
    std::vector<Field> words;
    std::size_t at = 0;
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at == line.size()) break;
        Field word;
        const char quote = line[at];
        if (quote == '"' || quote == '\'') {
            const std::size_t end = line.find(quote, at + 1);
            const bool closed = end != std::string_view::npos &&
                                (end + 1 == line.size() || line[end + 1] == ' ' || line[end + 1] == '\t');
            if (closed) {
                word.text = std::string(line.substr(at + 1, end - at - 1));
                word.quoted = true;
                words.push_back(word);
                at = end + 1;
                continue;
            }
        }
        const std::size_t end = line.find_first_of(" \t", at);
        word.text = std::string(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        words.push_back(word);
        if (end == std::string_view::npos) break;
        at = end;
    }
    return words;
}

// Where the header puts the name, latitude and longitude, by field.
struct Columns {
    std::size_t name = 0;
    std::size_t lat = 1;
    std::size_t lon = 2;
    bool from_header = false;
};

std::string lower_ascii(std::string_view text) {
    std::string lower;
    for (const char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

enum class Role { none, name, lat, lon };

Role role_of(std::string_view header_word) {
    const std::string word = lower_ascii(trimmed(header_word));
    static constexpr std::array<std::string_view, 12> lat_words{
        "fi", "phi", "\xcf\x86", "lat", "latitude", "sirina", "\xc5\xa1irina", "b", "geografska sirina",
        "geografska \xc5\xa1irina", "\xce\xa6", "breite"};
    static constexpr std::array<std::string_view, 13> lon_words{
        "lambda", "lamdba", "\xce\xbb", "lon", "long", "lng", "longitude", "dolzina", "d\xc5\xbeolzina",
        "d\xc5\x8dl\xc5\xbeina", "dol\xc5\xbeina", "l", "laenge"};
    static constexpr std::array<std::string_view, 11> name_words{
        "tocka", "to\xc4\x8dka", "ime", "name", "id", "point", "pt", "oznaka", "st", "stevilka", "\xc5\xa1tevilka"};
    if (std::find(lat_words.begin(), lat_words.end(), word) != lat_words.end()) return Role::lat;
    if (std::find(lon_words.begin(), lon_words.end(), word) != lon_words.end()) return Role::lon;
    if (std::find(name_words.begin(), name_words.end(), word) != name_words.end()) return Role::name;
    return Role::none;
}

// One point as read from a line of the export.
struct Point {
    std::string name;
    Angle lat;
    Angle lon;
};

struct LineRead {
    std::optional<Point> point;
    std::string failure;  // why the line is left out
    bool header_like = false;
};

// The coordinates must be degrees, neither of them 0.
std::string check_degrees(const Angle& lat, const Angle& lon) {
    if (looks_like_plane(lat.degrees, lon.degrees)) {
        return "the coordinates look like plane coordinates (easting and northing in metres), not degrees: convert "
               "them to latitude and longitude first";
    }
    if (!(std::abs(lat.degrees) <= 90)) return "the latitude is beyond 90 degrees";
    if (!(std::abs(lon.degrees) <= largest_degrees)) return "the longitude is beyond 360 degrees";
    if (lat.degrees == 0 || lon.degrees == 0) {
        return std::string(lat.degrees == 0 ? "the latitude" : "the longitude") +
               " is 0, which would end the program's reading of the points";
    }
    return {};
}

LineRead read_fields(const std::vector<Field>& fields, bool comma_is_decimal, const Columns& columns) {
    LineRead read;
    const std::size_t needed = std::max({columns.name, columns.lat, columns.lon}) + 1;
    if (fields.size() < needed || (!columns.from_header && fields.size() > needed)) {
        read.failure = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                       " where a name, a latitude and a longitude are expected";
        read.header_like = fields.size() >= needed;
        return read;
    }
    std::string why_lat;
    std::string why_lon;
    const auto lat = parse_angle(fields[columns.lat].text, comma_is_decimal, &why_lat);
    const auto lon = parse_angle(fields[columns.lon].text, comma_is_decimal, &why_lon);
    if (!lat || !lon) {
        const bool lat_bad = !lat;
        const std::string& why = lat_bad ? why_lat : why_lon;
        read.failure = std::string(lat_bad ? "the latitude " : "the longitude ") +
                       show_text(fields[lat_bad ? columns.lat : columns.lon].text) +
                       (why.empty() ? " is no angle in a form this command reads" : " holds " + why);
        read.header_like = !lat && !lon;
        return read;
    }
    if (const std::string why = check_degrees(*lat, *lon); !why.empty()) {
        read.failure = why;
        return read;
    }
    if (fields[columns.name].text.empty()) {
        read.failure = "the name is empty";
        return read;
    }
    read.point = Point{fields[columns.name].text, *lat, *lon};
    return read;
}

// Blank-separated words: a name (one or more words), then the latitude and the longitude in
// the same form, each one word (46.0511, 46°03'04.5") or two or three (46 03 04.5, 46° 03' 04.5").
LineRead read_words(const std::vector<Field>& words, bool comma_is_decimal, bool swapped) {
    LineRead read;
    std::vector<Point> readings;
    std::string plane;
    for (std::size_t parts = 1; parts <= 3; ++parts) {
        if (words.size() < 2 * parts + 1) break;
        const std::size_t name_words = words.size() - 2 * parts;
        const auto joined = [&](std::size_t from, std::size_t count) {
            std::string text;
            for (std::size_t k = from; k < from + count; ++k) text += (k > from ? " " : "") + words[k].text;
            return text;
        };
        const auto lat = parse_angle(joined(name_words, parts), comma_is_decimal);
        const auto lon = parse_angle(joined(name_words + parts, parts), comma_is_decimal);
        if (!lat || !lon) continue;
        if (const std::string why = check_degrees(*lat, *lon); !why.empty()) {
            if (parts == 1) plane = why;
            continue;
        }
        // A name of several words whose last is a number may end before that number too.
        if (name_words > 1 && parse_angle(words[name_words - 1].text, comma_is_decimal)) {
            read.failure = "the line reads in more than one way: is " + show_text(words[name_words - 1].text) +
                           " part of the name or a coordinate? (put the name in quotes)";
            return read;
        }
        const std::string name = joined(0, name_words);
        readings.push_back(swapped ? Point{name, *lon, *lat} : Point{name, *lat, *lon});
    }
    if (readings.size() == 1) {
        read.point = readings.front();
    } else if (readings.size() > 1) {
        read.failure = "the line reads in more than one way: where does the name end? (put the name in quotes)";
    } else {
        read.failure = plane.empty() ? "no name followed by a latitude and a longitude in a form this command reads"
                                     : plane;
        // Words of which none is an angle: column names.
        read.header_like = std::none_of(words.begin(), words.end(), [&](const Field& word) {
            return parse_angle(word.text, comma_is_decimal).has_value();
        });
    }
    return read;
}

// A line in whichever of the forms it is written: semicolons, tabs, commas or blanks.
LineRead read_line(std::string_view line, const Columns& columns, bool swapped) {
    if (line.find(';') != std::string_view::npos) return read_fields(split_on(line, ';'), true, columns);
    if (line.find('\t') != std::string_view::npos) return read_fields(split_on(line, '\t'), true, columns);
    if (line.find(',') != std::string_view::npos) {
        // Commas between fields, or decimal commas between blank-separated words: only one
        // of the two may read.
        const LineRead by_commas = read_fields(split_on(line, ','), false, columns);
        const LineRead by_blanks = read_words(split_blanks(line), true, swapped);
        if (by_commas.point && by_blanks.point) {
            LineRead both;
            both.failure = "the commas may separate the fields or be decimal commas";
            return both;
        }
        if (by_blanks.point) return by_blanks;
        return by_commas;
    }
    return read_words(split_blanks(line), false, swapped);
}

// The name in ASCII: letters outside it as their base letters, anything else as '_'.
std::string ascii_name(std::string_view name) {
    std::string ascii;
    for (std::size_t at = 0; at < name.size();) {
        const auto [c, length] = utf8_at(name, at);
        at += std::max<std::size_t>(length, 1);
        if (c >= 0x20 && c < 0x7F) {
            ascii += static_cast<char>(c);
        } else if (c >= 0xC0 && c < 0x180 && !ascii_letters[c - 0xC0].empty()) {
            ascii += ascii_letters[c - 0xC0];
        } else {
            ascii += '_';
        }
    }
    return ascii;
}

// The name as the points file must hold it: quoted when the reading rules would split it,
// end it or take it for a repeat count.
std::string written_name(const std::string& name) {
    bool plain = name.find_first_of(" ,;/'\"") == std::string::npos;
    const std::size_t star = name.find('*');
    if (star != std::string::npos && star > 0 &&
        std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(star), textio::bytes::is_digit)) {
        plain = false;
    }
    if (plain) return name;
    std::string quoted = "'";
    for (const char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// The lines of the text, as the program's reader ends them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t length = textio::line_end_length(text, at);
        if (length == 0) continue;
        lines.push_back(text.substr(start, at - start));
        at += length - 1;
        start = at + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

Conversion convert_points(std::string_view bytes, std::ostream& report) {
    Conversion conversion;
    const Decoded decoded = decode(bytes);
    if (!decoded.failure.empty()) {
        report << "the file cannot be read: " << decoded.failure << "\n";
        conversion.left_out = 1;
        return conversion;
    }
    report << "read as " << decoded.how << "\n";

    Findings findings(report);
    const int header_kind = findings.kind("header line", "header lines");
    const int left_out_kind = findings.kind("line left out", "lines left out");
    const int comma_kind = findings.kind("decimal comma", "decimal commas");
    const int minutes_kind = findings.kind("degrees-minutes-seconds", "degrees-minutes-seconds");
    const int letters_kind = findings.kind("name with letters outside ASCII", "names with letters outside ASCII");
    const int quoted_kind = findings.kind("name quoted", "names quoted");
    const int cut_kind = findings.kind("name cut", "names cut");
    const int alike_kind = findings.kind("name alike in the results", "names alike in the results");

    Columns columns;
    bool swapped = false;
    bool first = true;
    ShownNames shown_names;
    const std::vector<std::string_view> lines = lines_of(decoded.text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t line = k + 1;
        const std::string at = "line " + std::to_string(line) + ": ";
        const std::string text = trimmed(lines[k]);
        // Empty lines, and the empty rows of a spreadsheet, hold nothing.
        if (text.find_first_not_of(" \t;,") == std::string::npos) continue;
        LineRead read = read_line(text, columns, swapped);
        if (first && !read.point && read.header_like) {
            // A first line of words that are no coordinates names the columns.
            first = false;
            const char separator = text.find(';') != std::string::npos    ? ';'
                                   : text.find('\t') != std::string::npos ? '\t'
                                   : text.find(',') != std::string::npos  ? ','
                                                                          : ' ';
            const std::vector<Field> names = separator == ' ' ? split_blanks(text) : split_on(text, separator);
            Columns named;
            bool lat_named = false;
            bool lon_named = false;
            bool name_named = false;
            for (std::size_t c = 0; c < names.size(); ++c) {
                const Role role = role_of(names[c].text);
                if (role == Role::lat && !lat_named) named.lat = c, lat_named = true;
                if (role == Role::lon && !lon_named) named.lon = c, lon_named = true;
                if (role == Role::name && !name_named) named.name = c, name_named = true;
            }
            std::string how;
            if (lat_named && lon_named && separator != ' ') {
                if (!name_named) {
                    for (std::size_t c = 0; c < names.size(); ++c) {
                        if (c != named.lat && c != named.lon) {
                            named.name = c;
                            break;
                        }
                    }
                }
                named.from_header = true;
                columns = named;
                how = "; its columns give the name (" + show_text(names[columns.name].text) + "), latitude (" +
                      show_text(names[columns.lat].text) + ") and longitude (" + show_text(names[columns.lon].text) +
                      ")" + (names.size() > 3 ? ", the other columns are left out" : "");
            } else if (lat_named && lon_named && named.lon < named.lat) {
                swapped = true;
                how = "; it puts the longitude before the latitude, and so do the points";
            }
            findings.add(header_kind, at + "a header line, left out: " + show_text(text) + how);
            continue;
        }
        first = false;
        if (!read.point) {
            findings.add(left_out_kind, at + "left out: " + read.failure + ": " + show_text(text));
            ++conversion.left_out;
            continue;
        }
        const Point& point = *read.point;
        if (point.lat.decimal_comma || point.lon.decimal_comma) {
            findings.add(comma_kind, at + "decimal commas written as points: " + point.lat.decimal_text + " " +
                                         point.lon.decimal_text);
        }
        if (point.lat.from_minutes || point.lon.from_minutes) {
            findings.add(minutes_kind, at + "degrees, minutes and seconds written as decimal degrees: " +
                                           point.lat.decimal_text + " " + point.lon.decimal_text);
        }
        const std::string name = ascii_name(point.name);
        if (name != point.name) {
            findings.add(letters_kind, at + "the name " + show_text(point.name) + " is written " + show_text(name) +
                                           " (letters outside ASCII as their base letters, other signs as _)");
        }
        // The file holds the name as the program keeps it, so that it says what the program reads.
        const std::string kept = trimmed_name(std::string_view(name).substr(0, grid::name_kept));
        std::string shown = kept.substr(0, grid::name_shown);
        if (name.size() > grid::name_kept) {
            findings.add(cut_kind, at + "the name " + show_text(name) + " is written " + show_text(kept) +
                                       ", the " + std::to_string(grid::name_kept) +
                                       " bytes the program keeps of it (results show " +
                                       show_text(trimmed(shown)) + ")");
        }
        const std::string written = written_name(kept);
        if (written != kept) {
            findings.add(quoted_kind, at + "the name " + written +
                                          " is quoted: it holds a blank, comma, semicolon, slash, quote or repeat "
                                          "count that would end or split it");
        }
        shown.resize(grid::name_shown, ' ');
        if (const std::string alike = shown_names.alike(shown, trimmed(shown), line, name); !alike.empty()) {
            findings.add(alike_kind, at + alike);
        }
        conversion.text += written + " " + point.lat.decimal_text + " " + point.lon.decimal_text + "\r\n";
        ++conversion.points;
    }
    findings.close();
    report << counted(conversion.points, "point", "points") << " written, "
           << counted(conversion.left_out, "line", "lines") << " left out";
    const std::size_t changes = findings.total() - findings.count(left_out_kind);
    if (changes > 0) report << "; changes: " << findings.counts();
    report << "\n";
    return conversion;
}

int convert_points_command(const std::filesystem::path& in, const std::filesystem::path& out, bool replace,
                           std::ostream& report) {
    refuse_to_replace(out, replace);
    const std::string bytes = read_whole_file(in);
    const Conversion conversion = convert_points(bytes, report);
    write_whole_file(out, conversion.text);
    report << "wrote " << out.string() << "\n";
    return conversion.left_out == 0 ? 0 : 1;
}

}  // namespace ploskvin::prep
