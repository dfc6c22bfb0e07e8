// Fuzz target: the whole run on a grid text, points bytes and console bytes taken from the
// fuzz input, split at the first two occurrences of the 4 bytes 00 01 02 03 (console, points,
// grid). A slash in the console bytes becomes an underscore, so that every name the dialog
// gets stays inside the run's own folder.
//
// A run ends by returning its exit status, so each input is one run made in this process,
// in a folder of its own, with the console input taken from the input's bytes, the console
// output thrown away and the error stream to a file. Checked afterwards:
// - the exit status is 0 or 2 (a sanitizer report ends the fuzzer on the spot, a run that
//   hangs is one of its time-outs);
// - status 0 leaves at most the floating-point note on the error stream; status 2 the fatal
//   diagnostic;
// - the results file (the one new file in the folder) is empty when the grid could not be
//   read, and otherwise holds exactly the header and one whole line per point record read
//   before the run ended, each line naming its point; the status is 2 exactly when the
//   points ended in a failure. The records and the grid are read here with the library's
//   reader (which the read_list targets check on their own) to know what the run had to do.
// - no new file and status 0 never go together.
#include <cstdlib>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "grid/grid_file.hpp"
#include "in_process_run.hpp"
#include "platform/platform.hpp"
#include "ploskvin/console_field.hpp"
#include "ploskvin/run.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/outcome.hpp"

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
    ploskvin::textio::ValueTextRoom reader;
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

// Empties the run's folder but for the grid and points files, which are written over: a file
// made afresh for every run costs more than the run.
void empty_run_dir() {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(run_dir, ignored)) {
        const std::string name = entry.path().filename().string();
        if ((name == ploskvin::grid::file::name || name == points_name) && entry.is_regular_file(ignored)) continue;
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(entry.path(), ignored);
    }
}

ploskvin::platform::Handle console_output;  // the null device

// One run of the program in the run's folder; its exit status. The error stream goes to
// `errors_file`, emptied first.
int run_once(const std::string& console, const fs::path& errors_file) {
    std::error_code ignored;
    fs::resize_file(errors_file, 0, ignored);
    const ploskvin::platform::Handle errors = ploskvin::testing::created_for_writing(errors_file);
    const int status =
        ploskvin::testing::run_in_folder(run_dir, std::span<const char>(console), console_output, errors);
    (void)ploskvin::platform::close_file(errors);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // TMPDIR names where: a file system in memory makes the runs' files cheaper.
    std::string pattern = (fs::temp_directory_path() / "ploskvin-fuzz-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed");
    base = pattern;
    run_dir = base / "run";
    fs::create_directory(run_dir);
    // The folder goes when the fuzzer ends normally.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    });
    const ploskvin::platform::OpenResult null_device =
        ploskvin::platform::open_file("/dev/null", ploskvin::platform::OpenMode::write_only, false);
    if (!null_device.handle.valid()) fail("cannot open the null device");
    console_output = null_device.handle;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Sections sections = split(std::string_view(reinterpret_cast<const char*>(data), size));
    const Plan plan = plan_run(sections);

    empty_run_dir();
    write_file(run_dir / ploskvin::grid::file::name, sections.grid);
    write_file(run_dir / points_name, sections.points);
    const fs::path errors_file = base / "errors";
    const int status = run_once(sections.console, errors_file);
    const std::string errors = read_file(errors_file);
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
        if (name != ploskvin::grid::file::name && name != points_name) made.push_back(entry.path());
    }
    check(made.size() <= 1, "the run made more than one file");
    check(read_file(run_dir / points_name) == sections.points, "the points file changed");
    check(read_file(run_dir / ploskvin::grid::file::name) == sections.grid, "the grid file changed");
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
