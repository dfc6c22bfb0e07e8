// Loading the grid file: the stored orientation, the layouts that load the same values,
// and the layouts and contents that end the run; the grid read loop's hooks; the rules a
// point meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "grid/grid_reader.hpp"
#include "grid/points.hpp"
#include "ploskvin/grid_stage.hpp"
#include "run_scenario.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace {

using namespace ploskvin::testing;

// Node values that tell row and column apart: row * 1000 + column.
double node_code(int row, int column) { return row * 1000.0 + column; }

// The text to look for must not be empty: find would match at each position it is asked about and
// the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the text looked
    // for, as "\n" to "\r\n" does, is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The grid with every row on one line of its own.
std::string one_line_rows(const std::string& grid) {
    std::string text;
    std::size_t line_start = 0;
    int values_on_row = 0;
    // Only text closed by a newline is copied; a last line without one would be dropped.
    for (std::size_t at = 0; at < grid.size(); ++at) {
        if (grid[at] != '\n') continue;
        const std::string line = grid.substr(line_start, at - line_start);
        line_start = at + 1;
        // Nothing has been copied yet only at the bounds line, which keeps its own line and stays
        // out of the count of row values.
        if (text.empty()) {
            text = line + "\n";
            continue;
        }
        // One more value than spaces, so the count holds only for values parted by single spaces,
        // with none at either end of the line.
        values_on_row += static_cast<int>(std::count(line.begin(), line.end(), ' ')) + 1;
        text += line;
        // A row has 241 values: lines of ten are joined by spaces up to 240, and the line that
        // brings the count to 241 closes the row and restarts the count.
        text += values_on_row == 241 ? "\n" : " ";
        if (values_on_row == 241) values_on_row = 0;
    }
    return text;
}

TEST(GridStage, FirstRowInTheFileIsTheNorthernmost) {
    WorkDir dir;
    dir.put(grid_name, grid_text("45.0 47.0 13.0 17.0", node_code));
    ploskvin::textio::Units units;
    units.connect_existing(ploskvin::run::grid_unit, (dir / grid_name).string());
    static ploskvin::grid::GridStore grid;
    ploskvin::run::load_grid(units, grid);
    units.close(ploskvin::run::grid_unit);

    EXPECT_EQ(grid.south, 45.0);
    EXPECT_EQ(grid.north, 47.0);
    EXPECT_EQ(grid.west, 13.0);
    EXPECT_EQ(grid.east, 17.0);
    for (int row : {1, 2, 60, 120, 121}) {
        for (int column : {1, 2, 120, 240, 241}) {
            // The largest code, 121241, is far below 2^24, so each code is exact in single
            // precision and can be compared for equality.
            EXPECT_EQ(grid.at(row, column), static_cast<float>(node_code(row, column)))
                << "row " << row << " column " << column;
        }
    }
    // Column by column: the row index varies fastest.
    EXPECT_EQ(grid.values[1], static_cast<float>(node_code(2, 1)));
    // Rows and columns count from 1, so index 121 is (1 - 1) + (2 - 1) * 121: the first node of
    // the second column, with code 1002.
    EXPECT_EQ(grid.values[121], static_cast<float>(node_code(1, 2)));
}

TEST(GridStage, LayoutsThatLoadTheSameValues) {
    const std::string plain = sample_grid();
    const std::string points =
        "A 45.0123 13.0077\nB 46.0511 14.5051\nC 46.9911 16.9877\nD 45.5 15.25\n";
    // Runs the whole program in a fresh directory with the given grid and returns the results
    // file. Layouts are compared through these results, not through the stored nodes.
    const auto results_with = [&](const std::string& grid) {
        WorkDir dir;
        dir.put(grid_name, grid);
        dir.put("t.txt", points);
        const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        return dir.get("r.txt");
    };
    const std::string expected = results_with(plain);
    // Without this check, runs that all left an empty results file would compare equal and the
    // test would pass.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 6);

    // The rows have to be on single lines first. In the plain layout a row runs over many lines,
    // and numbers added to each of them would be read as values of the row.
    std::string extra_numbers = one_line_rows(plain);
    // A read stops once it has its 4 or 241 values and drops the rest of the line, so not even the
    // x, which is no number, does any harm.
    extra_numbers = replace_all(extra_numbers, "\n", " 1.0 2.0 x\n");

    // In the comma layout a comma and the tab after it make one separator, not an empty value. The
    // last layout works only while its search text matches the sample's bounds line exactly;
    // otherwise the plain grid would be tested again.
    const std::vector<std::pair<std::string, std::string>> layouts = {
        {"every row on one line", one_line_rows(plain)},
        {"lines ending in CR LF", replace_all(plain, "\n", "\r\n")},
        {"lines ending in carriage returns alone", replace_all(plain, "\n", "\r")},
        {"extra numbers after the bounds and after each row", extra_numbers},
        {"values separated by commas and tabs", replace_all(plain, " ", ",\t")},
        {"bounds spread over several lines", replace_all(plain, "45.0 47.0 13.0 17.0\n", "45.0\n47.0\n\n13.0 17.0\n")},
    };
    for (const auto& [label, grid] : layouts) {
        EXPECT_EQ(results_with(grid), expected) << label;
    }
}

