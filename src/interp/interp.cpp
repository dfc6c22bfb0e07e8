#include "interp/interp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace ploskvin::interp {

namespace {

inline constexpr double degrees_per_radian = 57.29577951;
inline constexpr double earth_radius_m = 6371000;
inline constexpr double metres_per_km = 1000;

inline constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// A double whose truncation toward zero is a 32-bit integer lies strictly between these.
inline constexpr double below_int32_range = -2147483649.0;
inline constexpr double above_int32_range = 2147483648.0;

// False for a NaN as well: converting it, like any value out of range, is undefined.
bool truncates_into_int32(double value) {
    return value > below_int32_range && value < above_int32_range;
}

// Grid value of row, column (both from 1), widened to double.
double node_value(const float* grid, std::int32_t leading_dimension, std::int32_t row,
                  std::int32_t column) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(row - 1) +
                                  static_cast<std::ptrdiff_t>(column - 1) * leading_dimension;
    return static_cast<double>(grid[offset]);
}

// Whole grid spacings in an edge distance. A NaN or overlarge quotient (say a spacing of
// zero) becomes the largest margin, so no window fits; a hugely negative one adds nothing.
std::int32_t whole_spacings(double quotient) {
    if (truncates_into_int32(quotient)) return static_cast<std::int32_t>(quotient);
    return quotient < 0 ? int32_min : int32_max;
}

// The window of n nodes round relative position r (grid spacings from the first node):
// the number of nodes before it, or nothing when r is NaN or too far off for the window
// to be placed with 32-bit indices (such a window could never fit anyway).
bool place_window(double r, std::int32_t n, std::int64_t& offset) {
    const double shifted = (n % 2 == 0) ? r : r - 0.5;
    if (!truncates_into_int32(shifted)) return false;
    const std::int64_t base = static_cast<std::int32_t>(shifted);
    offset = base - n / 2 + 1;
    return true;
}

// The window covers nodes offset + 1 .. offset + n of count nodes and keeps margin nodes
// free before it and margin - 1 after it. 64-bit, so no sum can overflow.
bool window_fits(std::int64_t offset, std::int32_t n, std::int32_t count, std::int32_t margin) {
    return offset >= 0 && offset + n <= count && offset >= margin &&
           offset + n - 1 <= std::int64_t{count} - margin;
}

// The pivots p(k) = W(k - 1)/2 + 2 and elimination factors W(k) = -(0.5 / p(k)) of initsp
// depend on k alone, not on the values nor on n: computed once, by the same operations
// (IEEE double arithmetic when the program compiles is the same as when it runs).
struct EliminationTable {
    std::array<double, max_window> pivots{};
    std::array<double, max_window> factors{};
};
constexpr EliminationTable elimination_table = [] {
    EliminationTable table;
    table.factors[0] = 0;
    for (std::size_t k = 1; k < max_window; ++k) {
        table.pivots[k] = table.factors[k - 1] / 2 + 2;
        table.factors[k] = -(0.5 / table.pivots[k]);
    }
    return table;
}();
// Well before the table's end the sweep stands still (W(k) = W(k - 1) to the last bit), so
// every pivot and factor beyond the table is its last one's, for any number of nodes.
static_assert(elimination_table.factors[max_window - 1] == elimination_table.factors[max_window - 2]);
static_assert(elimination_table.pivots[max_window - 1] == elimination_table.pivots[max_window - 2]);

// The table's entry for node k (counted from 0): the last entry beyond the table.
constexpr std::size_t table_entry(std::int32_t k) { return static_cast<std::size_t>(std::min(k, max_window - 1)); }

// initsp's second derivatives with the table's pivots and factors. The values and the
// derivatives are pointers or arrays; with arrays of n elements, n known when the program compiles, the loops are
// laid out and the values stay in registers.
template <class Values, class Derivatives>
[[gnu::always_inline]] inline void solve_second_derivatives(const Values& y, std::int32_t n, Derivatives& m) {
    m[0] = std::remove_cvref_t<decltype(m[0])>{};
#pragma GCC unroll 20
    for (std::int32_t k = 1; k <= n - 2; ++k) {
        m[k] = (3 * ((y[k + 1] - 2 * y[k]) + y[k - 1]) - m[k - 1] / 2) / elimination_table.pivots[table_entry(k)];
    }
    m[n - 1] = std::remove_cvref_t<decltype(m[0])>{};
#pragma GCC unroll 20
    for (std::int32_t k = n - 2; k >= 1; --k) {
        m[k] = elimination_table.factors[table_entry(k)] * m[k + 1] + m[k];
    }
}

