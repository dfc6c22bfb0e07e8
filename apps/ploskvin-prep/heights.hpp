// The heights command: an export of points given back with the program's N and the height
// H = h - N (or h = H + N) on every row.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "ploskvin-prep/heights_table.hpp"

namespace ploskvin::prep {

// Reads `in` and the grid file `grid` (refused when check-grid would list anything about it),
// writes `out` (through out.part, renamed when whole; an existing `out` is left as it is
// unless `replace`; `out` naming `in` is refused) and reports on `report`: the grid, its
// SHA-256 and bounds, the method, every row without N or H, the counts and what H is.
// Returns 0 when every row has N (and H where a height column is known), 1 when not;
// throws PrepError when it cannot read or write.
int heights_command(const std::filesystem::path& in, const std::filesystem::path& out,
                    const std::filesystem::path& grid, const HeightsOptions& options, bool replace,
                    std::ostream& report);

}  // namespace ploskvin::prep