TEST(GridStage, LayoutsAndContentsThatEndTheRun) {
    const std::string plain = sample_grid();
    // The second newline of the file closes the first line of the first row, not the whole row, so
    // the next character starts that row's second line.
    const std::size_t row_one_end = plain.find("\n", plain.find("\n") + 1);  // inside row 1

    std::string two_rows_on_a_line = one_line_rows(plain);
    const std::size_t second_row = two_rows_on_a_line.find('\n', two_rows_on_a_line.find('\n') + 1);
    // The first row's read takes 241 values and drops the rest of the line, the second row with
    // it. Each later read then gets the row after its own, and the last one finds nothing.
    two_rows_on_a_line[second_row] = ' ';
    std::string bounds_and_row = plain;
    // The bounds read drops the first line of the first row with the rest of its line. Each row's
    // read then makes up its count from the next row's first line, until the last has no next row
    // to draw on.
    bounds_and_row[bounds_and_row.find('\n')] = ' ';
    std::string bad_token = plain;
    // Two values of seven characters, each with a space, make the offset 16. Ten values on the
    // first line and two here come before the bad one, which makes it item 13 of the read.
    bad_token.replace(row_one_end + 1 + 16, 7, "48.61x7");  // the third value of the row's second line

    const std::string end_of_grid = expected_diagnostic(1, grid_name, "End of file");
    const std::vector<Scenario> scenarios = {
        {.label = "two rows on one line",
         .before = {{grid_name, two_rows_on_a_line}},
         .errors = end_of_grid},
        {.label = "the bounds and the first row on one line",
         .before = {{grid_name, bounds_and_row}},
         .errors = end_of_grid},
        {.label = "a file ending inside a row",
         .before = {{grid_name, plain.substr(0, plain.size() / 2)}},
         .errors = end_of_grid},
        {.label = "a token that is no number",
         .before = {{grid_name, bad_token}},
         .errors = expected_diagnostic(1, grid_name, "Bad real number in item 13 of list input")},
    };
    // Each scenario is taken by value because the parts common to all are filled in here. The old
    // results file must survive: a grid that can't be read ends the run before that file is
    // touched.
    for (Scenario scenario : scenarios) {
        scenario.answers = "2\nt.txt\nr.txt\n";
        scenario.before["t.txt"] = "";
        scenario.before["r.txt"] = "old\n";
        scenario.console = dialog() + reading_grid;
        scenario.status = 2;
        scenario.after = {{"r.txt", "old\n"}};
        check_scenario(scenario);
    }
}

TEST(GridStage, ValueTooLargeForSinglePrecisionIsNotedAtTheEnd) {
    std::string grid = grid_text("45.0 47.0 13.0 17.0", [](int, int) { return 45.0; });
    // The bounds are written "45.0", so the first "45.0000" is a node value. 1.0E+39 is a valid
    // double but lies above the largest float, about 3.4E+38, and becomes infinite when stored.
    grid.replace(grid.find("45.0000"), 7, "1.0E+39");
    check_scenario({.label = "overflow to an infinity",
                    .answers = "1\nt.txt\nr.txt\n",
                    .before = {{grid_name, grid}, {"t.txt", ""}},
                    .console = dialog_to_points(),
                    .errors = "Note: The following floating-point exceptions are signalling: "
                              "IEEE_OVERFLOW_FLAG\n",
                    .after = {{"r.txt", results_header}}});
}

// The grid read loop over bytes, as a checker of grid files drives it: every hook call in order.
struct HookedRead {
    // The stop test relies on nodes that were never stored reading as 0.0.
    std::unique_ptr<ploskvin::grid::GridStore> grid = std::make_unique<ploskvin::grid::GridStore>();
    std::vector<std::string> calls;               // "bounds", or "row <read> <row> <outcome>"
    // Entry k belongs to calls[k + 1], since the bounds call has no values. A row whose read
    // failed has an entry too.
    std::vector<std::vector<double>> row_values;  // per row hook call
    ploskvin::grid::GridReadEnd end;

