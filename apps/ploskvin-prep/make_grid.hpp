// The grid file made from a published geoid grid.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "grid/grid.hpp"
#include "ploskvin-prep/geoid_source.hpp"

namespace ploskvin::prep {

enum class Resampling {
    as_they_stand,   // every grid node is a node of the source
    natural_spline,  // bicubic natural spline over the source's nodes
};

// Source nodes taken beyond the area on every side before the spline: the natural end
// condition's effect falls by a factor of about 3.7 per node, so it is below 1e-4 of the
// end's curvature term at the area.
inline constexpr std::int64_t spline_margin = 8;

// Latitude of grid row `row` and longitude of grid column `column` (from 1) of a grid whose
// row 1 lies at `south` and column 1 at `west`, degrees.
double node_latitude(double south, std::int32_t row);
double node_longitude(double west, std::int32_t column);

// Fills grid.values with the source's heights at the nodes of the grid's bounds (south
// and west; the nodes lie 1' apart); the north and east bounds are not used. Throws
// PrepError when the source does not cover the nodes.
Resampling resample(const GeoidSource& source, grid::GridStore& grid);

// The make-grid command: reports on `report`; returns the exit status (0), throws PrepError,
// also when `out` exists and `replace` is false (the file is then left as it is).
int make_grid(const std::filesystem::path& source_path, const std::filesystem::path& out, bool replace,
              std::ostream& report);

}  // namespace ploskvin::prep
