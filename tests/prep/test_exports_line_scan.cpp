// The reading's fast paths against the plain byte-by-byte reading they stand for: the line
// scan eight bytes at a time, and the rows and cells it gives, on random bytes; a plain row's
// cells and numbers read where they stand against the general reading and against strtod;
// the rows read to tell the form, given as read, against the same rows read afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "export_lines.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/exports/line_scan.hpp"

namespace {

using ploskvin::prep::exports::ExportLine;
using ploskvin::prep::exports::ExportReading;
using ploskvin::prep::exports::LineKind;
using ploskvin::prep::exports::LineScan;
using ploskvin::prep::exports::scan_line;

// The line from `at` byte by byte; where its delimiters stand (offsets from `at`) in `ends`.
LineScan scanned_bytewise(std::string_view bytes, std::size_t at, char delimiter, std::vector<std::size_t>& ends) {
    LineScan scan;
    ends.clear();
    std::size_t k = at;
    for (; k < bytes.size() && bytes[k] != '\r' && bytes[k] != '\n'; ++k) {
        scan.quote = scan.quote || bytes[k] == '"';
        if (bytes[k] == delimiter) ends.push_back(k - at);
        scan.delimiters += bytes[k] == delimiter ? 1 : 0;
    }
    scan.end = k;
    return scan;
}

// Random bytes, most of them the ones the scan looks for or their neighbours (controls
// below 14 and above, NUL, bytes with the high bit).
std::string random_bytes(std::mt19937_64& random, std::size_t size) {
    static constexpr char alphabet[] = {';', ',', '\t', '"', '\r', '\n', '\0', '\x0D' + 1, '\x0C', '\x7F', '\x80',
                                        '\xFF', '\xBB', '\xA2', 'a', '4', '.', ' ', '\x22' + 1, '\x3B' - 1};
    std::string bytes(size, ' ');
    for (char& b : bytes) {
        b = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % sizeof alphabet];
    }
    return bytes;
}

TEST(ExportsLineScan, EightBytesAtATimeFindsWhatTheBytesOneByOneFind) {
    std::mt19937_64 random(20261218);
    for (int n = 0; n < 100000; ++n) {
        std::string bytes = random_bytes(random, random() % 80);
        // Long runs without a line end, as most rows are.
        if (random() % 2 == 0) {
            for (char& b : bytes) {
                if (b == '\r' || b == '\n') b = 'x';
            }
        }
        const std::size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
        std::vector<std::size_t> slow_ends;
        std::vector<std::size_t> fast_ends(random() % 12);
        for (const char delimiter : {';', '\t', ',', '\0'}) {
            const LineScan slow = scanned_bytewise(bytes, at, delimiter, slow_ends);
            // The scan alone, and the scan that keeps where the delimiters stand (as many as
            // its room holds).
            for (const LineScan& fast : {scan_line(bytes, at, delimiter), scan_line(bytes, at, delimiter, fast_ends)}) {
                ASSERT_EQ(fast.end, slow.end) << n;
                ASSERT_EQ(fast.delimiters, slow.delimiters) << n;
                ASSERT_EQ(fast.quote, slow.quote) << n;
            }
            for (std::size_t k = 0; k < fast_ends.size() && k < slow_ends.size(); ++k) {
                ASSERT_EQ(fast_ends[k], slow_ends[k]) << n << ": delimiter " << k;
            }
        }
    }
}

// A random export: a header, then rows of cells split at `delimiter`, some quoted (with
// doubled quotes and line ends inside), empty rows, and mixed line ends.
std::string random_export(std::mt19937_64& random, char delimiter) {
    const std::string d(1, delimiter);
    std::string text = "name" + d + "lat" + d + "lon" + d + "h\r\n";
    const std::size_t rows = 1 + random() % 60;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t cells = random() % 7;
        for (std::size_t c = 0; c < cells; ++c) {
            if (c > 0) text += delimiter;
            switch (random() % 8) {
            case 0: text += "\"T " + std::to_string(r) + "\""; break;
            case 1: text += "\"a\"\"b" + d + "c\r\nd\""; break;
            case 2: text += ""; break;
            case 3: text += " 46.0" + std::to_string(random() % 1000) + " "; break;
            case 4: text += "1" + std::to_string(random() % 100) + ".5"; break;
            case 5: text += "x\"y"; break;
            default: text += "P" + std::to_string(random() % 100000); break;
            }
        }
        static constexpr std::string_view ends[] = {"\r\n", "\n", "\r", "\r\n"};
        text += ends[random() % 4];
    }
    if (random() % 3 == 0) text.pop_back();  // the last line without its line end, or a CR without its LF
    return text;
}

