// Checking a grid file: read with the program's own reader, its counts, bounds, rows and
// orientation, and its difference from a source grid.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace ploskvin::prep {

// Largest difference from a source that still passes, metres: the grid file's values are
// the source's own (or the spline's), written exactly, so any real difference is a fault.
inline constexpr double default_tolerance = 0.001;

// Reports on `out`; returns 0 when the grid reads as meant (and matches the source within
// `tolerance` metres when one is given), 1 when something is listed. Throws PrepError when
// a file cannot be read.
int check_grid(std::string_view grid_bytes, const std::optional<std::filesystem::path>& source, double tolerance,
               std::ostream& out);

int check_grid_command(const std::filesystem::path& grid, const std::optional<std::filesystem::path>& source,
                       double tolerance, std::ostream& out);

}  // namespace ploskvin::prep
