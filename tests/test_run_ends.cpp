// The two ends of a run, made by the program started as a process and by its run made in
// this process: the same console, the same error stream (the frame listing aside), the same
// exit status and the same files, whichever way the run ends. That is what lets the other
// whole-run tests make their runs in-process where a process of their own adds nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

// Every file in the folder and below, by its path relative to the folder.
std::map<std::string, std::string> files_in(const WorkDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), dir.path()).generic_string()] = read_file(entry.path());
        }
    }
    return files;
}

// The error stream up to the frame listing, which names other routines in each way.
std::string before_frames(const std::string& errors) {
    const std::string heading = "Error termination. Backtrace:\n";
    const std::size_t at = errors.find(heading);
    return at == std::string::npos ? errors : errors.substr(0, at + heading.size());
}

struct Made {
    RunResult run;
    std::map<std::string, std::string> files;
};

Made make(const Scenario& scenario, bool in_process) {
    WorkDir dir;
    for (const auto& [name, bytes] : scenario.before) dir.put(name, bytes);
    Made made;
    made.run = in_process ? run_in_process(dir, scenario.answers) : run_program(dir, scenario.answers);
    made.files = files_in(dir);
    return made;
}

std::string points_with_tenth_bad() {
    std::string text;
    for (int i = 1; i <= 9; ++i) text += "P" + std::to_string(i) + " 46.1 14.5\n";
    return text + "P10 46.05N 14.5\n";
}

std::vector<Scenario> ends() {
    const std::string grid = grid_text("45.0 47.0 13.0 17.0", [](int row, int column) { return 40 + 0.01 * row + 0.0001 * column; });
    const std::string short_grid = grid.substr(0, grid.size() / 2);
    const std::string older = "older results\r\n";
    return {
        {.label = "normal end",
         .answers = "2\nt.txt\nr.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "A 46.1 14.5\nOUT 50 15\nE 45.01 15\n"}},
         .status = 0},
        {.label = "normal end with the floating-point note",
         .answers = "1\nt.txt\nr.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "X nan 15\n"}},
         .errors = "Note: The following floating-point exceptions are signalling: IEEE_INVALID_FLAG\n",
         .status = 0},
        {.label = "console input ends before any file is connected",
         .answers = "x\n",
         .before = {{grid_name, grid}},
         .errors = expected_diagnostic(5, "stdin", "End of file"),
         .status = 2},
        {.label = "a unit that cannot be connected",
         .answers = "1\nmissing.txt\nr.txt\n",
         .before = {{grid_name, grid}},
         .errors = expected_diagnostic(11, "", "Cannot open file 'missing.txt': No such file or directory"),
         .status = 2},
        {.label = "the grid ends early; the older results file stays",
         .answers = "1\nt.txt\nr.txt\n",
         .before = {{grid_name, short_grid}, {"t.txt", "A 46.1 14.5\n"}, {"r.txt", older}},
         .errors = expected_diagnostic(1, grid_name, "End of file"),
         .status = 2},
        {.label = "a bad record after nine results held for the file",
         .answers = "1\nt.txt\nr.txt\n",
         .before = {{grid_name, grid}, {"t.txt", points_with_tenth_bad()}},
         .errors = expected_diagnostic(11, "t.txt", "Bad real number in item 2 of list input"),
         .status = 2},
        {.label = "the results file named like the points file",
         .answers = "1\nt.txt\nt.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "A 46.1 14.5\n"}},
         .errors = expected_diagnostic(20, "", "File already opened in another unit"),
         .status = 2},
    };
}

class RunEnds : public ::testing::TestWithParam<Scenario> {};

TEST_P(RunEnds, ProgramAndInProcessRunEndAlike) {
    const Scenario& scenario = GetParam();
    const Made program = make(scenario, false);
    const Made in_process = make(scenario, true);

    EXPECT_EQ(program.run.status, scenario.status) << program.run.errors;
    EXPECT_EQ(masked_diagnostic(program.run.errors), scenario.errors) << program.run.errors;
    EXPECT_EQ(in_process.run.status, program.run.status);
    EXPECT_EQ(in_process.run.console, program.run.console);
    // The location line names the same request in the same source line.
    EXPECT_EQ(before_frames(in_process.run.errors), before_frames(program.run.errors));
    EXPECT_EQ(masked_diagnostic(in_process.run.errors), masked_diagnostic(program.run.errors)) << in_process.run.errors;
    EXPECT_TRUE(in_process.files == program.files);
    for (const auto& [name, bytes] : program.files) {
        const auto other = in_process.files.find(name);
        ASSERT_NE(other, in_process.files.end()) << name << " only after the program";
        EXPECT_EQ(other->second, bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, RunEnds, ::testing::ValuesIn(ends()), ScenarioName());

// Runs one after another in one process: each ends, whichever way, without ending the
// process or leaving anything of itself to the next.
TEST(RunEnds, RunsInOneProcessLeaveNothingToTheNext) {
    const std::vector<Scenario> all = ends();
    std::map<std::string, Made> first;
    for (const Scenario& scenario : all) first[scenario.label] = make(scenario, true);
    // The other order, so that every run follows another kind of end.
    for (auto scenario = all.rbegin(); scenario != all.rend(); ++scenario) {
        SCOPED_TRACE(scenario->label);
        const Made again = make(*scenario, true);
        const Made& before = first[scenario->label];
        EXPECT_EQ(again.run.status, scenario->status);
        EXPECT_EQ(again.run.console, before.run.console);
        EXPECT_EQ(before_frames(again.run.errors), before_frames(before.run.errors));
        EXPECT_TRUE(again.files == before.files);
    }
}

}  // namespace