// The floor of ifrac, inline for the hot paths.
[[gnu::always_inline]] inline std::int32_t floor_to_int32(double x) {
    // Out of range the floor saturates to the 32-bit limits; a NaN gives 0.
    if (!(x >= -2147483648.0)) return x < 0 ? int32_min : 0;
    if (!(x < above_int32_range)) return int32_max;
    const auto k = static_cast<std::int32_t>(x);
    if (x >= 0) return k;  // -0.0 lands here too
    return (k == x) ? k : k - 1;
}

// Where x lies for spline: before node 1, beyond node n, on node n, or on segment j at
// t = x - j. Found once, it serves every spline over the same nodes.
struct SplineAbscissa {
    enum class Where { before, beyond, on_last, segment } where;
    double x;
    std::int32_t j;
    double t;
};

[[gnu::always_inline]] inline SplineAbscissa locate(double x, std::int32_t n) {
    if (x < 1) return {SplineAbscissa::Where::before, x, 0, 0};
    if (x > n) return {SplineAbscissa::Where::beyond, x, 0, 0};
    if (x == n) return {SplineAbscissa::Where::on_last, x, 0, 0};
    std::int32_t j = floor_to_int32(x);
    // Only a NaN x can reach here with j off the segments 1 .. n - 1; keep the reads inside.
    if (j < 1 || j > n - 1) j = 1;
    return {SplineAbscissa::Where::segment, x, j, x - j};
}

// The cubic of segment j (nodes j and j + 1) at t = x - j: a double, or a pair of them for
// values that are pairs.
template <class Values>
[[gnu::always_inline]] inline auto segment_value(const Values& y, const Values& m, std::int32_t j, double t) {
    const auto yj = y[j - 1];
    const auto yj1 = y[j];
    const auto mj = m[j - 1];
    const auto mj1 = m[j];
    return yj + t * (((yj1 - yj) - mj / 3) - mj1 / 6 + t * (mj / 2 + ((mj1 - mj) * t) / 6));
}

template <class Values>
[[gnu::always_inline]] inline double spline_value(const SplineAbscissa& at, const Values& y, std::int32_t n,
                                                  const Values& m) {
    const double x = at.x;
    switch (at.where) {
        case SplineAbscissa::Where::before:
            return y[0] + (x - 1) * ((y[1] - y[0]) - m[1] / 6);
        case SplineAbscissa::Where::beyond:
            return y[n - 1] + (x - n) * ((y[n - 1] - y[n - 2]) + m[n - 2] / 6);
        case SplineAbscissa::Where::on_last:
            return y[n - 1];
        case SplineAbscissa::Where::segment:
            break;
    }
    return segment_value(y, m, at.j, at.t);
}

// x on the middle segment of the nodes, j = n/2, where the points of a window of even size
// lie: the segment is then known when the program compiles, and so are all the reads.
struct MiddleSegment {
    double t;  // x - n/2
};

template <class Values>
[[gnu::always_inline]] inline auto spline_value(const MiddleSegment& at, const Values& y, std::int32_t n,
                                                const Values& m) {
    return segment_value(y, m, n / 2, at.t);
}

