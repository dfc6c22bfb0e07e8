// The heights command: exports of every form given back with N and H on every row, the N of
// the program's own results line, the row counts kept, and --to-ellipsoidal undoing the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid_file.hpp"
#include "interp/geoid.hpp"
#include "ploskvin-prep/beside.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/height_systems.hpp"
#include "ploskvin-prep/heights.hpp"
#include "ploskvin-prep/heights_table.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "ploskvin-prep/program_n.hpp"
#include "prep_run.hpp"
#include "run_scenario.hpp"
#include "textio/format.hpp"

namespace {

using namespace ploskvin::testing;
using ploskvin::interp::Method;
using ploskvin::prep::GridInUse;
using ploskvin::prep::HeightSystem;
using ploskvin::prep::HeightsOptions;
using ploskvin::prep::HeightsTable;

// Today's heights, above the program's grid's geoid: --to egm2008.
const HeightsOptions egm2008{.to = HeightSystem::egm2008};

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
        const HeightsTable table = heights(export_file, {.method = method, .to = HeightSystem::egm2008});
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

// UTF-8 text with the letters č š ž Č Š Ž in Windows-1250.
std::string windows_1250(const std::string& utf8) {
    const std::vector<std::pair<std::string, char>> letters{{"\xC4\x8D", '\xE8'}, {"\xC5\xA1", '\x9A'},
                                                            {"\xC5\xBE", '\x9E'}, {"\xC4\x8C", '\xC8'},
                                                            {"\xC5\xA0", '\x8A'}, {"\xC5\xBD", '\x8E'}};
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        bool letter = false;
        for (const auto& [from, to] : letters) {
            if (utf8.compare(at, from.size(), from) == 0) {
                bytes += to;
                at += from.size();
                letter = true;
                break;
            }
        }
        if (!letter) bytes += utf8[at++];
    }
    return bytes;
}

// UTF-8 text of code points below U+0800 in UTF-16 with its byte order mark.
std::string utf16(const std::string& utf8, bool little_endian) {
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        unsigned code = c;
        if (c >= 0xC0) code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++at]) & 0x3Fu);
        const char low = static_cast<char>(code & 0xFF);
        const char high = static_cast<char>(code >> 8);
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// A number of 1/10,000 units as text with 4 decimals: -12345 is "-1.2345".
std::string four_decimals_text(long long tenths_of_mm) {
    const long long magnitude = tenths_of_mm < 0 ? -tenths_of_mm : tenths_of_mm;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%04lld", tenths_of_mm < 0 ? "-" : "", magnitude / 10000,
                  magnitude % 10000);
    return buffer;
}

const std::string outside_note = "outside the grid (45.0000 to 47.0000 N, 13.0000 to 17.0000 E, bounds excluded)";
const std::string edge_note = "too close to the grid's edge for the spline: the bilinear value, as the program gives it";

