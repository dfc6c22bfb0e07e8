/*
 * Reads a grid file's bytes into a GridStore and writes to a stream what keeps the grid from being
 * taken as it stands, with status 0 or 1 at the end. GridCheck goes from coarse to fine: the rows
 * as read, bounds and height range, smoothness between neighbouring nodes, then the built-in
 * coarse heights or a source grid where one of them applies. The reading stage notes the lines of
 * each row, and the later stages use them to name a node by its place in the file. Plain problems
 * and findings by kind are counted apart and added up for the status.
 */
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
#include "ploskvin-prep/messages.hpp"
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
// The node counts and the step belong together: 4 x 30 + 1 = 121 rows and 8 x 30 + 1 = 241
// columns, so the last reference row and column fall on the grid's last ones. Changing one of the
// three alone would put reference_at() at the wrong places.
constexpr int reference_columns = 9;
constexpr int reference_step = 30;  // grid nodes
constexpr std::array<std::array<double, reference_columns>, reference_rows> reference_heights{{
    {43.2, 44.0, 44.4, 44.8, 45.5, 46.3, 46.5, 46.4, 46.3},
    {43.7, 44.7, 45.6, 46.3, 46.6, 46.3, 46.0, 45.9, 45.8},
    {44.8, 45.5, 46.7, 47.1, 47.0, 46.5, 46.0, 45.8, 45.4},
    {47.9, 47.6, 47.7, 47.6, 47.5, 47.1, 46.3, 45.6, 45.2},
    {48.6, 48.4, 48.5, 48.1, 47.8, 47.4, 46.6, 45.7, 45.4},
}};

// The reference's lowest and highest heights, metres.
constexpr auto reference_extreme = [](bool highest) {
    // Starts from a height of the table itself, so no made-up starting value can end up as the
    // result. Both extremes are worked out while compiling and follow the table when it is edited.
    double extreme = reference_heights[0][0];
    for (const auto& row : reference_heights) {
        for (const double height : row) extreme = highest ? std::max(extreme, height) : std::min(extreme, height);
    }
    return extreme;
};
constexpr double reference_lowest = reference_extreme(false);
constexpr double reference_highest = reference_extreme(true);
// For the table as it stands this is 48.6 - 43.2 = 5.4 against 5 x 1. It keeps the limit for a
// flat grid far enough below the real variation that check_values() does not call a true geoid
// flat.
static_assert(reference_highest - reference_lowest > 5 * least_height_span);

