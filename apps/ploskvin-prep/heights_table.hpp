// An export of points with a height system's surfaces applied to every row: the values (N, dH)
// and the height in the system asked for where the row gives a height, every line of the
// export kept as written, in its encoding, delimiter, decimal mark and line ends, the new
// columns after its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "interp/geoid.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/height_systems.hpp"
#include "ploskvin-prep/program_n.hpp"

namespace ploskvin::prep {

struct HeightsOptions {
    // --method, the program's grid only (EGM2008). Without it: the spline; and on the way back
    // over an OUT of this command (to h from its H_EGM2008), the method each row's method
    // column names.
    std::optional<interp::Method> method;
    // The given heights' system; empty: h, or with `to` h the system the height column's
    // word names (H_SVS2010, H_SVS2000, H_EGM2008).
    std::optional<HeightSystem> from;
    HeightSystem to = HeightSystem::svs2010;
    std::optional<std::string> height_column;   // a column number from 1, or a header word
    exports::PlaneSystem plane = exports::PlaneSystem::unknown;
};

// The names of the columns added for EGM2008, in English and in Slovenian. N and H carry
// the model's name: H here is the height above the grid's geoid, not Slovenia's normal
// height, and a bare 'N' or 'H' would read back as a northing or be taken for the other
// height.
inline constexpr std::string_view n_column = "N_EGM2008";
inline constexpr std::string_view orthometric_column = "H_EGM2008";
inline constexpr std::string_view ellipsoidal_column = "h_ell";

// What a run does, told from the options and the header before any row: the height column
// and its system, and the surfaces that take it to the system asked for.
struct HeightsPlan {
    std::optional<std::size_t> column;  // the height column, from 0
    std::string how;                    // where the heights come from, or why none, in words
    HeightSystem from = HeightSystem::ellipsoidal;
    HeightSystem to = HeightSystem::svs2010;
    HeightConversion conversion;
};

// Throws PrepError when the file cannot be read as text, --height-column names no height
// column, the source system is not told (by --from or the column's word) where it is
// needed, or there is no official way between the two systems.
HeightsPlan plan_heights(const exports::ExportReading& reading, const HeightsOptions& options);

// The surfaces a plan may take, each given when the plan uses it.
struct HeightModels {
    const GridInUse* grid = nullptr;           // the program's grid (EGM2008)
    const SurfaceInUse* quasigeoid = nullptr;  // SLO-VRP2016/Koper
    const SurfaceInUse* offsets = nullptr;     // SLO-VTP2024
};

struct HeightsCounts {
    std::size_t data_rows = 0;    // lines of IN that are neither empty nor the header
    std::size_t with_n = 0;       // rows given every applied value (N, dH)
    std::size_t heights = 0;      // rows given H (or h)
    std::size_t outside = 0;      // points outside a grid (the program's: bounds excluded)
    std::size_t unreadable = 0;   // rows the reading of exports left out
    std::size_t fell_back = 0;    // spline points given the bilinear value near the edge
    std::size_t no_height = 0;    // points whose height field is empty or not a number
    std::size_t no_window = 0;    // points where no window of nodes fits (a coordinate not a number)
    std::size_t outside_area = 0;  // points given a national value outside Slovenia's area of use
    std::size_t not_undone = 0;   // on the way back: rows whose height was made with other values
                                  // (another method, another grid, or no method named), given no h

