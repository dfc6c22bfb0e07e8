// Whole runs over data files whose lines end in a carriage return alone, in CR LF, or in
// CR CR LF: every record is read, exactly as from the same file with line feeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

std::string result(const std::string& name5, const std::string& lat11, const std::string& lon11,
                   const std::string& n10, const std::string& tag) {
    return "  " + name5 + "  " + lat11 + lon11 + n10 + "     " + tag + crlf;
}

std::string with_line_ends(const std::string& text, const std::string& line_end) {
    std::string spelled;
    for (const char c : text) {
        if (c == '\n') {
            spelled += line_end;
        } else {
            spelled += c;
        }
    }
    return spelled;
}

// Nodes that differ everywhere, so that a row read from the wrong place shows.
std::string varied_grid() {
    return grid_text("45.0 47.0 13.0 17.0", [](int row, int column) { return 40 + 0.01 * row + 0.0001 * column; });
}

const std::string points =
    "P1 46.05 14.51\n"
    "P2 45.5 16.0\n"
    "P3 45.01 15.0\n"  // too close to the edge for the spline
    "P4 50 15\n"       // outside
    "P5 46.25 14.75\n";

TEST(RunLineEnds, CarriageReturnOnlyPointsFileGivesEveryPoint) {
    const std::string flat = grid_text("45.0 47.0 13.0 17.0", [](int, int) { return 45.5; });
    const std::string three_points = "A 46.5 15.0\rB 46.25 14.75\rC 45.5 16.0\r";
    check_scenario({.label = "CR-only points file",
                    .answers = "2\nt.txt\nr.txt\n",
                    .before = {{grid_name, flat}, {"t.txt", three_points}},
                    .console = dialog_to_points(),
                    .after = {{"r.txt", results_header +
                                            result("A    ", "  46.500000", "  15.000000", "   45.5000", " S") +
                                            result("B    ", "  46.250000", "  14.750000", "   45.5000", " S") +
                                            result("C    ", "  45.500000", "  16.000000", "   45.5000", " S")}}});
}

TEST(RunLineEnds, EveryLineEndGivesTheLineFeedRun) {
    const std::string grid = varied_grid();
    for (const std::string method : {"1", "2"}) {
        const std::string answers = method + "\nt.txt\nr.txt\n";
        WorkDir reference_dir;
        reference_dir.put(grid_name, grid);
        reference_dir.put("t.txt", points);
        const RunResult reference = run_in_process(reference_dir, answers);
        ASSERT_EQ(reference.status, 0) << reference.errors;
        const std::string reference_results = reference_dir.get("r.txt");
        ASSERT_EQ(std::count(reference_results.begin(), reference_results.end(), '\n'), 2 + 5);

        // CR CR LF is a line end followed by an empty line, which the reads skip.
        for (const std::string line_end : {"\r", "\r\n", "\r\r\n"}) {
            for (const bool in_grid : {false, true}) {
                SCOPED_TRACE("method " + method + ", line ends of " + std::to_string(line_end.size()) +
                             " bytes in the " + (in_grid ? "grid" : "points") + " file");
                check_scenario({.label = "line ends",
                                .answers = answers,
                                .before = {{grid_name, in_grid ? with_line_ends(grid, line_end) : grid},
                                           {"t.txt", in_grid ? points : with_line_ends(points, line_end)}},
                                .console = reference.console,
                                .after = {{"r.txt", reference_results}}});
            }
        }
    }
}

}  // namespace