// The reference bilinear between its nodes, at grid row `row` and column `column` (from 1).
double reference_at(std::int32_t row, std::int32_t column) {
    // The cell's lower corner is capped at the last but one reference node, so that i + 1 and j +
    // 1 stay inside the table. Grid row 121 gives 120 / 30 = 4, capped to 3, and y then becomes
    // (120 - 90) / 30 = 1: the upper edge of the last cell instead of a cell beyond it.
    const std::int32_t i = std::min((row - 1) / reference_step, reference_rows - 2);
    const std::int32_t j = std::min((column - 1) / reference_step, reference_columns - 2);
    const double y = static_cast<double>(row - 1 - i * reference_step) / reference_step;
    const double x = static_cast<double>(column - 1 - j * reference_step) / reference_step;
    const auto at = [](std::int32_t a, std::int32_t b) {
        return reference_heights[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
    };
    // Weights the four corners of the cell by nearness. Row 16, column 1 gives i = 0, y = 0.5 and
    // x = 0, so the result is half of 43.2 plus half of 43.7, or 43.45.
    return (1 - y) * ((1 - x) * at(i, j) + x * at(i, j + 1)) + y * ((1 - x) * at(i + 1, j) + x * at(i + 1, j + 1));
}

// What a smooth surface's neighbours predict at position `k` (from 1) of `count` values
// along one axis: a cubic through the two on each side, a line through one on each side
// next to the edge, nothing on the edge.
std::optional<double> predicted(const std::function<double(std::int32_t)>& value, std::int32_t k,
                                std::int32_t count) {
    // The weights -1, 4, 4, -1 over 6 add up to 1, so a constant offset of all heights does not
    // show. An error e in a direct neighbour moves the prediction by 4e/6, one two steps away by
    // -e/6; this is why one wrong value makes the nodes around it look wrong too.
    if (k >= 3 && k <= count - 2) {
        return (-value(k - 2) + 4 * value(k - 1) + 4 * value(k + 1) - value(k + 2)) / 6;
    }
    if (k == 2 || k == count - 1) return (value(k - 1) + value(k + 1)) / 2;
    return std::nullopt;
}

// The four ways a grid can be stored: as meant, rows reversed, columns reversed, both; each
// with what is said of a grid that looks stored so.
struct Orientation {
    bool rows_reversed;
    bool columns_reversed;
    Message description;
};
// The first entry must stay the grid as read: better_orientation() measures the others against
// index 0 and returns 0 for "none better". The order is also that of the array misfits() returns.
constexpr std::array<Orientation, 4> orientations{{
    {false, false, Message::check_grid_reads_as_meant},
    {true, false, Message::check_grid_rows_reversed},
    {false, true, Message::check_grid_columns_reversed},
    {true, true, Message::check_grid_rows_and_columns_reversed},
}};

// The height that would stand at (row, column) if the grid were stored the given way. Reversal
// maps row 1 to 121 and row 121 to 1, likewise for the columns, so an orientation is tried by
// index alone and the grid is left as it is.
float stored(const GridStore& grid, const Orientation& way, std::int32_t row, std::int32_t column) {
    return grid.at(way.rows_reversed ? grid::rows + 1 - row : row,
                   way.columns_reversed ? grid::columns + 1 - column : column);
}

// Root mean square of the differences at every node, per orientation.
std::array<double, 4> misfits(const GridStore& grid, const std::function<double(std::int32_t, std::int32_t)>& truth) {
    std::array<double, 4> result{};
    // Each orientation goes over all 121 x 241 = 29161 nodes, so the four results are means over
    // the same set and can be compared directly. The truth stays in place and the grid is turned.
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
    // Two conditions guard against a false alarm: the grid as read must miss by more than
    // `noticeable`, and the best other way by less than a third of that. With misfits 1.8, 0.4,
    // 2.1, 2.0 and 0.8 as noticeable, 0.4 < 0.6 returns 1; with 0.7 in place of 0.4 the answer is
    // 0.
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

// Gathers groups by a flood fill: each node over the bound that is not yet taken starts one, and
// the nodes over the bound within two rows and two columns of a member join it. `off` is indexed
// by node_index() and keeps its sign; only the size is held against the bound. Groups come out in
// scan order, columns from the west and rows from the north within a column.
std::vector<NodeGroup> groups_of(const std::vector<double>& off, double bound) {
    using grid::node_index;
    std::vector<bool> taken(off.size(), false);
    std::vector<NodeGroup> groups;
    std::vector<std::pair<std::int32_t, std::int32_t>> pending;
    for (std::int32_t column = 1; column <= grid::columns; ++column) {
        for (std::int32_t row = grid::rows; row >= 1; --row) {
            // Written as a negated "greater than" so that a NaN departure is passed over and
            // starts no group; the same test below keeps it from joining one.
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
                // The first member is taken whatever its size, later ones only when strictly
                // further off, so among equals the one visited first gives the group its place.
                // The sign kept in `off` later tells above from below.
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
                        // Marked when it is put on the list, not when it is taken off: otherwise a
                        // node reached from two members would be listed twice and counted twice in
                        // `nodes`.
                        taken[node_index(nr, nc)] = true;
                        pending.emplace_back(nr, nc);
                    }
                }
            }
            // Largest first through the reverse iterators, so members[0] is the group's own node
            // and members[1] the largest departure among the rest. Two equal largest values leave
            // both figures the same.
            std::sort(members.rbegin(), members.rend());
            group.next_off = members.size() > 1 ? members[1] : 0;
            groups.push_back(group);
        }
    }
    return groups;
}

// One check of one grid: run() is meant to be called once, since the problem count, the findings
// and the row lines are not reset. It keeps a view of the bytes and a reference to the stream, so
// both must outlive the object.
class GridCheck {
public:
    GridCheck(std::string_view bytes, std::ostream& out)
        : bytes_(bytes), out_(out), lines_(std::span<const char>(bytes.data(), bytes.size())),
          findings_(out, grid_findings_shown) {}