// Exports of every form with the OUT expected, line for line: LJUBL's N is 47.1617 (spline)
// and 47.1616 (bilinear), MARIB's 46.9162, as the program's results show them.
TEST(Heights, ExportsOfEveryFormComeBackWithNAndHInTheirOwnForm) {
    struct Case {
        std::string label;
        std::string in;
        std::string options;  // "bilinear", "column 4", "d96tm": the options given; empty for none
        std::string out;
        ploskvin::prep::HeightsCounts counts;  // data_rows, with_n, heights, outside, unreadable, fell_back, no_height
    };
    const std::string excel =
        "To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h\r\nLJUBLJANA;46,0511;14,5051;345,678\r\n"
        "\xC4\x8CRNOMELJ;45,5711;15,1889;200,5\r\nGRAZ;47,0707;15,4395;400\r\nT9;abc;14,5;300\r\n"
        "KOPER;45,5481;13,7302;\r\n";
    const std::string excel_out =
        "To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h;N_EGM2008;H_EGM2008;Metoda;Opomba\r\n"
        "LJUBLJANA;46,0511;14,5051;345,678;47,1617;298,5163;S;\r\n"
        "\xC4\x8CRNOMELJ;45,5711;15,1889;200,5;46,5674;153,9326;S;\r\n"
        "GRAZ;47,0707;15,4395;400;;;;" + outside_note + "\r\n"
        "T9;abc;14,5;300;;;;not read: the latitude 'abc' is no angle in a form this command reads\r\n"
        "KOPER;45,5481;13,7302;;45,2000;;S;no h in column 4: N only\r\n";
    const std::string gnss =
        "\xEF\xBB\xBFPoint,Latitude,Longitude,Ellipsoidal height,Code\r\n"
        "GPS1,46\xC2\xB0" "03'04.0\"N,14\xC2\xB0" "30'18.4\"E,345.678,stake\r\n"
        "GPS2,46\xC2\xB0" "33'16.9\"N,15\xC2\xB0" "38'45.2\"E,320.120,\r\n"
        "GPS3,45\xC2\xB0" "00'30.0\"N,13\xC2\xB0" "01'00.0\"E,12.5,edge\r\n";
    const std::string gnss_out =
        "\xEF\xBB\xBFPoint,Latitude,Longitude,Ellipsoidal height,Code,N_EGM2008,H_EGM2008,method,note\r\n"
        "GPS1,46\xC2\xB0" "03'04.0\"N,14\xC2\xB0" "30'18.4\"E,345.678,stake,47.1617,298.5163,S,\r\n"
        "GPS2,46\xC2\xB0" "33'16.9\"N,15\xC2\xB0" "38'45.2\"E,320.120,,46.9162,273.2038,S,\r\n"
        "GPS3,45\xC2\xB0" "00'30.0\"N,13\xC2\xB0" "01'00.0\"E,12.5,edge,43.2457,-30.7457,B,\"" + edge_note + "\"\r\n";
    const std::string plain = "Tocka;Fi;Lambda;h\r\nLJUBL;46.0511;14.5051;345.678\r\nGRAZ;47.0707;15.4395;400\r\n";
    const std::string plain_out = "Tocka;Fi;Lambda;h;N_EGM2008;H_EGM2008;Metoda;Opomba\r\n"
                                  "LJUBL;46.0511;14.5051;345.678;47.1617;298.5163;S;\r\n"
                                  "GRAZ;47.0707;15.4395;400;;;;" + outside_note + "\r\n";
    const std::vector<Case> cases{
        {"Slovenian Excel, Windows-1250, decimal commas", windows_1250(excel), "", windows_1250(excel_out),
         {5, 3, 2, 1, 1, 0, 1}},
        {"GNSS controller, UTF-8 with byte order mark, degrees-minutes-seconds", gnss, "", gnss_out,
         {3, 3, 3, 0, 0, 1, 0}},
        {"comma-separated with a header, LF", "name,lat,lon,h\nLJUBL,46.0511,14.5051,345.678\nMARIB,46.5547,15.6459,320.12\n",
         "", "name,lat,lon,h,N_EGM2008,H_EGM2008,method,note\nLJUBL,46.0511,14.5051,345.678,47.1617,298.5163,S,\n"
             "MARIB,46.5547,15.6459,320.12,46.9162,273.2038,S,\n",
         {2, 2, 2, 0, 0, 0, 0}},
        {"tab-separated without a header, bilinear: N only", "LJUBL\t46.0511\t14.5051\nGRAZ\t47.0707\t15.4395\n",
         "bilinear",
         "LJUBL\t46.0511\t14.5051\t47.1616\tB\t\nGRAZ\t47.0707\t15.4395\t\t\t" + outside_note + "\n",
         {2, 1, 0, 1, 0, 0, 0}},
        {"blank-separated without a header, --height-column 4, CR LF",
         "LJUBL 46.0511 14.5051 345.678\r\nGRAZ 47.0707 15.4395 400\r\n", "column 4",
         "LJUBL 46.0511 14.5051 345.678 47.1617 298.5163 S \"\"\r\nGRAZ 47.0707 15.4395 400 \"\" \"\" \"\" \"" +
             outside_note + "\"\r\n",
         {2, 1, 1, 1, 0, 0, 0}},
        {"semicolons, CR line ends, --height-column by its header word", "T;B;L;visina\rLJUBL;46.0511;14.5051;345.678\r",
         "column visina", "T;B;L;visina;N_EGM2008;H_EGM2008;Metoda;Opomba\rLJUBL;46.0511;14.5051;345.678;47.1617;298.5163;S;\r",
         {1, 1, 1, 0, 0, 0, 0}},
        {"UTF-16 LE with byte order mark", utf16(plain, true), "", utf16(plain_out, true), {2, 1, 1, 1, 0, 0, 0}},
        {"UTF-16 BE with byte order mark", utf16(plain, false), "", utf16(plain_out, false), {2, 1, 1, 1, 0, 0, 0}},
        {"D96/TM with --plane d96tm, the last line without its line end",
         "T1;462000;101000;345.678\r\nT2;5462000;5101000;300", "d96tm",
         "T1;462000;101000;345.678;47.1582;S;\r\nT2;5462000;5101000;300;;;\"not read: easting 5462000 with the zone "
         "prefix 5 is D48/GK, not D96/TM: plane coordinates: D96/TM or D48/GK? if D96/TM, give --plane d96tm; D48/GK "
         "needs the national transformation to D96/TM first\"",
         {2, 1, 0, 0, 1, 0, 0}},
        {"plane coordinates without --plane: never guessed", "T1;462000;101000;345.678\r\n", "",
         "T1;462000;101000;345.678;;;\"not read: plane coordinates: D96/TM or D48/GK? if D96/TM, give --plane d96tm; "
         "D48/GK needs the national transformation to D96/TM first\"\r\n",
         {1, 0, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HeightsOptions options{.to = HeightSystem::egm2008};
        if (c.options == "bilinear") options.method = Method::bilinear;
        if (c.options == "d96tm") options.plane = ploskvin::prep::exports::PlaneSystem::d96tm;
        if (c.options.rfind("column ", 0) == 0) options.height_column = c.options.substr(7);
        std::string report;
        const HeightsTable table = heights(c.in, options, &report);
        EXPECT_EQ(table.text, c.out) << report;
        // OUT has every line of IN, and as many data rows.
        EXPECT_EQ(lines_of(table.text).size(), lines_of(c.in).size());
        const ploskvin::prep::HeightsCounts& got = table.counts;
        EXPECT_EQ(got.data_rows, c.counts.data_rows);
        EXPECT_EQ(got.with_n, c.counts.with_n);
        EXPECT_EQ(got.heights, c.counts.heights);
        EXPECT_EQ(got.outside, c.counts.outside);
        EXPECT_EQ(got.unreadable, c.counts.unreadable);
        EXPECT_EQ(got.fell_back, c.counts.fell_back);
        EXPECT_EQ(got.no_height, c.counts.no_height);
        EXPECT_EQ(got.data_rows, got.with_n + got.outside + got.unreadable + got.no_window);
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
        std::string name = std::to_string(++number);
        name = "P" + std::string(5 - name.size(), '0') + name;  // P00001 ... P10000
        points_file += name + " " + lat + " " + lon + "\n";
        export_file += name + ";" + lat + ";" + lon + "\r\n";
    }
    expect_program_n(points_file, export_file, ';', true);
}

// The program's fixed field of 24 places, 4 decimals, without its blanks.
std::string fixed_four_decimals(double value) {
    std::string field;
    ploskvin::textio::append_fixed(field, value, 24, 4);
    field.erase(0, field.find_first_not_of(' '));
    return field;
}

// FourDecimals and its writer for the usual magnitudes give the text of the program's fixed
// field: the writer with a decimal comma too, and nothing at all beyond its range.
void expect_four_decimals(double value) {
    const std::string field = fixed_four_decimals(value);
    ASSERT_EQ(ploskvin::prep::FourDecimals(value).view(), field) << std::hexfloat << value;
    char text[ploskvin::prep::four_decimals_room + 1];
    std::fill(std::begin(text), std::end(text), '#');
    const char* const end = ploskvin::prep::write_four_decimals(text, value, ',');
    const double size = std::fabs(value);
    // The writer's range: zeros, and 2^-11 up to the values that round below 10^7 (7 integer
    // digits at most).
    const std::size_t point = field.find('.');
    const bool usual = value == 0 || (size >= 0x1p-11 && point != std::string::npos &&
                                      point - (std::signbit(value) ? 1 : 0) <= 7);
    ASSERT_EQ(end != nullptr, usual) << std::hexfloat << value;
    ASSERT_EQ(text[ploskvin::prep::four_decimals_room], '#') << std::hexfloat << value;
    if (end == nullptr) {
        ASSERT_EQ(text[0], '#') << std::hexfloat << value;  // nothing written
        return;
    }
    std::string with_comma = field;
    std::replace(with_comma.begin(), with_comma.end(), '.', ',');
    ASSERT_EQ(std::string_view(text, static_cast<std::size_t>(end - text)), with_comma) << std::hexfloat << value;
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
    // The edges of the usual magnitudes and beyond: 2^-11, the values rounding to 10^7,
    // 2^23 and 2^24, values rounding to -0.0000, infinities and NaN.
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<double> edges{0x1p-11,   0x1p-12,   9999999.99995, 9999999.9999, 1e7,        0x1p23,
                                    0x1p24,    0x1p52,    0x1p63,        1e300,        0x1p-1074,  -0x1p-15,
                                    -0.00004,  -0x1p-11,  infinity,      -infinity,    std::nan(""), 0.03125,
                                    0.09375,   -0.03125,  99.99995,      999999.99995, 0.99995,    9.99995};
    for (const double edge : edges) {
        for (const double value : {edge, -edge, std::nextafter(edge, 0.0), std::nextafter(edge, infinity),
                                   std::nextafter(edge, -infinity)}) {
            expect_four_decimals(value);
        }
    }
    // Any double, from the usual heights to values no field of 12 or 24 places holds: the
    // field of 24 places without its blanks.
    std::mt19937_64 random(20261218);
    for (int n = 0; n < 200000; ++n) {
        const double value = n % 2 == 0 ? std::bit_cast<double>(random())
                                        : std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0,
                                                     static_cast<int>(random() % 50) - 24);
        expect_four_decimals(value);
    }
    // Halfway between two texts, exactly: an odd number of 32nds (x.xxxx5 where 10^4 x ends in
    // .5), to the even neighbour, beside the doubles either side of it; and full 53-bit
    // significands over every magnitude the writer takes and some beyond.
    for (int n = 0; n < 200000; ++n) {
        const double halfway = static_cast<double>(2 * (random() % 200'000'000) + 1) / 32 * (n % 2 == 0 ? 1 : -1);
        for (const double value : {halfway, std::nextafter(halfway, 0.0), std::nextafter(halfway, infinity)}) {
            expect_four_decimals(value);
        }
        const double significand = static_cast<double>(random() >> 11) * 0x1p-53;  // [0, 1)
        expect_four_decimals(std::ldexp(n % 2 == 0 ? significand : -significand, static_cast<int>(random() % 40) - 14));
    }
}

}  // namespace

