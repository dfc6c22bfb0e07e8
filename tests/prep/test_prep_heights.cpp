// The heights command: exports of every form given back with N and H on every row, the N of
// the program's own results line, the row counts kept, and --to-ellipsoidal undoing the step.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid_file.hpp"
#include "interp/geoid.hpp"
#include "ploskvin-prep/heights.hpp"
#include "ploskvin-prep/heights_table.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "ploskvin-prep/program_n.hpp"
#include "run_scenario.hpp"
#include "textio/format.hpp"

namespace {

using namespace ploskvin::testing;
using ploskvin::interp::Method;
using ploskvin::prep::GridInUse;
using ploskvin::prep::HeightsOptions;
using ploskvin::prep::HeightsTable;

const GridInUse& sample() {
    static const GridInUse grid = ploskvin::prep::load_grid_in_use(data_dir() / grid_name);
    return grid;
}

HeightsTable heights(const std::string& in, const HeightsOptions& options, std::string* report = nullptr) {
    std::ostringstream words;
    HeightsTable table = ploskvin::prep::add_heights(in, sample(), options, words);
    if (report) *report = words.str();
    return table;
}

// The lines of a text, each without its line end (LF, CR LF or CR).
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The fields of a line split at `delimiter`; blank-separated: words, "..." as one.
std::vector<std::string> fields_of(const std::string& line, char delimiter) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool started = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if (c == delimiter && !quoted) {
            if (delimiter != ' ' || started) fields.push_back(field);
            field.clear();
            started = false;
        } else {
            field += c;
            started = true;
        }
    }
    if (delimiter != ' ' || started) fields.push_back(field);
    return fields;
}

// The program's results for `points`, one line per point (the header left out).
std::vector<std::string> program_results(const std::string& points, Method method) {
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    dir.put("tocke.txt", points);
    const RunResult run =
        run_in_process(dir, std::string(method == Method::spline ? "2" : "1") + "\ntocke.txt\nrezultati.txt\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines = lines_of(dir.get("rezultati.txt"));
    lines.erase(lines.begin(), lines.begin() + 2);  // the header and the empty line after it
    return lines;
}

// The N text and the method tag of a results line; empty for a point outside the grid.
std::pair<std::string, std::string> program_n(const std::string& result_line) {
    if (result_line.find("zunaj") != std::string::npos) return {};
    // (2X,A5,2X,2f11.6,f10.4,5X,A2)
    std::string n = result_line.substr(31, 10);
    n.erase(0, n.find_first_not_of(' '));
    return {n, result_line.substr(result_line.size() - 1)};
}

// Points of the area and round it: anywhere, on the spline's fallback band along the edges,
// outside, on a bound; latitude and longitude as decimal texts of 6 decimals.
std::vector<std::pair<std::string, std::string>> generated_points(std::size_t count) {
    std::mt19937_64 random(20261215);
    const auto micro = [&](std::int64_t from, std::int64_t to) {
        return from + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(to - from + 1));
    };
    const auto text = [](std::int64_t micro_degrees) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%lld.%06lld", static_cast<long long>(micro_degrees / 1000000),
                      static_cast<long long>(micro_degrees % 1000000));
        return std::string(buffer);
    };
    std::vector<std::pair<std::string, std::string>> points;
    for (std::size_t k = 0; k < count; ++k) {
        std::int64_t lat = micro(45000000, 47000000);
        std::int64_t lon = micro(13000000, 17000000);
        switch (k % 8) {
            case 0: case 1: case 2: case 3: break;  // anywhere, bounds included
            case 4: lat = random() % 2 ? micro(45000001, 45060000) : micro(46940000, 46999999); break;
            case 5: lon = random() % 2 ? micro(13000001, 13060000) : micro(16940000, 16999999); break;
            case 6: lat = micro(44500000, 47500000); lon = micro(12500000, 17500000); break;  // round the area
            case 7: lat = random() % 2 ? 45000000 : 47000000; break;                          // on a bound
        }
        points.emplace_back(text(lat), text(lon));
    }
    return points;
}

// Exports' N against the program's results line for the same point and method.
// With `edges`, the points hold spline points near the edge and points outside.
void expect_program_n(const std::string& points_file, const std::string& export_file, char delimiter, bool edges) {
    for (const Method method : {Method::bilinear, Method::spline}) {
        SCOPED_TRACE(method == Method::spline ? "spline" : "bilinear");
        const std::vector<std::string> results = program_results(points_file, method);
        const HeightsTable table = heights(export_file, {.method = method});
        const std::vector<std::string> out = lines_of(table.text);
        ASSERT_EQ(out.size(), results.size());
        std::size_t outside = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            const std::vector<std::string> fields = fields_of(out[k], delimiter);
            ASSERT_GE(fields.size(), 6u) << out[k];
            const auto [n, tag] = program_n(results[k]);
            outside += n.empty();
            EXPECT_EQ(fields[3], n) << "line " << k + 1 << ": " << out[k] << " / " << results[k];
            EXPECT_EQ(fields[4], tag) << "line " << k + 1 << ": " << out[k] << " / " << results[k];
            if (n.empty()) {
                EXPECT_EQ(fields[5].rfind("outside the grid", 0), 0u) << out[k];
            }
        }
        EXPECT_EQ(table.counts.data_rows, results.size());
        EXPECT_EQ(table.counts.outside, outside);
        EXPECT_EQ(table.counts.with_n + outside, results.size());
        if (edges) {
            EXPECT_GT(outside, results.size() / 10);
            if (method == Method::spline) {
                EXPECT_GT(table.counts.fell_back, results.size() / 20);
            }
        }
    }
}

TEST(Heights, NIsTheProgramsNForTheBundledTowns) {
    const std::string towns = read_file(data_dir() / "towns.txt");
    expect_program_n(towns, towns, ' ', false);
}

TEST(Heights, NIsTheProgramsNForGeneratedPointsInTheAreaOnItsEdgesAndOutside) {
    std::string points_file;
    std::string export_file;
    std::size_t number = 0;
    for (const auto& [lat, lon] : generated_points(10000)) {
        char name[16];
        std::snprintf(name, sizeof name, "P%05zu", ++number);
        points_file += std::string(name) + " " + lat + " " + lon + "\n";
        export_file += std::string(name) + ";" + lat + ";" + lon + "\r\n";
    }
    expect_program_n(points_file, export_file, ';', true);
}

TEST(Heights, FourDecimalsAreTheProgramsF10Point4Field) {
    const std::vector<double> values{0x1.7e147ae147ae1p+5, 47.16165, 47.16175, -0.00004, -0.00005, 0.00005,
                                     -0x0p+0,            0.0,      9999.99995, -12.34565, 0x1.fffffffffffffp-2};
    for (const double value : values) {
        std::string field;
        ploskvin::textio::append_fixed(field, value, 10, 4);
        field.erase(0, field.find_first_not_of(' '));
        EXPECT_EQ(ploskvin::prep::four_decimals(value), field) << std::hexfloat << value;
    }
}

}  // namespace