    int run(const std::optional<std::filesystem::path>& source, double tolerance);
    // The store as read; the check holds none after this.
    std::unique_ptr<GridStore> release_grid() { return std::move(grid_); }

private:
    // Written out at once and counted here; findings of a kind that can recur row by row or node
    // by node go through findings_ instead. Both counts enter the status in run(), so text sent
    // straight to out_ is information and does not make the grid fail.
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
    // Owned here until release_grid() moves it out. The checks and node_name() dereference it
    // without a test, so none of them may be called after that.
    std::unique_ptr<GridStore> grid_ = std::make_unique<GridStore>();
    // Lines of each row read, by grid row (from 1).
    std::array<std::pair<std::size_t, std::size_t>, grid::rows + 1> row_lines_{};
    int problems_ = 0;
    bool read_as_meant_ = true;  // no row was read out of step or with a decimal comma

    // These initialisers call findings_.kind(), and members are initialised in the order they are
    // declared: findings_ has to stay above them. The numbers they hold tell findings_.add() which
    // kind a finding belongs to.
    const int comma_kind_ =
        findings_.kind(Message::check_grid_rows_with_decimal_comma, Message::check_grid_rows_with_decimal_comma_label);
    const int too_many_kind_ =
        findings_.kind(Message::check_grid_rows_with_more_values, Message::check_grid_rows_with_more_values_label);
    const int missing_kind_ =
        findings_.kind(Message::check_grid_rows_with_values_missing,
                       Message::check_grid_rows_with_values_missing_label);
    const int neighbour_kind_ =
        findings_.kind(Message::check_grid_nodes_off_neighbours, Message::check_grid_nodes_off_neighbours_label);
    const int reference_kind_ =
        findings_.kind(Message::check_grid_areas_off_reference, Message::check_grid_areas_off_reference_label);
};

// Names a node both by its position and by where to look in the file. Grid rows count from the
// south while the file starts in the north, so grid row 119 is row 121 + 1 - 119 = 3 of the file.
// The row's lines come from row_lines_, which read() must have filled before.
std::string GridCheck::node_name(std::int32_t row, std::int32_t column) const {
    const auto [from, to] = row_lines_[static_cast<std::size_t>(row)];
    return say(from == to ? Message::check_grid_node_on_line : Message::check_grid_node_on_lines,
               {{"latitude", show_degrees(node_latitude(grid_->south, row))},
                {"longitude", show_degrees(node_longitude(grid_->west, column))},
                {"row", std::to_string(grid::rows + 1 - row)},
                {"column", std::to_string(column)},
                {"line", std::to_string(from)},
                {"last_line", std::to_string(to)}});
}

