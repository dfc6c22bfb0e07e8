// The grid stage: the grid file, under its fixed name, read into the grid store.
#pragma once

#include "grid/grid.hpp"
#include "grid/grid_file.hpp"
#include "textio/units.hpp"

namespace ploskvin::run {

inline constexpr int grid_unit = 1;
// Looked for in the working directory; ploskvin-prep's make-grid writes it by default.
inline constexpr const char* grid_file_name = grid::file::default_name;

// Reads the four bounds and the 121 rows from the grid unit and shows the progress line
// after the bounds. Every failure ends the run.
void load_grid(textio::Units& units, grid::GridStore& grid);

}  // namespace ploskvin::run
