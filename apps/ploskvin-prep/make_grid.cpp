#include "ploskvin-prep/make_grid.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "grid/grid_file.hpp"
#include "grid/points.hpp"
#include "interp/interp.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace ploskvin::prep {

namespace {

constexpr double minutes_per_degree = 60;
constexpr double node_tolerance = 1e-6;  // source spacings: a grid node this close is a source node

// Where the grid's nodes fall along one axis of the source, in source node numbers.
struct AxisPlan {
    std::vector<double> positions;  // per grid node, fractional source node number
    std::int64_t first = 0;         // first source node to read
    std::int64_t count = 0;         // source nodes to read
    bool on_nodes = true;           // every grid node is a source node
};

// `not_covered` says that the source does not cover the grid's area along this axis.
AxisPlan plan_axis(const std::vector<double>& positions, std::int64_t source_nodes, bool wraps, Message not_covered,
                   const GeoidSource& source) {
    AxisPlan plan;
    plan.positions = positions;
    for (const double p : positions) {
        if (std::abs(p - std::round(p)) > node_tolerance) plan.on_nodes = false;
    }
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    // Checked before floor and ceil become integers: a NaN or 1e300 has no node number.
    const auto limit = static_cast<double>(source_nodes) + (wraps ? static_cast<double>(source_nodes) : 0);
    if (!(*low >= -node_tolerance && *high <= limit - 1 + node_tolerance)) {
        throw PrepError(say(not_covered, {{"file", source.path().string()}}));
    }
    std::int64_t first = static_cast<std::int64_t>(std::floor(*low + node_tolerance));
    std::int64_t last = static_cast<std::int64_t>(std::ceil(*high - node_tolerance));
    if (!wraps && (first < 0 || last > source_nodes - 1)) {
        throw PrepError(say(not_covered, {{"file", source.path().string()}}));
    }
    if (!plan.on_nodes) {
        first -= spline_margin;
        last += spline_margin;
        if (!wraps) {
            // A regional source gives what it has; the natural end then lies nearer.
            first = std::max<std::int64_t>(first, 0);
            last = std::min<std::int64_t>(last, source_nodes - 1);
        }
    }
    plan.first = first;
    plan.count = last - first + 1;
    return plan;
}

// Natural cubic spline through nodes 1..n, solved once and evaluated at many places.
class Spline1 {
public:
    explicit Spline1(const std::vector<double>& y) : y_(y), second_derivatives_(y.size()) {
        interp::initsp(y_.data(), static_cast<std::int32_t>(y_.size()), second_derivatives_.data());
    }
    // At node coordinate x.
    double at(double x) const {
        return interp::spline(x, y_.data(), static_cast<std::int32_t>(y_.size()), second_derivatives_.data());
    }

private:
    const std::vector<double>& y_;
    std::vector<double> second_derivatives_;
};

}  // namespace

double node_latitude(double south, std::int32_t row) {
    return (south * minutes_per_degree + (row - 1)) / minutes_per_degree;
}
double node_longitude(double west, std::int32_t column) {
    return (west * minutes_per_degree + (column - 1)) / minutes_per_degree;
}