// The separable spline over the n x n window whose first node is row slat + 1, column
// slon + 1, located in each window row by `along_row` and across the row results by
// `across_rows`. N is n when the program compiles it for one window size (the run's 4):
// the loops are then laid out and every value stays in a register. N = 0 serves any n.
template <std::int32_t N, class AlongRow, class AcrossRows>
[[gnu::always_inline]] inline double window_spline(const float* grid, std::int32_t leading_dimension,
                                                   std::int32_t slat, std::int32_t slon, std::int32_t n,
                                                   const AlongRow& along_row, const AcrossRows& across_rows) {
    using Values = std::array<double, N == 0 ? max_window : N>;
    if constexpr (N != 0) n = N;
    Values row_results;
    Values second_derivatives;
    // Along longitude in every window row, south to north, then across the row results.
#pragma GCC unroll 20
    for (std::int32_t i = 1; i <= n; ++i) {
        Values row_values;
#pragma GCC unroll 20
        for (std::int32_t j = 1; j <= n; ++j) {
            row_values[static_cast<std::size_t>(j - 1)] = node_value(grid, leading_dimension, slat + i, slon + j);
        }
        solve_second_derivatives(row_values, n, second_derivatives);
        row_results[static_cast<std::size_t>(i - 1)] = spline_value(along_row, row_values, n, second_derivatives);
    }
    solve_second_derivatives(row_results, n, second_derivatives);
    return spline_value(across_rows, row_results, n, second_derivatives);
}

// Every window but the run's usual case: kept out of the window's own code, which stays small.
[[gnu::noinline]] double any_window_spline(const float* grid, std::int32_t leading_dimension, std::int32_t slat,
                                           std::int32_t slon, std::int32_t n, double x_lon, double x_lat) {
    if (n != 4) return window_spline<0>(grid, leading_dimension, slat, slon, n, locate(x_lon, n), locate(x_lat, n));
    return window_spline<4>(grid, leading_dimension, slat, slon, 4, locate(x_lon, 4), locate(x_lat, 4));
}

// The run's case: a 4 x 4 window with the point between the middle nodes on both axes
// (all but a point exactly on the upper one). Kept apart from the other cases, so that
// its reads and sums are laid out for it alone.
//
// Its four row splines go two at a time: two window rows side by side in the two lanes of
// one pair of doubles, each lane computed by the very operations of its row alone (IEEE
// arithmetic gives the same bits lane by lane), so that one division serves two rows.
[[gnu::noinline]] double middle_of_window4(const float* grid, std::int32_t leading_dimension, std::int32_t slat,
                                           std::int32_t slon, double t_lon, double t_lat) {
    using RowPair [[gnu::vector_size(2 * sizeof(double))]] = double;
    std::array<double, 4> row_results;
#pragma GCC unroll 2
    for (std::int32_t i = 1; i <= 4; i += 2) {
        std::array<RowPair, 4> row_values;
        std::array<RowPair, 4> second_derivatives;
#pragma GCC unroll 4
        for (std::int32_t j = 1; j <= 4; ++j) {
            row_values[static_cast<std::size_t>(j - 1)] =
                RowPair{node_value(grid, leading_dimension, slat + i, slon + j),
                        node_value(grid, leading_dimension, slat + i + 1, slon + j)};
        }
        solve_second_derivatives(row_values, 4, second_derivatives);
        const RowPair results = spline_value(MiddleSegment{t_lon}, row_values, 4, second_derivatives);
        row_results[static_cast<std::size_t>(i - 1)] = results[0];
        row_results[static_cast<std::size_t>(i)] = results[1];
    }
    std::array<double, 4> second_derivatives;
    solve_second_derivatives(row_results, 4, second_derivatives);
    return spline_value(MiddleSegment{t_lat}, row_results, 4, second_derivatives);
}

// bilin, inline for the window's path.
[[gnu::always_inline]] inline double bilinear_value(double x, double y, const float* grid, std::int32_t nrows,
                                                    std::int32_t ncols, std::int32_t leading_dimension) {
    std::int32_t i = floor_to_int32(x);
    std::int32_t j = floor_to_int32(y);
    double fx = x - i;
    double fy = y - j;
    // Beyond an edge the edge's own values hold: no extrapolation.
    if (i <= 0) {
        i = 1;
        fx = 0;
    } else if (i >= nrows) {
        i = nrows - 1;
        fx = 1;
    }
    if (j <= 0) {
        j = 1;
        fy = 0;
    } else if (j >= ncols) {
        j = ncols - 1;
        fy = 1;
    }
    const double gx = 1 - fx;
    const double gy = 1 - fy;
    return gx * gy * node_value(grid, leading_dimension, i, j) +
           fx * gy * node_value(grid, leading_dimension, i + 1, j) +
           gx * fy * node_value(grid, leading_dimension, i, j + 1) +
           fx * fy * node_value(grid, leading_dimension, i + 1, j + 1);
}