// The rows of an export read block by block (blocks of random sizes, as a file is read), next()
// and next_columns() side by side: the rows' bytes give back the file, and both count the same
// cells and lines for every row.
TEST(ExportsLineScan, RowsAndCellsReadInRandomBlocksAgreeWithTheWholeReading) {
    std::mt19937_64 random(20261219);
    for (int n = 0; n < 3000; ++n) {
        const char delimiter = ";\t,"[random() % 3];
        std::string bytes = random_export(random, delimiter);
        if (random() % 4 == 0) bytes[random() % bytes.size()] = '\xE8';  // Windows-1250's č: no UTF-8
        ExportReading whole(bytes);
        ASSERT_TRUE(whole.readable());
        ExportReading counting = whole;
        std::string rows;
        ExportLine line;
        std::size_t columns = 0;
        std::size_t number = 0;
        bool empty = false;
        while (whole.next(line)) {
            rows += line.raw;
            rows += line.line_end;
            ASSERT_TRUE(counting.next_columns(columns, number, empty)) << n << ": " << line.number;
            ASSERT_EQ(number, line.number) << n;
            ASSERT_EQ(empty, line.kind == LineKind::empty) << n << ": " << line.number;
            ASSERT_EQ(columns, line.columns) << n << ": " << line.number;
        }
        ASSERT_FALSE(counting.next_columns(columns, number, empty)) << n;
        ASSERT_EQ(rows, bytes.substr(whole.form().byte_order_mark ? 3 : 0)) << n;

        // The same rows from blocks of random sizes, each block the rest of the last and more.
        ploskvin::prep::exports::EncodingScan scan;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size = 1 + random() % 17;
            scan.add(std::string_view(bytes).substr(at, size));
            at += size;
        }
        ExportReading in_blocks(scan);
        std::size_t end = std::min(bytes.size(), std::size_t{1} + random() % 40);
        while (!in_blocks.give(std::string_view(bytes).substr(0, end), end == bytes.size())) {
            end = std::min(bytes.size(), end + 1 + random() % 40);
        }
        std::size_t from = 0;
        std::string again;
        for (;;) {
            while (in_blocks.next(line)) {
                again += line.raw;
                again += line.line_end;
            }
            if (end == bytes.size()) break;
            from += in_blocks.used();
            end = std::min(bytes.size(), std::max(end, from) + 1 + random() % 40);
            in_blocks.give(std::string_view(bytes).substr(from, end - from), end == bytes.size());
        }
        ASSERT_EQ(again, rows) << n;
    }
}

// A block's rows cut in two, for two readings side by side: the rows of the first to the cut
// and those of the second after it are the rows read in turn, and the first reading goes on
// where the second stopped; in UTF-16 too, and blank-separated.
TEST(ExportsLineScan, RowsCutInTwoAreTheRowsReadInTurn) {
    std::mt19937_64 random(20261218);
    int cuts = 0;
    for (int n = 0; n < 3000; ++n) {
        const char delimiter = "; \t,"[random() % 4];
        std::string bytes = random_export(random, delimiter);
        // Without quotes (rows are lines), and now and then long enough for many rounds of
        // sixteen bytes.
        if (random() % 2 == 0) std::erase(bytes, '"');
        if (random() % 8 == 0) {
            const std::string rows = bytes.substr(bytes.find_first_of("\r\n"));
            while (bytes.size() < 12000) bytes += rows;
        }
        if (n % 100 == 0) {
            // Thousands of empty rows: a line end in every byte (or every other).
            static constexpr std::string_view empty_rows[] = {"\n", "\r\n", "\r", "\n\r"};
            for (int k = 0; k < 9000; ++k) bytes += empty_rows[(n / 100) % 4];
            bytes += "T1;46.1;14.6\n";
        }
        const bool utf16 = random() % 5 == 0;
        if (utf16) {
            std::string wide = "\xFF\xFE";
            for (const char c : bytes) wide += std::string{c, '\0'};
            bytes = wide;
        } else if (random() % 4 == 0) {
            bytes[random() % bytes.size()] = '\xE8';  // Windows-1250's č: no UTF-8
        }
        ExportReading straight(bytes);
        ASSERT_TRUE(straight.readable()) << n;
        std::vector<std::string> in_turn;
        ExportLine line;
        while (straight.next(line)) in_turn.push_back(ploskvin::testing::line_given(line));

        ExportReading first(bytes);
        ExportReading rest = first;
        std::vector<std::string> read;
        for (std::size_t k = random() % (in_turn.size() + 1); k > 0 && first.next(line); --k) read.push_back(ploskvin::testing::line_given(line));
        const std::size_t on = random() % (bytes.size() + 1);
        if (first.cut(on, rest)) {
            ++cuts;
            ExportLine other;
            while (first.next(line)) read.push_back(ploskvin::testing::line_given(line));
            while (rest.next(other)) read.push_back(ploskvin::testing::line_given(other));
            first.go_on_after(rest);
        }
        while (first.next(line)) read.push_back(ploskvin::testing::line_given(line));
        ASSERT_EQ(read, in_turn) << n << " cut " << on << " of " << bytes.size();
        ASSERT_EQ(first.used(), straight.used()) << n;
    }
    EXPECT_GT(cuts, 1000);
}