Resampling resample(const GeoidSource& source, grid::GridStore& grid) {
    // Bounds read from a grid file may be anything; the node positions below need a place on Earth.
    if (!(std::abs(grid.south) <= 90 && std::abs(grid.west) <= 360)) {
        throw PrepError(say(Message::make_grid_bounds_off_earth,
                            {{"south", show_number(grid.south)}, {"west", show_number(grid.west)}}));
    }
    std::vector<double> row_positions;
    for (std::int32_t row = 1; row <= grid::rows; ++row) {
        row_positions.push_back((node_latitude(grid.south, row) - source.first_latitude()) / source.latitude_step());
    }
    std::vector<double> column_positions;
    const bool wraps = source.longitude_period() > 0;
    for (std::int32_t column = 1; column <= grid::columns; ++column) {
        double east_of_first = node_longitude(grid.west, column) - source.first_longitude();
        if (wraps) {
            while (east_of_first < 0) east_of_first += 360;
            while (east_of_first >= 360) east_of_first -= 360;
        }
        column_positions.push_back(east_of_first / source.longitude_step());
    }
    // A grid that crosses the source's first meridian counts on past the turn.
    for (std::size_t k = 1; k < column_positions.size(); ++k) {
        if (column_positions[k] < column_positions[k - 1]) {
            column_positions[k] += static_cast<double>(source.longitude_period());
        }
    }
    const AxisPlan rows =
        plan_axis(row_positions, source.rows(), false, Message::make_grid_source_misses_latitudes, source);
    const AxisPlan columns =
        plan_axis(column_positions, source.columns(), wraps, Message::make_grid_source_misses_longitudes, source);

    std::vector<double> line;
    if (rows.on_nodes && columns.on_nodes) {
        // Only the grid's rows are read, however fine the source.
        for (std::int32_t row = 1; row <= grid::rows; ++row) {
            source.read_row(static_cast<std::int64_t>(std::round(rows.positions[row - 1])), columns.first,
                            columns.count, line);
            for (std::int32_t column = 1; column <= grid::columns; ++column) {
                const auto source_column =
                    static_cast<std::int64_t>(std::round(columns.positions[column - 1])) - columns.first;
                grid.at(row, column) = static_cast<float>(line[static_cast<std::size_t>(source_column)]);
            }
        }
        return Resampling::as_they_stand;
    }

    // Along longitude on every source row of the patch, then along latitude per grid column;
    // each spline is solved once. Memory: one source row and the patch's rows at the grid's columns.
    if (columns.count > 0 && rows.count > largest_patch / columns.count) {
        throw PrepError(say(Message::make_grid_source_too_fine, {{"file", source.path().string()},
                                                                 {"rows", std::to_string(rows.count)},
                                                                 {"columns", std::to_string(columns.count)},
                                                                 {"largest", std::to_string(largest_patch)}}));
    }
    std::vector<double> at_columns(static_cast<std::size_t>(rows.count) * grid::columns);
    for (std::int64_t row = 0; row < rows.count; ++row) {
        source.read_row(rows.first + row, columns.first, columns.count, line);
        const Spline1 spline(line);
        for (std::int32_t column = 1; column <= grid::columns; ++column) {
            const double x = columns.positions[column - 1] - static_cast<double>(columns.first) + 1;
            at_columns[static_cast<std::size_t>(row) * grid::columns + static_cast<std::size_t>(column - 1)] =
                spline.at(x);
        }
    }
    std::vector<double> down(static_cast<std::size_t>(rows.count));
    for (std::int32_t column = 1; column <= grid::columns; ++column) {
        for (std::int64_t row = 0; row < rows.count; ++row) {
            down[static_cast<std::size_t>(row)] =
                at_columns[static_cast<std::size_t>(row) * grid::columns + static_cast<std::size_t>(column - 1)];
        }
        const Spline1 spline(down);
        for (std::int32_t row = 1; row <= grid::rows; ++row) {
            const double x = rows.positions[row - 1] - static_cast<double>(rows.first) + 1;
            grid.at(row, column) = static_cast<float>(spline.at(x));
        }
    }
    return Resampling::natural_spline;
}

int make_grid(const std::filesystem::path& source_path, const std::filesystem::path& out, bool replace,
              std::ostream& report) {
    refuse_to_replace(out, replace, {source_path});
    const GeoidSource source = GeoidSource::open(source_path);
    const auto store = std::make_unique<grid::GridStore>();  // large: on the heap
    grid::GridStore& grid = *store;
    static_cast<grid::Bounds&>(grid) = grid::default_area;
    const Resampling how = resample(source, grid);
    const auto [low, high] = std::minmax_element(grid.values.begin(), grid.values.end());
    // No geoid is flat over 2 x 4 degrees (it varies by metres here): a source of one value
    // is a file of zeros (sparse or broken) or no geoid at all.
    if (*low == *high) {
        throw PrepError(
            say(Message::make_grid_source_flat, {{"file", source_path.string()}, {"height", show_metres(*low)}}));
    }
    // Written first beside `out`, then renamed once the report is out: `out` holds either
    // its old content or the whole grid.
    PartFile part(out, replace, {source_path});
    part.write(grid::file::grid_text(grid));
    // The bounds as a stream shows them ("45", "47.5").
    const auto shown = [](double degrees) {
        std::ostringstream text;
        text << degrees;
        return text.str();
    };
    report << say(Message::make_grid_source, {{"file", source_path.string()}, {"description", source.description()}})
           << "\n"
           << say(how == Resampling::as_they_stand ? Message::make_grid_nodes_as_they_stand
                                                   : Message::make_grid_nodes_by_spline)
           << "\n";
    part.commit(report, say(Message::make_grid_wrote, {{"file", out.string()},
                                                       {"rows", std::to_string(grid::rows)},
                                                       {"columns", std::to_string(grid::columns)},
                                                       {"south", shown(grid.south)},
                                                       {"north", shown(grid.north)},
                                                       {"west", shown(grid.west)},
                                                       {"east", shown(grid.east)},
                                                       {"low", show_metres(*low)},
                                                       {"high", show_metres(*high)}}));
    return 0;
}

}  // namespace ploskvin::prep
