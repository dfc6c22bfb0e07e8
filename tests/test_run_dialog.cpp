// Whole runs up to the point stage: the dialog, the connections and their failures,
// the results header and the cut of an older results file, and refused writes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#endif

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;
namespace fs = std::filesystem;

// Builds 1992 bytes in 100 numbered lines, meant to be longer than the header, so that old text
// left behind a newly written header shows up in a comparison of the whole file.
std::string hundred_lines() {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "old results line " + std::to_string(i) + "\n";
    return text;
}

// A grid file cut short inside its third row.
std::string short_grid() {
    // The cut falls behind 1 + 25 * 2 + 3 = 54 line feeds: the opening line, two rows of 25 lines
    // each and three lines of the next row. The text therefore ends on a whole line, and what is
    // missing is a record, not part of one.
    const std::string grid = sample_grid();
    std::size_t at = 0;
    // Each step moves just past the next line feed. The sample must have at least 54 of them: a
    // failed find gives npos, and npos + 1 wraps to 0, which would start the count again from the
    // top of the text.
    for (int line = 0; line < 1 + 25 * 2 + 3; ++line) at = grid.find('\n', at) + 1;
    return grid.substr(0, at);
}

// Replaces the whole set of permission bits, so a file ends up with exactly those given and keeps
// none from its creation. A failure throws, which stops a scenario from running with permissions
// it did not ask for.
void chmod(const WorkDir& dir, const std::string& name, fs::perms perms) {
    fs::permissions(dir / name, perms, fs::perm_options::replace);
}

// Shared by the scenarios whose answers run out, at the menu or at either name prompt. The
// diagnostic is the same in each of them, and only the expected console text tells where the
// program stopped.
const std::string eof_on_console = expected_diagnostic(5, "stdin", "End of file");

// One entry for each run: the bytes typed, the files before, then the console, errors, exit status
// and files expected after. The initialisers are designated, so they must stay in the order in
// which Scenario declares its members. A file paired with nullopt in the after list is one that
// must not exist. The menu goes by the first character: "12" and "1abc" are taken, while " 1", "3"
// and an empty line each bring the retry.
std::vector<Scenario> dialog_scenarios() {
    const std::string grid = sample_grid();
    // Stands in as the older results file. Scenarios refused before the header is written expect
    // it back byte for byte, and the one that succeeds expects the header alone.
    const std::string old = hundred_lines();
    // The plain dialog: menu choice, points name, results name. Scenarios about something other
    // than the answers use it, so that only the files, permissions or limits differ between them.
    const std::string ok_answers = "2\nt.txt\nr.txt\n";
    // The expectations fix the order of a run. The grid file is connected as unit 1, the points
    // file as 11 and the results file as 20, all before the grid is read, and the header is
    // written only after that. So a missing points file leaves no results file, while a grid that
    // ends early leaves a new results file empty and an older one whole. Swapping any of these
    // steps changes what a failed run leaves on disk.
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
#ifdef _WIN32
        // A path pasted in double quotes (Explorer's "Copy as path") names the file without
        // them: no file name there can hold a double quote.
        {.label = "names in double quotes name the files without them",
         .answers = "2\n\"t.txt\"\n\"r.txt\"\n",
         .before = {{grid_name, grid}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}}},
#else
        {.label = "double quotes are bytes of a name like any other",
         .answers = "2\n\"t.txt\"\n\"r.txt\"\n",
         .before = {{grid_name, grid}, {"\"t.txt\"", ""}, {"t.txt", ""}},
         .console = dialog_to_points(),
         .after = {{"\"r.txt\"", results_header}, {"r.txt", std::nullopt}}},