    HeightsCounts& operator+=(const HeightsCounts& more) {
        data_rows += more.data_rows;
        with_n += more.with_n;
        heights += more.heights;
        outside += more.outside;
        unreadable += more.unreadable;
        fell_back += more.fell_back;
        no_height += more.no_height;
        no_window += more.no_window;
        outside_area += more.outside_area;
        not_undone += more.not_undone;
        return *this;
    }
};

struct HeightsTable {
    std::string text;            // OUT's bytes
    HeightsCounts counts;
    bool height_column = false;  // a height column was known, so H (or h) was written
};

// The rows' widths, from a pass of the reading over the file (ExportReading::next_columns).
struct RowWidths {
    std::size_t widest = 0;  // the most cells of a row (the header included)
    std::size_t line = 0;    // the line it begins on
    std::uint64_t rows = 0;
    std::uint64_t cells = 0;
    // The rows `reading` gives from where it stands.
    void add(exports::ExportReading& reading);
    // One row as ExportReading::next gives it (its cells as add counts them).
    void take(const exports::ExportLine& row) { take(row.columns, row.number, row.kind == exports::LineKind::empty); }
    // The rows of `later`, which come after these; `later` is emptied for the rows after.
    void take_after(RowWidths& later) {
        if (later.widest > widest) {
            widest = later.widest;
            line = later.line;
        }
        rows += later.rows;
        cells += later.cells;
        later = {};
    }
    void take(std::size_t columns, std::size_t number, bool empty) {
        if (columns == 0) return;
        // Empty rows are given no new cells, but theirs count for the widest row.
        if (!empty) {
            ++rows;
            cells += columns;
        }
        if (columns > widest) {
            widest = columns;
            line = number;
        }
    }
};

// OUT made line by line, for an export read block by block.
class HeightsRows {
public:
    // Lists on `report` how the file was read and where the heights come from. `models`
    // holds every surface `plan` uses.
    HeightsRows(const exports::ExportReading& reading, const HeightsPlan& plan, const HeightModels& models,
                const HeightsOptions& options, std::ostream& report);
    // OUT's bytes before its first line: IN's byte order mark, if any.
    std::string_view start() const;
    // The new columns stand after the widest row: throws PrepError when the padding that
    // takes would outgrow IN (`in_size` bytes). Before the first add().
    void columns_before(const RowWidths& widths, std::uint64_t in_size);
    // OUT's line for `line` (its line end included) appended to `out`; every row without a
    // value or H listed (each kind's first lines).
    void add(const exports::ExportLine& line, std::string& out);
    // Rows added beside these (on another thread), the rows after them: a HeightsRows from
    // no rows, that holds what it would list until take_after().
    HeightsRows rows_after() const;
    // The rows `later` added come after this one's: its counts are added and its rows listed
    // as if added here; `later` is emptied for the rows after.
    void take_after(HeightsRows& later);
    // After the last line: the rest of the listing and the counts. Throws PrepError when
    // the file held no data row.
    void finish();
    const HeightsCounts& counts() const { return counts_; }
    bool height_column() const { return plan_.column.has_value(); }
    // The way back over an OUT of this command from its H_EGM2008: N at each row by the method
    // its method column names (or, with --method, only where that is the method named).
    bool follows_method_column() const { return made_.has_value() && !national_; }
    // The report's line that says so, naming the method column.
    std::string method_column_line() const;

private:
    // A note that is the same on every row it stands on, and its field as the row ends with it
    // (the delimiter, quotes where need be, IN's encoding), made once.
    struct FixedNote {
        std::string text;   // UTF-8
        std::string field;
    };
    struct Step {
        ConversionStep step;
        const surfaces::Surface* surface = nullptr;  // empty for the program's grid
        FixedNote outside;       // the point lies outside the surface's nodes
        FixedNote outside_area;  // ... inside them, outside Slovenia's area of use
    };
    HeightsPlan plan_;
    const grid::GridStore* grid_ = nullptr;  // the program's grid, when a step takes it
    std::optional<interp::Geoid> geoid_;
    HeightsOptions options_;
    exports::FileForm form_;
    bool metres_quoted_ = false;  // a height's text holds the delimiter (the decimal mark)
    bool ascii_as_is_ = false;  // ASCII is its own bytes in IN's encoding (UTF-8, Windows-1250)
    bool slovenian_ = false;  // the header's words are Slovenian
    bool national_ = false;   // the steps are the national surfaces (else the program's grid)
    std::array<Step, 2> steps_{};
    std::array<double, 2> values_{};
    std::string values_text_;  // the values applied, in words ("N", "dH", "N and dH")
    // Where an OUT of this command says how its height was made: the column of each step's
    // value (N_EGM2008, N_SLO-VRP2016, dH_SLO-VTP2024) before the height read back, and
    // method|Metoda after it (from 0).
    struct MadeBy {
        std::array<std::size_t, 2> value_columns{};
        std::size_t method_column = 0;
    };
    // Whether the row's height was made with the values found (`values_`, the program's grid's
    // N by the method `used`); else false and `why`. The values must be the ones written
    // beside the height, and on the program's grid by the method `named` in the method column.
    bool made_so(const exports::ExportLine& line, interp::Method used, std::optional<interp::Method> named,
                 std::string& why) const;
    // The columns that say how the height read back was made, when `header` holds them.
    std::optional<MadeBy> made_by_columns(const std::optional<exports::Header>& header);
    std::optional<MadeBy> made_;
    std::string header_method_word_;  // "method" or "Metoda"
    FixedNote near_edge_;
    FixedNote no_window_;
    // `text` with its field as written after the method column.
    FixedNote fixed_note(std::string text) const;
    std::ostream& report_;
    Findings findings_;
    int unreadable_kind_ = 0;
    int outside_kind_ = 0;
    int fell_back_kind_ = 0;
    int no_height_kind_ = 0;
    int no_window_kind_ = 0;
    int outside_area_kind_ = 0;
    int not_undone_kind_ = 0;
    std::size_t widest_ = 0;         // the cells of the widest row
    std::size_t more_decimals_ = 0;  // heights given to more decimals than H is written with
    std::string tail_;  // the columns added to a line, UTF-8
    std::string note_;
    HeightsCounts counts_;
};

// Reads `in_bytes` with the reading of exports and adds the columns; lists on `report` how
// the file was read, where the heights come from, and every row without a value or H (each
// kind's first lines), then the counts. Throws PrepError as plan_heights does, and when the
// file holds no data row.
HeightsTable add_heights(std::string_view in_bytes, const HeightModels& models, const HeightsOptions& options,
                         std::ostream& report);
// The same with the program's grid alone (EGM2008).
HeightsTable add_heights(std::string_view in_bytes, const GridInUse& grid, const HeightsOptions& options,
                         std::ostream& report);

}  // namespace ploskvin::prep
