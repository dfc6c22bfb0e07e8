// Whole runs on input files cut short, one case per cut:
// - the sample grid file cut at every line boundary and at a few hundred byte offsets
//   inside its lines: the run ends with "End of file" on unit 1 and status 2, or, when the
//   cut leaves every value (a cut inside the last number reads a shorter one), loads the
//   grid normally; an older results file stays byte for byte as it was until the header;
// - a points file cut at every byte offset: the results hold exactly the lines of
//   the uncut run for the records complete before the cut, plus one line for a record cut
//   inside its last number (which reads as the shorter number), and nothing else.
//
// The cut changes only what the run reads, so each case is the program's run made in this
// process: a program started per case would cost many times the case itself. The cases
// run in a few shares of one process each (tests/CMakeLists.txt).
#include <gtest/gtest.h>

// Thousands of whole runs, most of them ending on an error: the Linux build runs them. The
// cross-built Windows tests leave them to it, as under Wine each run that ends on an error
// costs about a second, even made inside this process.
#ifndef _WIN32

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

// ---------------------------------------------------------------------------------------
// The grid file.

const std::string& grid() {
    static const std::string text = sample_grid();
    return text;
}

// Values in a grid text: the sample grid holds numbers separated by blanks and line feeds,
// so every cut leaves whole numbers and at most one shorter one, each still a number.
std::size_t values_in(const std::string& text) {
    std::size_t count = 0;
    bool in_value = false;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank && !in_value) ++count;
        in_value = !blank;
    }
    return count;
}

constexpr std::size_t bounds_count = 4;
constexpr std::size_t node_count = 121 * 241;

struct GridCut {
    std::string label;
    std::size_t length;  // bytes of the grid file kept
};

void PrintTo(const GridCut& cut, std::ostream* out) { *out << cut.label; }

std::vector<GridCut> grid_cuts() {
    std::vector<GridCut> cuts;
    const std::string& text = grid();
    char label[32];
    std::vector<std::size_t> inside;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == line_start) {
            std::snprintf(label, sizeof label, "line_%04zu", cuts.size());
            cuts.push_back({label, at});
        } else {
            inside.push_back(at);
        }
        if (at < text.size() && text[at] == '\n') line_start = at + 1;
    }
    // A few hundred offsets inside lines, always the same ones; and every offset of the
    // last line, where a cut may leave a shorter last number.
    std::mt19937 pick(20261215);
    std::shuffle(inside.begin(), inside.end(), pick);
    inside.resize(300);
    const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
    for (std::size_t at = last_line + 1; at < text.size(); ++at) inside.push_back(at);
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    for (const std::size_t at : inside) {
        std::snprintf(label, sizeof label, "byte_%06zu", at);
        cuts.push_back({label, at});
    }
    return cuts;
}

const std::string old_results = "older results\r\nkept until the header is written\r\n";

class GridFileCut : public ::testing::TestWithParam<GridCut> {};

