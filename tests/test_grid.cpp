// Loading the grid file: the stored orientation, the layouts that load the same values,
// and the layouts and contents that end the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "grid/grid_stage.hpp"
#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

// Node values that tell row and column apart: row * 1000 + column.
double node_code(int row, int column) { return row * 1000.0 + column; }

// The search resumes after the inserted text, so a replacement may contain the searched text: "\n"
// can become "\r\n" without the new line feed being matched again. The searched text must not be
// empty, because an empty string matches at each position and the loop would never end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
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
    for (std::size_t at = 0; at < grid.size(); ++at) {
        if (grid[at] != '\n') continue;
        const std::string line = grid.substr(line_start, at - line_start);
        line_start = at + 1;
        // The first line holds the bounds, not node values, so it is copied as it stands and left
        // out of the count.
        if (text.empty()) {
            text = line + "\n";
            continue;
        }
        // Blanks plus one gives the number of values, which holds only while single blanks
        // separate them and none ends the line. A row closes when the sum is exactly 241, so the
        // input must start each row on a new line.
        values_on_row += static_cast<int>(std::count(line.begin(), line.end(), ' ')) + 1;
        text += line;
        text += values_on_row == 241 ? "\n" : " ";
        if (values_on_row == 241) values_on_row = 0;
    }
    return text;
}

TEST(GridStage, FirstRowInTheFileIsTheNorthernmost) {
    WorkDir dir;
    dir.put(grid_name, grid_text("45.0 47.0 13.0 17.0", node_code));
    ploskvin::textio::Units units;
    units.connect_existing(ploskvin::grid::grid_unit, (dir / grid_name).string());
    static ploskvin::grid::GridStore grid;
    ploskvin::grid::load_grid(units, grid);
    units.close(ploskvin::grid::grid_unit);

    EXPECT_EQ(grid.south, 45.0);
    EXPECT_EQ(grid.north, 47.0);
    EXPECT_EQ(grid.west, 13.0);
    EXPECT_EQ(grid.east, 17.0);
    // Both edges, their neighbours and an inner node are checked. A north-south flip would show at
    // once: row 1 would hold 121001 in column 1 instead of 1001.
    for (int row : {1, 2, 60, 120, 121}) {
        for (int column : {1, 2, 120, 240, 241}) {
            EXPECT_EQ(grid.at(row, column), static_cast<float>(node_code(row, column)))
                << "row " << row << " column " << column;
        }
    }
    // Column by column: the row index varies fastest.
    EXPECT_EQ(grid.values[1], static_cast<float>(node_code(2, 1)));
    // With 121 rows to a column, node (row, column) lies at (column - 1) * 121 + (row - 1), so
    // index 121 is the first row of the second column.
    EXPECT_EQ(grid.values[121], static_cast<float>(node_code(1, 2)));
}

TEST(GridStage, LayoutsThatLoadTheSameValues) {
    const std::string plain = sample_grid();
    const std::string points =
        "A 45.0123 13.0077\nB 46.0511 14.5051\nC 46.9911 16.9877\nD 45.5 15.25\n";
    const auto results_with = [&](const std::string& grid) {
        WorkDir dir;
        dir.put(grid_name, grid);
        dir.put("t.txt", points);
        const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
        // The lambda returns a string, and the ASSERT macros return without a value, so only
        // EXPECT can be used here.
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        return dir.get("r.txt");
    };
    const std::string expected = results_with(plain);
    // Two line ends from the header and one for each of the four points. This makes sure that the
    // comparisons below rest on real result lines.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 6);

    // The rows must be on single lines first; in the wrapped layout the extra items would land in
    // the middle of a row. The x is no number, so the case also shows that the rest of a line is
    // passed over unread.
    std::string extra_numbers = one_line_rows(plain);
    extra_numbers = replace_all(extra_numbers, "\n", " 1.0 2.0 x\n");

    // The replacement for the bounds must match the first line of the sample grid exactly, since
    // replace_all leaves the text unchanged when nothing matches.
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
    const std::size_t row_one_end = plain.find("\n", plain.find("\n") + 1);  // inside row 1

    std::string two_rows_on_a_line = one_line_rows(plain);
    // The second line feed ends row 1, after the one that ends the bounds. With a blank there, row
    // 2 is passed over as the rest of row 1's line, and the file runs out one row early.
    const std::size_t second_row = two_rows_on_a_line.find('\n', two_rows_on_a_line.find('\n') + 1);
    two_rows_on_a_line[second_row] = ' ';
    std::string bounds_and_row = plain;
    // The first ten values of row 1 now go with the rest of the bounds line. Row 1 makes up its
    // 241 from the start of row 2, the shortage moves on from row to row, and the last one meets
    // the end of the file.
    bounds_and_row[bounds_and_row.find('\n')] = ' ';
    std::string bad_token = plain;
    // Each value takes seven characters and a blank, so 16 skips two values. Ten values on the
    // row's first line plus three make this item 13 in the expected message.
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
    // Each scenario is copied so that the parts shared by all four can be filled in. The old
    // results file must survive unchanged, and the console must stop before the interpolation
    // message, because the run ends while the grid is loading.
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
    // The bounds have one decimal, so the first match for "45.0000" is a node value. 1.0E+39 fits
    // a double but exceeds the largest float, about 3.4E+38. The points file is empty, so only
    // loading the grid can raise the overflow, and the run still ends with status 0.
    grid.replace(grid.find("45.0000"), 7, "1.0E+39");
    check_scenario({.label = "overflow to an infinity",
                    .answers = "1\nt.txt\nr.txt\n",
                    .before = {{grid_name, grid}, {"t.txt", ""}},
                    .console = dialog_to_points(),
                    .errors = "Note: The following floating-point exceptions are signalling: "
                              "IEEE_OVERFLOW_FLAG\n",
                    .after = {{"r.txt", results_header}}});
}

}  // namespace
