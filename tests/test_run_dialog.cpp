// Whole runs up to the point stage: the dialog, the connections and their failures,
// the results header and the cut of an older results file, and refused writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;
namespace fs = std::filesystem;

std::string hundred_lines() {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "old results line " + std::to_string(i) + "\n";
    return text;
}

// A grid file cut short inside its third row.
std::string short_grid() {
    const std::string grid = sample_grid();
    std::size_t at = 0;
    for (int line = 0; line < 1 + 25 * 2 + 3; ++line) at = grid.find('\n', at) + 1;
    return grid.substr(0, at);
}

void chmod(const WorkDir& dir, const std::string& name, fs::perms perms) {
    fs::permissions(dir / name, perms, fs::perm_options::replace);
}

const std::string eof_on_console = expected_diagnostic(5, "stdin", "End of file");

std::vector<Scenario> dialog_scenarios() {
    const std::string grid = sample_grid();
    const std::string old = hundred_lines();
    const std::string ok_answers = "2\nt.txt\nr.txt\n";
    const std::vector<Scenario> scenarios = {
        {.label = "spline answer, no points: header and empty record only",
         .answers = ok_answers,
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}, {"t.txt", ""}}},
        {.label = "only the first character of the answer counts",
         .answers = "12\nt.txt\nr.txt\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}}},
        {.label = "wrong answers each show the retry and the whole menu again",
         .answers = " 1\n\n3\n\r\n1abc\nt.txt\nr.txt\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = menu() + retry + menu() + retry + menu() + retry + menu() + retry + dialog() +
                    reading_grid + interpolating,
         .after = {{"r.txt", results_header}}},
        {.label = "answers ended by carriage returns alone, the last without a line end",
         .answers = "2\rt.txt\rr.txt",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}}},
        {.label = "answers ended by CR LF; trailing blanks of a name do not count",
         .answers = "1\r\nt.txt  \r\nr.txt \r\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}}},
        {.label = "a long results name is taken whole",
         .answers = "2\nt.txt\nrezultati-interpolacije-2026.txt\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"rezultati-interpolacije-2026.txt", results_header},
                   {"ultati-interpolacij", std::nullopt}}},
        {.label = "console input ends at the menu",
         .answers = "",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = menu(),
         .errors = eof_on_console,
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "console input ends at the menu after a wrong answer",
         .answers = "x\n",
         .before = {{grid_name, grid}},
         .console = menu() + retry + menu(),
         .errors = eof_on_console,
         .status = 2},
        {.label = "console input ends at the points prompt",
         .answers = "2\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = menu() + points_prompt,
         .errors = eof_on_console,
         .status = 2},
        {.label = "console input ends at the results prompt",
         .answers = "2\nt.txt\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = menu() + points_prompt + results_prompt,
         .errors = eof_on_console,
         .status = 2},
        {.label = "grid file missing: nothing else is looked at",
         .answers = "2\nmissing.txt\nr.txt\n",
         .console = dialog(),
         .errors = expected_diagnostic(
             1, "", "Cannot open file 'PLOSKVIN_min1x1.grd': No such file or directory"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "points file missing: no results file is created",
         .answers = ok_answers,
         .before = {{grid_name, grid}},
         .console = dialog(),
         .errors = expected_diagnostic(11, "", "Cannot open file 't.txt': No such file or directory"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "an all-blank points name is the empty name",
         .answers = "2\n   \nr.txt\n",
         .before = {{grid_name, grid}},
         .console = dialog(),
         .errors = expected_diagnostic(11, "", "Cannot open file '': No such file or directory"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "a leading blank is part of the name",
         .answers = "2\n t.txt\nr.txt\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog(),
         .errors = expected_diagnostic(11, "", "Cannot open file ' t.txt': No such file or directory"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "a directory as the points file",
         .answers = "2\nsub\nr.txt\n",
         .before = {{grid_name, grid}},
         .console = dialog(),
         .errors = expected_diagnostic(11, "", "Cannot open file 'sub': Is a directory"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}},
         .setup = [](const WorkDir& dir) { fs::create_directory(dir / "sub"); }},
        {.label = "results file named like the points file",
         .answers = "2\nt.txt\nt.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "A 46.1 14.5\n"}},
         .console = dialog(),
         .errors = expected_diagnostic(20, "", "File already opened in another unit"),
         .status = 2,
         .after = {{"t.txt", "A 46.1 14.5\n"}}},
        {.label = "results file reaching the points file by a hard link",
         .answers = "2\nt.txt\nlink.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "A 46.1 14.5\n"}},
         .console = dialog(),
         .errors = expected_diagnostic(20, "", "File already opened in another unit"),
         .status = 2,
         .after = {{"t.txt", "A 46.1 14.5\n"}},
         .setup = [](const WorkDir& dir) { fs::create_hard_link(dir / "t.txt", dir / "link.txt"); }},
        {.label = "results file reaching the points file by a symbolic link and another path",
         .answers = "2\n./sub/../t.txt\nsym.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "A 46.1 14.5\n"}},
         .console = dialog(),
         .errors = expected_diagnostic(20, "", "File already opened in another unit"),
         .status = 2,
         .after = {{"t.txt", "A 46.1 14.5\n"}},
         .setup =
             [](const WorkDir& dir) {
                 fs::create_directory(dir / "sub");
                 fs::create_symlink("t.txt", dir / "sym.txt");
             }},
        {.label = "points file named like the grid file",
         .answers = "2\n" + grid_name + "\nr.txt\n",
         .before = {{grid_name, grid}},
         .console = dialog(),
         .errors = expected_diagnostic(11, "", "File already opened in another unit"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "a name holding a NUL byte names no file, not the file its first bytes name",
         .answers = "2\n" + grid_name + std::string(1, '\0') + "x\nr.txt\n",
         .before = {{grid_name, grid}},
         .console = dialog(),
         .errors = expected_diagnostic(
             11, "", "Cannot open file '" + grid_name + std::string(1, '\0') + "x': Invalid argument"),
         .status = 2,
         .after = {{"r.txt", std::nullopt}}},
        {.label = "results file reaching the grid file",
         .answers = "2\nt.txt\n./" + grid_name + "\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog(),
         .errors = expected_diagnostic(20, "", "File already opened in another unit"),
         .status = 2,
         .after = {{grid_name, grid}}},
        {.label = "an older results file of a hundred lines is cut behind the header",
         .answers = ok_answers,
         .before = {{grid_name, grid}, {"t.txt", ""}, {"r.txt", old}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}}},
        {.label = "an older results file is untouched when the grid ends early",
         .answers = ok_answers,
         .before = {{grid_name, short_grid()}, {"t.txt", ""}, {"r.txt", old}},
         .console = dialog() + reading_grid,
         .errors = expected_diagnostic(1, grid_name, "End of file"),
         .status = 2,
         .after = {{"r.txt", old}}},
        {.label = "a new results file stays empty when the grid ends early",
         .answers = ok_answers,
         .before = {{grid_name, short_grid()}, {"t.txt", ""}},
         .console = dialog() + reading_grid,
         .errors = expected_diagnostic(1, grid_name, "End of file"),
         .status = 2,
         .after = {{"r.txt", ""}}},
        {.label = "a full device refuses the header",
         .answers = "2\nt.txt\n/dev/full\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog() + reading_grid,
         .errors = expected_diagnostic(20, "/dev/full", "No space left on device"),
         .status = 2},
        {.label = "a file-size limit refuses results held until closing",
         .answers = ok_answers,
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .errors = expected_diagnostic(20, "r.txt", "File too large"),
         .status = 2,
         .options = {.file_size_limit = 20}},
        {.label = "read-only grid and points files are read; a read-only results file is not written",
         .answers = ok_answers,
         .before = {{grid_name, grid}, {"t.txt", ""}, {"r.txt", old}},
         .console = dialog() + reading_grid,
         .errors = expected_diagnostic(20, "r.txt", "Cannot write to file opened for READ"),
         .status = 2,
         .after = {{"r.txt", old}},
         .options = {.as_unprivileged_user = true},
         .setup =
             [](const WorkDir& dir) {
                 for (const char* name : {"PLOSKVIN_min1x1.grd", "t.txt", "r.txt"}) {
                     chmod(dir, name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                 }
             }},
        {.label = "a grid file that may only be written",
         .answers = ok_answers,
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog(),
         .errors = expected_diagnostic(1, grid_name, "Cannot read from file opened for WRITE"),
         .status = 2,
         .after = {{"r.txt", ""}},
         .options = {.as_unprivileged_user = true},
         .setup =
             [](const WorkDir& dir) {
                 chmod(dir, "PLOSKVIN_min1x1.grd",
                       fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
             }},
    };
    return scenarios;
}

// Each scenario of the table is a test of its own.
class RunDialogTable : public ::testing::TestWithParam<Scenario> {};

TEST_P(RunDialogTable, Scenario) { check_scenario(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Whole, RunDialogTable, ::testing::ValuesIn(dialog_scenarios()), ScenarioName());

// Talks to the program through pipes, answering each prompt only once it is on the
// console: a console held back until the program ends would leave the user waiting. Nor
// may the program wait to see whether a line feed follows a carriage return, or give up
// on a console input that has nothing yet to offer.
TEST(RunDialog, EveryPromptIsShownBeforeTheProgramWaits) {
    struct Interaction {
        const char* label;
        std::string line_end;
        bool non_blocking_input;
    };
    const std::vector<Interaction> interactions = {
        {"line feeds", "\n", false},
        {"carriage returns alone", "\r", false},
        {"carriage return and line feed", "\r\n", false},
        {"a console input that never waits", "\n", true},
    };
    // A program that has gone shows as a failed answer, not as the end of this test.
    std::signal(SIGPIPE, SIG_IGN);
    for (const Interaction& interaction : interactions) {
        SCOPED_TRACE(interaction.label);
        WorkDir dir;
        dir.put(grid_name, sample_grid());
        dir.put("t.txt", "");
        int to_program[2];
        int from_program[2];
        ASSERT_EQ(::pipe(to_program), 0);
        ASSERT_EQ(::pipe(from_program), 0);
        if (interaction.non_blocking_input) {
            ASSERT_EQ(::fcntl(to_program[0], F_SETFL, ::fcntl(to_program[0], F_GETFL) | O_NONBLOCK), 0);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(to_program[0], 0);
            ::dup2(from_program[1], 1);
            for (int fd : {to_program[0], to_program[1], from_program[0], from_program[1]}) ::close(fd);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            ::execl(PLOSKVIN_BINARY, "ploskvin", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_program[0]);
        ::close(from_program[1]);

        std::string console;
        // Reads the console until it shows `expected`; false when it falls silent first.
        const auto wait_for = [&](const std::string& expected) {
            while (console.size() < expected.size()) {
                pollfd ready{from_program[0], POLLIN, 0};
                if (::poll(&ready, 1, 10000) <= 0) return false;
                char buffer[4096];
                const ssize_t got = ::read(from_program[0], buffer, sizeof buffer);
                if (got <= 0) return false;
                console.append(buffer, static_cast<std::size_t>(got));
            }
            return console == expected;
        };
        const auto answer = [&](const std::string& text) {
            const std::string line = text + interaction.line_end;
            EXPECT_EQ(::write(to_program[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        };

        EXPECT_TRUE(wait_for(menu())) << console;
        answer("2");
        EXPECT_TRUE(wait_for(menu() + points_prompt)) << console;
        answer("t.txt");
        EXPECT_TRUE(wait_for(menu() + points_prompt + results_prompt)) << console;
        answer("r.txt");
        EXPECT_TRUE(wait_for(dialog_to_points())) << console;
        ::close(to_program[1]);
        ::close(from_program[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(dir.get("r.txt"), results_header);
    }
}

// A batch of runs fed from one answers file or pipe: each run takes its own answer lines
// and leaves the rest, whatever their line ends, to the runs after it.
TEST(RunDialog, RunsSharingOneConsoleInputTakeOnlyTheirOwnAnswers) {
    const std::string answers = "1\r\nt.txt\r\nr1.txt\r\n" "2\nt.txt\nr2.txt\n" "x\r\n";
    for (const bool from_pipe : {false, true}) {
        SCOPED_TRACE(from_pipe ? "pipe" : "regular file");
        WorkDir dir;
        dir.put(grid_name, sample_grid());
        dir.put("t.txt", "");
        dir.put("answers", answers);
        int input = -1;
        if (from_pipe) {
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            ASSERT_EQ(::write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
            ::close(fds[1]);
            input = fds[0];
        } else {
            input = ::open((dir / "answers").c_str(), O_RDONLY);
        }
        ASSERT_GE(input, 0);
        const int console = ::open((dir / "console").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int errors = ::open((dir / "errors").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(console, 0);
        ASSERT_GE(errors, 0);
        for (int run = 1; run <= 2; ++run) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::dup2(input, 0);
                ::dup2(console, 1);
                ::dup2(errors, 2);
                if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
                ::execl(PLOSKVIN_BINARY, "ploskvin", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
        }
        char rest[16];
        const ssize_t left = ::read(input, rest, sizeof rest);
        EXPECT_EQ(std::string(rest, static_cast<std::size_t>(std::max<ssize_t>(left, 0))), "x\r\n");
        for (int fd : {input, console, errors}) ::close(fd);
        EXPECT_EQ(dir.get("console"), dialog_to_points() + dialog_to_points());
        EXPECT_EQ(dir.get("errors"), "");
        EXPECT_EQ(dir.get("r1.txt"), results_header);
        EXPECT_EQ(dir.get("r2.txt"), results_header);
    }
}

}  // namespace