// Files where the rows read to tell the form are read before the form is whole: the first
// row read before the delimiter is told; rows split at another delimiter than the file's,
// whose cells are counted at the file's (a row of commas in a file of semicolons, whose
// count tells decimal commas between cells apart); rows a quote after another delimiter
// runs over line ends; text decoded (Windows-1250, UTF-16) and cells unescaped into the
// line's own room, short and long; no row that decides the decimal mark (every row looked
// at is read), of narrow rows and of wide ones (not all kept); a quote never closed, and one
// that runs on too long.
TEST(ExportsLineScan, TheRowsReadToTellTheFormAreGivenAsTheyReadAfresh) {
    using ploskvin::prep::exports::PlaneSystem;
    using ploskvin::testing::unlike_afresh;
    std::string undecided = "Tocka;Fi;Lambda\r\n";
    std::string wide = undecided;
    for (int k = 0; k < 230; ++k) {
        const std::string row = "T" + std::to_string(k) + ";46 03 0" + std::to_string(k % 10) + ";14 30 00";
        undecided += row + "\r\n";
        wide += row + std::string(k * 7 % 400, ';') + "x\r\n";
    }
    const std::string cases[] = {
        "Name;Lat;Lon\nT1,46,05,14,5\nT2;46.1;14.1\nT3,46,05,14,5\n",
        "Name\tLat\tLon\nT1,46,05,14,5,300\nT2\t46,1\t14,1\n",
        "T1;46.1;14.1\nT2 46.2 14.2\nT3,46.3,14.3\n",
        "T1 46,05 14,50\nA,46.1,14.1\nB;46.2;14.2\n",
        "A,46.1,14.1\nT1 46,05 14,50\nT2 46,06 14,51 300\n",
        "Name;Lat;Lon\nA,\"x\ny\";46.1;14.1\nB;46.2;14.2\n",
        "Name;Lat;Lon\nA,\"x;\"y\nz\";46.1;14.1\nB;46.2;14.2\n",
        "\"Na\"\"me\";\"La\nt\";Lon\n\"T\"\"1\";46,1;14,1\n\"" + std::string(40, 'L') + "\"\"\";46,2;14,2\n",
        "To\xE8ka;\x8Airina;Dol\x9Eina;h\r\n\xC8RNOMELJ;45,5711;15,1889;152,310\r\nT2;46,06;14,51;300,1\r\n",
        "\xE8" + std::string(60, 'x') + " 46 03 04.5 14 30 18.4\nB 46.1 14.1\n",
        std::string("\xFF\xFE" "A\0;\0\"\0x\0\n\0y\0\"\0;\0" "4\0" "6\0;\0" "1\0" "4\0\r\0\n\0B\0;\0" "4\0" "6\0,\0" "5\0;\0" "1\0" "4\0", 46),
        "Tocka E N\nT1 462000 101000\nT2 462100 101100\n",
        "Ime;e;n;H\nT1;462000;101000;290,3\n",
        "\n \n;;\nName,Latitude,Longitude\n\nA,46.1,14.1\n",
        "T,B,L\nA,46.1,14.1\nB,\"46.2\",\"open\nC,46.3,14.3\n",
        "A;\"" + std::string(std::size_t{1} << 20, 'x') + "\nB;46.1;14.1\n",
        undecided,
        wide,
        "Name;Lat;Lon\n",
        "",
    };
    for (const std::string& bytes : cases) {
        for (const auto plane : {PlaneSystem::unknown, PlaneSystem::d96tm}) {
            EXPECT_EQ(unlike_afresh(bytes, {.plane = plane}), "") << ::testing::PrintToString(bytes);
        }
    }
    // Random exports of mixed delimiters, blanks, decimal marks and quotes over line ends.
    static constexpr std::string_view headers[] = {"", "Name;Lat;Lon;h", "Tocka,Fi,Lambda", "Ime\tE\tN",
                                                   "name lat lon", "T;B;L", "\"Ime\";\"\xC5\xA0irina\";\"Dol\xC5\xBEina\""};
    static constexpr std::string_view cells[] = {
        "T1", "46.05", "46,05", "14.5", "14,50", "46 03 04.5", "14 30 18.4", "\"a,b\"", "\"x\r\ny\"", "\"p\"\"q\"",
        "462000", "101000", "", " ", "N46.1", "E14.2", "x\"y", "300", "#N/A", "\xE8", "1.345,67", "\"46,1\"", "0"};
    static constexpr std::string_view ends[] = {"\r\n", "\n", "\r", "\r\n"};
    std::mt19937_64 random(20261221);
    for (int n = 0; n < 3000; ++n) {
        const std::string_view header = headers[random() % std::size(headers)];
        const char delimiter = ";\t, "[random() % 4];
        std::string bytes(header);
        if (!header.empty()) bytes += ends[random() % 4];
        for (std::size_t rows = random() % 12; rows > 0; --rows) {
            const char d = random() % 5 == 0 ? ";\t, "[random() % 4] : delimiter;
            for (std::size_t c = 0, count = random() % 6; c < count; ++c) {
                if (c > 0) bytes += random() % 9 == 0 ? ";\t, "[random() % 4] : d;
                bytes += cells[random() % std::size(cells)];
            }
            bytes += ends[random() % 4];
        }
        if (!bytes.empty() && random() % 3 == 0) bytes.pop_back();
        const PlaneSystem plane = random() % 2 ? PlaneSystem::d96tm : PlaneSystem::unknown;
        ASSERT_EQ(unlike_afresh(bytes, {.plane = plane}), "") << n << ": " << ::testing::PrintToString(bytes);
    }
    // And the random exports of the rows' test, which the form is told from as they come.
    for (int n = 0; n < 1000; ++n) {
        const std::string bytes = random_export(random, ";\t,"[random() % 3]);
        ASSERT_EQ(unlike_afresh(bytes), "") << n << ": " << ::testing::PrintToString(bytes);
    }
}

