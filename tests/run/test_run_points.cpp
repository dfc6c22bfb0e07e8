// Whole runs through the point stage: result, outside and fallback lines, the ends of the
// points file, and the bundled towns against their golden results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

// The fields of the lines below are given exactly as they appear: name in 5 columns,
// coordinates and N in their fixed-point columns, tag " B" or " S".
std::string result(const std::string& name5, const std::string& lat11, const std::string& lon11,
                   const std::string& n10, const std::string& tag) {
    // The widths add up to fixed offsets: 2 blanks, 5 for the name, 2 blanks and two coordinates
    // of 11 put N at offset 31, and the line is 48 characters before its line end. The helper pads
    // nothing, so an argument of the wrong width shifts everything after it and the comparison
    // fails.
    return "  " + name5 + "  " + lat11 + lon11 + n10 + "     " + tag + crlf;
}
// The results-file form for a point off the grid: name and coordinates stand in the same columns
// as in a result line, and the message takes the place of N and the tag.
std::string outside(const std::string& name5, const std::string& lat11, const std::string& lon11) {
    return "  " + name5 + "  " + lat11 + lon11 + "  Tocka zunaj grida - interpolacija ni mozna" + crlf;
}
// The console form of the same event, which differs from the results line in its narrower
// coordinates (8 columns, three decimals), the arrow and the closing exclamation mark. At this
// width "Infinity" just fits, while a negative infinity is shortened to "    -Inf".
std::string outside_warning(const std::string& name5, const std::string& lat8, const std::string& lon8) {
    return "  " + name5 + "  " + lat8 + lon8 + " --> Tocka zunaj grida - interpolacija ni mozna!" + crlf;
}
// Here the coordinates have 7 columns and a single blank follows the name. The message covers two
// console lines and goes with a results line tagged " B", because the point then gets its bilinear
// value.
std::string spline_warning(const std::string& name5, const std::string& lat7, const std::string& lon7) {
    return "  " + name5 + " " + lat7 + lon7 + " --> Spline interpolacija nemogoca - " + crlf +
           "  tocka prevec blizu grida - gre bilinearna" + crlf;
}

// Every node holds 45.5: both methods give 45.5000 wherever the window fits.
std::string flat_grid(const std::string& bounds = "45.0 47.0 13.0 17.0") {
    // The callback gets two node indices and ignores them, so the text differs between calls only
    // by its bounds. With equal nodes an expected N needs no arithmetic, and the tag alone tells
    // which method served.
    return grid_text(bounds, [](int, int) { return 45.5; });
}

// One answer per line, in the order the dialog asks: the method (1 bilinear, 2 spline), the points
// file, the results file. The scenarios must therefore use the names t.txt and r.txt in their file
// maps.
const std::string bilinear_answers = "1\nt.txt\nr.txt\n";
const std::string spline_answers = "2\nt.txt\nr.txt\n";

