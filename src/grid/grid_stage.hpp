// Loading the grid file into the grid store.
#pragma once

#include "grid/grid.hpp"
#include "textio/units.hpp"

namespace ploskvin::grid {

inline constexpr int grid_unit = 1;

// Reads the four bounds and the 121 rows of 241 values from the grid unit, in the layout
// of grid/grid_file.hpp (rows from north to south, each starting on a new line). Shows the progress word after the bounds. Every failure ends the run.
void load_grid(textio::Units& units, GridStore& grid);

}  // namespace ploskvin::grid
