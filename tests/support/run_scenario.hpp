// Whole runs as a table of scenarios: console answers, files before, and the exact
// console, error stream, exit status and files after.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid_file.hpp"
#include "run_harness.hpp"

namespace ploskvin::testing {

inline const std::string crlf = "\r\n";

inline std::string menu() {
    return "  Program PLOSKVIN - Interpolacija EGM08 za obmocje Slovenije: 1 min x 1 min\r\n"
           "  \r\n"
           "  Moznosti interpolacije : \r\n"
           "  1) bilinearna interpolacija  \r\n"
           "  2) spline interpolacija   \r\n"
           "  \r\n"
           "  Podaj zeljeno interpolacijo :  \r\n";
}
inline const std::string retry = "  Podaj 1 ali 2 ! Ponovi --!\r\n";
inline const std::string points_prompt = "\r\n  Podaj ime in podaljsek VHODNE datoteke:  \r\n";
inline const std::string results_prompt = "\r\n  Podaj ime in podaljsek IZHODNE datoteke:  \r\n";
inline const std::string reading_grid = "  Citam tocke iz grida\r\n";
inline const std::string interpolating = "  Interpoliram\r\n";
inline const std::string results_header =
    "  Tocka      Fi        Lamdba        N  Interpolacija\r\n\r\n";

// The console of a run that gets through the dialog with a valid first answer.
inline std::string dialog() { return menu() + points_prompt + results_prompt; }
// ... and then loads the grid and starts on the points.
inline std::string dialog_to_points() { return dialog() + reading_grid + interpolating; }

// A grid file in the layout of grid/grid_file.hpp, values with 4 decimals, whose node (row
// from the south, column from the west), both from 1, holds value(row, column).
inline std::string grid_text(const std::string& bounds_line,
                             const std::function<double(int, int)>& value) {
    std::string text = bounds_line + "\n";
    char number[64];
    ploskvin::grid::file::for_each_node_in_file_order([&](int row, int column, bool ends_line) {
        std::snprintf(number, sizeof number, "%.4f", value(row, column));
        text += number;
        text += ends_line ? "\n" : " ";
    });
    return text;
}

inline const std::string grid_name = ploskvin::grid::file::name;

struct Scenario {
    std::string label;
    std::string answers;                                   // console input
    std::map<std::string, std::string> before;            // files in the directory
    std::string console;                                   // standard output, exactly
    std::string errors;                                    // standard error, masked
    int status = 0;
    std::map<std::string, std::optional<std::string>> after;  // exact bytes, or absent
    RunOptions options{};
    std::function<void(const WorkDir&)> setup{};          // links, directories, modes
    // Why the scenario cannot exist on Windows, where it is skipped; empty when it can.
    std::string not_on_windows{};
};

// A scenario shows as its label in the messages of a failed test.
inline void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.label; }

// The test name of a scenario: its label with every run of other characters than
// letters and digits turned into one underscore.
inline std::string scenario_test_name(const std::string& label) {
    std::string name;
    for (const char c : label) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name.empty() ? "unnamed" : name;
}

// Names the cases of a table instantiated with INSTANTIATE_TEST_SUITE_P.
struct ScenarioName {
    std::string operator()(const ::testing::TestParamInfo<Scenario>& info) const {
        return scenario_test_name(info.param.label);
    }
};

inline void check_scenario(const Scenario& scenario) {
#ifdef _WIN32
    if (!scenario.not_on_windows.empty()) GTEST_SKIP() << scenario.not_on_windows;
    if (scenario.options.file_size_limit) GTEST_SKIP() << "Windows sets no file-size limit on a process";
#endif
    SCOPED_TRACE(scenario.label);
    WorkDir dir;
    for (const auto& [name, bytes] : scenario.before) dir.put(name, bytes);
    if (scenario.setup) scenario.setup(dir);
    // The real program where the scenario needs a process of its own; its run in this
    // process otherwise.
    const RunResult result = needs_own_process(scenario.options)
                                 ? run_program(dir, scenario.answers, scenario.options)
                                 : run_in_process(dir, scenario.answers);
    EXPECT_EQ(result.console, scenario.console);
    EXPECT_EQ(masked_diagnostic(result.errors), scenario.errors) << result.errors;
    EXPECT_EQ(result.status, scenario.status);
    for (const auto& [name, bytes] : scenario.after) {
        if (bytes) {
            ASSERT_TRUE(dir.has(name)) << name << " should exist";
            EXPECT_EQ(dir.get(name), *bytes) << name;
        } else {
            EXPECT_FALSE(dir.has(name)) << name << " should not exist";
        }
    }
}

}  // namespace ploskvin::testing