// Builds the long inputs first, then the table. Designated initializers must follow the order in
// which Scenario declares its members, and a member left out of a row keeps its default, so a row
// names errors, status or options only where they matter to it.
std::vector<Scenario> point_scenarios() {
    const std::string flat = flat_grid();
    std::string hundred_lines;
    // 100 lines of 15 bytes make 1500 bytes, far more than the three 50-byte result lines of the
    // run that replaces them, so any old text left behind the new end would show.
    for (int i = 0; i < 100; ++i) hundred_lines += "stara vrstica\r\n";

    // Input and expected results grow together: i = 3 writes "P3 46.03 14.5" and expects the
    // latitude "  46.030000". Padding the name with three blanks gives 5 columns only for a single
    // digit, so the loop cannot go past 9 as it stands.
    std::string nine_then_bad;
    std::string nine_results;
    for (int i = 1; i <= 9; ++i) {
        nine_then_bad += "P" + std::to_string(i) + " 46.0" + std::to_string(i) + " 14.5\n";
        nine_results += result("P" + std::to_string(i) + "   ", "  46.0" + std::to_string(i) + "0000",
                               "  14.500000", "   45.5000", " B");
    }
    // The letter after 46.05 spoils item 2 of the tenth record. P11 is well formed and shows that
    // reading stops at the error: it must leave no line in the results.
    nine_then_bad += "P10 46.05N 14.5\nP11 46.1 14.6\n";

    // Far more console warnings than a pipe holds.
    std::string many_outside;
    // Each warning is 75 bytes with its line end, so 3000 of them come to 225,000 bytes, against
    // the 65,536 a Linux pipe holds by default. The late reader thus meets a full pipe in the
    // middle of the run.
    std::string many_warnings;
    std::string many_outside_lines;
    for (int i = 0; i < 3000; ++i) {
        many_outside += "OUT 50 15\n";
        many_warnings += outside_warning("OUT  ", "  50.000", "  15.000");
        many_outside_lines += outside("OUT  ", "  50.000000", "  15.000000");
    }

    // The spline rows rest on the node spacing: 2 degrees over 120 intervals, and 4 degrees over
    // 240, are both 1/60, about 0.0167 degrees. So 45.01 lies in the outermost interval and falls
    // back, while 45.02 lies in the next one and keeps the spline; 13.01 and 13.02 do the same in
    // longitude. With bounds up to 48.0 the 121 rows of nodes still end at 47.0, so 47.5 passes
    // the bounds but has no nodes around it, and both methods give 999.99.
    std::vector<Scenario> scenarios = {
        {.label = "names of 1, 5 and 6 characters",
         .answers = bilinear_answers,
         .before = {{"t.txt", "A 46.5 15.0\nABCDE 46.25 14.75\nABCDEF 45.5 16.0\n"}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header + result("A    ", "  46.500000", "  15.000000", "   45.5000", " B") +
                                 result("ABCDE", "  46.250000", "  14.750000", "   45.5000", " B") +
                                 result("ABCDE", "  45.500000", "  16.000000", "   45.5000", " B")}}},
        {.label = "points on each bound are outside; an infinity is outside",
         .answers = bilinear_answers,
         .before = {{"t.txt", "S 45.0 15.0\nN 47 15\nW 46 13\nE 46 17\nI inf 15\nJ 46 -Infinity\n"}},
         .console = dialog_to_points() + outside_warning("S    ", "  45.000", "  15.000") +
                    outside_warning("N    ", "  47.000", "  15.000") +
                    outside_warning("W    ", "  46.000", "  13.000") +
                    outside_warning("E    ", "  46.000", "  17.000") +
                    outside_warning("I    ", "Infinity", "  15.000") +
                    outside_warning("J    ", "  46.000", "    -Inf"),
         .after = {{"r.txt", results_header + outside("S    ", "  45.000000", "  15.000000") +
                                 outside("N    ", "  47.000000", "  15.000000") +
                                 outside("W    ", "  46.000000", "  13.000000") +
                                 outside("E    ", "  46.000000", "  17.000000") +
                                 outside("I    ", "   Infinity", "  15.000000") +
                                 outside("J    ", "  46.000000", "  -Infinity")}}},
        {.label = "a latitude of -2000 does not fit its fields",
         .answers = spline_answers,
         .before = {{"t.txt", "FAR -2000 15\n"}},
         .console = dialog_to_points() + outside_warning("FAR  ", "********", "  15.000"),
         .after = {{"r.txt", results_header + outside("FAR  ", "***********", "  15.000000")}}},
        {.label = "spline points in the outermost grid interval fall back to bilinear",
         .answers = spline_answers,
         .before = {{"t.txt", "S1 45.01 15\nS2 45.02 15\nN1 46.99 15\nN2 46.98 15\n"
                              "W1 46 13.01\nW2 46 13.02\nE1 46 16.99\nE2 46 16.98\n"}},
         .console = dialog_to_points() + spline_warning("S1   ", " 45.010", " 15.000") +
                    spline_warning("N1   ", " 46.990", " 15.000") +
                    spline_warning("W1   ", " 46.000", " 13.010") +
                    spline_warning("E1   ", " 46.000", " 16.990"),
         .after = {{"r.txt", results_header + result("S1   ", "  45.010000", "  15.000000", "   45.5000", " B") +
                                 result("S2   ", "  45.020000", "  15.000000", "   45.5000", " S") +
                                 result("N1   ", "  46.990000", "  15.000000", "   45.5000", " B") +
                                 result("N2   ", "  46.980000", "  15.000000", "   45.5000", " S") +
                                 result("W1   ", "  46.000000", "  13.010000", "   45.5000", " B") +
                                 result("W2   ", "  46.000000", "  13.020000", "   45.5000", " S") +
                                 result("E1   ", "  46.000000", "  16.990000", "   45.5000", " B") +
                                 result("E2   ", "  46.000000", "  16.980000", "   45.5000", " S")}}},
        {.label = "a NaN coordinate in a bilinear run",
         .answers = bilinear_answers,
         .before = {{"t.txt", "X nan 15\n"}},
         .console = dialog_to_points(),
         .errors = "Note: The following floating-point exceptions are signalling: IEEE_INVALID_FLAG\n",
         .after = {{"r.txt", results_header + result("X    ", "        NaN", "  15.000000", "  999.9900", " B")}}},
        {.label = "a NaN coordinate in a spline run",
         .answers = spline_answers,
         .before = {{"t.txt", "X 46 -NaN()\n"}},
         .console = dialog_to_points() + spline_warning("X    ", " 46.000", "    NaN"),
         .errors = "Note: The following floating-point exceptions are signalling: IEEE_INVALID_FLAG\n",
         .after = {{"r.txt", results_header + result("X    ", "  46.000000", "        NaN", "  999.9900", " B")}}},
        {.label = "a grid file whose bounds span more than its nodes",
         .answers = spline_answers,
         .before = {{grid_name, flat_grid("45.0 48.0 13.0 17.0")}, {"t.txt", "FAR 47.5 15\n"}},
         .console = dialog_to_points() + spline_warning("FAR  ", " 47.500", " 15.000"),
         .after = {{"r.txt", results_header + result("FAR  ", "  47.500000", "  15.000000", "  999.9900", " B")}}},
        {.label = "a spline value equal to the failure value is the spline's failure: the bilinear value serves",
         .answers = spline_answers,
         .before = {{grid_name, grid_text("45.0 47.0 13.0 17.0", [](int, int) { return 999.99; })},
                    {"t.txt", "M 46 15\nE 45.01 15\n"}},
         .console = dialog_to_points() + spline_warning("M    ", " 46.000", " 15.000") +
                    spline_warning("E    ", " 45.010", " 15.000"),
         .after = {{"r.txt", results_header + result("M    ", "  46.000000", "  15.000000", "  999.9900", " B") +
                                 result("E    ", "  45.010000", "  15.000000", "  999.9900", " B")}}},
        {.label = "a zero latitude ends the points, whatever follows",
         .answers = bilinear_answers,
         .before = {{"t.txt", "A 46 15\nZ 0 15\nB 46 16\n"}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header + result("A    ", "  46.000000", "  15.000000", "   45.5000", " B")}}},
        {.label = "a zero longitude, and a negative zero, end the points too",
         .answers = bilinear_answers,
         .before = {{"t.txt", "Z 46 -0.0\nB 46 16\n"}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header}}},
        {.label = "a record cut short by the end of the file is not processed",
         .answers = bilinear_answers,
         .before = {{"t.txt", "A 46 15\nB 46.5"}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header + result("A    ", "  46.000000", "  15.000000", "   45.5000", " B")}}},
        {.label = "a name alone on the last line",
         .answers = spline_answers,
         .before = {{"t.txt", "A 46 15\r\n\r\nB\r\n"}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header + result("A    ", "  46.000000", "  15.000000", "   45.5000", " S")}}},
        {.label = "items without a value keep the previous point's",
         .answers = bilinear_answers,
         .before = {{"t.txt", "A 46.1 14.2\nB,,14.3\n'C D' 46.4 /\n"}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header + result("A    ", "  46.100000", "  14.200000", "   45.5000", " B") +
                                 result("B    ", "  46.100000", "  14.300000", "   45.5000", " B") +
                                 result("C D  ", "  46.400000", "  14.300000", "   45.5000", " B")}}},
        {.label = "a malformed tenth record keeps the nine results before it",
         .answers = bilinear_answers,
         .before = {{"t.txt", nine_then_bad}},
         .console = dialog_to_points(),
         .errors = expected_diagnostic(11, "t.txt", "Bad real number in item 2 of list input"),
         .status = 2,
         .after = {{"r.txt", results_header + nine_results}}},
        {.label = "a console that nobody reads costs no results",
         .answers = spline_answers,
         .before = {{"t.txt", "OUT 50 15\nS1 45.01 15\nA 46 15\n"}},
         .console = "",
         .after = {{"r.txt", results_header + outside("OUT  ", "  50.000000", "  15.000000") +
                                 result("S1   ", "  45.010000", "  15.000000", "   45.5000", " B") +
                                 result("A    ", "  46.000000", "  15.000000", "   45.5000", " S")}},
         .options = {.console_closed = true}},
        {.label = "a console that takes nothing for a while, without making the program wait, loses nothing",
         .answers = spline_answers,
         .before = {{"t.txt", many_outside}},
         .console = dialog_to_points() + many_warnings,
         .after = {{"r.txt", results_header + many_outside_lines}},
         .options = {.console_non_blocking_read_late = true}},
        {.label = "a program started without console output writes no console text into its files",
         .answers = spline_answers,
         .before = {{"t.txt", "OUT 50 15\nA 46 15\nB 46 nan\n"}},
         .console = "",
         .after = {{"t.txt", "OUT 50 15\nA 46 15\nB 46 nan\n"},
                   {"r.txt", results_header + outside("OUT  ", "  50.000000", "  15.000000") +
                                 result("A    ", "  46.000000", "  15.000000", "   45.5000", " S") +
                                 result("B    ", "  46.000000", "        NaN", "  999.9900", " B")}},
         .options = {.without_console_output = true}},
        {.label = "an older results file of a hundred lines holds only this run's lines",
         .answers = bilinear_answers,
         .before = {{"t.txt", "A 46 15\nB 46 16\nC 46 14\n"}, {"r.txt", hundred_lines}},
         .console = dialog_to_points(),
         .after = {{"r.txt", results_header + result("A    ", "  46.000000", "  15.000000", "   45.5000", " B") +
                                 result("B    ", "  46.000000", "  16.000000", "   45.5000", " B") +
                                 result("C    ", "  46.000000", "  14.000000", "   45.5000", " B")}}},
    };
    // try_emplace adds the flat grid only where a row has no grid file yet, so the two rows that
    // bring their own grid keep it.
    for (Scenario& scenario : scenarios) scenario.before.try_emplace(grid_name, flat);
    return scenarios;
}

