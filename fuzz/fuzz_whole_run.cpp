// Fuzz target: the whole run on a grid text, points bytes and console bytes taken from the
// fuzz input, split at the first two occurrences of the 4 bytes 00 01 02 03 (console, points,
// grid). A slash in the console bytes becomes an underscore, so that every name the dialog
// gets stays inside the run's own folder.
//
// The run ends its process, so each input runs in a child process of its own (the program's
// code, in the fuzzer's process image as it was at the start, with the console input from a
// file and the console output thrown away). The child hands its coverage counters back when it ends, so that the
// fuzzer is steered by what the run did. Checked afterwards:
// - the exit status is 0 or 2 (a sanitizer report, a signal, a hang are none of them);
// - status 0 leaves at most the floating-point note on the error stream; status 2 the fatal
//   diagnostic;
// - the results file (the one new file in the folder) is empty when the grid could not be
//   read, and otherwise holds exactly the header and one whole line per point record read
//   before the run ended, each line naming its point; the status is 2 exactly when the
//   points ended in a failure. The records and the grid are read here with the library's
//   reader (which the read_list targets check on their own) to know what the run had to do.
// - no new file and status 0 never go together.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "ploskvin/console_field.hpp"
#include "ploskvin/grid_stage.hpp"
#include "ploskvin/run.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/units.hpp"

// ---------------------------------------------------------------------------------------
// Coverage of the child, handed back through shared memory when the run ends its process.
// The fuzzer learns where its counters lie when the instrumented code registers them (the
// target is linked with --wrap for that call and for _Exit, through which the run ends).
extern "C" {
void __real___sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
[[noreturn]] void __real__Exit(int status);
}

namespace {

std::uint8_t* counters = nullptr;
std::size_t counter_count = 0;

struct SharedCoverage {
    int copied = 0;
    std::uint8_t counters[1];  // as many as the fuzzer has
};
SharedCoverage* shared = nullptr;

}  // namespace

extern "C" void __wrap___sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop) {
    // One instrumented module: the program is linked statically.
    if (counters == nullptr && start < stop) {
        counters = start;
        counter_count = static_cast<std::size_t>(stop - start);
    }
    __real___sanitizer_cov_8bit_counters_init(start, stop);
}

extern "C" [[noreturn]] void __wrap__Exit(int status) {
    if (shared != nullptr && counters != nullptr) {
        std::memcpy(shared->counters, counters, counter_count);
        shared->copied = 1;
    }
    __real__Exit(status);
}

namespace {

using ploskvin::fuzz::check;
using ploskvin::fuzz::fail;
using ploskvin::textio::ByteSource;
using ploskvin::textio::ListItem;
using ploskvin::textio::Status;
namespace fs = std::filesystem;

const std::string results_header = "  Tocka      Fi        Lamdba        N  Interpolacija\r\n\r\n";
const std::string outside_text = "  Tocka zunaj grida - interpolacija ni mozna\r\n";
constexpr std::size_t result_line_size = 50;  // with CR LF
constexpr const char* points_name = "t.txt";

fs::path base;      // the target's own folder
fs::path run_dir;   // the run's working folder, emptied before each run

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path.string());
}

struct Sections {
    std::string console;
    std::string points;
    std::string grid;
};

Sections split(std::string_view bytes) {
    static constexpr std::string_view mark("\x00\x01\x02\x03", 4);
    Sections sections;
    const std::size_t first = bytes.find(mark);
    sections.console = std::string(bytes.substr(0, first));
    if (first != std::string_view::npos) {
        const std::string_view after = bytes.substr(first + mark.size());
        const std::size_t second = after.find(mark);
        sections.points = std::string(after.substr(0, second));
        if (second != std::string_view::npos) sections.grid = std::string(after.substr(second + mark.size()));
    }
    std::replace(sections.console.begin(), sections.console.end(), '/', '_');
    return sections;
}

// What the run had to do, worked out with the library's readers on the same bytes.
struct Plan {
    bool dialog_done = false;  // menu answer and both names read
    bool spline = false;
    bool grid_loads = false;
    std::vector<std::array<char, 6>> names;  // of the points that get a line
    bool points_fail = false;                // the points end in a failure, not at their end
};

