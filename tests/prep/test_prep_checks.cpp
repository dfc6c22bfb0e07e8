// Checking points and grid files before a run, and the ploskvin-prep program as a whole:
// every finding named by its line, the exit status, and a made grid that ploskvin loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "grid/grid_file.hpp"
#include "grid/points.hpp"
#include "platform/platform.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/point_reading.hpp"
#include "prep_run.hpp"
#include "prep_sources.hpp"
#include "run_scenario.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/line_ends.hpp"

namespace {

using namespace ploskvin::testing;

// Splits at line feeds, as std::getline does: a final line feed adds no empty line, a last line
// without one still counts, and a carriage return before a line feed stays in the line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares line by line instead of as one string, so a failure names the output line that differs.
// The checks are EXPECT, not ASSERT, so later differences are still shown after the first.
void expect_lines(const std::string& actual, const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = lines_of(actual);
    // The loop runs to the longer of the two lists: a surplus line and a missing line both fail,
    // with "(none)" standing for the side that has run out.
    for (std::size_t k = 0; k < std::max(lines.size(), expected.size()); ++k) {
        EXPECT_EQ(k < lines.size() ? lines[k] : "(none)", k < expected.size() ? expected[k] : "(none)")
            << "output line " << k + 1;
    }
}

// Runs check_points in memory over the default area and returns its report. The second argument is
// the expected number of warnings, compared with the summary's count and not with an exit status;
// the default -1 leaves the count unchecked.
std::string check_points_text(const std::string& bytes, int expected_status_summary_warnings = -1) {
    std::ostringstream out;
    const auto summary = ploskvin::prep::check_points(bytes, ploskvin::grid::default_area, out);
    // Zero is a real expectation (no warnings), so just negative values switch the check off. The
    // guard also keeps -1 out of the cast, which would turn it into a huge unsigned number.
    if (expected_status_summary_warnings >= 0) {
        EXPECT_EQ(summary.warnings, static_cast<std::size_t>(expected_status_summary_warnings));
    }
    return out.str();
}

// The common middle of the expected "outside" lines. It begins with a blank because it is joined
// straight onto the coordinates, and a hint such as the one for swapped coordinates is joined on
// after it.
const std::string grid_limits = " is outside the grid (45 to 47 N, 13 to 17 E, bounds excluded)";

TEST(CheckPoints, EveryCaseIsNamedByItsLine) {
    const std::string points =
        "\xEF\xBB\xBFLJUBL 46.0511 14.5051\n"  // 1: byte order mark
        "T1 46,15 14,50\n"                      // 2: decimal commas
        "T2 46 15 30 14 30 00\n"                // 3: degrees, minutes, seconds
        "T1/2 46.55 15.64\n"                    // 4: a slash in a name
        "T3,,15.6459\n"                         // 5: an empty latitude
        "\n"                                    // 6
        "NOVOMESTO 45.8010 15.1690\r\n"         // 7: a long name, CR LF
        "NOVOMEST2 45.8011 15.1691\n"           // 8: the same name after the cut
        "VRHNI\xC5\xA0 45.96 14.29\n"           // 9: a letter cut in half
        "SWAP 14.5 46.05\n"                     // 10: latitude and longitude swapped
        "EDGE 45 14.5\n"                        // 11: on the southern bound
        "EAST 46 17\n"                          // 12: on the eastern bound
        "NANP NaN 14.5\n"                       // 13
        "INFP 46 Inf\n"                         // 14
        "TWO\n46.2 14.2\n"                      // 15, 16: a record over two lines
        "GRAZ 47.0707 15.4395\n"                // 17: outside
        "ZERO 0 14.5\n"                         // 18: the end of the points
        "AFTER 46.1 14.1\n\nLAST 46 14\n";      // 19 to 21: never read
    // The summary's numbers must agree with the lines above it. The 16 records are 10
    // interpolated, 5 outside (SWAP, EDGE, EAST, INFP, GRAZ) and the one with latitude 0, which is
    // in neither count. NANP is among the 10, since NaN passes the bounds test. The warnings add
    // up as 1+1+2+1+1+1+1+4+1+4+1 = 18; GRAZ is outside without a hint and adds none.
    expect_lines(check_points_text(points, 18), {
        "line 1: the file begins with a UTF-8 byte order mark, which becomes part of the first name: "
        "'\\xEF\\xBB\\xBFLJU'",
        "line 1: the name '\\xEF\\xBB\\xBFLJUBL' is cut to '\\xEF\\xBB\\xBFLJU' (results show '\\xEF\\xBB\\xBFLJ')",
        "line 2: a decimal comma? '46,15' reads as two values; the decimal mark is a period (read: latitude 46.0000, "
        "longitude 15.0000); convert-points writes the decimal commas as points",
        "line 3: degrees, minutes and seconds separated by blanks? '46 15 30': the program reads decimal degrees, "
        "takes the first two numbers as latitude and longitude and ignores the rest (read: latitude 46.0000, "
        "longitude 15.0000); meant: 46.2583 14.5000 (convert-points converts them)",
        "line 4: a slash ends the record (a name with a slash must be quoted, 'T1/2'): the latitude and the "
        "longitude keep the previous point's (46.0000, 15.0000)",
        "line 5: a value is left empty between separators: the latitude keeps the previous point's (46.0000)",
        "line 7: the name 'NOVOMESTO' is cut to 'NOVOME' (results show 'NOVOM')",
        "line 8: the name 'NOVOMEST2' is cut to 'NOVOME' (results show 'NOVOM')",
        "line 8: the name 'NOVOMEST2' shows as 'NOVOM' in the results, like 'NOVOMESTO' on line 7",
        "line 9: the name 'VRHNI\xC5\xA0' holds bytes that are not printable ASCII; the cut to 6 (results: 5) "
        "bytes splits a multi-byte letter",
        "line 9: the name 'VRHNI\xC5\xA0' is cut to 'VRHNI\\xC5' (results show 'VRHNI')",
        "line 10: 'SWAP' 14.5000 46.0500" + grid_limits +
            "; latitude and longitude swapped? The other way round the point is inside",
        "line 11: 'EDGE' 45.0000 14.5000" + grid_limits + "; it lies on the grid's bound, which counts as outside",
        "line 12: 'EAST' 46.0000 17.0000" + grid_limits + "; it lies on the grid's bound, which counts as outside",
        "line 13: 'NANP' nan 14.5000: a coordinate is NaN: the point passes the bounds test and its N is written as "
        "999.9900",
        "line 14: 'INFP' 46.0000 inf" + grid_limits + "; a coordinate is infinite",
        "line 15: the record runs on to line 16: a line with fewer than three values takes the rest from the next "
        "line",
        "line 17: 'GRAZ' 47.0707 15.4395" + grid_limits,
        "line 18: the latitude is 0: the program stops reading the points here; lines 19 to 21 after it are never "
        "read",
        "16 records: 10 points interpolated, 5 outside, 18 warnings (1 degrees-minutes-seconds, 1 decimal comma, 2 "
        "records with values missing, 1 record over several lines, 1 zero coordinate with lines after it, 1 byte "
        "order mark, 1 name with bytes outside ASCII, 4 names cut, 1 name alike in the results, 4 points outside "
        "with a hint, 1 NaN coordinate)",
    });
}

// A point that is plainly outside gets its line in the report but is no warning, hence 2 outside
// and 0 warnings. An edit to towns.txt that moves GRAZ or PULA to another line, or adds a town,
// needs new numbers here.
TEST(CheckPoints, BundledTownsGiveTheTwoPointsOutsideAndNothingElse) {
    expect_lines(check_points_text(read_file(std::filesystem::path(PLOSKVIN_DATA_DIR) / "towns.txt"), 0), {
        "line 11: 'GRAZ' 47.0707 15.4395" + grid_limits,
        "line 24: 'PULA' 44.8666 13.8496" + grid_limits,
        "24 records: 22 points interpolated, 2 outside, 0 warnings",
    });
}

// Each case holds a whole report, so a finding too many fails as well as one too few. The warnings
// are checked through the summary line, which is why check_points_text gets no count here.
TEST(CheckPoints, WhereReadingStops) {
    struct Case {
        std::string label;
        std::string points;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"a rejected record, with the program's reason",
         "A 46.1 14.1\n\nB 46.05N 14.1\nC 46 14\n",
         {"line 3: the program stops here with an input error: Bad real number in item 2 of list input. '46.05N' is "
          "not a number as the program reads numbers (digits with a decimal point, an optional sign and exponent); "
          "write it as B 46.05 14.1, or let convert-points write the file; line 4 after it is never read",
          "1 record: 1 point interpolated, 0 outside, 0 warnings; the run ends with an input error"}},
        {"a name that a repeat count carries into a number",
         "3*X 46 14\n",
         {"line 1: the program stops here with an input error: Read type CHARACTER where REAL was expected for "
          "item 2. A name that begins with digits and a star ('3*X') is a repeat count: the name goes to the "
          "latitude too; put the name in apostrophes",
          "0 records: 0 points interpolated, 0 outside, 0 warnings; the run ends with an input error"}},
        {"a last line without its longitude",
         "A 46.1 14.1\nB 46.2",
         {"line 2: the file ends inside this record: the program does not process it",
          "1 record: 1 point interpolated, 0 outside, 1 warning (1 last record cut short)"}},
        {"a slash in the first name: no point at all",
         "T1/2 46.55 15.64\nA 46.1 14.1\n",
         {"line 1: a slash ends the record (a name with a slash must be quoted, 'T1/2'): the latitude and the "
          "longitude get no value: the program starts with a blank name and zero coordinates (0.0000, 0.0000)",
          "line 1: the latitude is 0: the program stops reading the points here; line 2 after it is never read",
          "1 record: 0 points interpolated, 0 outside, 2 warnings (1 record with values missing, 1 zero coordinate "
          "with lines after it)"}},
        {"a zero longitude as the last record: noted, not a warning",
         "A 46.1 14.1\nEND 46 0\n\n",
         {"line 2: the longitude is 0: the program stops reading the points here",
          "2 records: 1 point interpolated, 0 outside, 0 warnings"}},
        {"quoted names with a slash and blanks are fine; blank lines are skipped",
         "\n  \n'T1/2' 46.1 14.1\n\"NOVO M\" 46.2 14.2\r\n\r\n",
         {"2 records: 2 points interpolated, 0 outside, 0 warnings"}},
        {"an empty file: no point is a finding, never a clean result",
         "",
         {"the file holds no point: the program would write a results file of its header only",
          "0 records: 0 points interpolated, 0 outside, 1 warning (1 file without points)"}},
    };
    // The trace puts the case's label into the failure message; without it the output line number
    // would not tell which report differed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        expect_lines(check_points_text(c.points), c.expected);
    }
}

