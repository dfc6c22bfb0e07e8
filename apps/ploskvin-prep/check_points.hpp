// Checking a points file before a run: read exactly as the program reads it, and list every
// record whose reading is likely not what its writer meant, in plain words.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "grid/grid.hpp"

namespace ploskvin::prep {

struct PointsSummary {
    std::size_t records = 0;       // records read, the one that ends the points included
    std::size_t interpolated = 0;  // points that get an N
    std::size_t outside = 0;       // points outside the grid, with a hint or in plane coordinates included
    std::size_t warnings = 0;      // findings of every kind but a plain outside point: a point outside
                                   // with a hint or in plane coordinates counts here and in `outside`
    bool rejected = false;         // the program would end with an input error
    std::size_t outside_noted = 0; // of `outside`, those with a hint or in plane coordinates
    std::size_t names_alike = 0;   // names that show alike in the results (convert-points says so too)
};

// Lists the findings on `out`, each kind's first lines ("line N: ..."), how many more of each
// kind, then the summary line. `area` is the grid's, degrees.
PointsSummary check_points(std::string_view bytes, const grid::Bounds& area, std::ostream& out);

// The check-points command: the grid's bounds from `grid` when given, else the program's
// default area. Returns the exit status: 0 nothing listed, 1 something listed; throws
// PrepError when it cannot read.
int check_points_command(const std::filesystem::path& points, const std::optional<std::filesystem::path>& grid,
                         std::ostream& out);

}  // namespace ploskvin::prep