// Reads bounds and rows with grid::read_grid() and judges each row in after_row, right after its
// read. Returns false when the grid is not complete, and run() then skips the checks of values;
// oddities inside rows and text after the last one are reported but still return true.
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
        // Noted before the outcome is looked at, and under the grid's row number rather than the
        // order of reading, since node_name() looks it up by grid row.
        row_lines_[static_cast<std::size_t>(row.row)] = {line, last_line};
        const std::string row_number = std::to_string(row.read);
        const std::string latitude = show_degrees(node_latitude(grid_->south, row.row));
        const std::string line_number = std::to_string(line);
        const std::string last_line_number = std::to_string(last_line);
        if (!outcome.ok()) {
            problem(say(Message::check_grid_stops_in_row, {{"row", row_number},
                                                            {"latitude", latitude},
                                                            {"line", line_number},
                                                            {"reason", outcome.reason()}}));
            return;
        }
        // Counts the places of the row that received no value and keeps the first of them, from 1.
        // With places 3 and 7 empty the count is 2 and the first is 3. The post-increment makes
        // the first-place assignment happen once.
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
        // A comma between digits: the decimal comma of a spreadsheet, read as two values.
        if (const std::string_view comma = decimal_comma(text); !comma.empty()) {
            // Values read out of step stand at the wrong nodes. Clearing this flag makes
            // check_values() stop after the range of heights, instead of listing departures that
            // all come from the same cause.
            read_as_meant_ = false;
            findings_.add(comma_kind_, say(Message::check_grid_row_decimal_comma,
                                           {{"row", row_number},
                                            {"latitude", latitude},
                                            {"line", line_number},
                                            {"finding", decimal_comma_finding(comma)}}));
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
            // The min keeps the unsigned subtraction from wrapping when the earlier lines alone
            // hold more than a row's values; then nothing is taken from the last line.
            const std::size_t taken =
                grid::file::values_per_row - std::min<std::size_t>(before_last_line, grid::file::values_per_row);
            // Take 241 values a row, ten to a line. A row with one value too many has 240 before
            // its last line and 2 on it: taken 1, skipped 1, so the guess is a value too many. A
            // row one value short has 240 and reads on into the next row's first line of 10: taken
            // 1, skipped 9, so the guess is a row too short.
            const std::size_t skipped = values_on_lines - grid::file::values_per_row;
            findings_.add(too_many_kind_,
                          say(line == last_line ? Message::check_grid_row_more_values_on_line
                                                : Message::check_grid_row_more_values_on_lines,
                              {{"row", row_number},
                               {"latitude", latitude},
                               {"line", line_number},
                               {"last_line", last_line_number},
                               {"values", std::to_string(values_on_lines)},
                               {"per_row", std::to_string(grid::file::values_per_row)},
                               {"taken", std::to_string(taken)},
                               {"on_line", std::to_string(taken + skipped)},
                               {"skipped", std::to_string(skipped)},
                               {"guess", say(taken < skipped ? Message::check_grid_guess_row_too_short
                                                             : Message::check_grid_guess_value_too_many)}}));
        }
        // Reported even when the same row also had too many values. read_as_meant_ is left as it
        // is here, so missing values alone do not hold back the checks of heights.
        if (without_value > 0) {
            findings_.add(missing_kind_, say_count(Message::check_grid_row_values_missing,
                                                   static_cast<unsigned long>(without_value),
                                                   {{"row", row_number},
                                                    {"latitude", latitude},
                                                    {"line", line_number},
                                                    {"column", std::to_string(first_without)}}));
        }
    };
    // The read callback fills `report` and after_row reads that same report by reference, so each
    // row must be judged before the next read overwrites it. The bounds have to be in the store
    // before the first row, because after_row works out latitudes from grid_->south.
    const grid::GridReadEnd end = grid::read_grid(
        *grid_, [&](std::span<const ListItem> list) { return read_list(source, list, reader, &report); }, [] {},
        after_row);
    // Nothing counted as read and a failed outcome: the reading stopped in the bounds, before a
    // row number could be named, so only the line and the reason are given.
    if (end.read == 0 && !end.outcome.ok()) {
        problem(say(Message::check_grid_stops_in_bounds,
                    {{"line", std::to_string(line_of_read())}, {"reason", end.outcome.reason()}}));
        return false;
    }
    if (!end.complete()) return false;
    // Looks from where the reader stopped for anything but white space. Such text is a problem,
    // but the rows are already in the store, so the checks of values still follow.
    const std::size_t rest = first_non_white(bytes_, source.consumed(), bytes_.size());
    if (rest < bytes_.size()) {
        const std::size_t from = lines_.line_of(rest);
        const std::size_t to = lines_.line_of(last_non_white(bytes_, rest, bytes_.size()));
        problem(say(from == to ? Message::check_grid_after_last_row_line : Message::check_grid_after_last_row_lines,
                    {{"line", std::to_string(from)}, {"last_line", std::to_string(to)}}));
    }
    // values_read counts only places that received a value, so this line shows fewer than rows
    // times values per row when some are missing, and also when a row ended early in the decimal
    // comma branch is not the cause.
    out_ << say(Message::check_grid_values_read, {{"values", std::to_string(values_read)},
                                                   {"rows", std::to_string(grid::file::row_reads)},
                                                   {"per_row", std::to_string(grid::file::values_per_row)}})
         << "\n";
    return true;
}