// Each scenario of the table is a test of its own.
class RunPointsTable : public ::testing::TestWithParam<Scenario> {};

// A new row in the table becomes a new test without any change here.
TEST_P(RunPointsTable, Scenario) { check_scenario(GetParam()); }

// GoogleTest accepts only unique test names made of letters, digits and underscores, so what
// ScenarioName makes of each row has to meet that.
INSTANTIATE_TEST_SUITE_P(Whole, RunPointsTable, ::testing::ValuesIn(point_scenarios()), ScenarioName());

#if defined(__x86_64__) || defined(__i386__)
// Every flag the run raised is named once, in a fixed order: a NaN point (invalid), a grid
// value beyond single precision (overflow), one too small for it (underflow), and that
// subnormal node read by the interpolation (the processor's denormal-operand flag).
TEST(RunPoints, FloatingPointNoteNamesEveryRaisedFlagInOrder) {
    // Starting from the flat grid keeps point A, far from the two changed nodes, at 45.5000.
    std::string grid = flat_grid();
    // The file's first row is the northernmost: its first value is node (121, 1), its
    // second node (121, 2).
    const std::size_t first_value = grid.find('\n') + 1;
    // The new text is 7 characters long like the value it replaces, so the second node still
    // starts 8 characters on, after one separator. Single precision ends near 3.4E+38, hence the
    // overflow.
    grid.replace(first_value, 7, "1.0E+39");
    // B at 46.995, 13.02 lies 0.3 of an interval below the top row and 1.2 intervals from the west
    // edge, so its cell has this node as its northwest corner and leaves out the overflowed one.
    // The corner weighs 0.7 * 0.8 = 0.56 and adds practically nothing; the other three give 0.44 *
    // 45.5 = 20.02.
    grid.replace(first_value + 8, 7, "1.0E-40");
    check_scenario({.label = "four flags",
                    .answers = bilinear_answers,
                    .before = {{grid_name, grid},
                               {"t.txt", "A 46.5 15\nB 46.995 13.02\nC nan 14\n"}},
                    .console = dialog_to_points(),
                    .errors = "Note: The following floating-point exceptions are signalling: IEEE_INVALID_FLAG "
                              "IEEE_OVERFLOW_FLAG IEEE_UNDERFLOW_FLAG IEEE_DENORMAL\n",
                    .after = {{"r.txt", results_header +
                                            result("A    ", "  46.500000", "  15.000000", "   45.5000", " B") +
                                            result("B    ", "  46.995000", "  13.020000", "   20.0200", " B") +
                                            result("C    ", "        NaN", "  14.000000", "  999.9900", " B")}}});
}
#endif

