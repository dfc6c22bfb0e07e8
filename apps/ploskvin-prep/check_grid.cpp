#include "ploskvin-prep/check_grid.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "grid/grid.hpp"
#include "grid/grid_file.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/text_scan.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace ploskvin::prep {

namespace {

using grid::GridStore;
using textio::ByteSource;
using textio::ListItem;
using textio::ListReader;
using textio::Status;

constexpr std::uint64_t no_value_bits = 0x7FF0DEADBEEF0002;  // a NaN the reader never stores

// Coarse geoid heights of the program's area (EGM96 through the sample grid, metres, 0.1 m),
// every 30' from 45 N, 13 E: rows from the south, columns from the west. Enough to tell a
// grid stored upside down or mirrored, which differs from them by metres.
constexpr int reference_rows = 5;
constexpr int reference_columns = 9;
constexpr int reference_step = 30;  // grid nodes
constexpr std::array<std::array<double, reference_columns>, reference_rows> reference_heights{{
    {43.2, 44.0, 44.4, 44.8, 45.5, 46.3, 46.5, 46.4, 46.3},
    {43.7, 44.7, 45.6, 46.3, 46.6, 46.3, 46.0, 45.9, 45.8},
    {44.8, 45.5, 46.7, 47.1, 47.0, 46.5, 46.0, 45.8, 45.4},
    {47.9, 47.6, 47.7, 47.6, 47.5, 47.1, 46.3, 45.6, 45.2},
    {48.6, 48.4, 48.5, 48.1, 47.8, 47.4, 46.6, 45.7, 45.4},
}};

// The four ways a grid can be stored: as meant, rows reversed, columns reversed, both.
struct Orientation {
    bool rows_reversed;
    bool columns_reversed;
    const char* description;
};
constexpr std::array<Orientation, 4> orientations{{
    {false, false, ""},
    {true, false, "the rows look stored from south to north: the file must list the northernmost row first"},
    {false, true, "the columns look stored from east to west: each row must run from west to east"},
    {true, true, "the rows look stored from south to north and the columns from east to west"},
}};

float stored(const GridStore& grid, const Orientation& way, std::int32_t row, std::int32_t column) {
    return grid.at(way.rows_reversed ? grid::rows + 1 - row : row,
                   way.columns_reversed ? grid::columns + 1 - column : column);
}

// Root mean square of the differences at the given nodes, per orientation.
std::array<double, 4> misfits(const GridStore& grid, const std::function<double(std::int32_t, std::int32_t)>& truth,
                              std::int32_t step) {
    std::array<double, 4> result{};
    for (std::size_t way = 0; way < orientations.size(); ++way) {
        double sum = 0;
        int count = 0;
        for (std::int32_t row = 1; row <= grid::rows; row += step) {
            for (std::int32_t column = 1; column <= grid::columns; column += step) {
                const double difference = stored(grid, orientations[way], row, column) - truth(row, column);
                sum += difference * difference;
                ++count;
            }
        }
        result[way] = std::sqrt(sum / count);
    }
    return result;
}

// The orientation that fits far better than the grid as read, or 0.
std::size_t better_orientation(const std::array<double, 4>& misfit, double noticeable) {
    std::size_t best = 0;
    for (std::size_t way = 1; way < misfit.size(); ++way) {
        if (misfit[way] < misfit[best]) best = way;
    }
    if (best != 0 && misfit[0] > noticeable && misfit[best] < misfit[0] / 3) return best;
    return 0;
}

class GridCheck {
public:
    GridCheck(std::string_view bytes, std::ostream& out) : bytes_(bytes), out_(out), lines_(bytes) {}

    int run(const std::optional<std::filesystem::path>& source, double tolerance);

private:
    void problem(const std::string& text) {
        out_ << text << "\n";
        ++problems_;
    }
    bool read();
    void check_values(bool against_source);
    void compare(const std::filesystem::path& source, double tolerance);