// Goes from the bounds to the range of heights, then to their shape, and returns as soon as a
// fault makes the later tests meaningless. `against_source` leaves out the comparison with the
// coarse heights, as compare() then judges orientation and heights against the source.
void GridCheck::check_values(bool against_source) {
    const GridStore& grid = *grid_;
    out_ << say(Message::check_grid_bounds, {{"south", show_degrees(grid.south)},
                                              {"north", show_degrees(grid.north)},
                                              {"west", show_degrees(grid.west)},
                                              {"east", show_degrees(grid.east)}})
         << "\n";
    if (const std::string why = unusable_bounds(grid); !why.empty()) {
        problem(why);
        return;  // no node has a place, so no value can be told right or wrong
    }
    // The nodes are fixed: 121 rows and 241 columns 1' apart, 2 x 4 degrees.
    constexpr double rows_span = 2;
    constexpr double columns_span = 4;
    static_assert(rows_span * 60 == grid::rows - 1 && columns_span * 60 == grid::columns - 1);
    const grid::Bounds& area = grid::default_area;
    // The cast compares the bounds alone and leaves the heights out. The result also decides below
    // whether the coarse reference, which holds for this area only, may be used.
    const bool the_area = static_cast<const grid::Bounds&>(grid) == area;
    // Compared exactly: whole degrees have exact doubles, so 47 - 45 is 2 without rounding. A
    // wrong span or area is counted but does not end the check, because range and smoothness do
    // not depend on where the nodes lie.
    if (grid.north - grid.south != rows_span || grid.east - grid.west != columns_span) {
        problem(say(Message::check_grid_bounds_span, {{"latitudes", show_degrees(grid.north - grid.south)},
                                                       {"longitudes", show_degrees(grid.east - grid.west)},
                                                       {"node_latitudes", show_number(rows_span)},
                                                       {"node_longitudes", show_number(columns_span)}}));
    } else if (!the_area) {
        // The program takes the bounds as they stand: every height would sit at another place.
        problem(say(Message::check_grid_bounds_not_area, {{"south", show_number(area.south)},
                                                           {"north", show_number(area.north)},
                                                           {"west", show_number(area.west)},
                                                           {"east", show_number(area.east)}}));
    }
    // Starting from plus and minus infinity, the first finite height sets both. If no height is
    // finite they stay so and pass the range test below, but not_finite is then above 0 and ends
    // the check before the span is looked at.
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
    out_ << say(Message::check_grid_heights, {{"low", show_metres(low)}, {"high", show_metres(high)}}) << "\n";
    if (not_finite > 0) {
        problem(say_count(Message::check_grid_values_not_finite, static_cast<unsigned long>(not_finite)));
    }
    // The limits are turned into floats like the stored heights, so that a height written exactly
    // at a limit is compared at the same precision and still counts as inside.
    constexpr auto lowest_geoid = static_cast<float>(lowest_geoid_height);
    constexpr auto highest_geoid = static_cast<float>(highest_geoid_height);
    const bool on_earth = low >= lowest_geoid && high <= highest_geoid;
    if (!on_earth) {
        problem(say(Message::check_grid_heights_beyond_geoid,
                    {{"low", show_number(lowest_geoid)}, {"high", show_number(highest_geoid)}}));
    }
    // A NaN height would also turn the predictions of its neighbours into NaN, and groups_of()
    // passes those over: wrong values beside it would go unlisted.
    if (!read_as_meant_ || !on_earth || not_finite > 0) return;  // nothing more to learn from these values
    if (high - low < least_height_span) {
        problem(say(Message::check_grid_flat, {{"low", show_metres(low)},
                                               {"high", show_metres(high)},
                                               {"span", show_metres(least_height_span)},
                                               {"reference_low", show_metres(reference_lowest)},
                                               {"reference_high", show_metres(reference_highest)}}));
        return;  // a smooth surface, near the reference, but no geoid
    }

    // Runs whatever the bounds or orientation are: a grid stored upside down or mirrored is just
    // as smooth, so this finds single wrong values and not a reversal.
    check_smoothness();
    // Against a source the comparison tells the orientation; without one, the coarse heights.
    if (!against_source && the_area) {
        // 0.8 is the root mean square in metres that the grid as read must exceed before a
        // reversal is considered. A reversal returns at once, since the areas far from the
        // reference would only be its consequence.
        const std::size_t way = better_orientation(misfits(grid, reference_at), 0.8);
        if (way != 0) {
            problem(say(orientations[way].description));
            return;
        }
        std::vector<double> off(grid.values.size());
        for (std::int32_t row = 1; row <= grid::rows; ++row) {
            for (std::int32_t column = 1; column <= grid::columns; ++column) {
                off[grid::node_index(row, column)] = grid.at(row, column) - reference_at(row, column);
            }
        }
        for (const NodeGroup& group : groups_of(off, reference_bound)) {
            // Taking the departure off again gives back the reference height at that node: 50.1
            // stored with a departure of 3.6 means 46.5 was expected. Each connected area makes
            // one finding, named by its node furthest off.
            const double expected = grid.at(group.row, group.column) - group.off;
            findings_.add(reference_kind_, say_count(Message::check_grid_heights_depart_from_reference,
                                                     static_cast<unsigned long>(group.nodes),
                                                     {{"bound", show_metres(reference_bound)},
                                                      {"node", node_name(group.row, group.column)},
                                                      {"height", show_metres(grid.at(group.row, group.column))},
                                                      {"expected", show_metres(expected)}}));
        }
    }
}