// window_value, inline so that the run's two windows get code of their own.
[[gnu::always_inline]] inline std::optional<double> value_in_window(const GridView& grid, const EdgeMargins& margins,
                                                                      std::int32_t n, double lat, double lon) {
    const double rlat = (lat - grid.lat_first) / grid.lat_step;
    const double rlon = (lon - grid.lon_first) / grid.lon_step;

    std::int64_t lat_offset = 0;
    std::int64_t lon_offset = 0;
    if (!place_window(rlat, n, lat_offset) || !place_window(rlon, n, lon_offset) ||
        !window_fits(lat_offset, n, grid.nrows, margins.rows) ||
        !window_fits(lon_offset, n, grid.ncols, margins.columns)) {
        return std::nullopt;
    }

    if (n == 2) return bilinear_value(rlat + 1, rlon + 1, grid.values, grid.nrows, grid.ncols, grid.leading_dimension);

    // The fit test bounds both offsets by the grid's counts, so they are 32-bit from here.
    const auto slat = static_cast<std::int32_t>(lat_offset);
    const auto slon = static_cast<std::int32_t>(lon_offset);
    const double x_lon = (rlon - slon) + 1;
    const double x_lat = (rlat - slat) + 1;
    // The middle segment of 4 nodes is 2 <= x < 3, where locate gives j = 2 and t = x - 2.
    if (n == 4 && x_lon >= 2 && x_lon < 3 && x_lat >= 2 && x_lat < 3) {
        constexpr double middle_node = 2;
        return middle_of_window4(grid.values, grid.leading_dimension, slat, slon, x_lon - middle_node,
                                 x_lat - middle_node);
    }
    return any_window_spline(grid.values, grid.leading_dimension, slat, slon, n, x_lon, x_lat);
}

}  // namespace

std::int32_t ifrac(double x) { return floor_to_int32(x); }

double bilin(double x, double y, const float* grid, std::int32_t nrows, std::int32_t ncols,
             std::int32_t leading_dimension) {
    return bilinear_value(x, y, grid, nrows, ncols, leading_dimension);
}

void initsp(const double* y, std::int32_t n, double* m) { solve_second_derivatives(y, n, m); }

std::span<const double, max_window> elimination_factors() { return elimination_table.factors; }

double spline(double x, const double* y, std::int32_t n, const double* m) {
    return spline_value(locate(x, n), y, n, m);
}


EdgeMargins edge_margins(double min_edge_km, double lat_first, double lat_step, double lon_step,
                         std::int32_t nrows) {
    const double edge_arc = min_edge_km * metres_per_km * degrees_per_radian;
    EdgeMargins margins;
    margins.rows = whole_spacings(edge_arc / (lat_step * earth_radius_m));
    // The parallel at half the grid's row count above row 1 sets the column margin.
    const double lat_centre = lat_first + (lat_step * nrows) / 2;
    margins.columns = whole_spacings(
        edge_arc / (std::cos(lat_centre / degrees_per_radian) * lon_step * earth_radius_m));
    return margins;
}

std::optional<double> window_value(const GridView& grid, const EdgeMargins& margins, std::int32_t n,
                                   double lat, double lon) {
    // The run's windows, bilinear and the spline's 4, with the loops laid out.
    if (n == 2) return value_in_window(grid, margins, 2, lat, lon);
    if (n == 4) return value_in_window(grid, margins, 4, lat, lon);
    return value_in_window(grid, margins, n, lat, lon);
}

void interp(std::int32_t& window_size, double min_edge_km, const float* grid, double lat_first,
            double lon_first, double lat_step, double lon_step, std::int32_t nrows,
            std::int32_t ncols, std::int32_t leading_dimension, double lat, double lon, double& result) {
    // The caller sees the normalised size even when the point then fails.
    if (window_size <= 1) window_size = 2;
    if (window_size > max_window) window_size = max_window;
    const EdgeMargins margins = edge_margins(min_edge_km, lat_first, lat_step, lon_step, nrows);
    const GridView view{grid, leading_dimension, nrows, ncols, lat_first, lon_first, lat_step, lon_step};
    result = window_value(view, margins, window_size, lat, lon).value_or(failure_value);
}

}  // namespace ploskvin::interp
