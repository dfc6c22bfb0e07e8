// The grid stage: the grid file, under its fixed name (grid/grid_file.hpp), read into the
// grid store.
#pragma once

#include "grid/grid.hpp"
#include "grid/grid_file.hpp"
#include "textio/units.hpp"

namespace ploskvin::run {

inline constexpr int grid_unit = 1;

// Reads the four bounds and the 121 rows from the grid unit and shows the progress line
// after the bounds. Every failure ends the run.
void load_grid(textio::Units& units, grid::GridStore& grid);

}  // namespace ploskvin::run
