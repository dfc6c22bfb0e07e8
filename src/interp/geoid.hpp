// The geoid height at a point of the grid store, by the method chosen for the run.
//
// Built once over a loaded grid store; each point is one call. The spline needs its 4 x 4
// window of nodes round the point: where that window does not fit, the bilinear value
// serves, and the answer says so.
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

struct Answer {
    double n;        // geoid height, in the grid's unit; exactly failure_value when no window fits
    Method used;     // the method that gave n
    bool fell_back;  // the spline window did not fit, so the bilinear window was tried
};

class Geoid {
public:
    // Over a loaded store, which must outlive the object (its values are read at every call).
    explicit Geoid(const grid::GridStore& grid);

    // N at latitude, longitude (degrees). The edge margins are computed at the first call
    // (a run whose points all lie outside the grid computes nothing) and kept.
    Answer at(double lat, double lon, Method method);

private:
    GridView grid_;
    std::optional<EdgeMargins> margins_;
};

}  // namespace ploskvin::interp
