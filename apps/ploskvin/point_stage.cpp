#include <array>
#include <optional>
#include <string_view>

#include "interp/interp.hpp"
#include "ploskvin/run.hpp"

namespace ploskvin::run {

namespace {

constexpr int console_out = textio::console_output_unit;

constexpr textio::TemplateText result_record{"(2X,A5,2X,2f11.6,f10.4,5X,A2)"};
constexpr textio::TemplateText outside_record{
    "(2X,A5,2X,2F11.6,2X,'Tocka zunaj grida - interpolacija',    ' ni mozna')"};
constexpr textio::TemplateText outside_warning{
    "(2X,A5,2X,2F8.3,' --> Tocka zunaj grida - ',                'interpolacija ni mozna!')"};
constexpr textio::TemplateText spline_warning{
    "(2X,A5,1X,2F7.3,' --> Spline interpolacija nemogoca - ',    /,"
    "'  tocka prevec blizu grida - gre bilinearna')"};

constexpr std::string_view spline_tag = " S";
constexpr std::string_view bilinear_tag = " B";
constexpr std::int32_t bilinear_window = 1;

// The current point; items a record leaves without a value keep the previous point's.
struct Point {
    std::array<char, 6> name{' ', ' ', ' ', ' ', ' ', ' '};
    double lat = 0;  // degrees north
    double lon = 0;  // degrees east
    double n = 0;    // geoid height
};

// The edge margins depend only on the grid, so they are computed at the first interpolation
// (not before: a run whose points all lie outside computes nothing) and kept.
double interpolate(std::int32_t& window_size, const RunState& state, const Point& point,
                   std::optional<interp::EdgeMargins>& margins) {
    const grid::GridStore& grid = state.grid;
    if (!margins) {
        margins = interp::edge_margins(min_edge_distance_km, grid.south, state.lat_step, state.lon_step,
                                       grid::rows);
    }
    double n = 0;
    interp::interp(window_size, *margins, grid.values.data(), grid.south, grid.west, state.lat_step,
                   state.lon_step, grid::rows, grid::columns, grid::rows, grid::columns, point.lat,
                   point.lon, n);
    return n;
}

}  // namespace

void process_points(textio::Units& units, RunState& state) {
    Point point;
    const std::array<textio::ListItem, 3> items{textio::ListItem::of(point.name),
                                                textio::ListItem::of(point.lat),
                                                textio::ListItem::of(point.lon)};
    const std::string_view name(point.name.data(), point.name.size());
    const grid::GridStore& grid = state.grid;
    std::optional<interp::EdgeMargins> margins;

    while (units.read_list(points_unit, items, true)) {
        // A zero coordinate (either sign) ends the points.
        if (point.lat == 0) break;
        if (point.lon == 0) break;

        // Points on a bound are outside; a NaN passes, an infinity does not.
        if (point.lat >= grid.north || point.lat <= grid.south || point.lon <= grid.west ||
            point.lon >= grid.east) {
            units.write<outside_warning>(console_out, name, point.lat, point.lon);
            units.write<outside_record>(results_unit, name, point.lat, point.lon);
            continue;
        }

        std::string_view tag = bilinear_tag;
        if (state.spline_mode == 1) {
            tag = spline_tag;
            point.n = interpolate(state.window_size, state, point, margins);
            if (point.n == interp::failure_value) {
                // Too close to the edge for the spline window: the bilinear value serves.
                units.write<spline_warning>(console_out, name, point.lat, point.lon);
                tag = bilinear_tag;
                std::int32_t fallback_window = bilinear_window;
                point.n = interpolate(fallback_window, state, point, margins);
            }
        } else {
            point.n = interpolate(state.window_size, state, point, margins);
        }
        units.write<result_record>(results_unit, name, point.lat, point.lon, point.n, tag);
    }
}

}  // namespace ploskvin::run
