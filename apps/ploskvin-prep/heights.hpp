// The heights command: an export of points given back with the program's N and the height
// H = h - N (or h = H + N) on every row.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "ploskvin-prep/heights_table.hpp"

namespace ploskvin::prep {

// Reads `in` and the grid file `grid` (refused when check-grid would list anything about it),
// writes `out` (through a PartFile: it takes the name when whole, after the report; an
// existing `out` is left as it is unless `replace`, and only a regular file is replaced;
// `out` naming `in` is refused) and reports on `report`: the grid, its SHA-256 and bounds,
// the method, every row without N or H, the counts and what H is. Returns 0 when every row
// has N (and H where a height column is known; on the way back, the N its H was made with),
// 1 when not; throws PrepError when it cannot read or write.
int heights_command(const std::filesystem::path& in, const std::filesystem::path& out,
                    const std::filesystem::path& grid, const HeightsOptions& options, bool replace,
                    std::ostream& report);

}  // namespace ploskvin::prep