    // The source only views the bytes of the text, which is enough because the whole read happens
    // inside the constructor and nothing kept here refers to it.
    explicit HookedRead(const std::string& text) {
        ploskvin::textio::ByteSource source(std::span<const char>(text.data(), text.size()));
        ploskvin::textio::ValueTextRoom reader;
        const auto read_one = [&](std::span<const ploskvin::textio::ListItem> items) {
            return ploskvin::textio::read_list(source, items, reader);
        };
        const auto after_bounds = [&] { calls.push_back("bounds"); };
        const auto after_row = [&](const ploskvin::grid::RowRead& row, const ploskvin::textio::Outcome& outcome) {
            calls.push_back("row " + std::to_string(row.read) + " " + std::to_string(row.row) + " " +
                            (outcome.ok() ? "done" : outcome.reason()));
            // The values are copied as doubles, before they are narrowed to the stored floats, so
            // tests can compare what was read apart from what was stored.
            row_values.emplace_back(row.values.begin(), row.values.end());
        };
        end = ploskvin::grid::read_grid(*grid, read_one, after_bounds, after_row);
    }
};

TEST(GridReader, HooksSeeTheBoundsThenEveryRowInFileOrder) {
    const HookedRead read(grid_text("45.0 47.0 13.0 17.0", node_code));
    EXPECT_TRUE(read.end.complete());
    ASSERT_EQ(read.calls.size(), 1u + 121u);
    EXPECT_EQ(read.calls[0], "bounds");
    EXPECT_EQ(read.calls[1], "row 1 121 done");  // the file lists the northernmost row first
    EXPECT_EQ(read.calls[121], "row 121 1 done");
    for (const int read_number : {1, 2, 61, 121}) {
        const std::vector<double>& values = read.row_values[static_cast<std::size_t>(read_number - 1)];
        ASSERT_EQ(values.size(), 241u);
        // Read k fills row 122 - k: read 1 gives row 121, read 61 the middle row 61, read 121 row
        // 1.
        EXPECT_EQ(values[0], node_code(122 - read_number, 1));
        EXPECT_EQ(values[240], node_code(122 - read_number, 241));
    }
    EXPECT_EQ(read.grid->south, 45.0);
    EXPECT_EQ(read.grid->east, 17.0);
    EXPECT_EQ(read.grid->at(121, 241), static_cast<float>(node_code(121, 241)));
}

TEST(GridReader, StopsAtTheFirstReadThatIsNotDone) {
    const std::string plain = grid_text("45.0 47.0 13.0 17.0", node_code);
    // Cut inside the third row read: 25 lines a row after the bounds line.
    std::size_t cut = 0;
    // The loop passes 54 line ends: the bounds, two rows of 25 lines and three lines of the third
    // row, so the text stops at a line end with that row incomplete.
    for (int line = 0; line < 1 + 2 * 25 + 3; ++line) cut = plain.find('\n', cut) + 1;
    const HookedRead inside_row(plain.substr(0, cut));
    EXPECT_FALSE(inside_row.end.complete());
    // Row reads count from 1; 0 stands for the read of the bounds, as the bad bounds below show.
    EXPECT_EQ(inside_row.end.read, 3);
    EXPECT_EQ(inside_row.end.outcome.status, ploskvin::textio::Status::end_of_file);
    EXPECT_EQ(inside_row.calls,
              (std::vector<std::string>{"bounds", "row 1 121 done", "row 2 120 done", "row 3 119 End of file"}));
    EXPECT_EQ(inside_row.grid->at(120, 5), static_cast<float>(node_code(120, 5)));
    EXPECT_EQ(inside_row.grid->at(119, 5), 0.0f);  // a row whose read failed is not stored

    const HookedRead bad_bounds("45.0 47.0 x 17.0\n");
    EXPECT_EQ(bad_bounds.end.read, 0);
    EXPECT_EQ(bad_bounds.end.outcome.status, ploskvin::textio::Status::failure);
    // The bounds hook runs only after a good read of the bounds, unlike the row hook, which is
    // also called for the row that failed.
    EXPECT_TRUE(bad_bounds.calls.empty());
}