// Compares each height with what its neighbours predict along the column and along the row, then
// lists the groups over neighbour_bound. All departures are worked out first, from the unchanged
// grid, so the order of the nodes has no influence.
void GridCheck::check_smoothness() {
    const GridStore& grid = *grid_;
    std::vector<double> off(grid.values.size());
    for (std::int32_t row = 1; row <= grid::rows; ++row) {
        for (std::int32_t column = 1; column <= grid::columns; ++column) {
            const auto along_column = [&](std::int32_t r) { return static_cast<double>(grid.at(r, column)); };
            const auto along_row = [&](std::int32_t c) { return static_cast<double>(grid.at(row, c)); };
            // Inside the grid both predictions exist and are averaged. On the south or north row
            // there is none along the column, on the west or east column none along the row, and
            // the other one counts alone.
            const std::optional<double> a = predicted(along_column, row, grid::rows);
            const std::optional<double> b = predicted(along_row, column, grid::columns);
            // A corner node has no neighbours on both sides: a line through the next two.
            const double expected = a && b ? (*a + *b) / 2
                                    : a    ? *a
                                    : b    ? *b
                                           : 2 * along_row(column == 1 ? 2 : grid::columns - 1) -
                                                 along_row(column == 1 ? 3 : grid::columns - 2);
            // Well inside a smooth grid, one height 1.2 m too high is itself off by 1.2. Its four
            // direct neighbours are off by 1.2 x 4/6 / 2 = 0.4 the other way, and the four nodes
            // two steps along by 1.2 / 6 / 2 = 0.1. All nine exceed 0.05 and form one group, with
            // 0.4 as next_off.
            off[grid::node_index(row, column)] = grid.at(row, column) - expected;
        }
    }
    for (const NodeGroup& group : groups_of(off, neighbour_bound)) {
        const double height = grid.at(group.row, group.column);
        std::string text = say(group.off > 0 ? Message::check_grid_node_above_neighbours
                                             : Message::check_grid_node_below_neighbours,
                               {{"node", node_name(group.row, group.column)},
                                {"height", show_metres(height)},
                                {"off", show_metres(std::abs(group.off))},
                                {"predicted", show_metres(height - group.off)},
                                {"bound", show_metres(neighbour_bound)}});
        if (group.nodes > 1) {
            // Appended in two steps: g++ 12 warns of an overlap (-Wrestrict) that " " + a temporary cannot have.
            text += ' ';
            text += say_count(Message::check_grid_neighbours_depart_too, static_cast<unsigned long>(group.nodes - 1),
                              {{"off", show_metres(group.next_off)}});
        }
        findings_.add(neighbour_kind_, text);
    }
}

