// Exports and OUT read back as a spreadsheet reads a CSV file (RFC 4180 as Excel and
// LibreOffice apply it), for the tests and the fuzz target of the reading of exports: a cell
// that begins with a double quote runs to its closing quote, over delimiters and line ends,
// a doubled quote inside it standing for one; rows end at CR LF, LF or CR outside quotes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ploskvin::testing {

using CsvRow = std::vector<std::string>;

inline std::vector<CsvRow> csv_rows(std::string_view text, char delimiter) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string cell;
    bool quoted = false;
    bool cell_begun = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                cell += '"';
                ++at;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && !cell_begun) {
            quoted = true;
            cell_begun = true;
        } else if (c == delimiter) {
            row.push_back(cell);
            cell.clear();
            cell_begun = false;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            cell_begun = false;
        } else {
            cell += c;
            cell_begun = true;
        }
    }
    if (cell_begun || !row.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// What OUT of heights must be beside IN, read as a spreadsheet reads both: every row of IN
// is a row of OUT that begins with IN's cells unchanged; a row with cells added has empty
// cells up to `widest` (the most cells of IN's rows), then N, the height when one is written,
// the method and the note; and the header, when there is one, names them at those places.
// `bytes` without a byte order mark, in an 8-bit encoding. Empty when all holds, else what
// does not.
inline std::string out_beside_in(std::string_view in, std::string_view out, char delimiter, bool header,
                                 std::size_t added) {
    const std::vector<CsvRow> in_rows = csv_rows(in, delimiter);
    const std::vector<CsvRow> out_rows = csv_rows(out, delimiter);
    if (in_rows.size() != out_rows.size()) {
        return "IN has " + std::to_string(in_rows.size()) + " rows, OUT " + std::to_string(out_rows.size());
    }
    std::size_t widest = 0;
    for (const CsvRow& row : in_rows) widest = std::max(widest, row.size());
    bool first = true;
    for (std::size_t k = 0; k < in_rows.size(); ++k) {
        const CsvRow& a = in_rows[k];
        const CsvRow& b = out_rows[k];
        const std::string where = "row " + std::to_string(k + 1) + ": ";
        if (b.size() < a.size()) return where + "fewer cells in OUT";
        for (std::size_t c = 0; c < a.size(); ++c) {
            if (a[c] != b[c]) return where + "cell " + std::to_string(c + 1) + " '" + a[c] + "' is '" + b[c] + "' in OUT";
        }
        if (b.size() == a.size()) continue;  // an empty row, or a quote that runs to the end
        if (b.size() != widest + added) {
            return where + std::to_string(b.size()) + " cells in OUT, not " + std::to_string(widest + added);
        }
        for (std::size_t c = a.size(); c < widest; ++c) {
            if (!b[c].empty()) return where + "cell " + std::to_string(c + 1) + " is not empty";
        }
        if (first && header) {
            if (b[widest].rfind("N_", 0) != 0) return where + "no N column's name after the widest row";
        } else if (!b[widest].empty() && b[widest].find_first_not_of("-0123456789.,") != std::string::npos) {
            return where + "N '" + b[widest] + "' is no number";
        }
        first = false;
    }
    return {};
}

}  // namespace ploskvin::testing
