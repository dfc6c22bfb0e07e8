#include <array>
#include <string_view>

#include "grid/points.hpp"
#include "interp/geoid.hpp"
#include "ploskvin/run.hpp"
#include "ploskvin/templates.hpp"

namespace ploskvin::run {

namespace {

constexpr int console_out = textio::console_output_unit;

// The method tag of a results line, by interp::Method.
constexpr std::array<std::string_view, 2> method_tags{" B", " S"};
static_assert(static_cast<int>(interp::Method::bilinear) == 0 && static_cast<int>(interp::Method::spline) == 1);

}  // namespace

void process_points(textio::Units& units, RunState& state) {
    grid::PointRecord point;
    const auto items = grid::point_items(point);
    const std::string_view name = grid::shown_name(point);
    const grid::GridStore& grid = state.grid;
    interp::Geoid geoid(grid);

    while (units.read_list(points_unit, items, textio::EndOfFile::caller_handles)) {
        if (grid::ends_points(point)) break;
        if (grid::outside(grid, point.lat, point.lon)) {
            units.write<templates::outside_warning>(console_out, name, point.lat, point.lon);
            units.write<templates::outside_record>(results_unit, name, point.lat, point.lon);
            continue;
        }
        // The library's rule, so that every command that gives the program's N gives the same.
        const interp::Answer answer = interp::program_n(geoid, point.lat, point.lon, state.method);
        // The spline failed (too close to the edge, say): the bilinear value serves.
        if (answer.fell_back) units.write<templates::spline_warning>(console_out, name, point.lat, point.lon);
        units.write<templates::result_record>(results_unit, name, point.lat, point.lon, answer.n,
                                              method_tags[static_cast<std::size_t>(answer.used)]);
    }
}

}  // namespace ploskvin::run
