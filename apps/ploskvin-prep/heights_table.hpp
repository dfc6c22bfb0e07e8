// An export of points with the program's N added to every row, and the height H = h - N (or
// h = H + N) where the row gives a height: every line of the export kept as written, in its
// encoding, delimiter, decimal mark and line ends, the new columns after its own.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "interp/geoid.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/program_n.hpp"

namespace ploskvin::prep {

struct HeightsOptions {
    // --method. Without it: the spline; and on the way back over an OUT of this command
    // (--to-ellipsoidal from its H_EGM2008), the method each row's method column names.
    std::optional<interp::Method> method;
    bool to_ellipsoidal = false;                // h = H + N from an orthometric height column
    std::optional<std::string> height_column;   // a column number from 1, or a header word
    exports::PlaneSystem plane = exports::PlaneSystem::unknown;
};

// The names of the columns added, in English and in Slovenian. N and H carry the model's
// name: H here is the height above the grid's geoid, not Slovenia's normal height, and a
// bare 'N' or 'H' would read back as a northing or be taken for the other height.
inline constexpr std::string_view n_column = "N_EGM2008";
inline constexpr std::string_view orthometric_column = "H_EGM2008";
inline constexpr std::string_view ellipsoidal_column = "h_ell";

struct HeightsCounts {
    std::size_t data_rows = 0;    // lines of IN that are neither empty nor the header
    std::size_t with_n = 0;       // rows given N
    std::size_t heights = 0;      // rows given H (or h)
    std::size_t outside = 0;      // points outside the grid (bounds excluded)
    std::size_t unreadable = 0;   // rows the reading of exports left out
    std::size_t fell_back = 0;    // spline points given the bilinear value near the edge
    std::size_t no_height = 0;    // points whose height field is empty or not a number
    std::size_t no_window = 0;    // points where no window of nodes fits (a coordinate not a number)
    std::size_t not_undone = 0;   // on the way back: rows whose H was made with another N (another
                                  // method, another grid, or no method named), given no h
};

struct HeightsTable {
    std::string text;            // OUT's bytes
    HeightsCounts counts;
    bool height_column = false;  // a height column was known, so H (or h) was written
};

// OUT made line by line, for an export read block by block.
class HeightsRows {
public:
    // Lists on `report` how the file was read and where the heights come from. Throws
    // PrepError when the file cannot be read as text or --height-column names no column.
    HeightsRows(const exports::ExportReading& reading, const GridInUse& grid, const HeightsOptions& options,
                std::ostream& report);
    // OUT's bytes before its first line: IN's byte order mark, if any.
    std::string_view start() const;
    // OUT's line for `line` (its line end included) appended to `out`; every row without N
    // or H listed (each kind's first lines).
    void add(const exports::ExportLine& line, std::string& out);
    // After the last line: the rest of the listing and the counts. Throws PrepError when
    // the file held no data row.
    void finish();
    const HeightsCounts& counts() const { return counts_; }
    bool height_column() const { return height_.index.has_value(); }
    // The way back over an OUT of this command: N at each row by the method its method
    // column names (or, with --method, only where that is the method named).
    bool follows_method_column() const { return made_.has_value(); }
    // The report's line that says so, naming the method column.
    std::string method_column_line() const;

private:
    struct Height {
        std::optional<std::size_t> index;  // the height column, from 0
        std::string how;
    };
    // Where an OUT of this command says how its H was made: the columns N_EGM2008 and
    // method|Metoda on either side of the H_EGM2008 read back (from 0).
    struct MadeBy {
        std::size_t n_column;
        std::size_t method_column;
    };
    // The row's h = H + N (`given` H, N by the method `used`), or none and `why`: N must be
    // the one H was made with, by the method `named` in the row's method column.
    std::optional<double> undone(const exports::ExportLine& line, double given, double n, interp::Method used,
                                 std::optional<interp::Method> named, std::string& why) const;
    const grid::GridStore& grid_;
    HeightsOptions options_;
    exports::FileForm form_;
    bool slovenian_ = false;  // the header's words are Slovenian
    Height height_;
    std::optional<MadeBy> made_;
    std::string header_method_word_;  // "method" or "Metoda"
    interp::Geoid geoid_;
    std::string outside_note_;  // a point outside the grid's note, the grid's bounds in it
    std::string near_edge_note_;
    std::string no_window_note_;
    std::ostream& report_;
    Findings findings_;
    int unreadable_kind_ = 0;
    int outside_kind_ = 0;
    int fell_back_kind_ = 0;
    int no_height_kind_ = 0;
    int no_window_kind_ = 0;
    int not_undone_kind_ = 0;
    std::size_t header_columns_ = 0;
    std::string tail_;  // the columns added to a line, UTF-8
    std::string note_;
    HeightsCounts counts_;
};

// Reads `in_bytes` with the reading of exports and adds the columns; lists on `report` how
// the file was read, where the heights come from, and every row without N or H (each
// kind's first lines), then the counts. Throws PrepError when the file cannot be read as
// text, holds no data row, or --height-column names no column.
HeightsTable add_heights(std::string_view in_bytes, const GridInUse& grid, const HeightsOptions& options,
                         std::ostream& report);

}  // namespace ploskvin::prep
