// Geoid interpolation on a regular latitude/longitude grid of single-precision values.
//
// The grid array is stored column by column: element (i, j), rows i and columns j
// counted from 1, lies (i - 1) + (j - 1) * leading_dimension elements from the start.
// None of these routines allocates, keeps state or does input/output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ploskvin::interp {

// The single-precision 999.99 widened to double: the result of a window that does not fit.
inline constexpr double failure_value = static_cast<double>(999.99f);  // 999.989990234375
inline constexpr int max_window = 20;

// The largest integer not greater than x. Beyond the 32-bit range it gives the nearer
// 32-bit limit, and 0 for a NaN.
std::int32_t ifrac(double x);

// Bilinear value at node coordinates x (row, along the first index) and y (column); node k
// lies at k. Coordinates beyond an edge take the edge's values. nrows, ncols >= 2; a NaN
// coordinate is taken as lying before the first node.
double bilin(double x, double y, const float* grid, std::int32_t nrows, std::int32_t ncols,
             std::int32_t leading_dimension);

// Natural cubic spline through y[0..n-1] at nodes 1..n: second derivatives into m[0..n-1].
// Any n >= 2.
void initsp(const double* y, std::int32_t n, double* m);
// The spline at x; outside the nodes it follows the end tangents. A NaN x gives a NaN.
double spline(double x, const double* y, std::int32_t n, const double* m);

// The elimination factors W(1..max_window) of initsp's sweep: W(1) = 0, W(k) = -(0.5 / (W(k - 1)/2 + 2)).
// They depend on the node's place alone, not on the values nor on n, and stand still
// (to the last bit) well before W(max_window), which serves every later node.
std::span<const double, max_window> elimination_factors();

// The edge margins of interp, in whole grid spacings: they depend only on the minimum edge
// distance and the grid's geometry, so a caller that interpolates many points on one grid
// may compute them once (lazily, at its first point, as interp itself would).
struct EdgeMargins {
    std::int32_t rows = 0;
    std::int32_t columns = 0;
};
EdgeMargins edge_margins(double min_edge_km, double lat_first, double lat_step, double lon_step,
                         std::int32_t nrows);

// A grid as the interpolator reads it.
struct GridView {
    const float* values;             // column by column
    std::int32_t leading_dimension;  // rows of the array
    std::int32_t nrows, ncols;       // rows and columns in use
    double lat_first, lon_first;     // latitude of row 1 and longitude of column 1, degrees
    double lat_step, lon_step;       // spacing of rows and columns, degrees
};

// N at latitude/longitude (degrees) from the n x n window of nodes round the point (n from 2
// to max_window; 2 is bilinear, more a spline), or nothing when the window does not fit:
// when it would reach the grid's edge margins, also for a NaN coordinate or one too far off
// to count in 32-bit nodes.
std::optional<double> window_value(const GridView& grid, const EdgeMargins& margins, std::int32_t n,
                                   double lat, double lon);

// N at latitude/longitude (degrees) from an n x n window of grid nodes round the point.
//   window_size         in/out: raised to 2 below 2, capped at 20 above 20, and written back
//   min_edge_km         minimum distance of the window from the grid edges, kilometres
//   grid                values, leading_dimension rows, column by column
//   lat_first, lon_first  latitude of row 1 and longitude of column 1, degrees
//   lat_step, lon_step  spacing of rows and columns, degrees
//   nrows, ncols        rows and columns in use
//   result              window_value's N, or exactly failure_value when the window does not fit
void interp(std::int32_t& window_size, double min_edge_km, const float* grid, double lat_first,
            double lon_first, double lat_step, double lon_step, std::int32_t nrows,
            std::int32_t ncols, std::int32_t leading_dimension, double lat, double lon, double& result);

}  // namespace ploskvin::interp
