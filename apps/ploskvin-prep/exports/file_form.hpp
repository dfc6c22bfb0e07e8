// The form of a surveyor's export and the roles of its columns: what the reading of exports
// tells of a file, and what the words of its header name. A room of its own, so that the
// parts that read words and bytes need not know the reading.
#pragma once

namespace ploskvin::prep::exports {

// ---------------------------------------------------------------------------------------
// The file's form.

enum class Encoding {
    utf8,          // valid UTF-8 (ASCII included), with or without a byte order mark
    windows_1250,  // the bytes are not valid UTF-8 (F5-FF, overlong forms, broken sequences)
    utf16_le,      // UTF-16 little-endian, with a byte order mark or told by its NUL bytes
    utf16_be,      // UTF-16 big-endian, likewise
};

enum class LineEnd { crlf, lf, cr };

struct FileForm {
    Encoding encoding = Encoding::utf8;
    bool byte_order_mark = false;  // the file begins with one (EF BB BF, FF FE or FE FF)
    char delimiter = ' ';          // ';', '\t', ',' or ' ' (blanks), as the first line with a point or
                                   // the header uses it
    char decimal_mark = '.';       // '.' or ',': ',' when the file's numbers are written with a
                                   // decimal comma
    LineEnd line_end = LineEnd::crlf;  // the first line end of the file (CR LF when it has none)
    bool ascii = false;            // UTF-8 of ASCII only, without a byte order mark: what Excel
                                   // reads as Windows-1250, so text added to it is written so
    bool decimal_mark_told = false;  // a point was read where the form is told (else the decimal
                                     // mark is a default, not the file's)
};

// ---------------------------------------------------------------------------------------
// Columns.

enum class Role {
    other,               // a code, a description, an empty column: kept, never read
    name,
    latitude,            // degrees (decimal or degrees-minutes-seconds)
    longitude,
    easting,             // plane coordinates, metres
    northing,
    ellipsoidal_height,  // h, metres
    orthometric_height,  // H, metres
    height,              // a height whose kind the word does not tell (Višina, Height), metres
};

}  // namespace ploskvin::prep::exports