namespace {

// The command on files: status, OUT, and what it says.
struct CommandRun {
    int status = -1;
    std::string report;
    std::string error;  // the PrepError's text, when it stopped
};

CommandRun run_heights(const WorkDir& dir, const std::string& in, const std::string& out, const HeightsOptions& options,
                       bool replace = false, const std::string& grid = grid_name) {
    CommandRun run;
    std::ostringstream report;
    try {
        run.status = ploskvin::prep::heights_command(dir / in, dir / out, {.grid = dir / grid}, options, replace, report);
    } catch (const ploskvin::prep::PrepError& error) {
        run.error = error.what();
        run.status = 2;
    }
    run.report = report.str();
    return run;
}

TEST(Heights, ToEllipsoidalUndoesTheForwardStepToTheLastDecimal) {
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    std::mt19937_64 random(7);
    std::string in = "Tocka;Sirina;Dolzina;h\r\n";
    std::vector<std::string> h_texts;
    std::size_t number = 0;
    for (const auto& [lat, lon] : generated_points(10000)) {
        // Heights of 0 to 4 decimals, from -50 m to 3000 m.
        const auto tenths_of_mm = static_cast<long long>(random() % 30500001) - 500000;
        std::string h = four_decimals_text(tenths_of_mm);
        h.erase(h.size() - static_cast<std::size_t>(random() % 5));
        if (h.back() == '.') h.pop_back();
        h_texts.push_back(h);
        in += "P" + std::to_string(++number) + ";" + lat + ";" + lon + ";" + h + "\r\n";
    }
    dir.put("in.csv", in);
    // Back with the method asked again, and without: each row's own.
    for (const auto& [method, asked] : {std::pair{Method::bilinear, true}, std::pair{Method::spline, true},
                                        std::pair{Method::bilinear, false}, std::pair{Method::spline, false}}) {
        SCOPED_TRACE(std::string(method == Method::spline ? "spline" : "bilinear") + (asked ? ", asked back" : ""));
        const CommandRun forward = run_heights(dir, "in.csv", "out.csv", {.method = method, .to = HeightSystem::egm2008}, true);
        EXPECT_EQ(forward.status, 1) << forward.error;  // points outside and near the edge
        HeightsOptions back{.to = HeightSystem::ellipsoidal};
        if (asked) back.method = method;
        const CommandRun backward = run_heights(dir, "out.csv", "back.csv", back, true);
        EXPECT_EQ(backward.status, 1) << backward.error;
        EXPECT_NE(backward.report.find("h = H + N, H from column 6 ('H_EGM2008')"), std::string::npos)
            << backward.report;
        const std::vector<std::string> lines = lines_of(dir.get("back.csv"));
        ASSERT_EQ(lines.size(), h_texts.size() + 1);
        std::size_t compared = 0;
        for (std::size_t k = 0; k < h_texts.size(); ++k) {
            const std::vector<std::string> fields = fields_of(lines[k + 1], ';');
            ASSERT_EQ(fields.size(), 12u) << lines[k + 1];
            if (fields[4].empty()) continue;  // no N: outside
            double h = 0;
            std::from_chars(h_texts[k].data(), h_texts[k].data() + h_texts[k].size(), h);
            EXPECT_EQ(fields[9], ploskvin::prep::four_decimals(h)) << lines[k + 1];
            EXPECT_EQ(fields[8], fields[4]) << lines[k + 1];  // the same N both ways
            ++compared;
        }
        EXPECT_GT(compared, h_texts.size() / 2);
    }
}

// The way back over an OUT of heights takes, row by row, the N its H was made with: the
// method the row's method column names (a spline row near the edge says B) and the N written
// beside H. A row made otherwise (--method asking another, another grid, no method named)
// gets no h and says why, status 1; a file that is no OUT of heights takes --method as ever.
TEST(Heights, TheWayBackTakesTheNEachRowWasMadeWith) {
    const GridInUse& good = sample();
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    dir.put("other.grd", grid_text("45 47 13 17", [&](int row, int column) {
        return static_cast<double>(good.grid->at(row, column)) + 0.01;
    }));
    dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\nEDGE;45.01;13.5;100.0\n");
    ASSERT_EQ(run_heights(dir, "in.csv", "b.csv", {.method = Method::bilinear, .to = HeightSystem::egm2008}).status, 0);
    ASSERT_EQ(run_heights(dir, "in.csv", "s.csv", egm2008).status, 1);  // EDGE: the spline near the edge, B
    ASSERT_NE(dir.get("s.csv").find("\nEDGE;45.01;13.5;100.0;44.0057;55.9943;B;too close"), std::string::npos);
    std::string cleared = dir.get("b.csv");
    cleared.replace(cleared.find(";B;\nEDGE"), 3, ";;");
    dir.put("cleared.csv", cleared);
    dir.put("h.csv", "T;B;L;H\nLJUBL;46.0511;14.5051;298.5164\n");
    struct Case {
        std::string label;
        std::string in;
        HeightsOptions options;
        std::string grid;
        int status;
        std::vector<std::string> h;  // h_ell on each row
        std::string said;            // a part of the report
        std::string note;            // a part of the first row's note, in the report too
    };
    const HeightsOptions back{.to = HeightSystem::ellipsoidal};
    const std::vector<Case> cases{
        {"made bilinear, no --method", "b.csv", back, grid_name, 0, {"345.6780", "100.0000"},
         "method: on each row the one column 7 ('method') names (B bilinear, S spline), which made its H\n", ""},
        {"made by the spline, B near the edge, no --method", "s.csv", back, grid_name, 0, {"345.6780", "100.0000"},
         "0 made with another N", ""},
        {"made bilinear, --method bilinear", "b.csv", {.method = Method::bilinear, .to = HeightSystem::ellipsoidal}, grid_name,
         0, {"345.6780", "100.0000"}, "method: bilinear\n", ""},
        {"made bilinear, --method spline", "b.csv", {.method = Method::spline, .to = HeightSystem::ellipsoidal}, grid_name, 1,
         {"", "100.0000"}, "line 2: 'LJUBL' 46.0511 14.5051: H was",
         "H was made with the bilinear method (column 7: B), N here with the spline one: no h"},
        {"made by the spline, --method bilinear", "s.csv", {.method = Method::bilinear, .to = HeightSystem::ellipsoidal},
         grid_name, 1, {"", "100.0000"}, "1 made with another N",
         "H was made with the spline method (column 7: S), N here with the bilinear one: no h"},
        {"made bilinear, taken back with another grid", "b.csv", back, "other.grd", 1, {"", ""},
         "2 made with another N", "column 5 gives 47.1616 m: H was made with another grid, no h"},
        {"a row whose method was cleared", "cleared.csv", back, grid_name, 1, {"", "100.0000"},
         "1 made with another N",
         "column 7 names no method (B or S) on this row: no h, since N must be the one H was made with"},
        {"no OUT of heights: the spline, as ever", "h.csv",
         {.from = HeightSystem::egm2008, .to = HeightSystem::ellipsoidal}, grid_name, 0, {"345.6781"},
         "method: spline (4 x 4 nodes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CommandRun run = run_heights(dir, c.in, "back.csv", c.options, true, c.grid);
        EXPECT_EQ(run.status, c.status) << run.error << run.report;
        EXPECT_NE(run.report.find(c.said), std::string::npos) << run.report;
        EXPECT_NE(run.report.find(c.note), std::string::npos) << run.report;
        const std::vector<std::string> lines = lines_of(dir.get("back.csv"));
        ASSERT_EQ(lines.size(), c.h.size() + 1);
        const std::vector<std::string> header = fields_of(lines[0], ';');
        const auto h_column = static_cast<std::size_t>(std::find(header.begin(), header.end(), "h_ell") - header.begin());
        ASSERT_LT(h_column, header.size()) << lines[0];
        for (std::size_t k = 0; k < c.h.size(); ++k) EXPECT_EQ(fields_of(lines[k + 1], ';')[h_column], c.h[k]) << lines[k + 1];
        EXPECT_NE(fields_of(lines[1], ';').back().find(c.note), std::string::npos) << lines[1];
    }
}

TEST(Heights, OutNamingInOrAnExistingFileIsRefusedAndNothingIsLost) {
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    const std::string in = "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n";
    dir.put("in.csv", in);
    const CommandRun same = run_heights(dir, "in.csv", "in.csv", egm2008, true);
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.error.find("the same file as the input"), std::string::npos) << same.error;
    EXPECT_EQ(dir.get("in.csv"), in);

    dir.put("out.csv", "kept\n");
    const CommandRun kept = run_heights(dir, "in.csv", "out.csv", egm2008);
    EXPECT_EQ(kept.status, 2);
    EXPECT_NE(kept.error.find("already exists and is left as it is; give --force"), std::string::npos) << kept.error;
    EXPECT_EQ(dir.get("out.csv"), "kept\n");

    // A run that fails once OUT's new file is begun (no row of points) leaves OUT as it was.
    dir.put("header.csv", "T;B;L;h\n\n");
    const CommandRun no_rows = run_heights(dir, "header.csv", "out.csv", egm2008, true);
    EXPECT_EQ(no_rows.status, 2);
    EXPECT_NE(no_rows.error.find("holds no rows of points"), std::string::npos) << no_rows.error;
    EXPECT_EQ(dir.get("out.csv"), "kept\n");
    EXPECT_FALSE(dir.has_part_of("out.csv"));

    const CommandRun replaced = run_heights(dir, "in.csv", "out.csv", egm2008, true);
    EXPECT_EQ(replaced.status, 0) << replaced.error;
    EXPECT_EQ(dir.get("out.csv"), "T;B;L;h;N_EGM2008;H_EGM2008;method;note\nLJUBL;46.0511;14.5051;345.678;47.1617;298.5163;S;\n");
    EXPECT_FALSE(dir.has_part_of("out.csv"));
}

// The command reads IN and writes OUT a block at a time: a file of many blocks, its lines cut
// anywhere by them, comes out as the whole file read at once gives it, and so does the report.
TEST(Heights, AnExportOfManyBlocksComesOutAsReadWhole) {
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    std::string in = windows_1250("To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h\r\n");
    std::size_t number = 0;
    for (const auto& [lat, lon] : generated_points(60000)) {
        ++number;
        std::string name = "\xC4\x8C" + std::string(number % 23, 'x') + std::to_string(number);
        std::string row = name + ";" + lat + ";" + lon + ";" + std::to_string(number % 2000) + "," +
                          std::to_string(number % 1000);
        if (number % 7 == 0) row += ";opis;";
        if (number % 5000 == 0) row = "\"" + name + "\";abc;" + lon;
        for (char& c : row) c = c == '.' ? ',' : c;
        in += windows_1250(row) + (number % 3 == 0 ? "\n" : "\r\n");
    }
    ASSERT_GT(in.size(), 2 * (std::size_t{1} << 20));
    dir.put("in.csv", in);
    std::string report;
    const HeightsTable whole = heights(in, egm2008, &report);
    const CommandRun run = run_heights(dir, "in.csv", "out.csv", egm2008);
    EXPECT_EQ(run.status, 1) << run.error;
    EXPECT_TRUE(dir.get("out.csv") == whole.text);
    EXPECT_NE(run.report.find(report), std::string::npos) << run.report;
}

// The thread beside: its tasks run in turn, each done when waited for, and what one throws
// comes back from the wait, the thread still there for the next.
TEST(Heights, TheThreadBesideDoesItsTasksAndGivesBackWhatTheyThrow) {
    ploskvin::prep::Beside beside;
    std::vector<int> done;
    for (int task = 0; task < 50; ++task) {
        beside.run([&done, task] {
            if (task % 7 == 3) throw std::runtime_error("task " + std::to_string(task));
            done.push_back(task);
        });
        const std::exception_ptr failure = beside.wait();
        ASSERT_EQ(failure != nullptr, task % 7 == 3) << task;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), "task " + std::to_string(task));
            }
        } else {
            EXPECT_EQ(done.back(), task);
        }
    }
    EXPECT_EQ(done.size(), 43u);
    EXPECT_EQ(beside.wait(), nullptr);  // nothing given: nothing to wait for
}

