#include "interp/geoid.hpp"

namespace ploskvin::interp {

Answer Geoid::at(double lat, double lon, Method method) {
    if (!margins_) margins_ = edge_margins(min_edge_distance_km, grid_.south, grid::spacing, grid::spacing, grid::rows);
    const GridView view{grid_.values.data(), grid::rows,   grid::rows,    grid::columns,
                        grid_.south,         grid_.west,   grid::spacing, grid::spacing};
    if (method == Method::spline) {
        if (const std::optional<double> n = window_value(view, *margins_, spline_window, lat, lon)) {
            return {*n, Method::spline, false};
        }
    }
    const bool fell_back = method == Method::spline;
    return {window_value(view, *margins_, bilinear_window, lat, lon).value_or(failure_value), Method::bilinear,
            fell_back};
}

}  // namespace ploskvin::interp