    std::string_view bytes_;
    std::ostream& out_;
    LineIndex lines_;
    std::unique_ptr<GridStore> grid_ = std::make_unique<GridStore>();
    int problems_ = 0;
};

bool GridCheck::read() {
    ByteSource source(std::span<const char>(bytes_.data(), bytes_.size()));
    ListReader reader;
    const auto where = [&](std::size_t start, std::size_t end) {
        const std::size_t first = first_non_white(bytes_, start, end);
        return lines_.line_of(first < end ? first : start);
    };

    std::array<ListItem, grid::file::bounds_count> bound_items;
    const auto bounds = grid::file::bounds_in_file_order(*grid_);
    for (std::size_t k = 0; k < bound_items.size(); ++k) bound_items[k] = ListItem::of(*bounds[k]);
    std::size_t start = source.consumed();
    textio::Outcome outcome = read_list(source, bound_items, reader);
    if (!outcome.ok()) {
        problem("line " + std::to_string(where(start, source.consumed())) +
                ": the program stops here reading the bounds: " + outcome.reason);
        return false;
    }

    std::array<double, grid::file::values_per_row> row{};
    std::array<ListItem, grid::file::values_per_row> row_items;
    for (std::size_t j = 0; j < row.size(); ++j) row_items[j] = ListItem::of(row[j]);
    std::array<double, grid::file::values_per_row> previous{};  // what items without a value keep
    std::size_t values_read = 0;
    for (std::int32_t read = 1; read <= grid::file::row_reads; ++read) {
        const std::int32_t row_number = grid::file::row_of_read(read);
        row.fill(std::bit_cast<double>(no_value_bits));
        start = source.consumed();
        outcome = read_list(source, row_items, reader);
        const std::size_t end = source.consumed();
        const std::size_t line = where(start, end);
        const std::string row_name = "row " + std::to_string(read) + " (latitude " +
                                     show_number(node_latitude(grid_->south, row_number)) + ", line " +
                                     std::to_string(line) + ")";
        if (!outcome.ok()) {
            problem("line " + std::to_string(line) + ": the program stops here reading " + row_name + ": " +
                    outcome.reason);
            return false;
        }
        std::int32_t without_value = 0;
        std::int32_t first_without = 0;
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (std::bit_cast<std::uint64_t>(row[j]) == no_value_bits) {
                if (without_value++ == 0) first_without = static_cast<std::int32_t>(j + 1);
                row[j] = previous[j];
            } else {
                ++values_read;
            }
            grid_->at(row_number, grid::file::column_of_value(static_cast<std::int32_t>(j + 1))) =
                static_cast<float>(row[j]);
        }
        previous = row;

        const std::size_t first = first_non_white(bytes_, start, end);
        const std::string_view text = bytes_.substr(first, end - first);
        const std::size_t on_lines = count_values(text);
        const std::size_t last_line = lines_.line_of(last_non_white(bytes_, first, end));
        const std::string lines_text = line == last_line ? "its line" : "its lines " + std::to_string(line) +
                                                                             " to " + std::to_string(last_line);
        if (decimal_comma(text) != std::string_view::npos) {
            problem(row_name + ": a decimal comma? A comma between digits separates two values; the decimal mark "
                               "is a period");
        }
        if (on_lines > grid::file::values_per_row) {
            // What the read takes from its last line and what it skips there tells a value
            // too many from a row too short that reaches into the next row's first line.
            const std::size_t last_line_start = std::max(first, lines_.start_of(last_line));
            const std::size_t before_last_line = count_values(bytes_.substr(first, last_line_start - first));
            const std::size_t taken = grid::file::values_per_row - std::min<std::size_t>(before_last_line, grid::file::values_per_row);
            const std::size_t skipped = on_lines - grid::file::values_per_row;
            problem(row_name + ": " + lines_text + " hold " + std::to_string(on_lines) + " values, not " +
                    std::to_string(grid::file::values_per_row) + ": the read takes " + std::to_string(taken) +
                    " of the " + std::to_string(taken + skipped) + " values on line " + std::to_string(last_line) +
                    " and skips the other " + std::to_string(skipped) +
                    (taken < skipped ? " (a row too short, which takes the next row's first line?)"
                                     : " (a value too many?)"));
        }
        if (without_value > 0) {
            problem(row_name + ": " + counted(static_cast<std::size_t>(without_value), "value is", "values are") +
                    " missing (a slash or an empty place between commas) and keep the previous "
                    "row's, from column " +
                    std::to_string(first_without));
        }
    }
    const std::size_t rest = first_non_white(bytes_, source.consumed(), bytes_.size());
    if (rest < bytes_.size()) {
        const std::size_t from = lines_.line_of(rest);
        const std::size_t to = lines_.line_of(last_non_white(bytes_, rest, bytes_.size()));
        problem((from == to ? "line " + std::to_string(from) : "lines " + std::to_string(from) + " to " +
                                                                   std::to_string(to)) +
                ": after the last row, never read (a row too many, or rows that take more lines than they hold?)");
    }
    out_ << "values: " << values_read << " read in " << grid::file::row_reads << " rows of "
         << grid::file::values_per_row << "\n";
    return true;
}

