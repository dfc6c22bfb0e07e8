#include "interp/geoid.hpp"

namespace ploskvin::interp {

Geoid::Geoid(const grid::GridStore& grid)
    : grid_{grid.values.data(), grid::rows,  grid::rows,    grid::columns,
            grid.south,         grid.west,   grid::spacing, grid::spacing} {}

std::optional<double> Geoid::at(double lat, double lon, Method method) {
    if (!margins_) {
        margins_ = edge_margins(min_edge_distance_km, grid_.lat_first, grid_.lat_step, grid_.lon_step, grid_.nrows);
    }
    return window_value(grid_, *margins_, method == Method::spline ? spline_window : bilinear_window, lat, lon);
}

Answer program_n(Geoid& geoid, double lat, double lon, Method method) {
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