TEST(GridReader, ValuesARowLeavesOutKeepThePreviousRows) {
    std::string text = grid_text("45.0 47.0 13.0 17.0", node_code);
    // The second row read: its first value left empty, and a slash after its tenth.
    const std::size_t row_two = [&] {
        std::size_t at = 0;
        for (int line = 0; line < 1 + 25; ++line) at = text.find('\n', at) + 1;
        return at;
    }();
    const std::size_t first_blank = text.find(' ', row_two);
    // A comma with nothing before it is an empty first value: the item is passed over and keeps
    // what it held.
    text.replace(row_two, first_blank - row_two, ",");
    const std::size_t line_end = text.find('\n', row_two);
    // The slash ends the second read, but the row's other 24 lines are still in the file. The
    // third read takes their 231 values and ten from the next row's first line, and so on. All 121
    // reads still find enough, but rows after the second are shifted, so only the second is
    // checked.
    text.insert(line_end, " /");
    const HookedRead read(text);
    ASSERT_TRUE(read.end.complete()) << read.end.outcome.reason();
    const std::vector<double>& second = read.row_values[1];
    EXPECT_EQ(second[0], node_code(121, 1));    // kept from the first row read
    EXPECT_EQ(second[1], node_code(120, 2));    // read
    EXPECT_EQ(second[9], node_code(120, 10));   // read, before the slash
    EXPECT_EQ(second[10], node_code(121, 11));  // kept
    EXPECT_EQ(second[240], node_code(121, 241));
    EXPECT_EQ(read.grid->at(120, 11), static_cast<float>(node_code(121, 11)));
}

// Any comparison with a NaN is false, so a NaN passes only while the rule asks whether a
// coordinate is at or beyond a bound. Rewritten as "not strictly between the bounds", the rule
// would put NaN outside.
TEST(PointRules, OnABoundIsOutsideANanPasses) {
    using ploskvin::grid::default_area;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lat, lon;
        bool outside;
    };
    const Case cases[] = {
        {46.05, 14.51, false}, {45.0, 15.0, true},  {47.0, 15.0, true},    {46.0, 13.0, true},
        {46.0, 17.0, true},    {44.99, 15.0, true}, {46.0, 17.0001, true}, {45.0000001, 16.9999999, false},
        {inf, 15.0, true},     {46.0, -inf, true},  {nan, 15.0, false},    {46.0, nan, false},
        {nan, 20.0, true},     // the longitude alone puts it outside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ploskvin::grid::outside(default_area, c.lat, c.lon), c.outside) << c.lat << ", " << c.lon;
    }
    EXPECT_EQ(default_area.south, 45.0);
    EXPECT_EQ(default_area.north, 47.0);
    EXPECT_EQ(default_area.west, 13.0);
    EXPECT_EQ(default_area.east, 17.0);
}

TEST(PointRules, RecordKeepsSixBytesOfTheNameShowsFiveAndAZeroEndsThePoints) {
    // The order of the lines matters: T2 leaves its latitude empty and must follow the point whose
    // 46.05 it keeps.
    const std::string text = "LJUBLJANA 46.05 14.51\nT2,,15.5\nT3 0 14.0\nT4 -0.0 14.0\nT5 46.0 0.0\n";
    ploskvin::textio::ByteSource source(std::span<const char>(text.data(), text.size()));
    ploskvin::textio::ValueTextRoom reader;
    ploskvin::grid::PointRecord point;
    EXPECT_EQ(std::string(point.name.data(), point.name.size()), "      ");
    // The items refer to the fields of this one record, so they are built once and each read
    // writes over the point before it.
    const auto items = ploskvin::grid::point_items(point);
    struct Expected {
        std::string name, shown;
        double lat, lon;
        bool ends;
    };
    const Expected records[] = {
        {"LJUBLJ", "LJUBL", 46.05, 14.51, false},
        {"T2    ", "T2   ", 46.05, 15.5, false},  // an empty latitude keeps the previous point's
        {"T3    ", "T3   ", 0.0, 14.0, true},
        {"T4    ", "T4   ", -0.0, 14.0, true},
        {"T5    ", "T5   ", 46.0, 0.0, true},
    };
    for (const Expected& expected : records) {
        // The loop stops at a failed read, because the later records build on what this one left
        // in the point.
        ASSERT_TRUE(ploskvin::textio::read_list(source, items, reader).ok());
        EXPECT_EQ(std::string(point.name.data(), point.name.size()), expected.name);
        EXPECT_EQ(ploskvin::grid::shown_name(point), expected.shown);
        EXPECT_EQ(point.lat, expected.lat);
        EXPECT_EQ(point.lon, expected.lon);
        // 0.0 equals -0.0: the sign bits tell the negative zero apart.
        EXPECT_EQ(std::signbit(point.lat), std::signbit(expected.lat)) << expected.name;
        EXPECT_EQ(std::signbit(point.lon), std::signbit(expected.lon)) << expected.name;
        // A zero in either coordinate is enough: T3 and T4 end the points by latitude, T5 by
        // longitude alone, and -0.0 counts as zero.
        EXPECT_EQ(ploskvin::grid::ends_points(point), expected.ends) << expected.name;
    }
}

}  // namespace
