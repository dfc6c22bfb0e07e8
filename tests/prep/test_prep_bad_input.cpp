// ploskvin-prep under bad input: no file destroyed, nothing nonsensical accepted, reading
// bounded by the work. Each case is a fault that was once there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "grid/grid.hpp"
#include "grid/points.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/exports/angles.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/heights.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "prep_sources.hpp"
#include "run_harness.hpp"

namespace {

using namespace ploskvin::testing;
using ploskvin::prep::GeoidSource;
using ploskvin::prep::PrepError;

// The message of the PrepError that `action` throws, or "no error".
template <typename Action>
std::string error_of(Action action) {
    try {
        action();
    } catch (const PrepError& error) {
        return error.what();
    }
    return "no error";
}

#ifndef _WIN32
// ---------------------------------------------------------------------------------------
// Nothing destroyed: each case sets files up with a shell, runs the command there, and
// every file it names must hold afterwards the bytes it held before (links followed).

// Who may run a case: some faults exist only for a normal user (a folder it may not write),
// some only for root (a device node made in the work directory, and the system's own
// /dev/stdout, which only root could replace: named there in a /dev of the case's own, a
// file system in memory mounted in a private mount namespace, so that the machine's /dev is
// never at stake).
enum class Runner { anyone, root, normal_user, root_private_dev };

// Runs the command (the words after it) in a mount namespace of its own whose /dev is an
// empty file system in memory holding stdout -> /proc/self/fd/1 and the null device; then
// ends with status 99 unless /dev/stdout is still that link and nothing else was made there.
// Nothing runs unless the namespace and its /dev are there.
const std::string private_dev =
    "unshare --mount --propagation private sh -c '"
    "mount -t tmpfs ploskvin-test /dev && ln -s /proc/self/fd/1 /dev/stdout && mknod -m 666 /dev/null c 1 3 && "
    "{ \"$0\" \"$@\"; status=$?; "
    "[ \"$(readlink /dev/stdout)\" = /proc/self/fd/1 ] && [ \"$(ls /dev)\" = \"$(printf \"null\\nstdout\")\" ] "
    "|| status=99; exit $status; }' ";

bool private_mount_namespaces() {
    return std::system("unshare --mount --propagation private true >/dev/null 2>&1") == 0;
}

struct FileCase {
    std::string label;
    std::string setup;      // shell commands in the work directory
    std::string arguments;  // of ploskvin-prep
    int status;
    std::string err_part;
    std::vector<std::string> kept;   // files whose bytes must not change
    std::vector<std::string> links;  // symbolic links that must still be links
    std::vector<std::string> after;  // every name the directory holds afterwards, but the three inputs
    std::string streams = ">prep.err 2>&1";
    Runner runner = Runner::anyone;
    std::vector<std::pair<std::string, std::string>> holds = {};  // files, and a text each holds afterwards
};

// `base` with ".part", ".part2" ... ".part100", as earlier runs left them.
std::vector<std::string> old_parts(const std::string& base) {
    std::vector<std::string> names{base + ".part"};
    for (int k = 2; k <= 100; ++k) names.push_back(base + ".part" + std::to_string(k));
    return names;
}

std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

TEST(PrepFiles, NoFileIsDestroyed) {
    const std::string gtx = "src.gtx";
    const std::string heights = "heights in.csv ";
    const std::string full = ">/dev/full 2>prep.err";
    const std::string full_report = "cannot write to standard output: No space left on device";
    const std::string forward_bilinear = "\"" PLOSKVIN_PREP_BINARY "\" heights in.csv out.csv --to egm2008 --method bilinear >/dev/null";
    const std::vector<FileCase> cases{
        {"a source named like the output's temporary file", "cp src.gtx x.part", "make-grid x.part --out x", 0, "",
         {"x.part"}, {}, {"x", "x.part"}},
        {"a temporary name taken by a symbolic link", "echo victim >victim && ln -s victim out.grd.part",
         "make-grid src.gtx --out out.grd", 0, "", {"victim"}, {"out.grd.part"}, {"out.grd", "out.grd.part", "victim"}},
        {"a temporary name taken by a hard link", "echo victim >victim && ln victim out.grd.part",
         "make-grid src.gtx --out out.grd", 0, "", {"victim", "out.grd.part"}, {},
         {"out.grd", "out.grd.part", "victim"}},
        {"a dangling symbolic link as the output, without --force", "ln -s nowhere out.grd",
         "make-grid src.gtx --out out.grd", 2, "out.grd: cannot write: a symbolic link is never replaced", {},
         {"out.grd"}, {"out.grd"}},
        {"a dangling symbolic link as the output, with --force", "ln -s nowhere out.grd",
         "make-grid src.gtx --out out.grd --force", 2, "out.grd: cannot write: a symbolic link is never replaced", {},
         {"out.grd"}, {"out.grd"}},
        {"a symbolic link to a regular file, with --force", "echo old >target.csv && ln -s target.csv out.csv",
         heights + "out.csv --force", 2, "out.csv: cannot write: a symbolic link is never replaced, whatever it leads to",
         {"target.csv"}, {"out.csv"}, {"out.csv", "target.csv"}},
        // As /dev/stdout is, for root's run with its output sent to a file.
        {"a symbolic link to the standard output, with --force", "ln -s /proc/self/fd/1 stdout",
         heights + "stdout --force", 2, "stdout: cannot write: a symbolic link is never replaced", {}, {"stdout"},
         {"stdout"}},
        {"/dev/stdout itself as root, with --force (in a /dev of its own)", "", heights + "/dev/stdout --force", 2,
         "/dev/stdout: cannot write: a symbolic link is never replaced, whatever it leads to", {}, {}, {},
         ">prep.err 2>&1", Runner::root_private_dev},
        {"/dev/stdout itself as root, without --force (in a /dev of its own)", "", heights + "/dev/stdout", 2,
         "/dev/stdout: cannot write: a symbolic link is never replaced", {}, {}, {}, ">prep.err 2>&1",
         Runner::root_private_dev},
        {"a hard link as the output, with --force: only the name itself is replaced",
         "echo old >other.csv && ln other.csv out.csv", heights + "out.csv --force", 0, "wrote out.csv",
         {"other.csv"}, {}, {"other.csv", "out.csv"}},
        {"a pipe as the output, even with --force", "mkfifo out.grd", "make-grid src.gtx --out out.grd --force", 2,
         "out.grd: cannot write: a pipe is never replaced", {}, {}, {"out.grd"}},
        {"the null device as the output, even with --force", "", heights + "/dev/null --force", 2,
         "/dev/null: cannot write: a device is never replaced", {}, {}, {}},
        {"a device node as the output, even with --force", "mknod dev c 1 3", heights + "dev --force", 2,
         "dev: cannot write: a device is never replaced", {}, {}, {"dev"}, ">prep.err 2>&1", Runner::root},
        {"a folder as the output, even with --force", "mkdir out.csv", heights + "out.csv --force", 2,
         "out.csv: cannot write: a folder is never replaced", {}, {}, {"out.csv"}},
        {"a folder it may not write", "mkdir ro && chmod 555 ro", heights + "ro/out.csv", 2,
         "ro/out.csv: cannot write: cannot create ro/out.csv.part-", {}, {}, {"ro"}, ">prep.err 2>&1",
         Runner::normal_user},
        {"the source as the output", "", "make-grid src.gtx --out src.gtx --force", 2,
         "the same file as the input src.gtx", {"src.gtx"}, {}, {}},
        {"the source through a symbolic link as the output", "ln -s src.gtx same.gtx",
         "make-grid src.gtx --out same.gtx --force", 2, "the same file as the input", {"src.gtx"}, {"same.gtx"},
         {"same.gtx"}},
        {"the export as the output", "printf 'A 46.1 14.5\\n' >in.txt", "convert-points in.txt in.txt --force", 2,
         "the same file as the input in.txt", {"in.txt"}, {}, {"in.txt"}},
        {"the export through a hard link as the output", "printf 'A 46.1 14.5\\n' >in.txt && ln in.txt out.txt",
         "convert-points in.txt out.txt --force", 2, "the same file as the input", {"in.txt", "out.txt"}, {},
         {"in.txt", "out.txt"}},
        {"an export it cannot read (a folder)", "mkdir in.txt && echo old >old.txt",
         "convert-points in.txt old.txt --force", 2, "in.txt: cannot read: a folder", {"old.txt"}, {},
         {"in.txt", "old.txt"}},
        {"an export without a point", "echo Tocka >in.txt && echo old >old.txt",
         "convert-points in.txt old.txt --force", 1, "no point to write: old.txt is not written", {"old.txt", "in.txt"},
         {}, {"in.txt", "old.txt"}},
        {"a write refused by a file-size limit", "echo old >out.grd && ulimit -f 8",
         "make-grid src.gtx --out out.grd --force", 2, "out.grd: cannot write: File too large", {"out.grd"}, {},
         {"out.grd"}},
        {"a source that is a pipe", "mkfifo pipe.gtx", "make-grid pipe.gtx --out out.grd", 2,
         "pipe.gtx: cannot read: not a regular file", {}, {}, {"pipe.gtx"}},
        // The report is written before OUT takes its name: a run of status 2 changed nothing.
        {"heights whose report cannot be written", "echo old >out.csv", heights + "out.csv --force", 2, full_report,
         {"out.csv"}, {}, {"out.csv"}, full},
        {"heights whose report cannot be written, to a new name", "", heights + "out.csv", 2, full_report, {}, {}, {},
         full},
        {"make-grid whose report cannot be written", "echo old >out.grd", "make-grid src.gtx --out out.grd --force", 2,
         full_report, {"out.grd"}, {}, {"out.grd"}, full},
        {"convert-points whose report cannot be written", "printf 'A 46.1 14.5\\n' >in.txt && echo old >old.txt",
         "convert-points in.txt old.txt --force", 2, full_report, {"old.txt"}, {}, {"in.txt", "old.txt"}, full},
        // The way back by the same N: a file made with --method bilinear gives back its h.
        {"a file made bilinear, taken back without --method", forward_bilinear,
         "heights out.csv back.csv --to-ellipsoidal", 0,
         "method: on each row the one column 7 ('method') names (B bilinear, S spline), which made its H", {"out.csv"},
         {}, {"back.csv", "out.csv"}, ">prep.err 2>&1", Runner::anyone,
         {{"back.csv", "LJUBL;46.0511;14.5051;345.678;47.1616;298.5164;B;;47.1616;345.6780;B;\n"}}},
        {"a file made bilinear, taken back with --method spline", forward_bilinear,
         "heights out.csv back.csv --to-ellipsoidal --method spline", 1,
         "'LJUBL' 46.0511 14.5051: H was made with the bilinear method (column 7: B), N here with the spline one: no h",
         {"out.csv"}, {}, {"back.csv", "out.csv"}, ">prep.err 2>&1", Runner::anyone,
         {{"back.csv", ";47.1617;;S;H was made with the bilinear method"}}},
        // A stopped run's part never stands in the way, is named, and is never touched.
        {"parts of stopped runs beside the output",
         "echo stale >out.grd.part && printf 1234567 >out.grd.part-99999 && echo x >out.grd.part7 && "
         "echo notes >out.grd.partial.txt",
         "make-grid src.gtx --out out.grd", 0, "out.grd.part-99999 (7 bytes) lies beside out.grd: left by a run",
         {"out.grd.part", "out.grd.part-99999", "out.grd.part7", "out.grd.partial.txt"}, {},
         {"out.grd", "out.grd.part", "out.grd.part-99999", "out.grd.part7", "out.grd.partial.txt"}},
        {"the names .part to .part100 all taken", "for k in '' $(seq 2 100); do echo s >out.grd.part$k; done",
         "make-grid src.gtx --out out.grd", 0, "... and 90 more parts beside out.grd (180 bytes in all)",
         old_parts("out.grd"),
         {}, plus(old_parts("out.grd"), {"out.grd"})},
    };
    const bool root = ::geteuid() == 0;
    const bool private_dev_here = root && private_mount_namespaces();
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.label);
        if ((c.runner == Runner::root && !root) || (c.runner == Runner::normal_user && root)) {
            std::cout << "[ SKIPPED  ] " << c.label << (root ? ": needs a normal user\n" : ": needs root\n");
            continue;
        }
        if (c.runner == Runner::root_private_dev && !private_dev_here) {
            std::cout << "[ SKIPPED  ] " << c.label << ": needs root and private mount namespaces (unshare)\n";
            continue;
        }
        WorkDir dir;
        write_bytes(dir / gtx, gtx_bytes(GtxLayout{}, smooth_height));
        dir.put("PLOSKVIN_min1x1.grd", sample_grid());
        dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n");
        const std::string in_dir = "cd \"" + dir.path().string() + "\" && ";
        if (!c.setup.empty()) {
            ASSERT_EQ(std::system((in_dir + c.setup).c_str()), 0);
        }
        std::map<std::string, std::string> before;
        for (const std::string& name : c.kept) before[name] = dir.get(name);
        // The limit of the setup holds for the command in the same shell.
        const std::string command = in_dir + (c.setup.find("ulimit") != std::string::npos ? c.setup + " && " : "") +
                                    (c.runner == Runner::root_private_dev ? private_dev : "") +
                                    "\"" PLOSKVIN_PREP_BINARY "\" " + c.arguments + " " + c.streams;
        const int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << dir.get("prep.err");
        // What the command says, on either stream.
        EXPECT_NE(dir.get("prep.err").find(c.err_part), std::string::npos) << dir.get("prep.err");
        for (const std::string& name : c.kept) EXPECT_EQ(dir.get(name), before[name]) << name;
        for (const std::string& name : c.links) EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        for (const auto& [name, text] : c.holds) EXPECT_NE(dir.get(name).find(text), std::string::npos) << dir.get(name);
        std::vector<std::string> after;
        for (const std::string& name : dir.names()) {
            if (name != gtx && name != "PLOSKVIN_min1x1.grd" && name != "in.csv" && name != "prep.err") {
                after.push_back(name);
            }
        }
        std::vector<std::string> expected = c.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
        if (c.runner == Runner::normal_user) std::system(("chmod -R u+w \"" + dir.path().string() + "\"").c_str());
    }
}