// Works out from the source what the grid should hold at its own nodes and reports the largest
// difference. run() calls it only with usable bounds. It runs even if check_values() stopped
// early, and an error from opening the source passes through to the caller.
void GridCheck::compare(const std::filesystem::path& source_path, double tolerance) {
    const GeoidSource source = GeoidSource::open(source_path);
    const auto expected = std::make_unique<GridStore>();
    // Only the south and west bounds are handed over: with nodes at a fixed spacing they settle
    // where each one lies, as they do in node_name(). The heights are filled in by resample().
    expected->south = grid_->south;
    expected->west = grid_->west;
    const Resampling how = resample(source, *expected);
    // Below any absolute difference, so the first node is taken and sets at_row and at_column;
    // their starting 0 is no valid row or column for node_name().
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
    out_ << say(how == Resampling::as_they_stand ? Message::check_grid_source_nodes_as_they_stand
                                                 : Message::check_grid_source_spline,
                {{"file", source_path.string()}, {"description", source.description()}})
         << "\n"
         << say(Message::check_grid_largest_difference,
                {{"difference", show_metres(largest)}, {"node", node_name(at_row, at_column)}})
         << "\n";
    if (!(largest <= tolerance)) {
        problem(say(Message::check_grid_difference_above_tolerance, {{"tolerance", show_metres(tolerance)}}));
        const auto truth = [&](std::int32_t row, std::int32_t column) {
            return static_cast<double>(expected->at(row, column));
        };
        // The tolerance serves as the noticeable misfit here. One node 0.1 m off in an otherwise
        // equal grid gives a root mean square of 0.1 / sqrt(29161), about 0.0006, which is under
        // the default 0.001, so a single wrong height is not taken for a reversal.
        const std::size_t way = better_orientation(misfits(*grid_, truth), tolerance);
        if (way != 0) problem(say(orientations[way].description));
    }
}

// Runs the stages and writes the closing line. The bounds are tested again before compare()
// because check_values() returns nothing, and nodes without finite bounds have no place in a
// source. An exception from a stage leaves without a closing line.
int GridCheck::run(const std::optional<std::filesystem::path>& source, double tolerance) {
    if (read()) {
        check_values(source.has_value());
        if (source && unusable_bounds(*grid_).empty()) compare(*source, tolerance);
    }
    findings_.close();
    // Problems and findings weigh the same: one of either makes the status 1. The counts by kind
    // are added to the closing line only when there are findings.
    const std::size_t found = static_cast<std::size_t>(problems_) + findings_.total();
    if (found == 0) {
        out_ << say(Message::check_grid_reads_as_meant) << "\n";
    } else if (findings_.total() == 0) {
        out_ << say_count(Message::check_grid_problems, static_cast<unsigned long>(found)) << "\n";
    } else {
        out_ << say_count(Message::check_grid_problems_of_kinds, static_cast<unsigned long>(found),
                          {{"kinds", findings_.counts()}})
             << "\n";
    }
    return found == 0 ? 0 : 1;
}

}  // namespace

// Tests only that the four bounds are finite; their span and place are judged in check_values().
// One bad bound is enough, and the message then shows all four. Callers take an empty string as
// usable.
std::string unusable_bounds(const grid::Bounds& bounds) {
    for (const double bound : {bounds.south, bounds.north, bounds.west, bounds.east}) {
        if (!std::isfinite(bound)) {
            return say(Message::check_grid_bounds_not_finite, {{"south", show_number(bounds.south)},
                                                                {"north", show_number(bounds.north)},
                                                                {"west", show_number(bounds.west)},
                                                                {"east", show_number(bounds.east)}});
        }
    }
    return {};
}

int check_grid(std::string_view grid_bytes, const std::optional<std::filesystem::path>& source, double tolerance,
               std::ostream& out) {
    return GridCheck(grid_bytes, out).run(source, tolerance);
}

// The check without a source, its text kept in a string instead of sent to a stream. run() must
// come before release_grid(), which leaves the check without a store. The grid is handed over even
// when as_meant is false, so callers have to look at that flag first. The tolerance has no effect
// without a source.
CheckedGrid check_grid_store(std::string_view grid_bytes) {
    std::ostringstream report;
    GridCheck check(grid_bytes, report);
    const int status = check.run(std::nullopt, default_tolerance);
    return CheckedGrid{check.release_grid(), report.str(), status == 0};
}

int check_grid_command(const std::filesystem::path& grid, const std::optional<std::filesystem::path>& source,
                       double tolerance, std::ostream& out) {
    // Read before anything is written, so a grid that cannot be read throws without leaving a
    // heading in the output. The string must live until check_grid() returns, as the check only
    // views it.
    const std::string bytes = read_whole_file(grid);
    out << say(Message::check_grid_grid, {{"file", grid.string()}}) << "\n";
    return check_grid(bytes, source, tolerance, out);
}

}  // namespace ploskvin::prep
