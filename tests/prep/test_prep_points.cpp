// check-points without false alarms and with every trap named: a table of files the program
// reads as meant (no warning), a table of trap files (each finding by line and kind), and
// a big file summarised.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "grid/points.hpp"
#include "ploskvin-prep/check_points.hpp"

namespace {

// Lines come back without their '\n', so index k is line k + 1 of the output. A text that ends in
// '\n' gives no empty last entry, which the exact size check on the big file relies on. An empty
// text gives no lines at all.
std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The counts and the printed text of one and the same run, so that a test can hold either to the
// other and show the text when a count is off.
struct Checked {
    ploskvin::prep::PointsSummary summary;
    std::string out;
};

// Runs the check in memory, with no file involved. The bytes travel as a std::string with its own
// length, so the NULs of the UTF-16 cases get through. The area is the default grid, whose bounds
// the trap table spells out: 45 to 47 N, 13 to 17 E.
Checked check(const std::string& bytes) {
    std::ostringstream out;
    Checked checked;
    checked.summary = ploskvin::prep::check_points(bytes, ploskvin::grid::default_area, out);
    checked.out = out.str();
    return checked;
}

// The counterpart of the trap table below: whatever is added there as a trap must leave these
// files silent. The pair to keep in mind is '1.1 46.0511 14.5051', a number used as a name and
// accepted, against '46.0511 14.5051 295.3', where the latitude has slipped into the name's place.
TEST(CheckPoints, FilesTheProgramReadsAsMeantGiveNoWarning) {
    struct Case {
        std::string label;
        std::string points;
        // Records, not lines: the case with empty lines has seven line ends and expects 2.
        std::size_t records;
    };
    // Some rows are finer than their labels. 4.60511E1 and 1.45051d1 are 46.0511 and 14.5051, with
    // d accepted as an exponent letter like E. 'O''K' holds a doubled quote inside a quoted name.
    // 'END 46 0' counts as a record, so 2 are expected, yet it must not count as outside although
    // longitude 0 is far west of 13 E.
    const std::vector<Case> cases{
        {"blanks", "LJUBL 46.0511 14.5051\nMARIB 46.5547 15.6459\n", 2},
        {"tabs", "LJUBL\t46.0511\t14.5051\nMARIB\t46.5547\t15.6459\n", 2},
        {"commas", "LJUBL,46.0511,14.5051\nMARIB,46.5547,15.6459\n", 2},
        {"commas with blanks", "LJUBL, 46.0511, 14.5051\n", 1},
        {"semicolons", "LJUBL;46.0511;14.5051\nMARIB;46.5547;15.6459\n", 2},
        {"quoted names", "'NOVO M' 45.8010 15.1690\n\"T1/2\",46.1,14.1\n'O''K' 46 14\n", 3},
        {"CR LF", "LJUBL 46.0511 14.5051\r\nMARIB 46.5547 15.6459\r\n", 2},
        {"CR alone", "LJUBL 46.0511 14.5051\rMARIB 46.5547 15.6459\r", 2},
        {"empty lines and lines of blanks", "\n  \nLJUBL 46.0511 14.5051\n\n\t\nMARIB 46.5547 15.6459\n\n", 2},
        {"a last line without its line end", "LJUBL 46.0511 14.5051\nMARIB 46.5547 15.6459", 2},
        {"exponents and a name of digits", "123 4.60511E1 1.45051d1\n", 1},
        {"a zero longitude that ends the file", "LJUBL 46.0511 14.5051\nEND 46 0\n", 2},
        {"names that look like numbers", "1.1 46.0511 14.5051\n2.15 46.5547 15.6459\n", 2},
        // A name and three or more numbers (a GNSS controller's ellipsoidal height, a quality
        // figure), however separated: the program reads the name, latitude and longitude as meant.
        {"a height, semicolons", "T1;46.05;14.50;300.12\nT2;46.06;14.51;301.5\n", 2},
        {"a height, tabs", "T1\t46.05\t14.50\t300.12\n", 1},
        {"a height, blanks", "T1 46.05 14.50 300.12\r\n", 1},
        {"a height and more numbers, commas", "T1,46.05,14.50,300.12,0.012,7\n", 1},
    };
    // Warnings and points outside are separate counters, so both must be zero. The record count is
    // needed as well: a check that skipped lines it could not read would also give no warning. The
    // expectations do not stop the test, so one bad row leaves the later ones running.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Checked checked = check(c.points);
        EXPECT_EQ(checked.summary.warnings, 0u) << checked.out;
        EXPECT_EQ(checked.summary.outside, 0u) << checked.out;
        EXPECT_FALSE(checked.summary.rejected) << checked.out;
        EXPECT_EQ(checked.summary.records, c.records) << checked.out;
    }
}