Plan plan_run(const Sections& sections) {
    Plan plan;
    ByteSource console(std::span<const char>(sections.console.data(), sections.console.size()));
    std::string field;
    for (;;) {
        if (ploskvin::run::read_field(console, 1, field).status != Status::done) return plan;
        if (!field.empty() && (field[0] == '1' || field[0] == '2')) break;
    }
    plan.spline = field[0] == '2';
    for (int name = 0; name < 2; ++name) {
        if (ploskvin::run::read_field(console, ploskvin::run::whole_record, field).status != Status::done) return plan;
    }
    plan.dialog_done = true;

    ByteSource grid(std::span<const char>(sections.grid.data(), sections.grid.size()));
    ploskvin::textio::ListReader reader;
    std::array<double, 241> row{};
    std::array<ListItem, 241> row_items;
    for (std::size_t j = 0; j < row.size(); ++j) row_items[j] = ListItem::of(row[j]);
    if (!ploskvin::textio::read_list(grid, std::span<const ListItem>(row_items.data(), 4), reader).ok()) return plan;
    for (int k = 0; k < 121; ++k) {
        if (!ploskvin::textio::read_list(grid, row_items, reader).ok()) return plan;
    }
    plan.grid_loads = true;

    ByteSource points(std::span<const char>(sections.points.data(), sections.points.size()));
    std::array<char, 6> name{' ', ' ', ' ', ' ', ' ', ' '};
    double lat = 0;
    double lon = 0;
    const std::array<ListItem, 3> items{ListItem::of(std::span<char>(name)), ListItem::of(lat), ListItem::of(lon)};
    for (;;) {
        const ploskvin::textio::Outcome outcome = ploskvin::textio::read_list(points, items, reader);
        if (outcome.status == Status::end_of_file) break;
        if (outcome.status == Status::failure) {
            plan.points_fail = true;
            break;
        }
        if (lat == 0 || lon == 0) break;
        plan.names.push_back(name);
    }
    return plan;
}

void empty_run_dir() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(run_dir, ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(entry.path(), ignored);
    }
}

[[noreturn]] void run_child(const fs::path& console_file, const fs::path& errors_file) {
    const int in = ::open(console_file.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(run_dir.c_str()) != 0) __real__Exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(in);
    ::close(out);
    ::close(err);
    // As in the program's main: the grid store and the unit table for the whole run.
    static ploskvin::run::RunState state;
    static ploskvin::textio::Units units;
    ploskvin::run::run(units, state);
}

// Waits for the child for at most `seconds`; -1 when it had to be killed.
int wait_for(pid_t child, int seconds) {
    const int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pid_fd >= 0) {
        pollfd ready{pid_fd, POLLIN, 0};
        const int count = ::poll(&ready, 1, seconds * 1000);
        ::close(pid_fd);
        if (count == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return -1;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) fail("waitpid failed");
    }
    return status;
}

// Forking the fuzzer itself costs more the more memory it holds, and it holds more and more
// as it runs. So the runs start from a small copy of it made at the start: this starter waits
// for a byte, starts one run, and answers with its wait status (-1: killed after 20 seconds).
int to_starter = -1;
int from_starter = -1;