// The bundled towns, both methods, against the golden results files.
TEST(RunPoints, BundledTownsMatchTheGoldenResults) {
    const std::string towns = read_file(data_dir() / "towns.txt");
    // The same console text is expected from both methods, so the spline run must not fall back
    // for any town: a fallback would add its own warning.
    const std::string outside_towns = outside_warning("GRAZ ", "  47.071", "  15.440") +
                                      outside_warning("PULA ", "  44.867", "  13.850");
    for (const auto& [answer, golden] : {std::pair{"1", "towns_bilinear.txt"}, std::pair{"2", "towns_spline.txt"}}) {
        // Both passes fail at the same source line; the trace tells which golden file was being
        // compared.
        SCOPED_TRACE(golden);
        check_scenario({.label = golden,
                        .answers = std::string(answer) + "\ntowns.txt\nrezultati.txt\n",
                        .before = {{grid_name, sample_grid()}, {"towns.txt", towns}},
                        .console = dialog_to_points() + outside_towns,
                        .after = {{"rezultati.txt",
                                   read_file(tests_dir() / "run" / "golden" / golden)}}});
    }
}

// The sample grid's own reference values (bilinear, metres) for the first five towns.
TEST(RunPoints, BilinearTownsAgreeWithTheSampleGridReference) {
    // Reads the golden file and makes no run. It ties the file to independent values, while the
    // test above ties the program to the file, so regenerating the golden file from a wrong
    // program would still be noticed here.
    const std::string golden = read_file(tests_dir() / "run" / "golden" / "towns_bilinear.txt");
    const std::vector<std::pair<std::string, std::string>> reference = {
        {"LJUBL", "47.1616"}, {"MARIB", "46.9162"}, {"CELJE", "47.0023"},
        {"KOPER", "45.1993"}, {"NOVOM", "46.7057"}};
    for (const auto& [name, n] : reference) {
        const std::size_t line = golden.find("  " + name + "  ");
        // Has to stop the test: npos + 31 wraps around to 30, and the next line would compare
        // unrelated text.
        ASSERT_NE(line, std::string::npos) << name;
        // Offset 31 is where N begins (2 + 5 + 2 + 11 + 11); three blanks and a 7-character value
        // fill its 10 columns.
        EXPECT_EQ(golden.substr(line + 31, 10), "   " + n) << name;
    }
}