// Holds the number of findings, their order and their line numbers, but of the wording no more
// than the quoted part. Rewording a message outside that part leaves this test alone; an extra
// finding on any of these files fails it.
TEST(CheckPoints, EveryTrapIsNamedByItsLineInPlainWords) {
    struct Finding {
        std::string line;  // "line N: "
        std::string words;  // a part of that line that names the trap
    };
    struct Case {
        std::string label;
        std::string points;
        // In the order of the output. One line of points may bring two findings: 'T1 46,05 14,51'
        // is read as latitude 46 and longitude 5, so the decimal comma is named first and the
        // point outside second.
        std::vector<Finding> findings;  // every line of the output that begins with "line "
    };
    // The UTF-16 texts need their explicit lengths, 20 and 18 bytes, as a plain literal would end
    // at its first NUL. In them \0004 is a NUL and then the digit 4, an octal escape taking three
    // digits at most. The degree sign's literal is split before '03' because a hex escape would
    // swallow those digits. In the degrees and minutes case the meant values are 46 + 3.075 / 60 =
    // 46.05125 and 14 + 30.3 / 60 = 14.505, shown to four decimals.
    const std::vector<Case> cases{
        {"a header line", "Tocka;Fi;Lambda\nT1;46.05;14.51\n",
         {{"line 1: ", "input error: Bad real number in item 2 of list input. A header line? 'Tocka;Fi;Lambda' "
                       "names columns and holds no point"}}},
        {"degrees-minutes-seconds with symbols", "T1 46.1 14.1\nT2 46\xC2\xB0" "03'04.5\" 14\xC2\xB0" "30'00\"\n",
         {{"line 2: ", "input error: Bad real number in item 2 of list input. Degrees, minutes and seconds written "
                       "with symbols ('46\xC2\xB0" "03'04.5\"'): the program reads decimal degrees only (46.0512)"}}},
        {"degrees-minutes-seconds with dashes", "T1 46-03-04.5 14-30-00\n",
         {{"line 1: ", "Degrees, minutes and seconds written with dashes or colons ('46-03-04.5')"}}},
        {"degrees-minutes-seconds with blanks", "T1 46 03 04.5 14 30 00\n",
         {{"line 1: ", "degrees, minutes and seconds separated by blanks? '46 03 04.5'"},
          {"line 1: ", "'T1' 46.0000 3.0000 is outside the grid"}}},
        {"a name with a blank", "NOVO MESTO 45.80 15.17\n",
         {{"line 1: ", "input error: Bad real number in item 2 of list input. A name with a blank? 'NOVO MESTO': "
                       "the program takes 'NOVO' as the name and 'MESTO' as the latitude"}}},
        {"a name with a blank and a number", "NOVO 2 45.80 15.17\n",
         {{"line 1: ", "a name with a blank? 'NOVO 2'"}, {"line 1: ", "'NOVO' 2.0000 45.8000 is outside"}}},
        {"UTF-16 with its byte order mark", std::string("\xFF\xFEL\0J\0 \0004\0006\0 \0001\0004\0\n\0", 20),
         {{"line 1: ", "the file is UTF-16 (it begins with the byte order mark FF FE)"},
          {"line 1: ", "input error: Bad real number in item 2 of list input. The letters of a UTF-16 file have NUL "
                       "bytes between them"}}},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0L\0 \0004\0006\0 \0001\0004\0\n", 18),
         {{"line 1: ", "the file is UTF-16 (it begins with the byte order mark FE FF)"},
          {"line 1: ", "input error"}}},
        {"plane coordinates", "T1 462000 101000\n",
         {{"line 1: ", "'T1' 462000.0000 101000.0000 is outside the grid (45 to 47 N, 13 to 17 E, bounds excluded); "
                       "these look like plane coordinates (easting and northing in metres), not degrees: D96/TM or "
                       "D48/GK? convert-points --plane d96tm converts D96/TM to latitude and longitude"}}},
        {"no name column", "46.0511 14.5051\n46.5547 15.6459\n",
         {{"line 1: ", "no name column? the record begins with the number '46.0511'"}}},
        {"no name column, a height column", "46.0511 14.5051 295.3\n",
         {{"line 1: ", "no name column? the record begins with the number '46.0511': the program takes it as the "
                       "name, the next value as the latitude and the one after it as the longitude (read: "
                       "latitude 14.5051, longitude 295.3000)"}}},
        {"a quoted name that is a number: a name as meant, the point outside",
         "'46.051' 14.5051 295.3\n", {{"line 1: ", "'46.051' 14.5051 295.3000 is outside the grid"}}},
        {"degrees and minutes with blanks", "T1 46 03.075 14 30.3\n",
         {{"line 1: ", "degrees and minutes separated by blanks? '46 03.075': the program reads decimal degrees, "
                       "takes the first two numbers as latitude and longitude and ignores the rest (read: latitude "
                       "46.0000, longitude 3.0750); meant: 46.0513 14.5050"},
          {"line 1: ", "is outside the grid"}}},
        {"a decimal comma", "T1 46,05 14,51\n",
         {{"line 1: ", "a decimal comma? '46,05' reads as two values"}, {"line 1: ", "is outside the grid"}}},
        {"two points on a line", "A 46.1 14.1 B 46.2 14.2\n",
         {{"line 1: ", "the record holds 6 values but only a name, a latitude and a longitude are read"}}},
        {"a letter after a number", "T1 46.05N 14.51E\n",
         {{"line 1: ", "input error: Bad real number in item 2 of list input. '46.05N' is not a number as the "
                       "program reads numbers"}}},
        {"swapped coordinates", "T1 14.51 46.05\n",
         {{"line 1: ", "latitude and longitude swapped? The other way round the point is inside"}}},
        {"names alike in the results", "NOVOM1 45.8 15.1\nNOVOM2 45.8 15.2\n",
         {{"line 2: ", "the name 'NOVOM2' shows as 'NOVOM' in the results, like 'NOVOM1' on line 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Checked checked = check(c.points);
        std::vector<std::string> found;
        for (const std::string& line : output_lines(checked.out)) {
            // rfind with position 0 looks for the prefix at the very start and nowhere else.
            // Output that does not begin so, such as the closing summary, is left out of the
            // count.
            if (line.rfind("line ", 0) == 0) found.push_back(line);
        }
        // Must stop the test when the counts differ, as the loop below indexes both lists by the
        // same k. The remaining cases then do not run.
        ASSERT_EQ(found.size(), c.findings.size()) << checked.out;
        for (std::size_t k = 0; k < found.size(); ++k) {
            // The prefix has to stand at position 0, while the words may stand anywhere after it.
            EXPECT_EQ(found[k].rfind(c.findings[k].line, 0), 0u) << found[k];
            EXPECT_NE(found[k].find(c.findings[k].words), std::string::npos) << found[k];
        }
    }
}

// 100,000 generated names all cut and alike after the cut: each kind shows its first 20
// lines, then how many more.
TEST(CheckPoints, AHundredThousandPointsAreSummarisedByKind) {
    // Each record is 24 characters with its line end, well within the buffer. Latitudes run from
    // 46.0000 to 46.9999 and longitudes from 14.0001 to 14.9999, inside the grid throughout, so
    // the names are the one thing left to warn about.
    std::string points;
    char line[64];
    for (int n = 1; n <= 100000; ++n) {
        std::snprintf(line, sizeof line, "P%06d 46.%04d 14.%04d\n", n, n % 10000, n % 9999 + 1);
        points += line;
    }
    const Checked checked = check(points);
    const std::vector<std::string> lines = output_lines(checked.out);
    // Two kinds of warning with 20 lines each, one '... and more' line for each kind, and the
    // summary: 20 + 20 + 2 + 1 = 43. The three lines checked next are therefore the last ones, at
    // 40, 41 and 42.
    EXPECT_EQ(lines.size(), 43u);
    EXPECT_EQ(lines[40], "... and 99980 more lines like this (names cut)");
    // The results show five characters, here P and the first four digits. For n from 1 to 100000
    // those run from P0000 to P1000, 1001 different names, and the first point with each has
    // nothing before it to be like. That leaves 100000 - 1001 = 98999 warnings, 98979 of them
    // after the first 20. Changing the number of points or the name's format changes all these
    // figures.
    EXPECT_EQ(lines[41], "... and 98979 more lines like this (names alike in the results)");
    EXPECT_EQ(lines[42], "100000 records: 100000 points interpolated, 0 outside, 198999 warnings (100000 names cut, "
                         "98999 names alike in the results)");
}

}  // namespace