TEST(PrepTextPositions, LinesEndAtLineFeedsAndCarriageReturns) {
    // Line of each byte: LF, CR LF and a lone CR each end one line; CR CR LF gives two.
    const std::string text = "a\nb\r\nc\rd\r\r\ne";
    const std::vector<std::size_t> expected{1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6};
    const ploskvin::textio::LineNumbers lines(text);
    for (std::size_t at = 0; at < text.size(); ++at) EXPECT_EQ(lines.line_of(at), expected[at]) << "byte " << at;
    // The offset one past the last byte is valid too and gives the last line, so a position at the
    // end of the text still has a line number.
    EXPECT_EQ(lines.line_of(text.size()), 6u);
}

// The values of a record as the program's reader splits them: the places counted, an empty
// place between two separators included, a repeat count r* counting r.
TEST(RecordValues, SplitAsTheProgramsReaderSplitsThem) {
    // Some counts worked out: "3*4.5 6" is 3 + 1 = 4, and "2* 7" is two empty places and the 7, so
    // 3. The blank in "1, ,3" adds nothing to the one empty place between the commas. A slash ends
    // the record, so "1 2 / 3 4" gives 2. Separators inside quotes do not split, while line ends
    // do, as blanks would.
    const std::vector<std::pair<std::string, std::size_t>> cases{
        {"1 2 3", 3}, {"1,2;3", 3}, {"1,,3", 3}, {"1, ,3", 3}, {"3*4.5 6", 4}, {"2* 7", 3},
        {"'A B, C' 1 2", 3}, {"1 2 / 3 4", 2}, {"46,15 14,50", 4}, {"  \n 1\r\n2\n", 2},
    };
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(ploskvin::prep::record_values(text, 24).size(), count) << text;
    }
    // Five values: the quoted name, the empty place, the angle, and 7 twice from "2*7". The
    // apostrophe and the double quote inside the angle do not start a quoted text, because the
    // value has already begun. The C++ literal is broken after \xB0 since the digits that follow
    // would otherwise be taken into the hex escape.
    const auto values = ploskvin::prep::record_values("'NOVO M',,46\xC2\xB0" "03'04\" 2*7", 24);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].text, "NOVO M");
    // An empty place still takes up an index, so the values after it keep their positions;
    // received tells it apart from a value that was written.
    EXPECT_FALSE(values[1].received);
    EXPECT_EQ(values[2].text, "46\xC2\xB0" "03'04\"");
    EXPECT_EQ(values[4].text, "7");
}