// A number's text of a random shape: a sign or none, digits (now and then a long run, or
// after a run of zeros), a decimal point or comma or none, more digits, and now and then a sign that makes it no
// plain number.
std::string random_number(std::mt19937_64& random) {
    std::string text;
    const auto digits = [&](std::size_t most) {
        for (std::size_t count = random() % (most + 1); count > 0; --count) text += static_cast<char>('0' + random() % 10);
    };
    text += "-+\0\0\0"[random() % 5];
    if (text.back() == '\0') text.pop_back();
    if (random() % 8 == 0) text.append(random() % 24, '0');  // leading zeros, now and then many
    digits(random() % 8 == 0 ? 24 : 3);
    text += ".,.\0\0"[random() % 5];
    if (text.back() == '\0') text.pop_back();
    digits(random() % 8 == 0 ? 24 : 9);
    if (random() % 10 == 0) text.insert(random() % (text.size() + 1), 1, "x.,-+ "[random() % 6]);
    return text;
}

// A cell: a number (blanks around it now and then), nothing, blanks, or a word.
std::string random_cell(std::mt19937_64& random) {
    switch (random() % 10) {
    case 0: return "";
    case 1: return " ";
    case 2: return "Kota";
    case 3: return " " + random_number(random) + "  ";
    default: return random_number(random);
    }
}