#endif
        {.label = "a missing file named in double quotes is shown as typed",
         .answers = "2\n\"nothing.txt\"\nr.txt\n",
         .before = {{grid_name, grid}},
         .console = dialog(),
         .errors = expected_diagnostic(11, "", "Cannot open file '\"nothing.txt\"': No such file or directory"),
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
                 // The folder must exist although the path leaves it again: a POSIX system looks
                 // up "sub" before it follows "..", so without it "./sub/../t.txt" would name no
                 // file and the run would fail for another reason.
                 fs::create_directory(dir / "sub");
                 // The target is stored as written and resolved from the folder holding the link,
                 // so the bare name reaches the points file beside it, whatever the working
                 // directory of the test is.
                 fs::create_symlink("t.txt", dir / "sym.txt");
             },
         .not_on_windows = "symbolic links need a privilege there that a user does not have"},
        {.label = "results file reaching the points file by another path",
         .answers = "2\n./sub/../t.txt\nt.txt\n",
         .before = {{grid_name, grid}, {"t.txt", "A 46.1 14.5\n"}},
         .console = dialog(),
         .errors = expected_diagnostic(20, "", "File already opened in another unit"),
         .status = 2,
         .after = {{"t.txt", "A 46.1 14.5\n"}},
         .setup = [](const WorkDir& dir) { fs::create_directory(dir / "sub"); }},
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
         .status = 2,
         .not_on_windows = "Windows has no device that is always full"},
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
         // Under Wine run as root the read-only attribute alone does not refuse writing.
         .options = {.as_unprivileged_user = true, .held_sharing_reading = {"r.txt"}},
         .setup =
             [](const WorkDir& dir) {
                 // All three files become readable by everyone and writable by no one. The grid
                 // and points files must still work like this, and the results file must still
                 // connect: its refusal is expected only at the first write, after the grid has
                 // been read.
                 for (const char* name : {"PLOSKVIN_min1x1.grd", "t.txt", "r.txt"}) {
                     chmod(dir, name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                 }
             }},
        {.label = "a results file that may be neither read nor written",
         .answers = ok_answers,
         .before = {{grid_name, grid}, {"t.txt", ""}, {"r.txt", old}},
         .console = dialog(),
         .errors = expected_diagnostic(20, "", "Cannot open file 'r.txt': Permission denied"),
         .status = 2,
         .after = {{"r.txt", old}},
         .options = {.as_unprivileged_user = true, .held_sharing_nothing = {"r.txt"}},
         .setup = [](const WorkDir& dir) { chmod(dir, "r.txt", fs::perms::none); }},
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
                 // With reading taken away the grid file can still be connected, for writing
                 // alone, so the refusal comes with the first read. By then the results file has
                 // been created, which is why it is expected to be there and empty.
                 chmod(dir, "PLOSKVIN_min1x1.grd",
                       fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
             },
         .not_on_windows = "a file's attributes cannot make it write-only there"},
    };
    return scenarios;
}

// Each scenario of the table is a test of its own.
class RunDialogTable : public ::testing::TestWithParam<Scenario> {};

TEST_P(RunDialogTable, Scenario) { check_scenario(GetParam()); }

// The table is built when gtest registers the tests, one test for each entry. The names that
// ScenarioName gives must be distinct and made of letters, digits and underscores, or gtest
// refuses them.
INSTANTIATE_TEST_SUITE_P(Whole, RunDialogTable, ::testing::ValuesIn(dialog_scenarios()), ScenarioName());

// The program started with both console streams as pipes of this test, for a dialog
// held prompt by prompt.
class Session {
public:
    // Returns with the program already running in the folder of `dir`, which must outlive the
    // session. The files the program is to find have to be put there first.
    Session(const WorkDir& dir, bool non_blocking_input);
    // Ends a program that is still running, as after a failed expectation or an exception in the
    // test, so that none is left behind waiting for input.
    ~Session();
    // A session owns one process and the ends of two pipes. A copy would end the process and close
    // the pipes a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Gives the program bytes to read; false when it takes them no more.
    bool answer(const std::string& bytes);
    // Reads console output until the console shows `expected` whole; false when the
    // program falls silent for ten seconds or shows something else.
    bool wait_for(const std::string& expected);
    // All output since the start, not just what followed the last answer. Texts given to wait_for
    // must therefore grow from prompt to prompt.
    const std::string& console() const { return console_; }
    // Ends the console input and waits for the program; its exit status.
    int finish();

private:
    // Collected by wait_for alone. Output that arrives after its last call is never read.
    std::string console_;
#ifdef _WIN32
    HarnessPipe to_program_;
    HarnessPipe from_program_;
    OwnedHandle process_;
#else
    int to_program_[2] = {-1, -1};
    int from_program_[2] = {-1, -1};
    // Above zero while there is a child to stop and wait for. Both finish and the destructor go by
    // it.
    pid_t child_ = -1;
#endif
};

