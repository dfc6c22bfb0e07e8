/*
 * Converts between bytes and Unicode code points for UTF-8 and Windows-1250, and builds three
 * rewritings of a text on that: plain ASCII, a form for comparing, and a form for messages. Each
 * rewriting walks its text from the front, takes a code point and its length from utf8_at and
 * moves on by that length. Length 0 marks bytes that are no UTF-8; the walks then step one byte,
 * so they end on any input. One constant table serves both directions of Windows-1250, the other
 * both the ASCII and the comparing form. Nothing is kept between calls, so their order is free.
 */
#include "ploskvin-prep/exports/text_encoding.hpp"

#include <array>

namespace ploskvin::prep::exports {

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

}  // namespace

// `at` must lie inside `text`, since the lead byte is read unchecked. Failure shows in the length,
// not the code point: a NUL byte gives {0, 1}, bad bytes give {0, 0}.
std::pair<char32_t, std::size_t> utf8_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    // Leads C0 and C1 could only begin overlong forms and 80 to BF only continue a sequence, so
    // all of them get length 0.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                                                             : 0;
    // Checked before the loop, which would otherwise read past the end when the text stops inside
    // a sequence.
    if (length == 0 || at + length > text.size()) return {0, 0};
    // The mask keeps the lead's payload: five bits for length 2, four for 3, three for 4. Š is C5
    // A0: C5 gives 5, then 5 << 6 | 0x20 is 0x160.
    char32_t c = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return {0, 0};
        c = c << 6 | (byte(at + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000)) {
        // Two-byte forms need no test for overlong ones: the lowest lead allowed, C2, already
        // begins at 0x80.
        return {0, 0};
    }
    return {c, length};
}

// The reverse of utf8_at: 0x160 becomes C5 A0. `c` must be a valid code point, as surrogates and
// values above 0x10FFFF are not checked for here.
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

char32_t windows_1250_letter(unsigned char byte) { return byte < 0x80 ? byte : windows_1250[byte - 0x80]; }

// Searches the table that windows_1250_letter indexes: 0x160 stands at index 10, so the byte is
// 0x8A. The table's zeros are never matched, because `c` is at least 0x80 by then. U+0000 gives 0
// too, like a code point without a byte.
unsigned char windows_1250_byte(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    for (std::size_t k = 0; k < windows_1250.size(); ++k) {
        if (windows_1250[k] == c) return static_cast<unsigned char>(0x80 + k);
    }
    return 0;
}

// Gives printable ASCII only, with '_' for whatever has no letters in the table: "Straße" becomes
// "Strasse", and "€" a single '_' for its three bytes. Different names can come out the same, as
// "Č" and "C" do.
std::string ascii_name(std::string_view utf8_name) {
    std::string ascii;
    for (std::size_t at = 0; at < utf8_name.size();) {
        const auto [c, length] = utf8_at(utf8_name, at);
        // A bad byte comes with c = 0, so it ends as one '_' of its own.
        at += length == 0 ? 1 : length;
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

std::string folded(std::string_view utf8_text) {
    std::string fold;
    for (std::size_t at = 0; at < utf8_text.size();) {
        auto [c, length] = utf8_at(utf8_text, at);
        // U+FFFD stands in for each bad byte; the 0 from utf8_at would put a NUL into the result.
        if (length == 0) c = 0xFFFD, length = 1;
        at += length;
        if (c >= 'A' && c <= 'Z') {
            fold += static_cast<char>(c - 'A' + 'a');
        } else if (c >= 0xC0 && c < 0x180 && ascii_letters[c - 0xC0].size() == 1) {
            // Only one-letter entries get here, so Đ becomes d, while ß, Æ and the signs × and ÷
            // go through unchanged below.
            const char base = ascii_letters[c - 0xC0][0];
            fold += static_cast<char>(base >= 'A' && base <= 'Z' ? base - 'A' + 'a' : base);
        } else if (c >= 0x391 && c <= 0x3A9) {
            append_utf8(fold, c + 0x20);  // Greek capitals: Φ as φ, Λ as λ
        } else if (c == 0x3D5) {
            // The same letter that Φ folds to, so Φ, φ and ϕ compare equal.
            append_utf8(fold, 0x3C6);  // ϕ, the other phi
        } else {
            append_utf8(fold, c);
        }
    }
    return fold;
}

// Any encoding other than Windows-1250 is read as UTF-8. The byte 8A is thus shown as Š in the one
// and as \x8A in the other.
std::string shown(std::string_view bytes, Encoding encoding) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "'";
    const auto escape = [&](unsigned char byte) {
        text += "\\x";
        text += hex[byte >> 4];
        text += hex[byte & 15];
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            text += static_cast<char>(byte);
            ++at;
            continue;
        }
        if (encoding == Encoding::windows_1250) {
            const char32_t c = windows_1250_letter(byte);
            if (c == 0) {
                escape(byte);
            } else {
                append_utf8(text, c);
            }
            ++at;
            continue;
        }
        const auto [c, length] = utf8_at(bytes, at);
        // Letters shown as letters; C1 controls and bytes that are no UTF-8 as escapes.
        if (length == 0 || (c >= 0x80 && c < 0xA0) || c == 0xFEFF) {  // a byte order mark shows nothing
            // Escapes just the first byte; the rest are continuation bytes, which fail as leads on
            // the next rounds and are escaped in turn. C2 85 is shown as \xC2\x85.
            escape(byte);
            ++at;
            continue;
        }
        // Already valid UTF-8, so the bytes are copied without encoding them again.
        text.append(bytes.substr(at, length));
        at += length;
    }
    return text + "'";
}

}  // namespace ploskvin::prep::exports