// The value strtod gives a plain decimal text with decimal mark `mark` (a sign, digits with at
// most one mark, a digit at least; before and after the mark when `both_sides`); empty for
// any other text.
std::optional<double> plain_value(std::string text, char mark, bool both_sides) {
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t before = 0;
    std::size_t after = 0;
    bool marked = false;
    for (std::size_t k = at; k < text.size(); ++k) {
        if (text[k] >= '0' && text[k] <= '9') {
            (marked ? after : before) += 1;
        } else if (text[k] == mark && !marked) {
            marked = true;
            text[k] = '.';
        } else {
            return std::nullopt;
        }
    }
    if (before + after == 0 || (both_sides && (before == 0 || (marked && after == 0)))) return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Random rows of name, latitude, longitude and height (numbers of every shape, empty cells,
// blanks, words, more cells now and then) read twice: as UTF-8, where a row without a quote
// is split where the line scan found its delimiters and its numbers are read sixteen bytes
// at a time, and as the same text in Windows-1250 (a letter č in a name), which the general
// splitter and the numbers' own bytes read. Both give the same cells, points and reasons;
// the coordinates and heights are what strtod gives their texts.
TEST(ExportsLineScan, PlainRowsReadWhereTheyStandAsTheGeneralReadingReadsThem) {
    using ploskvin::prep::exports::read_number;
    std::mt19937_64 random(20261220);
    for (int n = 0; n < 2000; ++n) {
        const char delimiter = ";\t,"[random() % 3];
        const std::string d(1, delimiter);
        std::string utf8 = "name" + d + "lat" + d + "lon" + d + "h\n";
        const std::size_t rows = 1 + random() % 40;
        const std::size_t with_letter = random() % rows;
        for (std::size_t r = 0; r < rows; ++r) {
            // Now and then a row without a name; the one with the letter č has one.
            if (r == with_letter || random() % 20 != 0) utf8 += "T" + std::to_string(r) + (r == with_letter ? "\xC4\x8D" : "");
            const std::size_t cells = random() % 8 == 0 ? random() % 7 : 3;
            for (std::size_t c = 0; c < cells; ++c) utf8 += d + random_cell(random);
            utf8 += random() % 4 == 0 ? "\r\n" : "\n";
        }
        if (random() % 3 == 0) utf8.pop_back();  // the last row without its line end (or a CR without its LF)
        std::string windows_1250 = utf8;
        windows_1250.replace(windows_1250.find("\xC4\x8D"), 2, "\xE8");
        ExportReading plain(utf8);
        ExportReading general(windows_1250);
        ASSERT_EQ(plain.form().encoding, ploskvin::prep::exports::Encoding::utf8) << n;
        ASSERT_EQ(general.form().encoding, ploskvin::prep::exports::Encoding::windows_1250) << n;
        ExportLine a;
        ExportLine b;
        while (plain.next(a)) {
            ASSERT_TRUE(general.next(b)) << n;
            const std::string at = std::to_string(n) + ", line " + std::to_string(a.number) + ": " + std::string(a.text);
            ASSERT_EQ(a.text, b.text) << at;
            ASSERT_EQ(a.kind, b.kind) << at;
            ASSERT_EQ(a.columns, b.columns) << at;
            ASSERT_EQ(a.separator, b.separator) << at;
            ASSERT_EQ(a.fields.size(), b.fields.size()) << at;
            for (std::size_t k = 0; k < a.fields.size(); ++k) {
                ASSERT_EQ(a.fields[k].text, b.fields[k].text) << at;
                ASSERT_EQ(a.fields[k].quoted, b.fields[k].quoted) << at;
                const auto x = read_number(a.fields[k], plain.form());
                const auto y = read_number(b.fields[k], general.form());
                ASSERT_EQ(x.value.has_value(), y.value.has_value()) << at;
                if (x.value) {
                    ASSERT_TRUE(same_bits(*x.value, *y.value)) << at;
                }
                ASSERT_EQ(x.decimals, y.decimals) << at;
                ASSERT_EQ(x.point_or_thousands, y.point_or_thousands) << at;
                // A field of a plain decimal with the file's mark is strtod's number.
                const std::string_view t = a.fields[k].text;
                if (delimiter == ',' || (t.find('.') != t.npos && t.find(',') != t.npos)) continue;
                const std::optional<double> expected = plain_value(std::string(t), plain.form().decimal_mark, false);
                ASSERT_EQ(x.value.has_value(), expected.has_value()) << at << " [" << t << "]";
                if (expected) {
                    ASSERT_TRUE(same_bits(*x.value, *expected)) << at << " [" << t << "]";
                    const std::size_t mark = t.find(plain.form().decimal_mark);
                    ASSERT_EQ(x.decimals, mark == t.npos ? 0 : t.size() - mark - 1) << at << " [" << t << "]";
                }
            }
            ASSERT_EQ(a.point.has_value(), b.point.has_value()) << at;
            ASSERT_EQ(a.left_out.has_value(), b.left_out.has_value()) << at;
            if (a.left_out) {
                ASSERT_EQ(a.left_out->kind, b.left_out->kind) << at;
                ASSERT_EQ(a.left_out->fault, b.left_out->fault) << at;
                ASSERT_EQ(a.left_out->text, b.left_out->text) << at;
            }
            if (a.point) {
                ASSERT_EQ(a.point->name, b.point->name) << at;
                ASSERT_TRUE(same_bits(a.point->latitude, b.point->latitude)) << at;
                ASSERT_TRUE(same_bits(a.point->longitude, b.point->longitude)) << at;
                ASSERT_EQ(a.point->latitude_text, b.point->latitude_text) << at;
                ASSERT_EQ(a.point->longitude_text, b.point->longitude_text) << at;
                ASSERT_EQ(a.point->decimal_comma, b.point->decimal_comma) << at;
            }
            // Plain decimal coordinates in a row that splits at semicolons or tabs (either mark
            // reads there): a point where they lie on Earth, of strtod's values and their texts
            // with a decimal point.
            if (a.kind != LineKind::data || delimiter == ',' || a.fields.size() < 3 || a.fields[0].text.empty()) continue;
            const std::optional<double> lat = plain_value(std::string(a.fields[1].text), '.', true).has_value()
                                                  ? plain_value(std::string(a.fields[1].text), '.', true)
                                                  : plain_value(std::string(a.fields[1].text), ',', true);
            const std::optional<double> lon = plain_value(std::string(a.fields[2].text), '.', true).has_value()
                                                  ? plain_value(std::string(a.fields[2].text), '.', true)
                                                  : plain_value(std::string(a.fields[2].text), ',', true);
            if (!lat || !lon || *lat == 0 || *lon == 0 || !(std::abs(*lat) <= 90) || !(std::abs(*lon) <= 360)) continue;
            ASSERT_TRUE(a.point.has_value()) << at;
            ASSERT_TRUE(same_bits(a.point->latitude, *lat)) << at;
            ASSERT_TRUE(same_bits(a.point->longitude, *lon)) << at;
            const auto as_written = [](std::string_view text) {
                std::string written(text.substr(text[0] == '+' ? 1 : 0));
                for (char& c : written) c = c == ',' ? '.' : c;
                return written;
            };
            ASSERT_EQ(a.point->latitude_text, as_written(a.fields[1].text)) << at;
            ASSERT_EQ(a.point->longitude_text, as_written(a.fields[2].text)) << at;
        }
        ASSERT_FALSE(general.next(b)) << n;
    }
}

// A cell whose bytes may be read past its end (Field::readable_end) is read as its text
// alone, whatever digits, periods or commas follow it.
TEST(ExportsLineScan, ANumberReadPastItsCellIsItsCellsNumber) {
    struct Case {
        std::string_view bytes;  // the cell's text, then the bytes after it
        std::size_t size;        // the cell's text
        char mark;               // the file's decimal mark
        std::optional<double> value;
        std::size_t decimals;
    };
    const Case cases[] = {
        {"46.5;14.5;300.25\n", 4, '.', 46.5, 1},
        {"46.5678901234567890123", 4, '.', 46.5, 1},
        {"46.5678901234567890123", 2, '.', 46, 0},
        {"46.5678901234567890123", 3, '.', 46, 0},
        {"12345678.9012345678901", 8, '.', 12345678, 0},
        {"-0.1234567890123456789", 7, '.', -0.1234, 4},
        {"46,5678901234567890123", 4, ',', 46.5, 1},
        {"46,5678901234567890123", 2, ',', 46, 0},
        {"46.5678901234567890123", 4, ',', std::nullopt, 0},
        {"300.000000000000000000", 0, '.', std::nullopt, 0},
    };
    ploskvin::prep::exports::FileForm form;
    form.delimiter = ';';
    for (const Case& c : cases) {
        form.decimal_mark = c.mark;
        const ploskvin::prep::exports::Field cell{c.bytes.substr(0, c.size), false, false, c.bytes.data() + c.bytes.size()};
        const auto read = ploskvin::prep::exports::read_number(cell, form);
        ASSERT_EQ(read.value.has_value(), c.value.has_value()) << c.bytes << " / " << c.size;
        if (c.value) {
            EXPECT_TRUE(same_bits(*read.value, *c.value)) << c.bytes << " / " << c.size;
            EXPECT_EQ(read.decimals, c.decimals) << c.bytes << " / " << c.size;
        }
    }
}

// Numbers at the edges of the reading that takes a value from the digits' value and count at
// once (15 to 20 digits, 20 whose value past 2^64 wraps to a small one, digits about 2^53, 22 and 23 places, leading zeros, a sign, a mark
// with no digit after it), with either mark: as a cell alone and as one followed by digits in
// its bytes, the height strtod gives and the digits after the mark; as a row's latitude, the
// point's latitude strtod gives, whichever the row's other numbers' mark.
TEST(ExportsLineScan, NumbersAtTheEdgesOfTheOneDivisionAreStrtodsNumbers) {
    const std::string_view texts[] = {
        "123456789012345",           "1234567890123456",         "12345678901234567",
        "1234567890123456789",       "12345678901234567890",     "9007199254740992",
        "9007199254740993",          "-9007199254740993",        "900719925474099.3",
        "9007199254.740993",         "0.9007199254740993",       "45.12345678901234",
        "45.123456789012345",        "-45.1234567890123456",     "45.12345678901234567",
        "0.1234567890123456789012",  "0.0000000000000000000012", "-0.00000000000000000000123",
        "000000000000000000000046.5", "+0000046.5000000000000000", "-00.000000000000000000000",
        "46.",                       "+46.",                     "1.7976931348623157",
        "89.99999999999999999",      "0.00000000000000000000000000001",
        "18446744073709551617",      "1844674407370955161.7",    "-18.446744073709551617",  // 2^64 + 1
    };
    for (const char mark : {'.', ','}) {
        ploskvin::prep::exports::FileForm form;
        form.delimiter = ';';
        form.decimal_mark = mark;
        std::string rows = "name;lat;lon;h\n";
        for (const std::string_view written : texts) {
            std::string text(written);
            for (char& c : text) c = c == '.' ? mark : c;
            const std::optional<double> expected = plain_value(text, mark, false);
            ASSERT_TRUE(expected.has_value()) << text;
            for (const std::string_view after : {"", "1234567890123456789012345", ",5;1\n", ".5"}) {
                const std::string bytes = text + std::string(after);
                const ploskvin::prep::exports::Field cell{std::string_view(bytes).substr(0, text.size()), false, false,
                                                          bytes.data() + bytes.size()};
                const auto read = ploskvin::prep::exports::read_number(cell, form);
                ASSERT_TRUE(read.value.has_value()) << bytes << " / " << text.size();
                EXPECT_TRUE(same_bits(*read.value, *expected)) << bytes << " / " << text.size();
                const std::size_t at = text.find(mark);
                EXPECT_EQ(read.decimals, at == text.npos ? 0 : text.size() - at - 1) << bytes << " / " << text.size();
            }
            const std::optional<double> latitude = plain_value(text, mark, true);
            if (latitude && *latitude != 0 && std::abs(*latitude) <= 90) {
                rows += "T" + std::to_string(rows.size()) + ";" + text + ";14" + mark + "5;1\n";
            }
        }
        ExportReading reading(rows);
        ExportLine line;
        std::size_t points = 0;
        while (reading.next(line)) {
            if (line.kind != LineKind::data) continue;
            const std::string_view text = line.fields.at(1).text;
            ASSERT_TRUE(line.point.has_value()) << text;
            EXPECT_TRUE(same_bits(line.point->latitude, *plain_value(std::string(text), mark, true))) << text;
            ++points;
        }
        EXPECT_GE(points, 10u) << mark;
    }
}


}  // namespace
