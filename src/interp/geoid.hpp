// The geoid height at a point of the grid store, by the method chosen for the run.
//
// Built once over a loaded grid store; each point is one call. Geoid::at answers by one
// method's window of nodes round the point, or nothing where it does not fit; program_n is
// the program's rule on top of it: where the spline fails, the bilinear value serves, and
// the answer says so.
#pragma once

#include <cstdint>
#include <optional>

#include "grid/grid.hpp"
#include "interp/interp.hpp"

namespace ploskvin::interp {

enum class Method { bilinear, spline };

inline constexpr std::int32_t bilinear_window = 2;  // nodes per axis
inline constexpr std::int32_t spline_window = 4;
// Minimum distance of a window from the grid's edges, kilometres (on the grid's 1' spacing
// it keeps no node free).
inline constexpr double min_edge_distance_km = 0.01;

class Geoid {
public:
    // Over a loaded store, which must outlive the object (its values are read at every call).
    explicit Geoid(const grid::GridStore& grid);

    // N at latitude, longitude (degrees) from the method's window of nodes, in the grid's
    // unit; nothing when that window does not fit (too near the grid's edge, a NaN
    // coordinate, a point beyond the nodes).
    std::optional<double> at(double lat, double lon, Method method) {
        if (!margins_) [[unlikely]]
            compute_margins();
        return window_value(grid_, *margins_, method == Method::spline ? spline_window : bilinear_window, lat, lon);
    }

private:
    void compute_margins();

    GridView grid_;
    // Computed at the first `at`, not in the constructor: a grid with infinite bounds would
    // raise the invalid flag there, and with it the end-of-run note, even in a run whose
    // points all lie outside.
    std::optional<EdgeMargins> margins_;
};

// The N the program writes for a point inside the grid, and how it came by it.
struct Answer {
    double n;        // geoid height, in the grid's unit; failure_value when no window fits
    Method used;     // the method that gave n
    bool fell_back;  // the spline failed, so the bilinear window was tried
};

// The program's rule for a point: the chosen method's N; a spline that gives no value, or
// exactly failure_value, has failed, and the bilinear window serves (its failure is written
// as failure_value). Whatever must give the program's N, to the bit, calls this.
inline Answer program_n(Geoid& geoid, double lat, double lon, Method method) {
    if (method == Method::spline) {
        const std::optional<double> n = geoid.at(lat, lon, Method::spline);
        // The program has always taken a spline value equal to the failure value for the
        // spline's failure (a grid of such values gives it at every point).
        if (n && *n != failure_value) return {*n, Method::spline, false};
    }
    const bool fell_back = method == Method::spline;
    return {geoid.at(lat, lon, Method::bilinear).value_or(failure_value), Method::bilinear, fell_back};
}

}  // namespace ploskvin::interp