// Of two runs to one new OUT without --force, exactly one takes the name: OUT takes it in a
// step that fails when it is there. Each run's standard output is a pipe left full, so that
// a run waits at its report, which it gives just before OUT takes its name. Once both have
// passed every check and made their parts, they are let go one after the other: the second
// is refused at that step with the usual words and leaves nothing behind, and OUT holds the
// first one's file whole.
TEST(PrepFiles, TwoRunsToOneNewNameRaceWithoutLoss) {
    WorkDir dir;
    dir.put("PLOSKVIN_min1x1.grd", sample_grid());
    dir.put("a.csv", "T;B;L;h\nA;46.0511;14.5051;345.678\n");
    dir.put("b.csv", "T;B;L;h\nB;46.5;15.5;500\n");
    struct Run {
        pid_t pid = -1;
        int report = -1;  // the read end of its standard output
    };
    const auto start = [&](const std::string& name) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        // Filled up: the run's first write waits until the test reads.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        while (::write(ends[1], "x", 1) == 1) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
        const std::string err = (dir / (name + ".err")).string();
        const std::string in = name + ".csv";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(ends[1], 1);
            ::dup2(errors, 2);
            if (::chdir(dir.path().c_str()) == 0) {
                ::execl(PLOSKVIN_PREP_BINARY, "ploskvin-prep", "heights", in.c_str(), "out.csv", "--to",
                        "egm2008", static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(ends[1]);
        return Run{pid, ends[0]};
    };
    // The report after the bytes that filled the pipe, and the exit status.
    const auto finish = [](const Run& run) {
        std::string bytes;
        char buffer[65536];
        for (ssize_t got; (got = ::read(run.report, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
        ::close(run.report);
        int raw = 0;
        ::waitpid(run.pid, &raw, 0);
        return std::pair{bytes.substr(bytes.find_first_not_of('x')), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    };
    const Run a = start("a");
    const Run b = start("b");
    const auto parts = [&] {
        const std::vector<std::string> names = dir.names();
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("out.csv.part-", 0) == 0; });
    };
    for (int waited = 0; parts() < 2 && waited < 6000; ++waited) ::usleep(10000);
    const bool both_began = parts() == 2;
    EXPECT_TRUE(both_began) << "both runs hold a part before either takes the name";
    if (!both_began) {
        ::kill(a.pid, SIGKILL);
        ::kill(b.pid, SIGKILL);
    }
    EXPECT_FALSE(dir.has("out.csv"));
    const auto [a_report, a_status] = finish(a);
    const auto [b_report, b_status] = finish(b);
    EXPECT_EQ(a_status, 0) << dir.get("a.err");
    EXPECT_EQ(b_status, 2) << dir.get("b.err");
    EXPECT_NE(a_report.find("wrote out.csv\n"), std::string::npos) << a_report;
    EXPECT_EQ(dir.get("b.err"), "ploskvin-prep: out.csv already exists and is left as it is; give --force to replace it\n");
    // The refused run had given its whole report but the last line when it was refused.
    EXPECT_NE(b_report.find("rows: 1 in, 1 written"), std::string::npos) << b_report;
    EXPECT_EQ(b_report.find("wrote"), std::string::npos) << b_report;
    EXPECT_EQ(dir.get("out.csv"), "T;B;L;h;N_EGM2008;H_EGM2008;method;note\nA;46.0511;14.5051;345.678;47.1617;298.5163;S;\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PLOSKVIN_min1x1.grd", "a.csv", "a.err", "b.csv", "b.err", "out.csv"}));
}

// /dev/stdout itself, as root would name it: refused before anything is made beside it.
TEST(PrepFiles, TheSystemsStandardStreamLinksAreNeverOutputs) {
    for (const std::string name : {"/dev/stdout", "/dev/stdin", "/dev/fd/1"}) {
        SCOPED_TRACE(name);
        const std::string error = error_of([&] { ploskvin::prep::PartFile part(name, true); });
        EXPECT_NE(error.find(name + ": cannot write: a symbolic link is never replaced"), std::string::npos) << error;
    }
}

// A report that does not reach its reader (a full disk) is no success, whatever the command found.
TEST(PrepFiles, AReportThatCannotBeWrittenIsNoSuccess) {
    WorkDir dir;
    dir.put("grid.grd", sample_grid());
    const std::string command = "cd \"" + dir.path().string() + "\" && \"" PLOSKVIN_PREP_BINARY
                                "\" check-grid grid.grd >/dev/full 2>prep.err";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(dir.get("prep.err"), "ploskvin-prep: cannot write to standard output: No space left on device\n");
}

// An input that never ends is refused before it is read, without waiting.
TEST(PrepFiles, EndlessInputsAreRefusedUnread) {
    for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
        EXPECT_NE(error_of([&] { ploskvin::prep::read_whole_file(device); }).find("not a regular file"),
                  std::string::npos);
    }
}
#endif

