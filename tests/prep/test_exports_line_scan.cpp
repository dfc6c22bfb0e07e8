// The reading's fast paths against the plain byte-by-byte reading they stand for: the line
// scan eight bytes at a time, and the rows and cells it gives, on random bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/exports/line_scan.hpp"

namespace {

using ploskvin::prep::exports::ExportLine;
using ploskvin::prep::exports::ExportReading;
using ploskvin::prep::exports::LineKind;
using ploskvin::prep::exports::LineScan;
using ploskvin::prep::exports::scan_line;

// The line from `at` byte by byte.
LineScan scanned_bytewise(std::string_view bytes, std::size_t at, char delimiter) {
    LineScan scan;
    std::size_t k = at;
    for (; k < bytes.size() && bytes[k] != '\r' && bytes[k] != '\n'; ++k) {
        scan.quote = scan.quote || bytes[k] == '"';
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
        for (const char delimiter : {';', '\t', ',', '\0'}) {
            const LineScan fast = scan_line(bytes, at, delimiter);
            const LineScan slow = scanned_bytewise(bytes, at, delimiter);
            ASSERT_EQ(fast.end, slow.end) << n;
            ASSERT_EQ(fast.delimiters, slow.delimiters) << n;
            ASSERT_EQ(fast.quote, slow.quote) << n;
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

}  // namespace