// A block's rows are read in two halves side by side: whatever stands where a block is cut,
// OUT, the report (every kind's first rows listed, then how many more) and the status are
// those of the file read row by row, and so is a refusal met in either half.
TEST(Heights, RowsReadInTwoHalvesComeOutAsReadRowByRow) {
    struct Case {
        const char* what;
        char delimiter;
        const char* line_end;
        bool utf16 = false;
        std::size_t quoted_every = 0;  // a name over a line end, quoted
    };
    const Case cases[] = {
        {"semicolons, rows of every kind listed", ';', "\r\n"},
        {"quoted names over line ends", ';', "\n", false, 7},
        {"lines ended by CR alone", ',', "\r"},
        {"blank-separated", ' ', "\r\n"},
        {"UTF-16", '\t', "\r\n", true, 11},
    };
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string d(1, c.delimiter);
        std::string in = "name" + d + "lat" + d + "lon" + d + "h" + c.line_end;
        std::size_t number = 0;
        for (const auto& [lat, lon] : generated_points(80000)) {
            ++number;
            std::string name = "P" + std::to_string(number);
            if (c.quoted_every && number % c.quoted_every == 0) name = "\"" + name + "\nnova\"";
            std::string h = std::to_string(number % 2000) + ".25";
            if (number % 9973 == 0) h = "x";  // a few rows without a height, here and there
            std::string row = name + d + lat + d + lon + d + h;
            if (number % 2011 == 0) row = name + d + "abc" + d + lon;  // more rows left out than are listed
            in += row + c.line_end;
        }
        if (c.utf16) in = utf16(in, true);
        ASSERT_GT(in.size(), 2 * (std::size_t{1} << 20));
        dir.put("in.csv", in);
        std::string report;
        const HeightsTable whole = heights(in, egm2008, &report);
        const CommandRun run = run_heights(dir, "in.csv", "out.csv", egm2008, true);
        EXPECT_EQ(run.status, 1) << run.error;
        EXPECT_TRUE(dir.get("out.csv") == whole.text);
        EXPECT_NE(run.report.find(report), std::string::npos) << run.report << "\n---\n" << report;
    }
    // A quoted cell that runs on past what the reading holds, in a later block: the refusal
    // of the rows read in turn.
    std::string in = "name;lat;lon;h\r\n";
    std::size_t number = 0;
    for (const auto& [lat, lon] : generated_points(80000)) {
        in += "P" + std::to_string(++number) + ";" + lat + ";" + lon + ";300\r\n";
        if (number == 60000) in += "\"" + std::string(std::size_t{3} << 19, 'x') + "\";46;14;300\r\n";
    }
    dir.put("in.csv", in);
    std::string refused;
    try {
        heights(in, egm2008);
    } catch (const ploskvin::prep::PrepError& error) {
        refused = error.what();
    }
    ASSERT_FALSE(refused.empty());
    const CommandRun run = run_heights(dir, "in.csv", "out.csv", egm2008, true);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.error, refused);
    EXPECT_FALSE(dir.has_part_of("out.csv"));
}

// IN is read once when its first blocks tell what the whole file does; a file whose later
// bytes tell another encoding, or hold a row wider than the rows before, comes out as the
// whole file read at once gives it all the same, and so does a refusal.
TEST(Heights, WhatTheLastBlocksTellOfTheFileIsWhatOutIsMadeBy) {
    struct Case {
        const char* what;
        std::string late_row;  // one row after more than two blocks of plain ASCII rows
    };
    const Case cases[] = {
        {"a plain row (the first blocks tell all)", "T9;46.1;14.6;300"},
        {"a Windows-1250 letter (the file is no ASCII)", windows_1250("\xC4\x8Crna;46.1;14.6;300")},
        {"a UTF-8 letter", "\xC5\xA0marna;46.1;14.6;300"},
        {"a row wider than every row before", "T9;46.1;14.6;300;opis;;x"},
        {"a quoted cell over a line end", "\"T9\nnova\";46.1;14.6;300"},
        {"a byte that is a letter in neither encoding", "T\x81;46.1;14.6;300"},
        {"a NUL byte", std::string("T9;46.1;14.6;300\0", 17)},
        {"a quote never closed", "\"T9;46.1;14.6;300"},
    };
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    std::string start = "name;lat;lon;h\r\n";
    std::size_t number = 0;
    for (const auto& [lat, lon] : generated_points(90000)) {
        ++number;
        start += "P" + std::to_string(number) + ";" + lat + ";" + lon + ";" + std::to_string(number % 2000) + "\r\n";
    }
    ASSERT_GT(start.size(), 2 * (std::size_t{1} << 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = start + c.late_row + "\r\nP0;46.2;14.7;301\r\n";
        dir.put("in.csv", in);
        std::string report;
        std::optional<HeightsTable> whole;
        std::string refused;
        try {
            whole = heights(in, egm2008, &report);
        } catch (const ploskvin::prep::PrepError& error) {
            refused = error.what();
        }
        const CommandRun run = run_heights(dir, "in.csv", "out.csv", egm2008, true);
        if (!whole) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.error, refused);
            EXPECT_FALSE(dir.has_part_of("out.csv"));
            continue;
        }
        const ploskvin::prep::HeightsCounts& n = whole->counts;
        const bool all = n.with_n == n.data_rows && n.no_height == 0 && n.fell_back == 0 && n.outside_area == 0;
        EXPECT_EQ(run.status, all ? 0 : 1) << run.error;
        EXPECT_TRUE(dir.get("out.csv") == whole->text);
        EXPECT_NE(run.report.find(report), std::string::npos) << run.report;
        EXPECT_FALSE(dir.has_part_of("out.csv"));
    }
}

