#include "ploskvin-prep/check_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid.hpp"
#include "grid/grid_file.hpp"
#include "grid/grid_reader.hpp"
#include "grid/points.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/findings.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/point_reading.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/line_ends.hpp"

namespace ploskvin::prep {

namespace {

using grid::GridStore;
using textio::ByteSource;
using textio::ListItem;
using textio::ValueTextRoom;

// A grid's findings of one kind are few or all alike: a few lines show them.
constexpr std::size_t grid_findings_shown = 4;

// Coarse geoid heights of the program's area (EGM96 through the sample grid, metres, 0.1 m),
// every 30' from 45 N, 13 E: rows from the south, columns from the west. Enough to tell a
// grid stored upside down or mirrored, or heights of another unit, area or model.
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

// The reference bilinear between its nodes, at grid row `row` and column `column` (from 1).
double reference_at(std::int32_t row, std::int32_t column) {
    const std::int32_t i = std::min((row - 1) / reference_step, reference_rows - 2);
    const std::int32_t j = std::min((column - 1) / reference_step, reference_columns - 2);
    const double y = static_cast<double>(row - 1 - i * reference_step) / reference_step;
    const double x = static_cast<double>(column - 1 - j * reference_step) / reference_step;
    const auto at = [](std::int32_t a, std::int32_t b) {
        return reference_heights[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
    };
    return (1 - y) * ((1 - x) * at(i, j) + x * at(i, j + 1)) + y * ((1 - x) * at(i + 1, j) + x * at(i + 1, j + 1));
}

// What a smooth surface's neighbours predict at position `k` (from 1) of `count` values
// along one axis: a cubic through the two on each side, a line through one on each side
// next to the edge, nothing on the edge.
std::optional<double> predicted(const std::function<double(std::int32_t)>& value, std::int32_t k,
                                std::int32_t count) {
    if (k >= 3 && k <= count - 2) {
        return (-value(k - 2) + 4 * value(k - 1) + 4 * value(k + 1) - value(k + 2)) / 6;
    }
    if (k == 2 || k == count - 1) return (value(k - 1) + value(k + 1)) / 2;
    return std::nullopt;
}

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

// Root mean square of the differences at every node, per orientation.
std::array<double, 4> misfits(const GridStore& grid, const std::function<double(std::int32_t, std::int32_t)>& truth) {
    std::array<double, 4> result{};
    for (std::size_t way = 0; way < orientations.size(); ++way) {
        double sum = 0;
        int count = 0;
        for (std::int32_t row = 1; row <= grid::rows; ++row) {
            for (std::int32_t column = 1; column <= grid::columns; ++column) {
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

// Nodes off by more than a bound, gathered into groups of nodes at most two apart: one wrong
// value moves what its neighbours predict too.
struct NodeGroup {
    std::int32_t row = 0;     // the node furthest off
    std::int32_t column = 0;
    double off = 0;           // its departure, metres
    std::size_t nodes = 0;    // nodes in the group, it included
    double next_off = 0;      // the largest departure of the others
};

std::vector<NodeGroup> groups_of(const std::vector<double>& off, double bound) {
    using grid::node_index;
    std::vector<bool> taken(off.size(), false);
    std::vector<NodeGroup> groups;
    std::vector<std::pair<std::int32_t, std::int32_t>> pending;
    for (std::int32_t column = 1; column <= grid::columns; ++column) {
        for (std::int32_t row = grid::rows; row >= 1; --row) {
            if (taken[node_index(row, column)] || !(std::abs(off[node_index(row, column)]) > bound)) continue;
            NodeGroup group;
            std::vector<double> members;
            pending.assign(1, {row, column});
            taken[node_index(row, column)] = true;
            while (!pending.empty()) {
                const auto [r, c] = pending.back();
                pending.pop_back();
                const double d = off[node_index(r, c)];
                members.push_back(std::abs(d));
                if (group.nodes++ == 0 || std::abs(d) > std::abs(group.off)) {
                    group.row = r;
                    group.column = c;
                    group.off = d;
                }
                for (std::int32_t dr = -2; dr <= 2; ++dr) {
                    for (std::int32_t dc = -2; dc <= 2; ++dc) {
                        const std::int32_t nr = r + dr;
                        const std::int32_t nc = c + dc;
                        if (nr < 1 || nr > grid::rows || nc < 1 || nc > grid::columns) continue;
                        if (taken[node_index(nr, nc)] || !(std::abs(off[node_index(nr, nc)]) > bound)) continue;
                        taken[node_index(nr, nc)] = true;
                        pending.emplace_back(nr, nc);
                    }
                }
            }
            std::sort(members.rbegin(), members.rend());
            group.next_off = members.size() > 1 ? members[1] : 0;
            groups.push_back(group);
        }
    }
    return groups;
}

class GridCheck {
public:
    GridCheck(std::string_view bytes, std::ostream& out)
        : bytes_(bytes), out_(out), lines_(std::span<const char>(bytes.data(), bytes.size())),
          findings_(out, grid_findings_shown) {}

    int run(const std::optional<std::filesystem::path>& source, double tolerance);
    // The store as read; the check holds none after this.
    std::unique_ptr<GridStore> release_grid() { return std::move(grid_); }

private:
    void problem(const std::string& text) {
        out_ << text << "\n";
        ++problems_;
    }
    bool read();
    void check_values(bool against_source);
    void check_smoothness();
    void compare(const std::filesystem::path& source, double tolerance);
    // "46.9667 N, 14.0000 E (row 3 of the file, lines 52 to 76)"
    std::string node_name(std::int32_t row, std::int32_t column) const;

    std::string_view bytes_;
    std::ostream& out_;
    textio::LineNumbers lines_;
    Findings findings_;
    std::unique_ptr<GridStore> grid_ = std::make_unique<GridStore>();
    // Lines of each row read, by grid row (from 1).
    std::array<std::pair<std::size_t, std::size_t>, grid::rows + 1> row_lines_{};
    int problems_ = 0;
    bool read_as_meant_ = true;  // no row was read out of step or with a decimal comma

    const int comma_kind_ = findings_.kind("row with a decimal comma", "rows with a decimal comma");
    const int too_many_kind_ =
        findings_.kind("row with more values on its lines", "rows with more values on their lines");
    const int missing_kind_ = findings_.kind("row with values missing", "rows with values missing");
    const int neighbour_kind_ = findings_.kind("node off its neighbours", "nodes off their neighbours");
    const int reference_kind_ = findings_.kind("area off the coarse reference", "areas off the coarse reference");
};

std::string GridCheck::node_name(std::int32_t row, std::int32_t column) const {
    const auto [from, to] = row_lines_[static_cast<std::size_t>(row)];
    return show_degrees(node_latitude(grid_->south, row)) + " N, " +
           show_degrees(node_longitude(grid_->west, column)) + " E (row " +
           std::to_string(grid::rows + 1 - row) + " of the file, column " + std::to_string(column) +
           (from == to ? ", line " + std::to_string(from)
                       : ", lines " + std::to_string(from) + " to " + std::to_string(to)) +
           ")";
}

bool GridCheck::read() {
    ByteSource source(std::span<const char>(bytes_.data(), bytes_.size()));
    ValueTextRoom reader;
    std::array<textio::ItemReport, grid::file::values_per_row> items;
    textio::ListReport report{items};
    // The line of a read's first value, or of where it stopped.
    const auto line_of_read = [&] {
        return lines_.line_of(report.first_byte < report.end_byte ? report.first_byte : report.end_byte);
    };
    std::size_t values_read = 0;
    const auto after_row = [&](const grid::RowRead& row, const textio::Outcome& outcome) {
        const std::size_t first = report.first_byte;
        const std::size_t end = report.end_byte;
        const std::size_t line = line_of_read();
        const std::size_t last = last_non_white(bytes_, first, end);
        const std::size_t last_line = last < end ? lines_.line_of(last) : line;
        row_lines_[static_cast<std::size_t>(row.row)] = {line, last_line};
        const std::string row_name = "row " + std::to_string(row.read) + " (latitude " +
                                     show_degrees(node_latitude(grid_->south, row.row)) + ", line " +
                                     std::to_string(line) + ")";
        if (!outcome.ok()) {
            problem("line " + std::to_string(line) + ": the program stops here reading " + row_name + ": " +
                    outcome.reason());
            return;
        }
        std::int32_t without_value = 0;
        std::int32_t first_without = 0;
        for (std::size_t j = 0; j < items.size(); ++j) {
            if (items[j].received) {
                ++values_read;
            } else if (without_value++ == 0) {
                first_without = static_cast<std::int32_t>(j + 1);
            }
        }

        const std::string_view text = bytes_.substr(first, end - first);
        const std::string lines_text = line == last_line ? "its line" : "its lines " + std::to_string(line) +
                                                                             " to " + std::to_string(last_line);
        // A comma between digits: the decimal comma of a spreadsheet, read as two values.
        if (const std::string_view comma = decimal_comma(text); !comma.empty()) {
            read_as_meant_ = false;
            findings_.add(comma_kind_, row_name + ": " + decimal_comma_finding(comma));
            return;  // what follows from the commas says nothing more
        }
        const std::size_t values_on_lines = record_value_count(text, grid::file::values_per_row * 2);
        if (values_on_lines > grid::file::values_per_row) {
            read_as_meant_ = false;
            // What the read takes from its last line and what it skips there tells a value
            // too many from a row too short that reaches into the next row's first line.
            const std::size_t last_line_start = std::max(first, line_start(bytes_, last));
            const std::size_t before_last_line =
                record_value_count(bytes_.substr(first, last_line_start - first), grid::file::values_per_row * 2);
            const std::size_t taken =
                grid::file::values_per_row - std::min<std::size_t>(before_last_line, grid::file::values_per_row);
            const std::size_t skipped = values_on_lines - grid::file::values_per_row;
            findings_.add(too_many_kind_,
                          row_name + ": " + lines_text + " hold " + std::to_string(values_on_lines) + " values, not " +
                              std::to_string(grid::file::values_per_row) + ": the read takes " +
                              std::to_string(taken) + " of the " + std::to_string(taken + skipped) +
                              " values on line " + std::to_string(last_line) + " and skips the other " +
                              std::to_string(skipped) +
                              (taken < skipped ? " (a row too short, which takes the next row's first line?)"
                                               : " (a value too many?)"));
        }
        if (without_value > 0) {
            findings_.add(missing_kind_,
                          row_name + ": " + counted(static_cast<std::size_t>(without_value), "value is", "values are") +
                              " missing (a slash or an empty place between commas) and keep the previous row's, "
                              "from column " + std::to_string(first_without));
        }
    };
    const grid::GridReadEnd end = grid::read_grid(
        *grid_, [&](std::span<const ListItem> list) { return read_list(source, list, reader, &report); }, [] {},
        after_row);
    if (end.read == 0 && !end.outcome.ok()) {
        problem("line " + std::to_string(line_of_read()) + ": the program stops here reading the bounds: " +
                end.outcome.reason());
        return false;
    }
    if (!end.complete()) return false;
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
    out_ << "bounds: " << show_degrees(grid.south) << " " << show_degrees(grid.north) << " "
         << show_degrees(grid.west) << " " << show_degrees(grid.east) << "\n";
    if (const std::string why = unusable_bounds(grid); !why.empty()) {
        problem(why);
        return;  // no node has a place, so no value can be told right or wrong
    }
    // The nodes are fixed: 121 rows and 241 columns 1' apart, 2 x 4 degrees.
    constexpr double rows_span = 2;
    constexpr double columns_span = 4;
    static_assert(rows_span * 60 == grid::rows - 1 && columns_span * 60 == grid::columns - 1);
    if (grid.north - grid.south != rows_span || grid.east - grid.west != columns_span) {
        problem("the bounds span " + show_degrees(grid.north - grid.south) + " x " +
                show_degrees(grid.east - grid.west) + " degrees, but the grid's nodes cover " +
                show_number(rows_span) + " x " + show_number(columns_span));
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
    out_ << "heights: " << show_metres(low) << " to " << show_metres(high) << " m\n";
    if (not_finite > 0) problem(std::to_string(not_finite) + " values are infinite or NaN");
    constexpr auto lowest_geoid = static_cast<float>(lowest_geoid_height);
    constexpr auto highest_geoid = static_cast<float>(highest_geoid_height);
    const bool on_earth = low >= lowest_geoid && high <= highest_geoid;
    if (!on_earth) {
        problem("heights beyond " + show_number(lowest_geoid) + " to " + show_number(highest_geoid) +
                " m, the geoid's range on Earth: values in another unit, or rows out of step?");
    }
    if (!read_as_meant_ || !on_earth || not_finite > 0) return;  // nothing more to learn from these values

    check_smoothness();
    // Against a source the comparison tells the orientation; without one, the coarse heights.
    const grid::Bounds& area = grid::default_area;
    const bool the_area = static_cast<const grid::Bounds&>(grid) == area;
    if (!against_source && the_area) {
        const std::size_t way = better_orientation(misfits(grid, reference_at), 0.8);
        if (way != 0) {
            problem(orientations[way].description);
            return;
        }
        std::vector<double> off(grid.values.size());
        for (std::int32_t row = 1; row <= grid::rows; ++row) {
            for (std::int32_t column = 1; column <= grid::columns; ++column) {
                off[grid::node_index(row, column)] = grid.at(row, column) - reference_at(row, column);
            }
        }
        for (const NodeGroup& group : groups_of(off, reference_bound)) {
            const double expected = grid.at(group.row, group.column) - group.off;
            findings_.add(reference_kind_,
                          counted(group.nodes, "height departs", "heights depart") +
                              " from the built-in coarse EGM96 heights of the area by more than " +
                              show_metres(reference_bound) + " m, the most at " + node_name(group.row, group.column) +
                              ": " + show_metres(grid.at(group.row, group.column)) + " m where about " +
                              show_metres(expected) + " m is expected (a wrong value, another unit or another area?)");
        }
    }
}

void GridCheck::check_smoothness() {
    const GridStore& grid = *grid_;
    std::vector<double> off(grid.values.size());
    for (std::int32_t row = 1; row <= grid::rows; ++row) {
        for (std::int32_t column = 1; column <= grid::columns; ++column) {
            const auto along_column = [&](std::int32_t r) { return static_cast<double>(grid.at(r, column)); };
            const auto along_row = [&](std::int32_t c) { return static_cast<double>(grid.at(row, c)); };
            const std::optional<double> a = predicted(along_column, row, grid::rows);
            const std::optional<double> b = predicted(along_row, column, grid::columns);
            // A corner node has no neighbours on both sides: a line through the next two.
            const double expected = a && b ? (*a + *b) / 2
                                    : a    ? *a
                                    : b    ? *b
                                           : 2 * along_row(column == 1 ? 2 : grid::columns - 1) -
                                                 along_row(column == 1 ? 3 : grid::columns - 2);
            off[grid::node_index(row, column)] = grid.at(row, column) - expected;
        }
    }
    for (const NodeGroup& group : groups_of(off, neighbour_bound)) {
        const double height = grid.at(group.row, group.column);
        std::string text = "the height at " + node_name(group.row, group.column) + ", " + show_metres(height) +
                           " m, is " + show_metres(std::abs(group.off)) + " m " +
                           (group.off > 0 ? "above" : "below") + " what its neighbours predict (" +
                           show_metres(height - group.off) + " m; a geoid is smooth at 1', bound " +
                           show_metres(neighbour_bound) + " m): a wrong value?";
        if (group.nodes > 1) {
            text += " " + counted(group.nodes - 1, "node", "nodes") + " round it depart by up to " +
                    show_metres(group.next_off) + " m, as neighbours of a wrong value do";
        }
        findings_.add(neighbour_kind_, text);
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
         << "largest difference: " << show_metres(largest) << " m at " << node_name(at_row, at_column) << "\n";
    if (!(largest <= tolerance)) {
        problem("the largest difference is above " + show_metres(tolerance) + " m");
        const auto truth = [&](std::int32_t row, std::int32_t column) {
            return static_cast<double>(expected->at(row, column));
        };
        const std::size_t way = better_orientation(misfits(*grid_, truth), tolerance);
        if (way != 0) problem(orientations[way].description);
    }
}

int GridCheck::run(const std::optional<std::filesystem::path>& source, double tolerance) {
    if (read()) {
        check_values(source.has_value());
        if (source && unusable_bounds(*grid_).empty()) compare(*source, tolerance);
    }
    findings_.close();
    const std::size_t found = static_cast<std::size_t>(problems_) + findings_.total();
    out_ << (found == 0 ? "the grid reads as meant" : counted(found, "problem", "problems"));
    if (findings_.total() > 0) out_ << " (" << findings_.counts() << ")";
    out_ << "\n";
    return found == 0 ? 0 : 1;
}

}  // namespace

std::string unusable_bounds(const grid::Bounds& bounds) {
    for (const double bound : {bounds.south, bounds.north, bounds.west, bounds.east}) {
        if (!std::isfinite(bound)) {
            return "the bounds " + show_number(bounds.south) + " " + show_number(bounds.north) + " " +
                   show_number(bounds.west) + " " + show_number(bounds.east) +
                   " are not all finite numbers of degrees: no point lies inside or outside them";
        }
    }
    return {};
}

int check_grid(std::string_view grid_bytes, const std::optional<std::filesystem::path>& source, double tolerance,
               std::ostream& out) {
    return GridCheck(grid_bytes, out).run(source, tolerance);
}

CheckedGrid check_grid_store(std::string_view grid_bytes) {
    std::ostringstream report;
    GridCheck check(grid_bytes, report);
    const int status = check.run(std::nullopt, default_tolerance);
    return CheckedGrid{check.release_grid(), report.str(), status == 0};
}

int check_grid_command(const std::filesystem::path& grid, const std::optional<std::filesystem::path>& source,
                       double tolerance, std::ostream& out) {
    const std::string bytes = read_whole_file(grid);
    out << "grid: " << grid.string() << "\n";
    return check_grid(bytes, source, tolerance, out);
}

}  // namespace ploskvin::prep