// The offset after each free-format read is where the next record starts, whether the bytes
// come from memory or from a file read a few bytes at a time.
TEST(PrepTextPositions, ByteSourceCountsTheBytesGivenAcrossBufferLoads) {
    const std::string text = "A 1 2\n\nB 3 4 extra\nC\n5 6\nD 7";
    // Counted by hand: "A 1 2" and its line feed make 6. The blank line and "B 3 4 extra" with its
    // line feed add 1 + 12 to give 19, so the unread rest of a line is consumed with the record.
    // "C" takes its numbers from the next line, 2 + 4 more, which gives 25.
    const std::vector<std::size_t> record_ends{6, 19, 25};
    WorkDir dir;
    dir.put("p.txt", text);
    const auto file = ploskvin::platform::open_file((dir / "p.txt").string(), ploskvin::platform::OpenMode::read_only,
                                                    false);
    ASSERT_TRUE(file.handle.valid());
    // The memory round comes first and makes no read through disk, so the open file has not been
    // read by read_list when its own round begins. Swapping the two or adding a round would need a
    // fresh handle.
    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "file" : "memory");
        ploskvin::textio::ByteSource memory(std::span<const char>(text.data(), text.size()));
        // With loads of 4 bytes even the shortest record, 6 bytes long, lies across two of them,
        // so a count that started afresh at a new load would show up here.
        ploskvin::textio::ByteSource disk(file.handle, 4);
        ploskvin::textio::ByteSource& source = from_file ? disk : memory;
        ploskvin::textio::ValueTextRoom reader;
        std::array<char, 6> name{};
        double lat = 0;
        double lon = 0;
        // Three items are asked for in each read. That is why "extra" is left over on its line and
        // why "C" alone on a line makes the reader go on to the next.
        const std::array items{ploskvin::textio::ListItem::of(name), ploskvin::textio::ListItem::of(lat),
                               ploskvin::textio::ListItem::of(lon)};
        for (const std::size_t end : record_ends) {
            ASSERT_TRUE(ploskvin::textio::read_list(source, items, reader).ok());
            EXPECT_EQ(source.consumed(), end);
        }
        // "D 7" lacks its third value, so the read ends with end_of_file instead of a record. The
        // bytes it went through still count: consumed() reaches the full length of the text, 28.
        EXPECT_EQ(ploskvin::textio::read_list(source, items, reader).status, ploskvin::textio::Status::end_of_file);
        EXPECT_EQ(source.consumed(), text.size());
    }
    ploskvin::platform::close_file(file.handle);
}

