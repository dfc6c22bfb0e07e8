// Whole runs whose results file the system refuses part-way: a file-size limit, a full
// device, a full small file system. Wherever the refusal lands (inside a record, on a record
// boundary, at a block write, at closing) the run ends with status 2 and the system's text,
// and the file keeps every whole record that reached it and no part of any other.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

constexpr int point_count = 400;
// Results: the header record (53 bytes and CR LF), the empty record, then 50 bytes a point.
constexpr std::size_t header_record_size = 55;
constexpr std::size_t header_size = 57;
constexpr std::size_t line_size = 50;
constexpr std::size_t full_size = header_size + point_count * line_size;
// The block buffer of 8192 bytes is written out when the next line does not fit.
constexpr std::size_t first_block = header_size + 162 * line_size;
constexpr std::size_t second_block = first_block + 163 * line_size;

std::string points() {
    std::string text;
    char line[64];
    for (int i = 1; i <= point_count; ++i) {
        std::snprintf(line, sizeof line, "P%04d 46.%04d 14.5\n", i, i);
        text += line;
    }
    return text;
}

std::string flat_grid() { return grid_text("45.0 47.0 13.0 17.0", [](int, int) { return 45.5; }); }

// The results of the run that nothing refuses.
const std::string& full_results() {
    static const std::string results = [] {
        WorkDir dir;
        dir.put(grid_name, flat_grid());
        dir.put("t.txt", points());
        const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
        if (run.status != 0) return std::string();
        return dir.get("r.txt");
    }();
    return results;
}

// The longest run of whole records of the full results within `limit` bytes.
std::string whole_records_within(std::size_t limit) {
    const std::string& full = full_results();
    std::size_t end = 0;
    for (std::size_t next = full.find("\r\n"); next != std::string::npos && next + 2 <= limit;
         next = full.find("\r\n", next + 2)) {
        end = next + 2;
    }
    return full.substr(0, end);
}

bool lines_whole(const std::string& text) { return text.empty() || text.ends_with("\r\n"); }

// The last bytes of a file, for a failure message.
std::string tail(const std::string& text) {
    return "ends in \"" + text.substr(text.size() - std::min<std::size_t>(text.size(), 30)) + "\"";
}

struct SizeLimitCase {
    std::string label;
    std::size_t limit;        // bytes the system lets the results file hold
    std::string old_results;  // an older results file, or nothing
};

void PrintTo(const SizeLimitCase& c, std::ostream* out) { *out << c.label << " (" << c.limit << " bytes)"; }

class RefusedBySizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

TEST_P(RefusedBySizeLimit, KeepsWholeRecordsOnly) {
    const SizeLimitCase& c = GetParam();
    ASSERT_EQ(full_results().size(), full_size);
    WorkDir dir;
    dir.put(grid_name, flat_grid());
    dir.put("t.txt", points());
    if (!c.old_results.empty()) dir.put("r.txt", c.old_results);
    const RunResult run = run_program(dir, "1\nt.txt\nr.txt\n", {.file_size_limit = c.limit});
    const std::string results = dir.get("r.txt");
    if (c.limit >= full_size) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(results, full_results());
        return;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(masked_diagnostic(run.errors), expected_diagnostic(20, "r.txt", "File too large"));
    EXPECT_TRUE(lines_whole(results)) << tail(results);
    EXPECT_TRUE(results == whole_records_within(c.limit))
        << results.size() << " bytes, expected " << whole_records_within(c.limit).size() << "; " << tail(results);
}

std::string old_results() {
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "old results line " + std::to_string(i) + "\r\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedBySizeLimit,
    ::testing::Values(SizeLimitCase{"nothing_fits", 0, ""},
                      SizeLimitCase{"inside_the_header", 20, ""},
                      SizeLimitCase{"at_the_end_of_the_header_record", header_record_size, ""},
                      SizeLimitCase{"at_the_end_of_the_empty_record", header_size, ""},
                      SizeLimitCase{"inside_the_first_line", header_size + 25, ""},
                      SizeLimitCase{"inside_the_first_block", 5000, ""},
                      SizeLimitCase{"exactly_the_first_block", first_block, ""},
                      SizeLimitCase{"one_byte_past_the_first_block", first_block + 1, ""},
                      SizeLimitCase{"inside_the_second_block", 12000, ""},
                      SizeLimitCase{"at_closing_inside_a_line", second_block + 25, ""},
                      SizeLimitCase{"at_closing_one_byte_short", full_size - 1, ""},
                      SizeLimitCase{"everything_fits", full_size, ""},
                      SizeLimitCase{"older_file_inside_the_header", 30, old_results()},
                      SizeLimitCase{"older_file_inside_the_first_block", 1000, old_results()}),
    [](const ::testing::TestParamInfo<SizeLimitCase>& info) { return info.param.label; });

// A device that is always full refuses the very first record, which it gets at once.
TEST(RefusedResults, FullDeviceRefusesTheHeader) {
    WorkDir dir;
    dir.put(grid_name, flat_grid());
    dir.put("t.txt", points());
    const RunResult run = run_program(dir, "1\nt.txt\n/dev/full\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(masked_diagnostic(run.errors), expected_diagnostic(20, "/dev/full", "No space left on device"));
}

// A small file system of its own, which fills up part-way through the results.
class FullFileSystem : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FullFileSystem, KeepsWholeRecordsOnly) {
    const std::size_t capacity = GetParam();
    ASSERT_EQ(full_results().size(), full_size);
    WorkDir dir;
    dir.put(grid_name, flat_grid());
    dir.put("t.txt", points());
    const std::filesystem::path mount_point = dir / "fs";
    std::filesystem::create_directory(mount_point);
    const std::string options = "size=" + std::to_string(capacity) + ",mode=0777";
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    // Unmounted however the test ends, before the folder is removed.
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    };
    std::string results;
    RunResult run;
    {
        const Unmount unmount{mount_point};
        run = run_program(dir, "1\nt.txt\nfs/r.txt\n");
        results = dir.get("fs/r.txt");
    }

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(masked_diagnostic(run.errors), expected_diagnostic(20, "fs/r.txt", "No space left on device"));
    EXPECT_TRUE(lines_whole(results)) << tail(results);
    // Every byte the file system could hold was written; the part of a record beyond the
    // last whole one is gone again.
    EXPECT_TRUE(results == whole_records_within(capacity))
        << results.size() << " bytes, expected " << whole_records_within(capacity).size() << "; " << tail(results);
}

INSTANTIATE_TEST_SUITE_P(Capacities, FullFileSystem,
                         ::testing::Values(std::size_t{4096}, std::size_t{8192}, std::size_t{16384}),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "bytes_" + std::to_string(info.param);
                         });

}  // namespace
#endif