TEST(Heights, TheSummaryNamesTheGridItsSha256AndWhatHIs) {
    EXPECT_EQ(ploskvin::prep::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    dir.put("in.csv", "LJUBL;46.0511;14.5051\n");
    const CommandRun run = run_heights(dir, "in.csv", "out.csv", egm2008);
    EXPECT_EQ(run.status, 0) << run.error;
    for (const std::string& part :
         {"grid: " + (dir / grid_name).string() + "\n", "  SHA-256 " + ploskvin::prep::sha256_hex(sample_grid()) + "\n",
          std::string("  bounds 45.0000 to 47.0000 N, 13.0000 to 17.0000 E\n"), std::string("method: spline"),
          std::string("no header line and no --height-column"), std::string("rows: 1 in, 1 written; N for 1"),
          std::string("not the SVS2010 normal height of Slovenia's official quasi-geoid (SLO-VRP2016/Koper)")}) {
        EXPECT_NE(run.report.find(part), std::string::npos) << part << "\n" << run.report;
    }
}

TEST(Heights, AGridThatCheckGridFlagsIsRefusedWithItsReason) {
    const GridInUse& good = sample();
    const auto node = [&](int row, int column) { return static_cast<double>(good.grid->at(row, column)); };
    struct Case {
        std::string label;
        std::string grid;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"rows from south to north", grid_text("45 47 13 17", [&](int row, int column) { return node(122 - row, column); }),
         "the rows look stored from south to north"},
        {"a node 10 m off", grid_text("45 47 13 17", [&](int row, int column) {
             return node(row, column) + (row == 61 && column == 121 ? 10 : 0);
         }),
         "above what its neighbours predict"},
        {"a grid cut short", sample_grid().substr(0, sample_grid().size() / 2), "the program stops here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        dir.put("bad.grd", c.grid);
        dir.put("in.csv", "LJUBL;46.0511;14.5051\n");
        const CommandRun run = run_heights(dir, "in.csv", "out.csv", egm2008, false, "bad.grd");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.error.find("bad.grd is not used: check-grid finds"), std::string::npos) << run.error;
        EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
        EXPECT_FALSE(dir.has("out.csv"));
    }
}

TEST(Heights, AHeightColumnIsNamedOrNotTakenNeverGuessed) {
    WorkDir dir;
    dir.put(grid_name, sample_grid());
    dir.put("in.csv", "T;B;L;visina\nLJUBL;46.0511;14.5051;345.678\n");
    const CommandRun unknown = run_heights(dir, "in.csv", "out.csv", {.to = HeightSystem::egm2008, .height_column = "hoehe"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.error.find("--height-column 'hoehe' is not a word of the header line"), std::string::npos)
        << unknown.error;
    const CommandRun zero = run_heights(dir, "in.csv", "out.csv", {.to = HeightSystem::egm2008, .height_column = "0"});
    EXPECT_NE(zero.error.find("columns are counted from 1"), std::string::npos) << zero.error;
    const CommandRun latitude = run_heights(dir, "in.csv", "out.csv", {.to = HeightSystem::egm2008, .height_column = "2"});
    EXPECT_NE(latitude.error.find("--height-column 2: column 2 ('B') holds the latitude of the points, not a height"),
              std::string::npos)
        << latitude.error;
    dir.put("h.csv", "T;B;L;Nadm. vi\xC5\xA1ina\nLJUBL;46.0511;14.5051;298.5163\n");
    const CommandRun orthometric = run_heights(dir, "h.csv", "out.csv", egm2008);
    EXPECT_EQ(orthometric.status, 0) << orthometric.error;
    EXPECT_NE(orthometric.report.find("is an orthometric height H: give its system with --from svs2010, svs2000 or egm2008"),
              std::string::npos)
        << orthometric.report;
    EXPECT_EQ(dir.get("out.csv"), "T;B;L;Nadm. vi\xC5\xA1ina;N_EGM2008;Metoda;Opomba\nLJUBL;46.0511;14.5051;298.5163;47.1617;S;\n");
}

}  // namespace

namespace {

// A Slovenian Excel export (Windows-1250, CR LF, decimal commas, a header with č/š/ž) with a
// row of every kind: read, outside the grids, unreadable, without a height, not a number.
std::string slovenian_excel_export() {
    return windows_1250(
        "To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h\r\n"
        "LJUBLJANA;46,0511;14,5051;345,678\r\n"
        "\xC4\x8CRNOMELJ;45,5711;15,1889;200,5\r\n"
        "GRAZ;47,0707;15,4395;400\r\n"
        "T9;abc;14,5;300\r\n"
        "KOPER;45,5481;13,7302;\r\n"
        "ROB;45,0100;14,2000;12,5\r\n"
        "\xC5\xA0KOFJA LOKA;46,1655;14,3064;x\r\n");
}

// A Slovenian Excel export (Windows-1250, CR LF, decimal commas) with a row of every kind,
// run as the user runs it: the whole report in each language, and OUT with its notes in
// that language, against the files under golden/.
TEST(Heights, ASlovenianExportReportedInEachLanguage) {
    const std::string in = slovenian_excel_export();
    for (const std::string& language : std::vector<std::string>{"sl", "en"}) {
        SCOPED_TRACE(language);
        WorkDir dir;
        dir.put(grid_name, sample_grid());
        dir.put("izvoz.csv", in);
        const PrepRun run = run_prep(dir, "heights izvoz.csv visine.csv --to egm2008 --lang " + language);
        // Rows without N or H make the exit status 1.
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(with_linux_line_ends(run.out), golden_output("heights." + language + ".txt"));
        EXPECT_TRUE(dir.get("visine.csv") == golden_output("heights." + language + ".out.csv"))
            << dir.get("visine.csv");
    }
}

}  // namespace