// The sample grid as rows of values, north first, and back to text in the usual layout.
std::vector<std::vector<std::string>> grid_rows(const std::string& grid, std::string& bounds_line) {
    std::istringstream in(grid);
    // The bounds line is taken off first and kept as text; otherwise its four numbers would become
    // the first heights and shift each row by four places.
    std::getline(in, bounds_line);
    std::vector<std::vector<std::string>> rows;
    for (std::string value; in >> value;) {
        // Rows are cut by count, 241 values for 4 degrees at 1' with both ends (4 x 60 + 1), and
        // not by the line ends of the file. The values stay text, so those a test does not touch
        // go back with the same digits.
        if (rows.empty() || rows.back().size() == 241) rows.emplace_back();
        rows.back().push_back(value);
    }
    return rows;
}
// The reverse of grid_rows. Rows of a wrong length are written as they are, which is how the tests
// make damaged files.
std::string grid_from_rows(const std::string& bounds_line, const std::vector<std::vector<std::string>>& rows) {
    std::string text = bounds_line + "\n";
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < row.size(); ++k) text += row[k] + ((k % 10 == 9 || k + 1 == row.size()) ? "\n" : " ");
    }
    return text;
}

// Makes one kind of damage at a time from the sample grid and looks for the finding it must cause.
// The status is compared exactly, the findings as parts of the report, so other lines may stand
// beside them.
TEST(CheckGrid, ReportsWhatTheProgramWouldReadWrongly) {
    std::string bounds;
    const auto rows = grid_rows(sample_grid(), bounds);
    // ASSERT, because the changes below index rows and columns directly and would run outside the
    // vectors if the sample had another shape. 121 rows are 2 degrees at 1' with both ends.
    ASSERT_EQ(rows.size(), 121u);
    // Works on a copy, so the cases do not add up and their order does not matter.
    const auto changed = [&](const std::function<void(std::vector<std::vector<std::string>>&)>& change) {
        auto copy = rows;
        change(copy);
        return grid_from_rows(bounds, copy);
    };
    struct Case {
        std::string label;
        std::string grid;
        int status;
        std::vector<std::string> findings;  // parts of lines that must be there
    };
    const std::vector<Case> cases{
        {"the sample grid", sample_grid(), 0, {"values: 29161 read in 121 rows of 241", "the grid reads as meant"}},
        {"rows stored south to north",
         changed([](auto& r) { std::reverse(r.begin(), r.end()); }), 1,
         {"the rows look stored from south to north: the file must list the northernmost row first"}},
        {"columns stored east to west",
         changed([](auto& r) { for (auto& row : r) std::reverse(row.begin(), row.end()); }), 1,
         {"the columns look stored from east to west"}},
        {"a value too many in row 3",
         changed([](auto& r) { r[2].push_back("45.0"); }), 1,
         {"row 3 (latitude 46.9667, line 52): its lines 52 to 76 hold 242 values, not 241: the read "
          "takes 1 of the 2 values on line 76 and skips the other 1 (a value too many?)"}},
        {"a value missing in row 3",
         changed([](auto& r) { r[2].pop_back(); }), 1,
         {"row 3 (latitude 46.9667, line 52): its lines 52 to 76 hold 250 values, not 241: the read "
          "takes 1 of the 10 values on line 76 and skips the other 9 (a row too short, which takes the next "
          "row's first line?)",
          "the program stops here reading row 121 (latitude 45.0000, line 3002): End of file"}},
        {"a decimal comma in row 5",
         changed([](auto& r) { r[4][3][2] = ','; }), 1,
         {"row 5 (latitude 46.9333, line 102): a decimal comma?", "heights beyond -110 to 90 m"}},
        {"a flat grid, every node 46.0 m",
         changed([](auto& r) {
             // 46.0 m lies within 2.8 m of both ends of the reference's range (43.2 and 48.6),
             // under the 3.000 m bound, and a flat surface is perfectly smooth. The test of the
             // height span is what finds this grid.
             for (auto& row : r) {
                 for (auto& v : row) v = "46.0";
             }
         }),
         1,
         {"heights only from 46.000 to 46.000 m, less than 1.000 m apart over the whole area: the geoid here varies "
          "by more than 5 m (43.200 to 48.600 m in the coarse reference), so this is no geoid grid of the area"}},
        {"bounds a degree north", "46 48 13 17\n" + sample_grid().substr(sample_grid().find('\n') + 1), 1,
         {"bounds: 46.0000 48.0000 13.0000 17.0000",
          "the bounds are not the program's area, 45 to 47 N, 13 to 17 E: the program would put every height at "
          "another place"}},
        {"heights of another model, 4 m higher",
         changed([](auto& r) {
             // The same shift at each node leaves the differences between neighbours as they were,
             // so smoothness cannot show it. The comparison with the reference can, as 4 m is
             // beyond its 3.000 m.
             for (auto& row : r) {
                 for (auto& v : row) v = std::to_string(std::stod(v) + 4);
             }
         }),
         1,
         {"depart from the built-in coarse EGM96 heights of the area by more than 3.000 m"}},
        {"bounds for another spacing",
         "45.0 46.0 13.0 17.0\n" + sample_grid().substr(sample_grid().find('\n') + 1), 1,
         {"the bounds span 1.0000 x 4.0000 degrees, but the grid's nodes cover 2 x 4"}},
        {"a node raised by 10 m",
         changed([](auto& r) {
             char raised[32];
             // Index [60][120] is row 61, column 121: 47 - 60/60 = 46 N and 13 + 120/60 = 15 E.
             // The raised node also spoils the prediction for the nodes round it, by up to 3.336
             // m, yet the report must count one node and mention the 8 others as its neighbours.
             std::snprintf(raised, sizeof raised, "%.4f", std::stod(r[60][120]) + 10);
             r[60][120] = raised;
         }),
         1,
         {"the height at 46.0000 N, 15.0000 E (row 61 of the file, column 121, lines 1502 to 1526), 56.978 m, is "
          "10.001 m above what its neighbours predict (46.977 m; a geoid is smooth at 1', bound 0.050 m): a wrong "
          "value? 8 nodes round it depart by up to 3.336 m, as neighbours of a wrong value do",
          "1 height departs from the built-in coarse EGM96 heights of the area by more than 3.000 m, the most at "
          "46.0000 N, 15.0000 E (row 61 of the file, column 121, lines 1502 to 1526): 56.978 m where about 47.000 m "
          "is expected",
          "2 problems (1 node off its neighbours, 1 area off the coarse reference)"}},
        {"heights in centimetres",
         changed([](auto& r) {
             // A height of about 46 m becomes about 4600, far beyond the 90 m limit.
             for (auto& row : r) {
                 for (auto& v : row) v = std::to_string(std::stod(v) * 100);
             }
         }),
         1,
         {"heights beyond -110 to 90 m"}},
        {"a dent of 0.2 m over a few nodes",
         changed([](auto& r) {
             // Nine nodes, rows 31 to 33 and columns 51 to 53 as the report counts them. A dent of
             // 0.2 m is far below the 3.000 m of the reference test but above the neighbour bound
             // of 0.050 m, and the nine together must be reported as 1 node.
             for (int i = 30; i < 33; ++i) {
                 for (int j = 50; j < 53; ++j) {
                     char lowered[32];
                     std::snprintf(lowered, sizeof lowered, "%.4f", std::stod(r[i][j]) - 0.2);
                     r[i][j] = lowered;
                 }
             }
         }),
         1, {"below what its neighbours predict", "1 node off its neighbours"}},
        {"an empty place in a row",
         changed([](auto& r) { r[0][5] = ","; r[0][4] += ","; }), 1,
         {"row 1 (latitude 47.0000, line 2): 1 value is missing (a slash or an empty place between commas) and keep "
          "the previous row's, from column 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ostringstream out;
        EXPECT_EQ(ploskvin::prep::check_grid(c.grid, std::nullopt, ploskvin::prep::default_tolerance, out), c.status);
        // A missing finding prints the whole report with it, since the wording that did appear is
        // usually what explains the failure.
        for (const std::string& finding : c.findings) {
            EXPECT_NE(out.str().find(finding), std::string::npos) << finding << "\nin\n" << out.str();
        }
    }
}

// A grid made from PROJ's EGM96 at 15' (Debian's proj-data) reads as meant: its nodes are
// as smooth as a geoid's and near the coarse reference.
TEST(CheckGrid, AGridMadeFromProjsEgm96Passes) {
    const std::filesystem::path egm96 = "/usr/share/proj/egm96_15.gtx";
    // The path is that of one system's package, so the test is skipped, and does not fail, on
    // machines without it.
    if (!std::filesystem::exists(egm96)) GTEST_SKIP() << "proj-data is not installed";
    WorkDir dir;
    std::ostringstream report;
    ploskvin::prep::make_grid(egm96, dir / grid_name, false, report);
    std::ostringstream out;
    EXPECT_EQ(ploskvin::prep::check_grid(dir.get(grid_name), std::nullopt, ploskvin::prep::default_tolerance, out), 0)
        << out.str();
}

// The README promises the bounds the code checks, in the same numbers.
TEST(CheckGrid, TheReadmeStatesTheBoundsTheCodeChecks) {
    const std::string readme = read_file(data_dir() / ".." / "README.md");
    for (const double bound : {ploskvin::prep::neighbour_bound, ploskvin::prep::reference_bound,
                               ploskvin::prep::least_height_span}) {
        // The README must write a bound in bold and just as show_number prints it. Changing a
        // bound in the code, or its formatting in the README, fails here until the two agree
        // again.
        const std::string stated = "**" + ploskvin::prep::show_number(bound) + " m**";
        EXPECT_NE(readme.find(stated), std::string::npos) << stated;
    }
}

// A grid of the geoid of another area under the area's bounds departs from the coarse
// reference by more than its bound when the area lies a degree north or south (EGM96: by up
// to 4.5 m), as the README says.
TEST(CheckGrid, AGridOfTheAreaADegreeNorthOrSouthDepartsFromTheReference) {
    const std::filesystem::path egm96 = "/usr/share/proj/egm96_15.gtx";
    if (!std::filesystem::exists(egm96)) GTEST_SKIP() << "proj-data is not installed";
    const ploskvin::prep::GeoidSource source = ploskvin::prep::GeoidSource::open(egm96);
    for (const double north_by : {1.0, -1.0}) {
        SCOPED_TRACE(north_by);
        // On the heap, because the store holds the heights of a whole area, which is a lot for a
        // test's stack frame.
        auto grid = std::make_unique<ploskvin::grid::GridStore>();
        // The cast to the base class assigns the bounds alone and leaves the rest of the store as
        // it is.
        static_cast<ploskvin::grid::Bounds&>(*grid) = ploskvin::grid::default_area;
        // The shift must be in place while resample runs and be taken back before grid_text writes
        // the bounds. With +1 the heights are taken from 46 N upwards, but the file says 45 N.
        grid->south += north_by;
        ploskvin::prep::resample(source, *grid);
        grid->south -= north_by;  // written as the program's area
        std::ostringstream out;
        EXPECT_EQ(ploskvin::prep::check_grid(ploskvin::grid::file::grid_text(*grid), std::nullopt,
                                             ploskvin::prep::default_tolerance, out),
                  1);
        EXPECT_NE(out.str().find("depart from the built-in coarse EGM96 heights of the area by more than 3.000 m"),
                  std::string::npos)
            << out.str();
    }
}

// ---------------------------------------------------------------------------------------
// The program as a user runs it.

TEST(PrepCommand, ExitStatusAndKeyLines) {
    // The statuses in the table follow one pattern: 0 when there is nothing to report, 1 when the
    // check has findings, 2 when the command could not be carried out. The towns give 1 although
    // they have 0 warnings, because of the two points outside.
    struct Case {
        std::string label;
        std::string arguments;
        int status;
        std::string out_part;
        std::string err_part;
    };
    const std::vector<Case> cases{
        {"help", "--help", 0, "ploskvin-prep make-grid SOURCE [--out FILE]", ""},
        {"version", "--version", 0, "ploskvin-prep " PLOSKVIN_VERSION, ""},
        {"no command", "", 2, "", "no command given"},
        {"unknown command", "make-points x", 2, "", "unknown command make-points"},
        {"unknown option", "check-points towns.txt --fast", 2, "", "unknown option --fast"},
        {"missing file", "check-points nothing.txt", 2, "",
         "nothing.txt: cannot open for reading: No such file or directory"},
        {"towns", "check-points towns.txt", 1, "24 records: 22 points interpolated, 2 outside, 0 warnings", ""},
        {"towns in the sample grid", "check-points towns.txt --grid " + grid_name, 1,
         "24 records: 22 points interpolated, 2 outside, 0 warnings", ""},
        // A grid of other bounds would give other heights in the program: refused, as heights refuses it.
        {"towns in a grid of a smaller area", "check-points towns.txt --grid small.grd", 2, "",
         "small.grd is not used: check-grid finds that it does not read as meant"},
        {"a clean points file", "check-points clean.txt", 0, "1 record: 1 point interpolated", ""},
        {"file names with c, s and z with caron, as typed",
         "check-points to\xC4\x8D" "ke_\xC5\xA1\xC5\xBE.txt --grid mre\xC5\xBE" "a.grd", 1,
         "24 records: 22 points interpolated, 2 outside, 0 warnings", ""},
        {"the sample grid", "check-grid " + grid_name, 0, "the grid reads as meant", ""},
        {"an unknown source", "make-grid towns.txt --out new.grd", 2, "", "towns.txt: unknown format"},
    };
    WorkDir dir;
    dir.put("towns.txt", read_file(std::filesystem::path(PLOSKVIN_DATA_DIR) / "towns.txt"));
    dir.put("clean.txt", "A 46 14\n");
    dir.put(grid_name, sample_grid());
    // A bounds line and no heights: enough for check-points to refuse the grid with status 2
    // before it reports on the points.
    dir.put("small.grd", "45.0 46.0 13.0 17.0\n");
    // The names are given as u8 literals so that the path is built from UTF-8 on each platform,
    // not from the local narrow encoding. They are the same names as the byte escapes in the
    // table: \xC4\x8D is U+010D, \xC5\xA1 is U+0161 and \xC5\xBE is U+017E.
    write_file(dir.path() / std::filesystem::path(u8"to\u010Dke_\u0161\u017E.txt"), dir.get("towns.txt"));
    write_file(dir.path() / std::filesystem::path(u8"mre\u017Ea.grd"), sample_grid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PrepRun run = run_prep(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.out_part), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
    // The unknown source must fail before an output file is left behind.
    EXPECT_FALSE(dir.has("new.grd"));
}

// check-points' whole output in Slovenian and in English, as kept in tests/prep/golden/, on
// a spreadsheet's export (UTF-8 with its byte order mark, semicolons, decimal commas, CR LF):
// points with findings of several kinds and a line where the program stops; and the same
// export with its header line, where it stops at once.
TEST(PrepCommand, CheckPointsSpeaksSlovenianAndEnglish) {
    struct Case {
        std::string points;
        std::string golden;  // the golden files' name before ".sl.txt" and ".en.txt"
    };
    const std::vector<Case> cases{
        {"\xEF\xBB\xBF" "T1;46,0511;14,5051\r\n"
         "LJUBLJANA;46,0569;14,5058\r\n"
         "Ko\xC4\x8D" "evje;45,6431;14,8594\r\n"
         "NOVO MESTO;45,8010;15,1690\r\n"
         "KOPER;45,5481;13,7302\r\n",
         "check-points"},
        {"To\xC4\x8D" "ka;\xC5\xA0irina;Dol\xC5\xBE" "ina\r\n"
         "T1;46,0511;14,5051\r\n"
         "T2;46,5547;15,6459\r\n",
         "check-points.header"},
    };
    WorkDir dir;
    for (const Case& c : cases) {
        dir.put("points.csv", c.points);
        for (const char* language : {"sl", "en"}) {
            const std::string golden_name = c.golden + "." + language + ".txt";
            SCOPED_TRACE(golden_name);
            const PrepRun run = run_prep(dir, std::string("check-points points.csv --lang ") + language);
            // An input error in the points is a finding about the file, not a failure of
            // ploskvin-prep: the status is 1 and the report goes to standard output.
            EXPECT_EQ(run.status, 1);
            // The line ends are made alike first, so that one set of golden files serves Windows
            // as well.
            EXPECT_EQ(with_linux_line_ends(run.out), golden_output(golden_name));
            EXPECT_EQ(run.err, "");
        }
    }
}

// The steps build on one another in a single directory: the refusal needs the old file, --force
// replaces it, and the grid made then is checked, reversed and at last loaded by ploskvin.
TEST(PrepCommand, MadeGridLoadsInAPloskvinRunAndPassesItsCheck) {
    WorkDir dir;
    write_bytes(dir / "geoid.gtx", gtx_bytes(GtxLayout{}, smooth_height));
    dir.put(grid_name, "old\n");

    // An existing grid is never replaced by surprise.
    const PrepRun refused = run_prep(dir, "make-grid geoid.gtx");
    EXPECT_EQ(refused.status, 2);
    // The error stream is a text stream: its line end is CR LF on Windows.
#ifdef _WIN32
    const std::string line_end = "\r\n";
#else
    const std::string line_end = "\n";
#endif
    EXPECT_EQ(refused.err, "ploskvin-prep: " + grid_name +
                               " already exists and is left as it is; give --force to replace it" + line_end);
    EXPECT_EQ(dir.get(grid_name), "old\n");
    // A refusal must leave no partly written file beside the old grid either.
    EXPECT_FALSE(dir.has_part_of(grid_name));

    const PrepRun made = run_prep(dir, "make-grid geoid.gtx --force");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("nodes: bicubic natural spline over the source's nodes"), std::string::npos) << made.out;
    // Twenty bytes are the whole first line: four numbers of four characters, three blanks and the
    // line feed.
    EXPECT_EQ(dir.get(grid_name).substr(0, 20), "45.0 47.0 13.0 17.0\n");

    const PrepRun checked = run_prep(dir, "check-grid " + grid_name + " geoid.gtx");
    EXPECT_EQ(checked.status, 0) << checked.out;
    // The difference is shown to three decimals, so this asks for agreement with the source to the
    // millimetre, not for equal bits.
    EXPECT_NE(checked.out.find("largest difference: 0.000 m"), std::string::npos) << checked.out;

    // Reversed rows against the same source.
    std::string bounds;
    auto rows = grid_rows(dir.get(grid_name), bounds);
    // The heights stay the same and just their order changes, so this shows that the row order is
    // still recognised when a source is given.
    std::reverse(rows.begin(), rows.end());
    dir.put("reversed.grd", grid_from_rows(bounds, rows));
    const PrepRun reversed = run_prep(dir, "check-grid reversed.grd geoid.gtx");
    EXPECT_EQ(reversed.status, 1);
    EXPECT_NE(reversed.out.find("the rows look stored from south to north"), std::string::npos) << reversed.out;

    // ploskvin loads it: the centre of the area gets the surface's height.
    dir.put("t.txt", "C 46 15\n");
    // The text is the program's input, one answer to a line; it names the points file written
    // above and r.txt, which is read back below.
    const RunResult run = run_program(dir, "2\nt.txt\nr.txt\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    char expected[32];
    // 46 N, 15 E is itself a node of the grid, so the expected height can be taken straight from
    // the surface. The format must match the width and decimals of the results file, since the
    // comparison is made on text.
    std::snprintf(expected, sizeof expected, "%10.4f", smooth_height(46, 15));
    EXPECT_NE(dir.get("r.txt").find(std::string(expected) + "      S"), std::string::npos) << dir.get("r.txt");
}

// Whole outputs as a user sees them, compared with the files in prep/golden: a check-grid
// report with findings and a refusal to replace a file, in Slovenian (and in English where
// no other test holds the whole text).
TEST(PrepCommand, WholeOutputsInEachLanguage) {
    WorkDir dir;
    std::string bounds;
    auto rows = grid_rows(sample_grid(), bounds);
    char raised[32];
    std::snprintf(raised, sizeof raised, "%.4f", std::stod(rows[60][120]) + 10);
    // The same node as in the raised case of CheckGrid, so the findings here are of the kinds
    // explained there.
    rows[60][120] = raised;
    dir.put("raised.grd", grid_from_rows(bounds, rows));
    write_bytes(dir / "geoid.gtx", gtx_bytes(GtxLayout{}, smooth_height));
    dir.put(grid_name, "old\n");
    struct Case {
        std::string arguments;
        int status;
        std::string golden;  // what the run writes on standard output, or on standard error when it stops
    };
    const std::vector<Case> cases{
        {"check-grid raised.grd --lang sl", 1, "check-grid.sl.txt"},
        {"check-grid raised.grd --lang en", 1, "check-grid.en.txt"},
        {"make-grid geoid.gtx --lang sl", 2, "make-grid-refused.sl.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PrepRun run = run_prep(dir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        // The refusal (status 2) speaks on standard error and the reports on standard output. The
        // next check asks that the other stream be empty, so a message on the wrong stream fails
        // too.
        EXPECT_EQ(with_linux_line_ends(c.status == 2 ? run.err : run.out), golden_output(c.golden));
        EXPECT_EQ(c.status == 2 ? run.out : run.err, "");
    }
    EXPECT_EQ(dir.get(grid_name), "old\n");
}

}  // namespace
