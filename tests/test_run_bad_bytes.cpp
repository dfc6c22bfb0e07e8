// Whole runs on points files holding bytes no editor meant: NUL, bytes above 127, a UTF-8
// byte order mark, lines of a megabyte, every byte value, random bytes. Each ends normally
// or with the reader's diagnostic for the points file, with whole lines only in the results,
// and none crashes or hangs.
#include <gtest/gtest.h>

// Thousands of whole runs: on Windows, where each run starts a program under Wine in the
// cross-built tests, they would take hours; the Linux build runs them.
#ifndef _WIN32

#ifndef _WIN32
#include <unistd.h>
#endif

#include <random>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

struct BadBytes {
    std::string label;
    std::string points;
    int status;              // 0, or 2 for the reason below
    std::string reason;      // the diagnostic's reason, for status 2; empty: either end will do
    int lines = -1;          // result lines expected, or -1 when not fixed
};

void PrintTo(const BadBytes& c, std::ostream* out) { *out << c.label; }

std::string all_byte_values() {
    std::string text;
    for (int i = 0; i < 256; ++i) text += static_cast<char>(i);
    return text;
}

std::string random_bytes(unsigned seed, std::size_t size) {
    std::mt19937 pick(seed);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(pick() & 0xff);
    return text;
}

const std::string megabyte(1 << 20, 'x');
const std::string good = "OK 46.1 14.5\n";

std::vector<BadBytes> cases() {
    return {
        {"nul_in_a_name", std::string("T\0X 46.1 14.5\n", 14) + good, 0, "", 2},
        {"nul_line_between_records", good + std::string("\0\n", 2) + good, 2, "Bad real number in item 2 of list input", 1},
        {"nul_inside_a_number", std::string("T 46.\0 14.5\n", 12) + good, 2, "Bad real number in item 2 of list input"},
        {"nul_after_the_last_value", std::string("T 46.1 14.5\0\n", 13) + good, 2,
         "Bad real number in item 3 of list input"},
        {"utf8_name", "\xc5\xbd" "alec 46.25 15.16\n" + good, 0, "", 2},
        {"latin1_name", "\xc8" "rna 46.3 14.9\n" + good, 0, "", 2},
        {"byte_above_127_in_a_number", "T 46.1\xff 14.5\n" + good, 2, "Bad real number in item 2 of list input"},
        {"byte_order_mark_first", "\xef\xbb\xbfT1 46.1 14.5\n" + good, 0, "", 2},
        {"byte_order_mark_before_a_number", "T1 \xef\xbb\xbf" "46.1 14.5\n", 2, "Bad real number in item 2 of list input"},
        {"megabyte_name", megabyte + " 46.1 14.5\n" + good, 0, "", 2},
        {"megabyte_of_blanks_before_a_record", std::string(1 << 20, ' ') + good, 0, "", 1},
        {"megabyte_comment_after_a_record", "T 46.1 14.5 " + megabyte + "\n" + good, 0, "", 2},
        {"megabyte_of_digits", "T 46." + std::string(1 << 20, '1') + " 14.5\n" + good, 0, "", 2},
        {"megabyte_number_too_large", "T 4" + std::string(1 << 20, '6') + " 14.5\n" + good, 0, "", 2},
        {"megabyte_of_commas", good + "T" + std::string(1 << 20, ',') + "\n" + good, 0, "", 3},
        {"megabyte_of_line_feeds", good + std::string(1 << 20, '\n'), 0, "", 1},
        {"megabyte_delimited_name", "'" + megabyte + "' 46.1 14.5\n" + good, 0, "", 2},
        {"megabyte_without_a_line_end", std::string(1 << 20, 'y'), 0, "", 0},
        {"every_byte_value", all_byte_values() + "\n" + good, 2, ""},
        {"random_bytes_1", random_bytes(1, 4096), 2, ""},
        {"random_bytes_2", random_bytes(2, 65536), 2, ""},
        {"random_bytes_after_records", good + good + random_bytes(3, 4096), 2, ""},
    };
}

class BadBytesInPoints : public ::testing::TestWithParam<BadBytes> {
protected:
#ifndef _WIN32
    // A run that hangs fails the test instead of holding up the suite.
    void SetUp() override { ::alarm(120); }
    void TearDown() override { ::alarm(0); }
#endif
};

TEST_P(BadBytesInPoints, ClearDiagnosticOrNormalEnd) {
    const BadBytes& c = GetParam();
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    dir.put("t.txt", c.points);
    const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
    const std::string results = dir.get("r.txt");
    ASSERT_EQ(results.substr(0, results_header.size()), results_header);
    // Every line whole: name in 5 columns, then a result or an outside line.
    std::size_t lines = 0;
    for (std::size_t at = results_header.size(); at < results.size(); ++lines) {
        const std::size_t end = results.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        const std::string line = results.substr(at, end + 2 - at);
        EXPECT_TRUE(line.size() == 50 || line.ends_with("  Tocka zunaj grida - interpolacija ni mozna\r\n")) << line;
        at = end + 2;
    }
    if (c.lines >= 0) {
        EXPECT_EQ(lines, static_cast<std::size_t>(c.lines));
    }
    if (!c.reason.empty() || c.status == 0) {
        EXPECT_EQ(run.status, c.status) << run.errors;
    } else {
        EXPECT_TRUE(run.status == 0 || run.status == 2) << run.status;
    }
    if (run.status == 0) {
        EXPECT_EQ(run.errors.find("At line"), std::string::npos) << run.errors;
    } else if (!c.reason.empty()) {
        EXPECT_EQ(masked_diagnostic(run.errors), expected_diagnostic(11, "t.txt", c.reason));
    } else {
        // One of the reader's reasons, for the points file.
        const std::string masked = masked_diagnostic(run.errors);
        const std::string location = "At line # of file # (unit = 11, file = 't.txt')\nPLOSKVIN run-time error: ";
        EXPECT_EQ(masked.substr(0, location.size()), location) << run.errors;
        EXPECT_TRUE(masked.ends_with("\n\nError termination. Backtrace:\n<frames>\n")) << run.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, BadBytesInPoints, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadBytes>& info) { return info.param.label; });

}  // namespace
#endif