// The race of two runs step by step, in one process: both begin while OUT is not there; the
// first to commit takes the name, the second is refused and leaves nothing behind. With
// --force the later one replaces the earlier.
TEST(PrepFiles, TheSecondOfTwoNewFilesIsRefusedTheName) {
    WorkDir dir;
    std::ostringstream report;
    {
        ploskvin::prep::PartFile first(dir / "out.txt", false);
        ploskvin::prep::PartFile second(dir / "out.txt", false);
        EXPECT_NE(first.part(), second.part());
        first.write("first\n");
        second.write("second\n");
        first.commit(report, "wrote first");
        EXPECT_EQ(error_of([&] { second.commit(report, "wrote second"); }),
                  (dir / "out.txt").string() + " already exists and is left as it is; give --force to replace it");
    }
    EXPECT_EQ(report.str(), "wrote first\n");
    EXPECT_EQ(dir.get("out.txt"), "first\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
    {
        ploskvin::prep::PartFile first(dir / "out.txt", true);
        ploskvin::prep::PartFile second(dir / "out.txt", true);
        first.write("first again\n");
        second.write("second\n");
        first.commit(report, "wrote first");
        second.commit(report, "wrote second");
    }
    EXPECT_EQ(dir.get("out.txt"), "second\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

// Parts that other runs left beside OUT are named in the report with their size and left
// as they are; a file merely named alike is no part.
TEST(PrepFiles, ThePartsOfOtherRunsAreNamedAndLeft) {
    WorkDir dir;
    dir.put("out.txt.part", "old run\n");
    dir.put("out.txt.part-99999", "1234567");
    dir.put("out.txt.partial.txt", "notes\n");
    std::ostringstream report;
    {
        ploskvin::prep::PartFile part(dir / "out.txt", false);
        part.write("new\n");
        part.commit(report, "wrote out.txt");
    }
    const std::string said = report.str();
    EXPECT_NE(said.find((dir / "out.txt.part").string() + " (8 bytes) lies beside " + (dir / "out.txt").string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find((dir / "out.txt.part-99999").string() + " (7 bytes) lies beside"), std::string::npos) << said;
    EXPECT_EQ(said.find("partial"), std::string::npos) << said;
    EXPECT_EQ(said.substr(said.size() - 14), "wrote out.txt\n");
    EXPECT_EQ(dir.get("out.txt"), "new\n");
    EXPECT_EQ(dir.get("out.txt.part"), "old run\n");
    EXPECT_EQ(dir.get("out.txt.part-99999"), "1234567");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.txt", "out.txt.part", "out.txt.part-99999",
                                                     "out.txt.partial.txt"}));
}

// The system's null device is never an output, --force or not.
TEST(PrepFiles, TheNullDeviceIsNeverAnOutput) {
#ifdef _WIN32
    const std::string null_device = "NUL";
#else
    const std::string null_device = "/dev/null";
#endif
    for (const bool replace : {false, true}) {
        EXPECT_EQ(error_of([&] { ploskvin::prep::refuse_to_replace(null_device, replace); }),
                  null_device + ": cannot write: a device is never replaced, only regular files");
    }
}

// Only a regular file is ever replaced, on every system: a folder, a symbolic link (whatever
// it leads to, nothing at all included) and a device are refused by what they are, --force
// or not, and stay as they were. Links are made where the system lets the test make them.
TEST(PrepFiles, OnlyARegularFileIsEverReplaced) {
    WorkDir dir;
    dir.put("target.txt", "old\n");
    std::filesystem::create_directory(dir / "folder");
    std::error_code no_links;
    std::filesystem::create_symlink(dir / "target.txt", dir / "link.txt", no_links);
    if (!no_links) std::filesystem::create_symlink(dir / "nowhere.txt", dir / "dangling.txt", no_links);
    struct Case {
        std::string name;
        std::string reason;
        bool link;
    };
    const std::vector<Case> cases{
        {"folder", "a folder is never replaced", false},
        {"link.txt", "a symbolic link is never replaced, whatever it leads to: name the file itself", true},
        {"dangling.txt", "a symbolic link is never replaced, whatever it leads to: name the file itself", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link && no_links) {
            std::cout << "[ SKIPPED  ] " << c.name << ": no symbolic link here (" << no_links.message() << ")\n";
            continue;
        }
        for (const bool replace : {false, true}) {
            const std::filesystem::path out = dir / c.name;
            EXPECT_EQ(error_of([&] { ploskvin::prep::PartFile part(out, replace); }),
                      out.string() + ": cannot write: " + c.reason);
        }
    }
    EXPECT_EQ(dir.get("target.txt"), "old\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    std::vector<std::string> names{"folder", "target.txt"};
    if (!no_links) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
        names = {"dangling.txt", "folder", "link.txt", "target.txt"};
    }
    EXPECT_EQ(dir.names(), names);
}

// A report that fails before the commit leaves OUT as it was; one that fails on its last
// line, after the commit, leaves the made file and is marked so.
TEST(PrepFiles, TheReportGoesBeforeTheNameIsTaken) {
    WorkDir dir;
    dir.put("out.txt", "old\n");
    std::ostringstream refused;
    refused.setstate(std::ios::badbit);
    {
        ploskvin::prep::PartFile part(dir / "out.txt", true);
        part.write("new\n");
        EXPECT_NE(error_of([&] { part.commit(refused, "wrote out.txt"); }).find("out.txt is left as it is: the report"),
                  std::string::npos);
    }
    EXPECT_EQ(dir.get("out.txt"), "old\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
    EXPECT_FALSE(ploskvin::prep::report_failed_after_commit(refused));

    // A reader that takes the report but not its last line (a pipe closed just then).
    struct FirstFlushOnly : std::stringbuf {
        int flushes = 0;
        int sync() override { return ++flushes == 1 ? 0 : -1; }
    } first_flush_only;
    std::ostream cut(&first_flush_only);
    {
        ploskvin::prep::PartFile part(dir / "out.txt", true);
        part.write("new\n");
        part.commit(cut, "wrote out.txt");
    }
    EXPECT_EQ(dir.get("out.txt"), "new\n");
    EXPECT_TRUE(ploskvin::prep::report_failed_after_commit(cut));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

TEST(PrepFiles, WholeFileReadsHaveALimit) {
    WorkDir dir;
    dir.put("big.txt", std::string(1000, 'x'));
    EXPECT_EQ(ploskvin::prep::read_whole_file(dir / "big.txt", 1000).size(), 1000u);
    EXPECT_NE(error_of([&] { ploskvin::prep::read_whole_file(dir / "big.txt", 999); }).find("cannot read: larger than"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Nothing nonsensical accepted from a geoid source.

TEST(PrepSources, NonsenseHeightsAreRefusedWithReasonAndPlace) {
    const auto sea = smooth_height;
    // A GTX holding one wrong value at 46 N, 14 E (row 72, column 72 of the default layout).
    const auto one_wrong = [](double value) {
        return [value](double lat, double lon) {
            return std::abs(lat - 46) < 1e-9 && std::abs(lon - 14) < 1e-9 ? value : smooth_height(lat, lon);
        };
    };
    struct Case {
        std::string label;
        std::string bytes;    // the source, file name src.pgm or src.gtx
        bool pgm;
        std::string message;  // a part of the refusal; "" when the source is good
    };
    const auto pgm = [&](const PgmLayout& layout) {
        WorkDir scratch;
        write_pgm_of(scratch / "p.pgm", layout, sea);
        return scratch.get("p.pgm");
    };
    const std::vector<Case> cases{
        {"a good PGM", pgm({}), true, ""},
        {"offset nan", pgm({.offset = std::numeric_limits<double>::quiet_NaN()}), true, "# Offset nan"},
        {"offset inf", pgm({.offset = std::numeric_limits<double>::infinity()}), true, "# Offset inf"},
        {"offset 1e308", pgm({.offset = 1e308}), true, "1e+308 m, is beyond the geoid's range on Earth"},
        {"scale 0", pgm({.scale = 0}), true, "other than 0"},
        {"scale nan", pgm({.scale = std::numeric_limits<double>::quiet_NaN()}), true, "# Scale nan"},
        {"pixels beyond the range", pgm({.offset = 80, .scale = 0.1}), true, "is beyond the geoid's range"},
        {"a PGM of zeros in the area (a flat -108 m)", pgm({.offset = -108, .scale = 0.003, .first_row = 0, .last_row = 0}),
         true, "every height of the area is -108.000 m: no geoid is flat"},
        {"a GTX of one value", gtx_bytes(GtxLayout{}, [](double, double) { return 45.0; }), false,
         "every height of the area is 45.000 m"},
        {"a good GTX", gtx_bytes(GtxLayout{}, sea), false, ""},
        {"a GTX value of 3e38", gtx_bytes(GtxLayout{}, one_wrong(3e38)), false,
         "the height at the node 46.0000 N, 14.0000 E, 3e+38 m, is beyond the geoid's range on Earth (-110 to 90 m)"},
        {"a GTX value of -200", gtx_bytes(GtxLayout{}, one_wrong(-200)), false, "-200 m, is beyond"},
        {"a GTX value that is infinite", gtx_bytes(GtxLayout{}, one_wrong(std::numeric_limits<double>::infinity())),
         false, "inf m, is not finite"},
        {"a GTX value that is NaN", gtx_bytes(GtxLayout{}, one_wrong(std::numeric_limits<double>::quiet_NaN())), false,
         "nan m, is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        const std::string name = c.pgm ? "src.pgm" : "src.gtx";
        dir.put(name, c.bytes);
        std::ostringstream report;
        const std::string error =
            error_of([&] { ploskvin::prep::make_grid(dir / name, dir / "out.grd", false, report); });
        if (c.message.empty()) {
            EXPECT_EQ(error, "no error");
        } else {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_FALSE(dir.has("out.grd"));
        }
    }
}

// A PGM header whose byte count wraps past 2^64, and headers claiming more than the file
// holds, are refused from the header alone, in bounded memory.
TEST(PrepSources, LyingHeadersAreRefused) {
    const std::string tail = "# Offset -108\n# Scale 0.003\n";
    struct Case {
        std::string label;
        std::string bytes;
        std::string message;
    };
    std::string gtx = gtx_bytes(GtxLayout{}, smooth_height);
    std::string huge_gtx = gtx.substr(0, 32);
    put_big_endian(huge_gtx, 0x7FFFFFFF, 4);
    put_big_endian(huge_gtx, 0x7FFFFFFF, 4);
    const std::vector<Case> cases{
        // 2 x 360n x (180n + 1) at n = 2^31 wraps to a small number.
        {"a PGM whose byte count wraps", "P5\n" + tail + "773094113280 386547056641\n65535\n", "not a global geoid grid"},
        {"a PGM of a width beyond 64-bit counts", "P5\n" + tail + "99999999999999999999 1\n65535\n",
         "not a global geoid grid"},
        {"a PGM claiming 0.01' spacing", "P5\n" + tail + "2160000 1080001\n65535\n", "truncated"},
        {"a GTX claiming 2^31 x 2^31 nodes", huge_gtx, "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        dir.put(c.label.find("GTX") != std::string::npos ? "s.gtx" : "s.pgm", c.bytes);
        const std::string name = c.label.find("GTX") != std::string::npos ? "s.gtx" : "s.pgm";
        const std::string error = error_of([&] { GeoidSource::open(dir / name); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

#ifndef _WIN32
// A source far finer than the grid is read only at the rows it needs (1' nodes) or refused
// before it fills memory (off the 1' nodes).
TEST(PrepSources, FineSourcesTakeMemoryByTheWorkNotTheirSize) {
    WorkDir dir;
    // 0.0001 degree over the area and the margin: 20,001 x 40,001 nodes, 3.2 GB if it were there.
    GtxLayout fine{.first_lat = 45, .first_lon = 13, .lat_step = 0.0001, .lon_step = 0.0001, .rows = 1, .columns = 1};
    std::string bytes = gtx_bytes(fine, smooth_height).substr(0, 32);
    put_big_endian(bytes, 20001, 4);
    put_big_endian(bytes, 40001, 4);
    dir.put("fine.gtx", bytes);
    std::filesystem::resize_file(dir / "fine.gtx", 40 + 4ull * 20001 * 40001);  // sparse: zeros, 0 m
    auto grid = std::make_unique<ploskvin::grid::GridStore>();
    static_cast<ploskvin::grid::Bounds&>(*grid) = ploskvin::grid::default_area;
    const std::string error = error_of([&] { ploskvin::prep::resample(GeoidSource::open(dir / "fine.gtx"), *grid); });
    EXPECT_NE(error.find("source nodes, more than the"), std::string::npos) << error;
}
#endif

// Bounds read from a grid are refused when they are not finite, before any use.
TEST(PrepSources, BoundsThatAreNotFiniteAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ploskvin::prep::unusable_bounds(ploskvin::grid::default_area), "");
    EXPECT_NE(ploskvin::prep::unusable_bounds({nan, nan, nan, nan}).find("not all finite"), std::string::npos);
    EXPECT_NE(ploskvin::prep::unusable_bounds({45, 47, 13, std::numeric_limits<double>::infinity()}), "");
    // check-grid against a source: no floor of NaN or 1e300 made an integer (UB before).
    WorkDir dir;
    write_bytes(dir / "s.gtx", gtx_bytes(GtxLayout{}, smooth_height));
    for (const std::string bounds : {"nan nan nan nan", "1e300 1e300 1e300 1e300", "-inf 47 inf 17"}) {
        SCOPED_TRACE(bounds);
        std::ostringstream out;
        int status = -1;
        const std::string error = error_of([&] {
            status = ploskvin::prep::check_grid(bounds + "\n", dir / "s.gtx", ploskvin::prep::default_tolerance, out);
        });
        EXPECT_TRUE(status == 1 || error.find("no place on Earth") != std::string::npos) << error << out.str();
    }
}

// ---------------------------------------------------------------------------------------
// Grids that are not what they say: check-grid lists them, and every command that loads a
// grid refuses them with check-grid's words, before any output is made.

TEST(PrepGrids, GridsThatAreNotWhatTheySayAreRefusedEverywhere) {
    const std::string sample = sample_grid();
    const std::string rows = sample.substr(sample.find('\n') + 1);
    // The sample grid's values with `change` applied to each value's text.
    const auto every_value = [&](double (*change)(double)) {
        std::string text = sample.substr(0, sample.find('\n') + 1);
        std::istringstream values(rows);
        int k = 0;
        for (std::string value; values >> value; ++k) {
            const int column = k % ploskvin::grid::columns;  // rows of 241 values, 10 to a line
            text += ploskvin::prep::show_number(change(std::stod(value))) +
                    (column % 10 == 9 || column == ploskvin::grid::columns - 1 ? "\n" : " ");
        }
        return text;
    };
    struct Case {
        std::string label;
        std::string grid;
        std::string finding;  // check-grid's words, in every refusal
    };
    const std::vector<Case> cases{
        {"every node 46.0 m", every_value([](double) { return 46.0; }),
         "heights only from 46.000 to 46.000 m, less than 1.000 m apart over the whole area"},
        {"every node 46.0 m but a few 46.5 m", every_value([](double v) { return v > 48.7 ? 46.5 : 46.0; }),
         "less than 1.000 m apart"},
        {"bounds a degree north", "46 48 13 17\n" + rows, "the bounds are not the program's area, 45 to 47 N"},
        {"bounds a degree east", "45 47 14 18\n" + rows, "the bounds are not the program's area"},
        {"bounds of another spacing", "45 46 13 17\n" + rows, "the bounds span 1.0000 x 4.0000 degrees"},
        {"heights of another model, 3.5 m higher", every_value([](double v) { return v + 3.5; }),
         "by more than 3.000 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        dir.put("grid.grd", c.grid);
        dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n");
        dir.put("points.txt", "LJUBL 46.0511 14.5051\n");
        std::ostringstream checked;
        EXPECT_EQ(ploskvin::prep::check_grid_command(dir / "grid.grd", std::nullopt, ploskvin::prep::default_tolerance,
                                                     checked),
                  1);
        EXPECT_NE(checked.str().find(c.finding), std::string::npos) << checked.str();
        const std::string refusal = (dir / "grid.grd").string() + " is not used: check-grid finds";
        std::ostringstream report;
        const std::string heights = error_of([&] {
            ploskvin::prep::heights_command(dir / "in.csv", dir / "out.csv", {.grid = dir / "grid.grd"},
                                            {.to = ploskvin::prep::HeightSystem::egm2008}, false, report);
        });
        EXPECT_NE(heights.find(refusal), std::string::npos) << heights;
        EXPECT_NE(heights.find(c.finding), std::string::npos) << heights;
        const std::string points = error_of([&] {
            ploskvin::prep::check_points_command(dir / "points.txt", dir / "grid.grd", report);
        });
        EXPECT_NE(points.find(refusal), std::string::npos) << points;
        EXPECT_NE(points.find(c.finding), std::string::npos) << points;
        EXPECT_EQ(report.str(), "");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"grid.grd", "in.csv", "points.txt"}));
    }
}

// ---------------------------------------------------------------------------------------
// Angles: digits out of range are refused, never read as 0.

TEST(PrepAngles, NumbersOutOfRangeAreRefused) {
    const std::string many(400, '1');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    for (const std::string& text : {"46 " + many + " 04.5", "46 03 " + many, "46-03-" + many, many + " 03 04",
                                   "46 03 " + tiny, "46\xC2\xB0" "03'" + many + "\""}) {
        SCOPED_TRACE(text.substr(0, 20));
        auto fault = ploskvin::prep::exports::AngleFault::none;
        EXPECT_FALSE(ploskvin::prep::exports::parse_angle(text, false, &fault).has_value());
        EXPECT_EQ(fault, ploskvin::prep::exports::AngleFault::out_of_range);
    }
    EXPECT_TRUE(ploskvin::prep::exports::parse_angle("46 03 04.5", false).has_value());
}

}  // namespace
