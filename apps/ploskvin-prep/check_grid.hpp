// Checking a grid file: read with the program's own reader, its counts, bounds, rows and
// orientation, heights that a smooth geoid cannot have, and its difference from a source grid.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "grid/grid.hpp"

namespace ploskvin::prep {

// Largest difference from a source that still passes, metres: the grid file's values are
// the source's own (or the spline's), written exactly, so any real difference is a fault.
inline constexpr double default_tolerance = 0.001;

// A geoid is smooth at 1': a cubic through the two nodes on either side of a node, along
// the row and along the column, predicts it within 9 mm on the EGM96 sample grid (its 3 mm
// steps included) and EGM2008 holds no wave shorter than about 18 km (10 nodes), which such
// a cubic follows to 3 % of its small height. A node further off is a wrong value. Metres.
inline constexpr double neighbour_bound = 0.05;
// Bilinear between the built-in coarse EGM96 heights (every 30') reproduces the EGM96 sample
// grid within 0.48 m; EGM2008 differs from EGM96 in this area by about a metre at most.
// Heights further off are in another unit, of another area or model, or wrong. Metres.
inline constexpr double reference_bound = 3;

// The geoid varies over the program's area by more than 5 m (43.2 to 48.6 m in the coarse
// reference; EGM2008 stays within about a metre of EGM96 here): heights that span less
// over the whole grid are one value, or a surface of a few values, and no geoid. Metres.
inline constexpr double least_height_span = 1;

// Why bounds read from a grid file cannot be used, or "" when they can: each must be a
// finite number of degrees (a NaN bound would take every point as inside).
std::string unusable_bounds(const grid::Bounds& bounds);

// Reports on `out`; returns 0 when the grid reads as meant (and matches the source within
// `tolerance` metres when one is given), 1 when something is listed. Throws PrepError when
// a file cannot be read.
int check_grid(std::string_view grid_bytes, const std::optional<std::filesystem::path>& source, double tolerance,
               std::ostream& out);

// A grid read as the program reads it, with what check-grid (without a source) says of it:
// for the commands that use a grid and refuse one that does not read as meant.
struct CheckedGrid {
    std::unique_ptr<grid::GridStore> grid;  // the values as the program would hold them
    std::string report;                     // check-grid's report, line by line
    bool as_meant = false;                  // check-grid lists nothing (its exit status 0)
};
CheckedGrid check_grid_store(std::string_view grid_bytes);

int check_grid_command(const std::filesystem::path& grid, const std::optional<std::filesystem::path>& source,
                       double tolerance, std::ostream& out);

}  // namespace ploskvin::prep