[[noreturn]] void starter(int requests, int answers, const fs::path& console_file, const fs::path& errors_file) {
    for (;;) {
        char request = 0;
        ssize_t got = 0;
        do got = ::read(requests, &request, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1) {
            // The fuzzer has ended, whichever way: the folder goes.
            std::error_code ignored;
            fs::remove_all(base, ignored);
            __real__Exit(0);
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(requests);
            ::close(answers);
            run_child(console_file, errors_file);
        }
        const int status = child < 0 ? -2 : wait_for(child, 20);
        if (::write(answers, &status, sizeof status) != static_cast<ssize_t>(sizeof status)) __real__Exit(0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/ploskvin-fuzz-run-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fail("mkdtemp failed");
    base = pattern;
    run_dir = base / "run";
    fs::create_directory(run_dir);
    const std::size_t size = sizeof(SharedCoverage) + counter_count;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) shared = static_cast<SharedCoverage*>(memory);
    int requests[2];
    int answers[2];
    if (::pipe(requests) != 0 || ::pipe(answers) != 0) fail("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        ::close(requests[1]);
        ::close(answers[0]);
        starter(requests[0], answers[1], base / "console", base / "errors");
    }
    ::close(requests[0]);
    ::close(answers[1]);
    to_starter = requests[1];
    from_starter = answers[0];
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Sections sections = split(std::string_view(reinterpret_cast<const char*>(data), size));
    const Plan plan = plan_run(sections);

    empty_run_dir();
    write_file(run_dir / ploskvin::run::grid_file_name, sections.grid);
    write_file(run_dir / points_name, sections.points);
    const fs::path errors_file = base / "errors";
    write_file(base / "console", sections.console);

    if (shared != nullptr) shared->copied = 0;
    const char request = 1;
    int wait_status = 0;
    // The fuzzer's own timer interrupts calls that wait.
    ssize_t sent = 0;
    do sent = ::write(to_starter, &request, 1);
    while (sent < 0 && errno == EINTR);
    ssize_t got = 0;
    do got = ::read(from_starter, &wait_status, sizeof wait_status);
    while (got < 0 && errno == EINTR);
    if (sent != 1 || got != static_cast<ssize_t>(sizeof wait_status)) fail("the process that starts the runs is gone");
    check(wait_status != -2, "fork failed");
    if (shared != nullptr && shared->copied != 0) {
        for (std::size_t i = 0; i < counter_count; ++i) counters[i] = std::max(counters[i], shared->counters[i]);
    }
    check(wait_status != -1, "the run did not end within 20 seconds");
    const std::string errors = read_file(errors_file);
    check(WIFEXITED(wait_status), "the run was ended by signal " + std::to_string(WTERMSIG(wait_status)) + "\n" + errors);
    const int status = WEXITSTATUS(wait_status);
    check(status == 0 || status == 2, "exit status " + std::to_string(status) + "\n" + errors);

    if (status == 0) {
        check(errors.empty() || (errors.starts_with("Note: The following floating-point exceptions are signalling:") &&
                                 errors.find('\n') == errors.size() - 1),
              "a normal end wrote more than the floating-point note: " + errors);
    } else {
        check(errors.starts_with("At line ") && errors.find("\nPLOSKVIN run-time error: ") != std::string::npos &&
                  errors.find("\n\nError termination. Backtrace:\n") != std::string::npos,
              "status 2 without the fatal diagnostic: " + errors);
    }

    // The results file is the one file the run made.
    std::vector<fs::path> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(run_dir)) {
        const std::string name = entry.path().filename().string();
        if (name != ploskvin::run::grid_file_name && name != points_name) made.push_back(entry.path());
    }
    check(made.size() <= 1, "the run made more than one file");
    check(read_file(run_dir / points_name) == sections.points, "the points file changed");
    check(read_file(run_dir / ploskvin::run::grid_file_name) == sections.grid, "the grid file changed");
    if (made.empty()) {
        check(status == 2, "a normal end without a results file");
        return 0;
    }
    check(plan.dialog_done, "a results file although the dialog could not end");
    const std::string results = read_file(made[0]);
    if (!plan.grid_loads) {
        check(status == 2, "a grid that cannot be read, and status 0");
        check(results.empty(), "results written although the grid cannot be read");
        return 0;
    }
    check(results.starts_with(results_header), "the results file does not begin with the header");
    std::size_t at = results_header.size();
    for (std::size_t k = 0; k < plan.names.size(); ++k) {
        const std::size_t end = results.find("\r\n", at);
        check(end != std::string::npos, "line " + std::to_string(k + 1) + " of the points is missing or not whole");
        const std::string line = results.substr(at, end + 2 - at);
        at = end + 2;
        check(line.compare(0, 2, "  ") == 0 && line.compare(2, 5, plan.names[k].data(), 5) == 0,
              "line " + std::to_string(k + 1) + " names another point: " + line);
        const bool outside = line.size() == 2 + 5 + 2 + 22 + outside_text.size() && line.ends_with(outside_text);
        // Name, coordinates, N, five blanks, the method's tag.
        const bool result = line.size() == result_line_size && line.compare(41, 5, "     ") == 0 &&
                            (line.compare(46, 2, " B") == 0 || (plan.spline && line.compare(46, 2, " S") == 0));
        check(outside || result, "line " + std::to_string(k + 1) + " is neither a result nor an outside line: " + line);
    }
    check(at == results.size(), "more lines than point records: " + results.substr(at));
    check(status == (plan.points_fail ? 2 : 0), "status " + std::to_string(status) + " after points that " +
                                                    (plan.points_fail ? "fail" : "end normally"));
    return 0;
}