#ifdef _WIN32
Session::Session(const WorkDir& dir, bool /*non_blocking_input: pipes there always wait*/)
    : to_program_(make_inheritable_pipe(ChildUse::reads)), from_program_(make_inheritable_pipe(ChildUse::writes)) {
    // The error stream goes into the same pipe as the console, so a diagnostic written during the
    // dialog makes the next wait_for fail instead of passing unseen.
    process_ = start_program(dir.path(), to_program_.read_end.get(), from_program_.write_end.get(),
                             from_program_.write_end.get());
    // The program has its own copies of these two ends by now. If the test kept its copies open,
    // the pipes would not break when the program ends, and neither a read nor a write here could
    // notice that it has gone.
    to_program_.read_end.reset();
    from_program_.write_end.reset();
}

// After finish the handle is empty and nothing is left to do. Otherwise the program is stopped,
// and waiting for it makes sure that it no longer holds files in the work folder when that is
// removed.
Session::~Session() {
    if (process_) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), INFINITE);
    }
}

// A partial write counts as a failure too, since the program would then be waiting for the rest of
// a line.
bool Session::answer(const std::string& bytes) {
    DWORD put = 0;
    return ::WriteFile(to_program_.write_end.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                       nullptr) &&
           put == bytes.size();
}

// An anonymous pipe has no read with a time limit, so the pipe is looked into every 10 ms and read
// only when something is there. The waits within one call are added up, and 1000 of them reach the
// limit of 10000 ms.
bool Session::wait_for(const std::string& expected) {
    for (int waited = 0; console_.size() < expected.size();) {
        DWORD available = 0;
        // Looking fails once the program has ended and its output has been read to the end, so its
        // early death is reported at once and not after the full wait.
        if (!::PeekNamedPipe(from_program_.read_end.get(), nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) {
            if (waited >= 10000) return false;
            ::Sleep(10);
            waited += 10;
            continue;
        }
        char buffer[4096];
        DWORD got = 0;
        // Cannot block, as bytes are known to be there; it returns with what has arrived, even if
        // that is less than the buffer holds.
        if (!::ReadFile(from_program_.read_end.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
        console_.append(buffer, got);
    }
    // The loop ends on length alone, so the text is compared only here. A byte too many fails as
    // surely as a wrong one: a prompt shown too early is caught.
    return console_ == expected;
}

// The input is closed before the wait, so a program still asking for answers meets the end of its
// input and cannot keep the test waiting for ever.
int Session::finish() {
    to_program_.write_end.reset();
    from_program_.read_end.reset();
    const int status = wait_program(process_);
    process_.reset();
    return status;
}
#else
// Ignoring SIGPIPE holds for the whole test process from here on, and it passes through exec to
// the program as well: a write to a closed pipe then returns an error on either side and kills
// neither.
Session::Session(const WorkDir& dir, bool non_blocking_input) {
    // A program that has gone shows as a failed answer, not as the end of this test.
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(to_program_) != 0 || ::pipe(from_program_) != 0) throw std::runtime_error("pipe failed");
    // The mode belongs to the open pipe end and not to the descriptor number, so setting it before
    // the fork is enough: descriptor 0 of the child shares it. The writing end is a separate one
    // and goes on blocking.
    if (non_blocking_input &&
        ::fcntl(to_program_[0], F_SETFL, ::fcntl(to_program_[0], F_GETFL) | O_NONBLOCK) != 0) {
        throw std::runtime_error("fcntl failed");
    }
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::dup2(to_program_[0], 0);
        ::dup2(from_program_[1], 1);
        // Descriptors 0 and 1 now refer to the pipes, so the originals can go. The writing end of
        // the input matters most: a child that kept it would never see its own input end after
        // finish closes the other copy.
        for (int fd : {to_program_[0], to_program_[1], from_program_[0], from_program_[1]}) ::close(fd);
        // Leaves by _exit, so the copied test process neither runs exit handlers nor flushes
        // buffered output a second time. Status 127 marks a program that could not be started.
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::execl(program_path().c_str(), "ploskvin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(to_program_[0]);
    ::close(from_program_[1]);
}

// A child that finish has already waited for is marked -1 and left alone, as its number may belong
// to another process by now. Waiting after the kill keeps it from staying behind as a zombie.
Session::~Session() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
}

// A program that has gone makes the write return -1, which differs from any size and so gives
// false.
bool Session::answer(const std::string& bytes) {
    return ::write(to_program_[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool Session::wait_for(const std::string& expected) {
    while (console_.size() < expected.size()) {
        pollfd ready{from_program_[0], POLLIN, 0};
        // The ten seconds start anew with each piece of output, so a slow program passes as long
        // as it keeps writing. A timeout gives 0 and an error -1, and both end the wait.
        if (::poll(&ready, 1, 10000) <= 0) return false;
        char buffer[4096];
        const ssize_t got = ::read(from_program_[0], buffer, sizeof buffer);
        // Zero means that the program has closed its console, normally by ending, so no more text
        // can come.
        if (got <= 0) return false;
        console_.append(buffer, static_cast<std::size_t>(got));
    }
    return console_ == expected;
}

// To be called once, as it closes the pipe ends and waits for the child. The input is closed
// before the wait, or a program still reading would keep both sides waiting.
int Session::finish() {
    ::close(to_program_[1]);
    ::close(from_program_[0]);
    int status = 0;
    ::waitpid(child_, &status, 0);
    // Tells the destructor that the child has been waited for.
    child_ = -1;
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one; it stands for a
    // program ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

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
    std::vector<Interaction> interactions = {
        {"line feeds", "\n", false},
        {"carriage returns alone", "\r", false},
        {"carriage return and line feed", "\r\n", false},
    };
#ifndef _WIN32
    // Windows has no non-blocking mode for an anonymous pipe.
    interactions.push_back({"a console input that never waits", "\n", true});
#endif
    // Each way of ending lines gets a folder and a program of its own, so a results file left by
    // one cannot satisfy the next.
    for (const Interaction& interaction : interactions) {
        SCOPED_TRACE(interaction.label);
        WorkDir dir;
        dir.put(grid_name, sample_grid());
        dir.put("t.txt", "");
        Session session(dir, interaction.non_blocking_input);
        // Adds the line end under test to each answer and sends both in one write. With the
        // carriage return and line feed pair, the line feed must not count as an empty answer to
        // the next prompt: after "2" it would be taken as an empty points name.
        const auto answer = [&](const std::string& text) {
            EXPECT_TRUE(session.answer(text + interaction.line_end));
        };
        // The program is silent once it waits for an answer, so reaching this text proves that it
        // was written out and not held in a buffer.
        EXPECT_TRUE(session.wait_for(menu())) << session.console();
        answer("2");
        EXPECT_TRUE(session.wait_for(menu() + points_prompt)) << session.console();
        answer("t.txt");
        EXPECT_TRUE(session.wait_for(menu() + points_prompt + results_prompt)) << session.console();
        answer("r.txt");
        // The console input is still open here. With carriage returns alone, the program has to go
        // on after "r.txt" and its "\r", with no further byte and no end of input to help it.
        EXPECT_TRUE(session.wait_for(dialog_to_points())) << session.console();
        EXPECT_EQ(session.finish(), 0);
        // Read only after the program has ended, when its buffered results are in the file. The
        // points file is empty, so the header is all there is.
        EXPECT_EQ(dir.get("r.txt"), results_header);
    }
}

// A points-file name typed with č, š and ž opens the file of that name: the bytes typed are
// those of the console's input code page (UTF-8 elsewhere).
TEST(RunDialog, NamesWithLettersBeyondAsciiOpenTheFileMeant) {
#ifdef _WIN32
    // Gives 0 when the process has no console; the system's ANSI code page then takes its place.
    UINT code_page = ::GetConsoleCP();
    if (code_page == 0) code_page = ::GetACP();
    // No best fit: a c standing in for a c with caron would name another file.
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // Gives the bytes a user would type for the name, or nothing when the code page lacks one of
    // its letters.
    const auto in_code_page = [&](const std::wstring& wide) -> std::optional<std::string> {
        BOOL lossy = FALSE;
        const int size = static_cast<int>(wide.size());
        // The first call only measures the length and reports a replaced letter. For UTF-8 both
        // the flags and the pointer to that report must be zero, or the call fails.
        const int length = ::WideCharToMultiByte(code_page, flags, wide.c_str(), size, nullptr, 0, nullptr,
                                                 code_page == CP_UTF8 ? nullptr : &lossy);
        if (length <= 0 || lossy) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(length), '\0');
        ::WideCharToMultiByte(code_page, flags, wide.c_str(), size, bytes.data(), length, nullptr, nullptr);
        return bytes;
    };
    // točke-šž.txt, or šž-tocke.txt in a Western code page (1252 has no c with caron).
    std::wstring name = L"to\u010Dke-\u0161\u017E.txt";
    std::optional<std::string> typed = in_code_page(name);
    if (!typed) {
        name = L"\u0161\u017E-tocke.txt";
        typed = in_code_page(name);
    }
    if (!typed) GTEST_SKIP() << "the console's code page " << code_page << " has no s and z with caron";
    // Built from the wide name, so the file on disk has the letters meant, whatever the code page.
    // Only the typed answer passes through the conversion.
    const fs::path file_name(name);
#else
    // In UTF-8 the bytes C4 8D are č, C5 A1 are š and C5 BE are ž.
    const std::optional<std::string> typed = "to\xC4\x8D" "ke-\xC5\xA1\xC5\xBE.txt";
    const fs::path file_name(*typed);
#endif
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    write_file(dir.path() / file_name, "LJ 46.05 14.5\n");
    const RunResult run = run_program(dir, "1\n" + *typed + "\nr.txt\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
    // Compares the header and the nine characters after it: two blanks, "LJ" and five blanks. That
    // is enough to show that the one point of the file with the special name was read; its
    // computed values are left out.
    EXPECT_EQ(dir.get("r.txt").substr(0, results_header.size() + 9), results_header + "  LJ     ");
}

// A batch of runs fed from one answers file or pipe: each run takes its own answer lines
// and leaves the rest, whatever their line ends, to the runs after it.
TEST(RunDialog, RunsSharingOneConsoleInputTakeOnlyTheirOwnAnswers) {
    // Three lines for the first run, three for the second and three bytes, "x\r\n", for neither:
    // 36 bytes in all. The first run's lines end in CR LF, so a line feed left over from "r1.txt"
    // would reach the second run as an empty menu answer.
    const std::string answers = "1\r\nt.txt\r\nr1.txt\r\n" "2\nt.txt\nr2.txt\n" "x\r\n";
    // A program that reads ahead can step back in a regular file but not in a pipe, so both are
    // tried. From a pipe it must take no byte beyond its own answers.
    for (const bool from_pipe : {false, true}) {
        SCOPED_TRACE(from_pipe ? "pipe" : "regular file");
        WorkDir dir;
        dir.put(grid_name, sample_grid());
        dir.put("t.txt", "");
        dir.put("answers", answers);
#ifdef _WIN32
        // Inherited handles share their file position, as descriptors do.
        OwnedHandle input;
        if (from_pipe) {
            HarnessPipe pipe = make_inheritable_pipe(ChildUse::reads);
            DWORD put = 0;
            ASSERT_TRUE(::WriteFile(pipe.write_end.get(), answers.data(), static_cast<DWORD>(answers.size()), &put,
                                    nullptr));
            input = std::move(pipe.read_end);
        } else {
            input = open_inheritable(dir / "answers", ChildUse::reads);
        }
        // Opened for appending, so the second run's output follows the first's, and inheritable,
        // so that the programs can use the handle.
        const auto appending = [&](const char* name) {
            SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            return OwnedHandle(::CreateFileW((dir / name).wstring().c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        };
        OwnedHandle console = appending("console");
        OwnedHandle errors = appending("errors");
        ASSERT_TRUE(input && console && errors);
        // One run at a time: the second may start only when the first has taken its lines, as both
        // read from the same input.
        for (int run = 1; run <= 2; ++run) {
            const OwnedHandle process = start_program(dir.path(), input.get(), console.get(), errors.get());
            EXPECT_EQ(wait_program(process), 0) << "run " << run;
        }
        // The test holds the pipe's writing end: read only what is there.
        char rest[16];
        // Stays 0 when nothing is there to read; the comparison below then sees an empty text and
        // fails.
        DWORD left = 0;
        if (from_pipe) {
            DWORD available = 0;
            ::PeekNamedPipe(input.get(), nullptr, 0, nullptr, &available, nullptr);
            if (available > 0) ::ReadFile(input.get(), rest, std::min<DWORD>(available, sizeof rest), &left, nullptr);
        } else {
            ::ReadFile(input.get(), rest, sizeof rest, &left, nullptr);
        }
        EXPECT_EQ(std::string(rest, left), "x\r\n");
        // The files are closed before they are read back and before the folder goes: the output
        // handles do not share deletion, so Windows would refuse to remove the files while they
        // are open.
        input.reset();
        console.reset();
        errors.reset();
#else
        int input = -1;
        if (from_pipe) {
            int fds[2];
            // The whole batch is written before a program is there to read it. That works because
            // 36 bytes fit into the pipe's buffer; a batch larger than the buffer would block here
            // for ever.
            ASSERT_EQ(::pipe(fds), 0);
            ASSERT_EQ(::write(fds[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
            ::close(fds[1]);
            input = fds[0];
        } else {
            // Opened once for both runs: forked children share the file offset with the test, so
            // each run starts where the one before it stopped, and the read at the end starts
            // behind the second.
            input = ::open((dir / "answers").c_str(), O_RDONLY);
        }
        ASSERT_GE(input, 0);
        // The same open file serves both runs and each write goes to its end, so the outputs
        // follow one another in the order of the runs.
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
                ::execl(program_path().c_str(), "ploskvin", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // Waiting before the next fork keeps the two runs from taking each other's lines.
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
        }
        // Has room for more than the three bytes expected, so answers that the second run failed
        // to take would show up in the comparison as well.
        char rest[16];
        const ssize_t left = ::read(input, rest, sizeof rest);
        // A failed read gives -1, which would turn into a huge length if converted as it is.
        // Raised to 0 it makes an empty text, and the comparison fails in the ordinary way.
        EXPECT_EQ(std::string(rest, static_cast<std::size_t>(std::max<ssize_t>(left, 0))), "x\r\n");
        for (int fd : {input, console, errors}) ::close(fd);
#endif
        // Two plain dialogs and nothing between them: a leftover line feed taken as an answer
        // would have added a retry and another menu.
        EXPECT_EQ(dir.get("console"), dialog_to_points() + dialog_to_points());
        EXPECT_EQ(dir.get("errors"), "");
        EXPECT_EQ(dir.get("r1.txt"), results_header);
        EXPECT_EQ(dir.get("r2.txt"), results_header);
    }
}

}  // namespace