// A file-size limit met in the middle of the points: the run fails, and what reached the
// file is a prefix of what the full run writes.
TEST(RunPoints, RefusedResultsEndTheRunWithStatusTwo) {
#ifdef _WIN32
    // The skip returns from the test at run time, but the rest of the body must still compile on
    // Windows.
    GTEST_SKIP() << "Windows sets no file-size limit on a process";
#endif
    std::string points;
    // 500 result lines of 50 bytes make 25,000 bytes, well over the limit of 10,000 set below, so
    // writing is refused part of the way through the points.
    for (int i = 0; i < 500; ++i) points += "P 46.1 14.5\n";
    WorkDir full_dir;
    full_dir.put(grid_name, flat_grid());
    full_dir.put("t.txt", points);
    // An assertion, since the text of a failed run could not serve as the reference for the prefix
    // check.
    ASSERT_EQ(run_in_process(full_dir, bilinear_answers).status, 0);
    const std::string full = full_dir.get("r.txt");

    WorkDir dir;
    dir.put(grid_name, flat_grid());
    dir.put("t.txt", points);
    // The limit applies to a whole process, so this run gets a program of its own instead of
    // run_in_process, where it would bind the test process too.
    const RunResult run = run_program(dir, bilinear_answers, {.file_size_limit = 10000});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(masked_diagnostic(run.errors), expected_diagnostic(20, "r.txt", "File too large"));
    const std::string partial = dir.get("r.txt");
    EXPECT_LE(partial.size(), 10000u);
    // Comparing by the length of the partial file allows the cut to fall anywhere, even inside a
    // line, as output may reach the file in blocks that do not end with a record.
    EXPECT_EQ(full.substr(0, partial.size()), partial);
}

}  // namespace