void GridCheck::check_values(bool against_source) {
    const GridStore& grid = *grid_;
    out_ << "bounds: " << show_number(grid.south) << " " << show_number(grid.north) << " " << show_number(grid.west)
         << " " << show_number(grid.east) << "\n";
    // The nodes are fixed: 121 rows and 241 columns 1' apart.
    const double rows_span = (grid::rows - 1) * grid::spacing;
    const double columns_span = (grid::columns - 1) * grid::spacing;
    if (grid.north - grid.south != 2 || grid.east - grid.west != 4) {
        problem("the bounds span " + show_number(grid.north - grid.south) + " x " +
                show_number(grid.east - grid.west) + " degrees, but the grid's nodes cover " +
                show_number(std::round(rows_span)) + " x " + show_number(std::round(columns_span)));
    }
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    int not_finite = 0;
    for (const float value : grid.values) {
        if (!std::isfinite(value)) {
            ++not_finite;
            continue;
        }
        low = std::min(low, value);
        high = std::max(high, value);
    }
    out_ << "heights: " << show_number(low) << " to " << show_number(high) << " m\n";
    if (not_finite > 0) problem(std::to_string(not_finite) + " values are infinite or NaN");
    // Geoid heights on Earth lie between about -107 m and 86 m.
    constexpr float lowest_geoid = -110;
    constexpr float highest_geoid = 90;
    if (low < lowest_geoid || high > highest_geoid) {
        problem("heights beyond " + show_number(lowest_geoid) + " to " + show_number(highest_geoid) +
                " m, the geoid's range on Earth: values in another unit, or rows out of step?");
    }

    // Against a source the comparison tells the orientation; without one, the coarse heights.
    if (!against_source && grid.south == area_south && grid.north == area_north && grid.west == area_west && grid.east == area_east) {
        const auto reference = [](std::int32_t row, std::int32_t column) {
            return reference_heights[static_cast<std::size_t>((row - 1) / reference_step)]
                                    [static_cast<std::size_t>((column - 1) / reference_step)];
        };
        const std::size_t way = better_orientation(misfits(grid, reference, reference_step), 0.8);
        if (way != 0) problem(orientations[way].description);
    }
}

void GridCheck::compare(const std::filesystem::path& source_path, double tolerance) {
    const GeoidSource source = GeoidSource::open(source_path);
    const auto expected = std::make_unique<GridStore>();
    expected->south = grid_->south;
    expected->west = grid_->west;
    const Resampling how = resample(source, *expected);
    double largest = -1;
    std::int32_t at_row = 0;
    std::int32_t at_column = 0;
    for (std::int32_t row = 1; row <= grid::rows; ++row) {
        for (std::int32_t column = 1; column <= grid::columns; ++column) {
            const double difference =
                std::abs(static_cast<double>(grid_->at(row, column)) - expected->at(row, column));
            if (!(difference <= largest)) {  // a NaN difference counts as the largest
                largest = difference;
                at_row = row;
                at_column = column;
            }
        }
    }
    out_ << "source: " << source_path.string() << " (" << source.description() << ", "
         << (how == Resampling::as_they_stand ? "nodes as they stand" : "bicubic natural spline") << ")\n"
         << "largest difference: " << show_number(largest) << " m at " << show_number(node_latitude(grid_->south, at_row))
         << " N, " << show_number(node_longitude(grid_->west, at_column)) << " E\n";
    if (!(largest <= tolerance)) {
        problem("the largest difference is above " + show_number(tolerance) + " m");
        const auto truth = [&](std::int32_t row, std::int32_t column) {
            return static_cast<double>(expected->at(row, column));
        };
        const std::size_t way = better_orientation(misfits(*grid_, truth, 1), tolerance);
        if (way != 0) problem(orientations[way].description);
    }
}

int GridCheck::run(const std::optional<std::filesystem::path>& source, double tolerance) {
    if (read()) {
        check_values(source.has_value());
        if (source) compare(*source, tolerance);
    }
    out_ << (problems_ == 0 ? "the grid reads as meant" : counted(static_cast<std::size_t>(problems_), "problem", "problems")) << "\n";
    return problems_ == 0 ? 0 : 1;
}

}  // namespace

int check_grid(std::string_view grid_bytes, const std::optional<std::filesystem::path>& source, double tolerance,
               std::ostream& out) {
    return GridCheck(grid_bytes, out).run(source, tolerance);
}

int check_grid_command(const std::filesystem::path& grid, const std::optional<std::filesystem::path>& source,
                       double tolerance, std::ostream& out) {
    const std::string bytes = read_whole_file(grid);
    out << "grid: " << grid.string() << "\n";
    return check_grid(bytes, source, tolerance, out);
}

}  // namespace ploskvin::prep