// Heights between height systems with Slovenia's national models: SLO-VRP2016/Koper (N,
// H(SVS2010) = h - N) and SLO-VTP2024 (dH, H(SVS2010) = H(SVS2000) + dH), as shipped in
// data/models. The values below are PROJ's (cct +proj=vgridshift +grids=FILE
// +multiplier=1, PROJ 9.1.1), rounded to the 4 decimals OUT shows:
//   point                    N (VRP2016)     dH (VTP2024)
//   46.0511 14.5051 LJUBL    46.4774100560   -0.1338282141
//   45.5711 15.1889          46.0652240944
//   45.5481 13.7302 KOPER    44.7605479740
//   45.0100 14.2000 ROB      43.8665985107   (inside the grid, outside the area of use)
//   46.1655 14.3064          46.8860393079
//   45 13 (the corner)       42.1570014954   -0.1546999961
//   47 17 (the corner)       45.0340003967   -0.1837999970
//   D96/TM 462000 101000     46.4711934081   (46.0477454032 N 14.5089733255 E by cs2cs)
namespace {

using ploskvin::prep::HeightModel;
using ploskvin::prep::HeightModels;
using ploskvin::prep::SurfaceInUse;

std::filesystem::path model_path(std::string_view name) { return data_dir() / "models" / std::string(name); }

const SurfaceInUse& shipped_quasigeoid() {
    static const SurfaceInUse model =
        ploskvin::prep::load_surface_in_use(model_path(ploskvin::prep::quasigeoid_file_name), HeightModel::quasigeoid);
    return model;
}

const SurfaceInUse& shipped_offsets() {
    static const SurfaceInUse model =
        ploskvin::prep::load_surface_in_use(model_path(ploskvin::prep::offsets_file_name), HeightModel::offsets);
    return model;
}

HeightsTable national(const std::string& in, const HeightsOptions& options, std::string* report = nullptr) {
    std::ostringstream words;
    const HeightModels models{.quasigeoid = &shipped_quasigeoid(), .offsets = &shipped_offsets()};
    HeightsTable table = ploskvin::prep::add_heights(in, models, options, words);
    if (report) *report = words.str();
    return table;
}

const std::string outside_vrp = "outside the grid of SLO-VRP2016/Koper (45.0000 to 47.0000 N, 13.0000 to 17.0000 E)";
const std::string outside_area =
    "outside Slovenia (45.42 to 46.88 N, 13.38 to 16.61 E): SLO-VRP2016/Koper is fitted for Slovenia, the value "
    "here is less sure";

TEST(HeightSystems, EveryWayBetweenHSvs2010AndSvs2000GivesProjsValues) {
    struct Case {
        std::string label;
        std::string in;
        HeightsOptions options;
        std::string out;
        std::string formula;  // the report's line of where the heights come from
    };
    using S = HeightSystem;
    const std::vector<Case> cases{
        {"h to SVS2010, the default", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n", {},
         "T;B;L;h;N_SLO-VRP2016;H_SVS2010;method;note\nLJUBL;46.0511;14.5051;345.678;46.4774;299.2006;B;\n",
         "heights: H_SVS2010 = h - N_SLO-VRP2016, h from column 4 ('h'), by the header"},
        {"h to SVS2000 through both surfaces", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n", {.to = S::svs2000},
         "T;B;L;h;N_SLO-VRP2016;dH_SLO-VTP2024;H_SVS2000;method;note\n"
         "LJUBL;46.0511;14.5051;345.678;46.4774;-0.1338;299.3344;B;\n",
         "heights: H_SVS2000 = h - N_SLO-VRP2016 - dH_SLO-VTP2024, h from column 4 ('h'), by the header"},
        {"SVS2000 to h, the system from the column's word", "T;B;L;H_SVS2000\nLJUBL;46.0511;14.5051;299.3344\n",
         {.to = S::ellipsoidal},
         "T;B;L;H_SVS2000;dH_SLO-VTP2024;N_SLO-VRP2016;h_ell;method;note\n"
         "LJUBL;46.0511;14.5051;299.3344;-0.1338;46.4774;345.6780;B;\n",
         "heights: h_ell = H_SVS2000 + dH_SLO-VTP2024 + N_SLO-VRP2016, H_SVS2000 from column 4 ('H_SVS2000'), by "
         "the header"},
        {"SVS2000 to SVS2010 by the header's word", "T;B;L;Nadm. vi\xC5\xA1ina SVS2000\nLJUBL;46.0511;14.5051;299.3344\n",
         {},
         "T;B;L;Nadm. vi\xC5\xA1ina SVS2000;dH_SLO-VTP2024;H_SVS2010;Metoda;Opomba\n"
         "LJUBL;46.0511;14.5051;299.3344;-0.1338;299.2006;B;\n",
         "heights: H_SVS2010 = H_SVS2000 + dH_SLO-VTP2024, H_SVS2000 from column 4 ('Nadm. vi\xC5\xA1ina SVS2000'), "
         "by the header"},
        {"SVS2010 to SVS2000, a plain H told by --from", "T;B;L;H\nLJUBL;46.0511;14.5051;299.2006\n",
         {.from = S::svs2010, .to = S::svs2000},
         "T;B;L;H;dH_SLO-VTP2024;H_SVS2000;method;note\nLJUBL;46.0511;14.5051;299.2006;-0.1338;299.3344;B;\n",
         "heights: H_SVS2000 = H_SVS2010 - dH_SLO-VTP2024, H_SVS2010 from column 4 ('H'), by the header"},
        {"SVS2010 to h, --to-ellipsoidal on a file heights wrote",
         "T;B;L;h;N_SLO-VRP2016;H_SVS2010;method;note\nLJUBL;46.0511;14.5051;345.678;46.4774;299.2006;B;\n",
         {.to = S::ellipsoidal},
         "T;B;L;h;N_SLO-VRP2016;H_SVS2010;method;note;N_SLO-VRP2016;h_ell;method;note\n"
         "LJUBL;46.0511;14.5051;345.678;46.4774;299.2006;B;;46.4774;345.6780;B;\n",
         "heights: h_ell = H_SVS2010 + N_SLO-VRP2016, H_SVS2010 from column 6 ('H_SVS2010'), by the header"},
        {"Slovenian Excel, Windows-1250, decimal commas, CR LF, every kind of row",
         windows_1250("To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h\r\nLJUBLJANA;46,0511;14,5051;345,678\r\n"
                      "\xC4\x8CRNOMELJ;45,5711;15,1889;200,5\r\nGRAZ;47,0707;15,4395;400\r\n"
                      "KOPER;45,5481;13,7302;\r\nROB;45,0100;14,2000;12,5\r\nSW;45;13;1\r\nNE;47;17;1\r\n"),
         {},
         windows_1250("To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h;N_SLO-VRP2016;H_SVS2010;Metoda;Opomba\r\n"
                      "LJUBLJANA;46,0511;14,5051;345,678;46,4774;299,2006;B;\r\n"
                      "\xC4\x8CRNOMELJ;45,5711;15,1889;200,5;46,0652;154,4348;B;\r\n"
                      "GRAZ;47,0707;15,4395;400;;;;" + outside_vrp + "\r\n"
                      "KOPER;45,5481;13,7302;;44,7605;;B;no h in column 4: N only\r\n"
                      "ROB;45,0100;14,2000;12,5;43,8666;-31,3666;B;" + outside_area + "\r\n"
                      "SW;45;13;1;42,1570;-41,1570;B;" + outside_area + "\r\n"
                      "NE;47;17;1;45,0340;-44,0340;B;" + outside_area + "\r\n"),
         "heights: H_SVS2010 = h - N_SLO-VRP2016, h from column 4 ('h'), by the header"},
        {"D96/TM with --plane d96tm", "T1;462000;101000;345.678\r\n", {.plane = ploskvin::prep::exports::PlaneSystem::d96tm},
         "T1;462000;101000;345.678;46.4712;B;\r\n",
         "heights: no header line and no --height-column: the ellipsoidal height h is not taken from any column (N "
         "only)"},
        {"D96/TM by the header, h to SVS2000", "Tocka;e;n;h\nT1;462000;101000;345.678\n", {.to = S::svs2000},
         "Tocka;e;n;h;N_SLO-VRP2016;dH_SLO-VTP2024;H_SVS2000;Metoda;Opomba\n"
         "T1;462000;101000;345.678;46.4712;-0.1335;299.3403;B;\n",
         "heights: H_SVS2000 = h - N_SLO-VRP2016 - dH_SLO-VTP2024, h from column 4 ('h'), by the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string report;
        const HeightsTable table = national(c.in, c.options, &report);
        EXPECT_EQ(table.text, c.out) << report;
        EXPECT_NE(report.find(c.formula), std::string::npos) << report;
        EXPECT_EQ(lines_of(table.text).size(), lines_of(c.in).size());
    }
}

}  // namespace

namespace {

// h -> SVS2000 (both surfaces) and back, SVS2000 -> SVS2010 and back: the heights given come
// back to their last decimal, on points anywhere in the grid and on its bounds.
TEST(HeightSystems, EveryWayThereAndBackGivesTheHeightsGiven) {
    std::mt19937_64 random(29);
    struct Way {
        HeightSystem from;
        HeightSystem to;
        std::string word;  // the given column's header word
    };
    const std::vector<Way> ways{{HeightSystem::ellipsoidal, HeightSystem::svs2000, "h"},
                                {HeightSystem::ellipsoidal, HeightSystem::svs2010, "h"},
                                {HeightSystem::svs2000, HeightSystem::svs2010, "H_SVS2000"},
                                {HeightSystem::svs2010, HeightSystem::svs2000, "H_SVS2010"}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.word + " to " + std::string(ploskvin::prep::height_system_name(way.to)));
        std::string in = "Tocka;Sirina;Dolzina;" + way.word + "\r\n";
        std::vector<std::string> given;
        std::size_t number = 0;
        for (const auto& [lat, lon] : generated_points(3000)) {
            const auto tenths_of_mm = static_cast<long long>(random() % 30500001) - 500000;
            std::string h = four_decimals_text(tenths_of_mm);
            h.erase(h.size() - static_cast<std::size_t>(random() % 5));
            if (h.back() == '.') h.pop_back();
            given.push_back(h);
            in += "P" + std::to_string(++number) + ";" + lat + ";" + lon + ";" + h + "\r\n";
        }
        const HeightsTable there = national(in, {.to = way.to});
        // Back from the column just written, named by --from.
        const HeightsTable back = national(there.text, {.from = way.to, .to = way.from,
                                                        .height_column = std::string(
                                                            ploskvin::prep::height_column_of(way.to))});
        const std::vector<std::string> lines = lines_of(back.text);
        ASSERT_EQ(lines.size(), given.size() + 1);
        std::size_t compared = 0;
        for (std::size_t k = 0; k < given.size(); ++k) {
            const std::vector<std::string> fields = fields_of(lines[k + 1], ';');
            const std::string& result = fields[fields.size() - 3];
            if (result.empty()) continue;  // outside the grid
            double h = 0;
            std::from_chars(given[k].data(), given[k].data() + given[k].size(), h);
            EXPECT_EQ(result, ploskvin::prep::four_decimals(h)) << lines[k + 1];
            ++compared;
        }
        EXPECT_GT(compared, given.size() / 2);
        EXPECT_EQ(there.counts.heights, compared);
    }
}

// The way back to h over an OUT of a national conversion takes the values written beside the
// height: the models are bilinear alone, so a row is theirs when its values are; a row whose
// values differ (another model, or the spline its method column names) gets no h.
TEST(HeightSystems, TheWayBackOverANationalOutChecksTheValuesBesideTheHeight) {
    const HeightsTable svs2010 = national("T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n", {});
    ASSERT_EQ(svs2010.text, "T;B;L;h;N_SLO-VRP2016;H_SVS2010;method;note\nLJUBL;46.0511;14.5051;345.678;46.4774;299.2006;B;\n");
    const HeightsTable svs2000 = national("T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n", {.to = HeightSystem::svs2000});
    const std::string header = "T;B;L;h;N_SLO-VRP2016;H_SVS2010;method;note\n";
    const std::string row = "LJUBL;46.0511;14.5051;345.678;";
    struct Case {
        std::string label;
        std::string in;
        std::string h;     // h_ell, empty for none
        std::string note;  // a part of the note, empty for none
    };
    const std::vector<Case> cases{
        {"as written", svs2010.text, "345.6780", ""},
        {"the spline named, the values the model's", header + row + "46.4774;299.2006;S;\n", "345.6780", ""},
        {"no method named, the values the model's", header + row + "46.4774;299.2006;;\n", "345.6780", ""},
        {"another model's N", header + row + "46.4874;299.1906;B;\n", "",
         "N here is 46.4774 m, column 5 gives 46.4874 m: H was made with another grid, no h"},
        {"the spline named, another N", header + row + "46.4874;299.1906;S;\n", "",
         "H was made with the spline method (column 7: S), N here with the bilinear one: no h"},
        {"SVS2000 back to h, as written", svs2000.text, "345.6780", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string report;
        const HeightsTable back = national(c.in, {.to = HeightSystem::ellipsoidal}, &report);
        EXPECT_EQ(back.counts.not_undone, c.h.empty() ? 1u : 0u) << report;
        EXPECT_EQ(back.counts.heights, c.h.empty() ? 0u : 1u) << report;
        const std::vector<std::string> lines = lines_of(back.text);
        ASSERT_EQ(lines.size(), 2u) << back.text;
        const std::vector<std::string> fields = fields_of(lines[1], ';');
        EXPECT_EQ(fields[fields.size() - 3], c.h) << lines[1];
        if (!c.note.empty()) {
            EXPECT_NE(fields.back().find(c.note), std::string::npos) << lines[1];
            EXPECT_NE(report.find("1 made with another N"), std::string::npos) << report;
        }
    }
    // A dH other than the model's, on the way back from SVS2000.
    std::string other_dh = svs2000.text;
    const std::vector<std::string> fields = fields_of(lines_of(other_dh)[1], ';');
    const std::string dh = fields[5];
    other_dh.replace(other_dh.find(";" + dh + ";"), dh.size() + 2, ";9.9999;");
    const HeightsTable back = national(other_dh, {.to = HeightSystem::ellipsoidal});
    EXPECT_EQ(back.counts.not_undone, 1u) << back.text;
    EXPECT_NE(back.text.find("dH here is " + dh + " m, column 6 gives 9.9999 m"), std::string::npos) << back.text;
}

TEST(HeightSystems, WaysWithoutAnOfficialModelAndUntoldSystemsAreRefused) {
    struct Case {
        std::string label;
        std::string in;
        std::optional<HeightSystem> from;
        HeightSystem to;
        std::string column;  // --height-column, when not empty
        std::string error;
    };
    using S = HeightSystem;
    const std::string h_file = "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n";
    const std::vector<Case> cases{
        {"EGM2008 to SVS2010", "T;B;L;H_EGM2008\nLJUBL;46.0511;14.5051;298.5\n", {}, S::svs2010, "",
         "there is no official conversion from EGM2008 to SVS2010 heights"},
        {"SVS2010 to EGM2008", "T;B;L;H\nLJUBL;46.0511;14.5051;298.5\n", S::svs2010, S::egm2008, "",
         "there is no official conversion from SVS2010 to EGM2008 heights"},
        {"SVS2000 to EGM2008 by the word", "T;B;L;H_SVS2000\nLJUBL;46.0511;14.5051;298.5\n", {}, S::egm2008, "",
         "there is no official conversion from SVS2000 to EGM2008 heights"},
        {"h to h", h_file, S::ellipsoidal, S::ellipsoidal, "", "--from and --to name the same system"},
        {"--to h from a plain H", "T;B;L;H\nLJUBL;46.0511;14.5051;298.5\n", {}, S::ellipsoidal, "",
         "column 4 ('H') does not say its height system, and the command never guesses one: give --from"},
        {"--to h from a file of h", h_file, {}, S::ellipsoidal, "", "no height column names its height system"},
        {"--to h without a header", "LJUBL;46.0511;14.5051;298.5\n", {}, S::ellipsoidal, "4",
         "column 4 does not say its height system"},
        {"--to h from two systems", "T;B;L;H_SVS2010;H_SVS2000\nLJUBL;46.0511;14.5051;298.5;298.6\n", {},
         S::ellipsoidal, "",
         "the header names heights of more than one system (column 4 ('H_SVS2010'), column 5 ('H_SVS2000'))"},
        {"--from against the column's word", "T;B;L;H_SVS2010\nLJUBL;46.0511;14.5051;298.5\n", S::svs2000,
         S::svs2010, "H_SVS2010",
         "column 4 ('H_SVS2010') holds SVS2010 heights, as its word says, but --from says SVS2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HeightsOptions options{.from = c.from, .to = c.to};
        if (!c.column.empty()) options.height_column = c.column;
        std::string error;
        try {
            national(c.in, options);
        } catch (const ploskvin::prep::PrepError& refused) {
            error = refused.what();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The command on files with its model files named: a file that is no surface of its kind is
// refused with the file's name and what is wrong, and nothing is made; OUT is never a model.
TEST(HeightSystems, ModelFilesThatAreNoSurfaceOfTheirKindAreRefused) {
    const std::string vrp = read_file(model_path(ploskvin::prep::quasigeoid_file_name));
    const std::string vtp = read_file(model_path(ploskvin::prep::offsets_file_name));
    struct Case {
        std::string label;
        std::string bytes;
        bool as_offsets;  // --svs2000-offsets (else --quasigeoid)
        std::string error;
    };
    const std::vector<Case> cases{
        {"text", "no grid here\n", false, "model.tif is not used as the quasi-geoid: "},
        {"a GeoTIFF cut short", vrp.substr(0, vrp.size() / 2), false, "model.tif is not used as the quasi-geoid: "},
        {"the offsets as the quasi-geoid", vtp, false,
         "model.tif is not used as the quasi-geoid: its TYPE says VERTICAL_OFFSET_VERTICAL_TO_VERTICAL"},
        {"the quasi-geoid as the offsets", vrp, true,
         "model.tif is not used as the SVS2000 to SVS2010 offsets: its TYPE says "
         "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL"},
        {"an empty file", "", true, "model.tif is not used as the SVS2000 to SVS2010 offsets: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WorkDir dir;
        dir.put("model.tif", c.bytes);
        dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n");
        ploskvin::prep::HeightsFiles files{.grid = dir / grid_name};
        (c.as_offsets ? files.offsets : files.quasigeoid) = dir / "model.tif";
        if (c.as_offsets) files.quasigeoid = model_path(ploskvin::prep::quasigeoid_file_name);
        std::ostringstream report;
        std::string error;
        try {
            ploskvin::prep::heights_command(dir / "in.csv", dir / "out.csv", files,
                                            {.to = HeightSystem::svs2000}, false, report);
        } catch (const ploskvin::prep::PrepError& refused) {
            error = refused.what();
        }
        EXPECT_NE(error.find((dir / "model.tif").string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(dir.has("out.csv"));
        EXPECT_FALSE(dir.has_part_of("out.csv"));
        EXPECT_TRUE(dir.get("model.tif") == c.bytes);
    }
    // OUT naming a model file, even with --force: refused, the model as it was.
    WorkDir dir;
    dir.put("model.tif", vrp);
    dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n");
    std::ostringstream report;
    std::string error;
    try {
        ploskvin::prep::heights_command(dir / "in.csv", dir / "model.tif",
                                        {.grid = dir / grid_name, .quasigeoid = dir / "model.tif"}, {}, true, report);
    } catch (const ploskvin::prep::PrepError& refused) {
        error = refused.what();
    }
    EXPECT_NE(error.find("the same file as the input"), std::string::npos) << error;
    EXPECT_TRUE(dir.get("model.tif") == vrp);
}

// GURS's XYZ grid of the model (longitude, latitude, value; the coordinates to 6 decimals)
// gives the same OUT as PROJ's GeoTIFF of it.
TEST(HeightSystems, AnXyzGridOfTheModelGivesTheSameOutAsItsGeoTiff) {
    const ploskvin::prep::surfaces::SurfaceNodes& nodes = shipped_quasigeoid().surface.nodes();
    std::string xyz;
    for (std::size_t row = nodes.rows; row-- > 0;) {
        for (std::size_t column = 0; column < nodes.columns; ++column) {
            char text[96];
            std::snprintf(text, sizeof text, "%.6f %.6f ", nodes.west + nodes.step_longitude * static_cast<double>(column),
                          nodes.south + nodes.step_latitude * static_cast<double>(row));
            xyz += text + ploskvin::prep::show_number(nodes.values[row * nodes.columns + column]) + "\n";
        }
    }
    WorkDir dir;
    dir.put("model.xyz", xyz);
    std::string in = "T;B;L;h\r\n";
    std::size_t number = 0;
    for (const auto& [lat, lon] : generated_points(2000)) in += "P" + std::to_string(++number) + ";" + lat + ";" + lon + ";300\r\n";
    dir.put("in.csv", in);
    std::ostringstream report;
    const ploskvin::prep::HeightsFiles by_tiff{.grid = dir / grid_name,
                                               .quasigeoid = model_path(ploskvin::prep::quasigeoid_file_name)};
    const ploskvin::prep::HeightsFiles by_xyz{.grid = dir / grid_name, .quasigeoid = dir / "model.xyz"};
    EXPECT_EQ(ploskvin::prep::heights_command(dir / "in.csv", dir / "tiff.csv", by_tiff, {}, false, report), 1);
    EXPECT_EQ(ploskvin::prep::heights_command(dir / "in.csv", dir / "xyz.csv", by_xyz, {}, false, report), 1);
    EXPECT_TRUE(dir.get("tiff.csv") == dir.get("xyz.csv"));
}

// The report's model files named from beside the program: the program's folder as a word,
// so that the golden output holds on any machine.
std::string with_program_folder(std::string report) {
    for (std::size_t at = report.find("si_gurs_"); at != std::string::npos; at = report.find("si_gurs_", at + 1)) {
        const std::size_t comma = report.rfind(", ", at);
        report.replace(comma + 2, at - comma - 2, "<program>/");
        at = comma + 2 + 10;
    }
    return report;
}

// A Slovenian Excel export turned into SVS2010 heights as the user runs it, with the models
// shipped beside the program: the whole report in each language and OUT, against golden/.
TEST(HeightSystems, ASlovenianExcelExportToSvs2010InEachLanguage) {
    const std::string in = slovenian_excel_export();
    for (const std::string& language : std::vector<std::string>{"sl", "en"}) {
        SCOPED_TRACE(language);
        WorkDir dir;
        dir.put("izvoz.csv", in);
        const PrepRun run = run_prep(dir, "heights izvoz.csv visine.csv --lang " + language);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(with_program_folder(with_linux_line_ends(run.out)),
                  golden_output("heights-svs2010." + language + ".txt"));
        EXPECT_TRUE(dir.get("visine.csv") == golden_output("heights-svs2010." + language + ".out.csv"))
            << dir.get("visine.csv");
    }
}

#ifndef _WIN32
// The models are found beside the program or in its install's data folder, never in the
// working folder; missing, the run is refused with where they were looked for.
TEST(HeightSystems, TheModelsAreFoundBesideTheProgramOrWhereItIsInstalled) {
    WorkDir dir;
    dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n");
    // A model in the working folder is not taken.
    dir.put(std::string(ploskvin::prep::quasigeoid_file_name), read_file(model_path(ploskvin::prep::quasigeoid_file_name)));
    const std::string setup = "mkdir -p bin share/ploskvin/models && cp \"" PLOSKVIN_PREP_BINARY "\" bin/ploskvin-prep";
    ASSERT_EQ(std::system(("cd \"" + dir.path().string() + "\" && " + setup).c_str()), 0);
    const auto run = [&](const std::string& arguments) {
        const std::string command = "cd \"" + dir.path().string() + "\" && bin/ploskvin-prep heights in.csv " +
                                    arguments + " >prep.out 2>prep.err";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(run("out.csv"), 2);
    const std::string missing = dir.get("prep.err");
    EXPECT_NE(missing.find("si_gurs_SLO-VRP2016-Koper.tif is neither beside the program (" +
                           (dir / "bin").string() + ") nor in its installed data (" +
                           (dir / "bin" / ".." / "share" / "ploskvin" / "models").string() + ")"),
              std::string::npos)
        << missing;
    EXPECT_NE(missing.find("--quasigeoid"), std::string::npos) << missing;
    EXPECT_FALSE(dir.has("out.csv"));
    // Named, the file in the working folder is taken.
    EXPECT_EQ(run("named.csv --quasigeoid si_gurs_SLO-VRP2016-Koper.tif"), 0) << dir.get("prep.err");
    // Installed: bin/ and share/ploskvin/models/.
    write_file(dir / "share" / "ploskvin" / "models" / "si_gurs_SLO-VRP2016-Koper.tif",
               read_file(model_path(ploskvin::prep::quasigeoid_file_name)));
    EXPECT_EQ(run("installed.csv"), 0) << dir.get("prep.err");
    EXPECT_TRUE(dir.get("installed.csv") == dir.get("named.csv"));
    EXPECT_NE(dir.get("prep.out").find("share/ploskvin/models/si_gurs_SLO-VRP2016-Koper.tif"), std::string::npos);
}
#endif

}  // namespace

namespace {

// The options of the height systems as typed: a system not known, and --to-ellipsoidal
// against --to, refused before any file is read.
TEST(HeightSystems, SystemsOnTheCommandLineAreKnownOrRefused) {
    struct Case {
        std::string arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {"--to wgs84", "ploskvin-prep: --to takes h, svs2010, svs2000 or egm2008, not wgs84"},
        {"--from SVS2010", "ploskvin-prep: --from takes h, svs2010, svs2000 or egm2008, not SVS2010"},
        {"--to-ellipsoidal --to svs2010", "ploskvin-prep: --to-ellipsoidal is --to h, but --to says svs2010"},
        {"--from egm2008 --to svs2010", "there is no official conversion from EGM2008 to SVS2010 heights"},
        {"--method spline", "--grid and --method are the program's grid's (--to egm2008 or --from egm2008)"},
        {"--to svs2000 --grid PLOSKVIN_min1x1.grd", "--grid and --method are the program's grid's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        WorkDir dir;
        dir.put("in.csv", "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n");
        const PrepRun run = run_prep(dir, "heights in.csv out.csv " + c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_FALSE(dir.has("out.csv"));
    }
}

}  // namespace