TEST_P(GridFileCut, EndOfFileOrANormalLoad) {
    const std::string kept = grid().substr(0, GetParam().length);
    const std::size_t values = values_in(kept);
    ASSERT_EQ(values_in(grid()), bounds_count + node_count);
    WorkDir dir;
    dir.put(grid_name, kept);
    dir.put("t.txt", "");
    dir.put("r.txt", old_results);
    const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
    // The progress word follows the bounds.
    const std::string after_bounds = values >= bounds_count ? reading_grid : "";
    if (values == bounds_count + node_count) {
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.console, dialog_to_points());
        EXPECT_EQ(dir.get("r.txt"), results_header);
    } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(masked_diagnostic(run.errors), expected_diagnostic(1, grid_name, "End of file"));
        EXPECT_EQ(run.console, dialog() + after_bounds);
        EXPECT_EQ(dir.get("r.txt"), old_results);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleGrid, GridFileCut, ::testing::ValuesIn(grid_cuts()),
                         [](const ::testing::TestParamInfo<GridCut>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------
// The points file.

// One point record as written, and where its longitude lies in the file.
struct Record {
    std::string name5;        // the name as the results show it
    std::size_t lon_start = 0;  // offsets in the points file
    std::size_t lon_end = 0;
};

// Records in the ways the reading rules allow, every longitude a plain decimal that does not
// begin with 0, so that any non-empty beginning of it is a number of its own.
struct PointsFile {
    std::string text;
    std::vector<Record> records;
};

const PointsFile& points() {
    static const PointsFile file = [] {
        PointsFile built;
        // The last record has no line end.
        const char* const forms[] = {"%s %s %s\n",   "%s,%s,%s\r\n",           "%s\t%s\t%s\n", "%s ; %s ; %s  \n",
                                     "%s\n%s\n%s\n", "%s %s %s extra words\n", "'%s' %s %s\n", "%s  %s   %s"};
        const char* const latitudes[] = {"46.0511", "4.655e1", "46.2309", "+46.5", "45.99D0", "46.1"};
        for (int i = 0; i < 24; ++i) {  // three times every form
            char name[8];
            std::snprintf(name, sizeof name, "P%02d", i + 1);
            char lon[16];
            std::snprintf(lon, sizeof lon, "%d.%04d", 13 + i % 4, 1000 + 337 * i);
            char line[96];
            std::snprintf(line, sizeof line, forms[i % std::size(forms)], name, latitudes[i % std::size(latitudes)], lon);
            std::string written = line;
            if (i + 1 < 24 && !written.ends_with("\n")) written += "\n";
            Record record;
            record.name5 = std::string(name) + "  ";
            record.lon_start = built.text.size() + written.rfind(lon);
            record.lon_end = record.lon_start + std::string(lon).size();
            built.text += written;
            built.records.push_back(record);
        }
        return built;
    }();
    return file;
}

// The lines of a results file after the header.
std::vector<std::string> result_lines(const std::string& results) {
    std::vector<std::string> lines;
    std::size_t at = results.find(results_header) == 0 ? results_header.size() : 0;
    while (at < results.size()) {
        const std::size_t end = results.find("\r\n", at);
        lines.push_back(results.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

const std::string& uncut_results() {
    static const std::string results = [] {
        WorkDir dir;
        dir.put(grid_name, grid());
        dir.put("t.txt", points().text);
        const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
        return run.status == 0 ? dir.get("r.txt") : std::string();
    }();
    return results;
}

class PointsFileCut : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PointsFileCut, KeepsTheLinesOfTheRecordsBeforeTheCut) {
    const std::size_t length = GetParam();
    const std::vector<std::string> uncut = result_lines(uncut_results());
    ASSERT_EQ(uncut.size(), points().records.size()) << "the uncut run";
    WorkDir dir;
    dir.put(grid_name, grid());
    dir.put("t.txt", points().text.substr(0, length));
    const RunResult run = run_in_process(dir, "1\nt.txt\nr.txt\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string results = dir.get("r.txt");
    ASSERT_EQ(results.substr(0, results_header.size()), results_header);
    const std::vector<std::string> lines = result_lines(results);

    std::size_t complete = 0;
    bool cut_in_longitude = false;
    for (const Record& record : points().records) {
        if (record.lon_end <= length) {
            ++complete;
        } else {
            cut_in_longitude = record.lon_start < length;
            break;
        }
    }
    ASSERT_EQ(lines.size(), complete + (cut_in_longitude ? 1 : 0));
    for (std::size_t k = 0; k < complete; ++k) EXPECT_EQ(lines[k], uncut[k]) << "record " << k + 1;
    if (cut_in_longitude) {
        // The shorter longitude gives a whole line of its own for the same point.
        const std::string& line = lines.back();
        EXPECT_TRUE(line.ends_with("\r\n")) << line;
        EXPECT_EQ(line.substr(2, 5), points().records[complete].name5) << line;
    }
}

// The file is small enough to cut it at every offset.
std::vector<std::size_t> points_cuts() {
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= points().text.size(); ++length) lengths.push_back(length);
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(Points, PointsFileCut, ::testing::ValuesIn(points_cuts()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             char label[24];
                             std::snprintf(label, sizeof label, "bytes_%04zu", info.param);
                             return std::string(label);
                         });

}  // namespace
#endif
