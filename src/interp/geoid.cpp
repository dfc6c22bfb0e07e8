#include "interp/geoid.hpp"

namespace ploskvin::interp {

Geoid::Geoid(const grid::GridStore& grid)
    : grid_{grid.values.data(), grid::rows,  grid::rows,    grid::columns,
            grid.south,         grid.west,   grid::spacing, grid::spacing} {}

Answer Geoid::at(double lat, double lon, Method method) {
    if (!margins_) {
        margins_ = edge_margins(min_edge_distance_km, grid_.lat_first, grid_.lat_step, grid_.lon_step, grid_.nrows);
    }
    if (method == Method::spline) {
        if (const std::optional<double> n = window_value(grid_, *margins_, spline_window, lat, lon)) {
            return {*n, Method::spline, false};
        }
    }
    const bool fell_back = method == Method::spline;
    return {window_value(grid_, *margins_, bilinear_window, lat, lon).value_or(failure_value), Method::bilinear,
            fell_back};
}

}  // namespace ploskvin::interp
