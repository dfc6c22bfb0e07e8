// The grid file's layout, in one place for every reader and writer of it: the loader, the
// companion program that makes and checks grids, the tests, the benchmarks.
//
// A text of free-format values: first the four bounds (south, north, west, east, degrees),
// then the rows from north to south, each row of 241 values from west to east starting on a
// new line. Each row takes one free-format read, so a row may run over several lines, and
// whatever follows its 241st value on that line is never read. Files written here put
// 10 values on a line, so a row takes 25 lines (24 of 10 values, 1 of 1).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "grid/grid.hpp"

namespace ploskvin::grid::file {

// The grid file's fixed name: the program looks for it in the working directory, and
// ploskvin-prep's make-grid writes and heights reads it there by default.
inline constexpr const char* name = "PLOSKVIN_min1x1.grd";

inline constexpr std::int32_t bounds_count = 4;
inline constexpr std::int32_t row_reads = rows;        // one read per row
inline constexpr std::int32_t values_per_row = columns;
inline constexpr std::int32_t values_per_line = 10;    // as written; any split reads the same

// The bounds in the order the file gives them: south, north, west, east.
inline std::array<double*, bounds_count> bounds_in_file_order(Bounds& bounds) {
    return {&bounds.south, &bounds.north, &bounds.west, &bounds.east};
}
inline std::array<double, bounds_count> bounds_in_file_order(const Bounds& bounds) {
    return {bounds.south, bounds.north, bounds.west, bounds.east};
}

// The grid row (1 = southernmost) that read `read` (1..121) fills: the file lists the rows
// from north to south.
constexpr std::int32_t row_of_read(std::int32_t read) { return rows + 1 - read; }

// The grid column (1 = westernmost) of the `position`-th value (1..241) of a row read.
constexpr std::int32_t column_of_value(std::int32_t position) { return position; }

// Calls visit(row, column, ends_line) for every node in the order the file lists them,
// with ends_line true where the written layout ends a line after the value.
template <class Visit>
void for_each_node_in_file_order(Visit&& visit) {
    for (std::int32_t read = 1; read <= row_reads; ++read) {
        for (std::int32_t position = 1; position <= values_per_row; ++position) {
            const bool ends_line = position % values_per_line == 0 || position == values_per_row;
            visit(row_of_read(read), column_of_value(position), ends_line);
        }
    }
}

// Appends the shortest decimal text that a free-format read, rounded to single precision,
// turns back into exactly `value` (not a NaN: the reader's NaN is one fixed value anyway).
void append_value(std::string& text, float value);

// Appends a bound as the shortest decimal text that reads back to the same double, with a
// decimal point ("45.0", "13.25").
void append_bound(std::string& text, double bound);

// The whole grid file for the store: the bounds line, then the rows in the layout above;
// LF line ends.
std::string grid_text(const GridStore& grid);

}  // namespace ploskvin::grid::file
