// convert-points on exports of every form it reads, each followed by check-points and a
// whole run of the program on what it wrote; the lines it leaves out, each with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "grid/points.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/convert_points.hpp"
#include "ploskvin-prep/exports/angles.hpp"
#include "prep_run.hpp"
#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;

// Encodes UTF-8 as UTF-16, putting the byte order mark first. Only one- and two-byte sequences
// decode rightly: a three-byte one, such as the prime sign, would come out as wrong letters, so
// the UTF-16 exports below write minutes and seconds with ' and ".
std::string utf16(const std::string& ascii_or_utf8, bool little_endian) {
    // The tests' exports hold ASCII and a few letters of U+0080..U+07FF only.
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (std::size_t at = 0; at < ascii_or_utf8.size(); ++at) {
        // Where char is signed, a byte such as 0xC4 is negative and would never reach the 0xC0
        // test below, hence the cast.
        auto c = static_cast<unsigned char>(ascii_or_utf8[at]);
        unsigned code = c;
        // A lead byte gives its low 5 bits and the next byte its low 6, and ++at uses up that
        // second byte so that the loop does not take it for a letter. For C4 8C this is (0x04 <<
        // 6) | 0x0C = 0x10C, written 0C 01 in little-endian order and 01 0C in big-endian.
        if (c >= 0xC0) code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(ascii_or_utf8[++at]) & 0x3Fu);
        const char low = static_cast<char>(code & 0xFF);
        const char high = static_cast<char>(code >> 8);
        // The high byte of an ASCII letter is zero. Building a string from the two chars keeps
        // that zero, where appending a C string would stop at it.
        bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

// The same four points in every form: the written file and the program's results are the same.
const std::string converted =
    "LJUBL 46.0511 14.5051\r\n'NOVO M' 45.8010 15.1690\r\n'T1/2' 46.05125 14.5\r\nCRNOM 45.5711 15.1889\r\n";
// The name column is five characters wide, so 'NOVO M' shows as NOVO and a blank. The S closing
// each row marks the spline, which the answer 2 given to the program below chooses.
const std::string results = results_header +
                            "  LJUBL    46.051100  14.505100   47.1617      S\r\n"
                            "  NOVO     45.801000  15.169000   46.7058      S\r\n"
                            "  T1/2     46.051250  14.500000   47.1612      S\r\n"
                            "  CRNOM    45.571100  15.188900   46.5674      S\r\n";

// A comma is a decimal sign only when the caller says so: 46,0511 is read or refused by that flag
// alone. Also refused are minutes of 60, a fraction on the minutes with seconds still to follow,
// symbols out of order, exponents, and the letter S, which means south in English and north in
// Slovenian.
TEST(Angles, TheFormsSurveyorsWriteAndNothingElse) {
    struct Case {
        std::string text;
        bool comma_is_decimal;
        std::optional<double> degrees;  // empty: refused
    };
    // 3 minutes are 0.05 and 4.5 seconds 0.00125 degrees, so this is 46.05125, the latitude of
    // T1/2 in the exports below.
    const double dms = 46 + 3.0 / 60 + 4.5 / 3600;
    // Some literals are cut in two after an escape such as \xB0, because a hex escape takes in
    // every hex digit that follows it and would swallow the 03 of the minutes.
    const std::vector<Case> cases{
        {"46.0511", false, 46.0511}, {"46,0511", true, 46.0511}, {"46,0511", false, std::nullopt},
        {"-13.5", false, -13.5}, {"46\xC2\xB0" "03'04.5\"", false, dms}, {"46\xC2\xB0 03' 04.5\"", false, dms},
        {"46\xC2\xBA" "03\xE2\x80\xB2" "04.5\xE2\x80\xB3", false, dms}, {"46 03 04.5", false, dms},
        {"46-03-04.5", false, dms}, {"46:03:04,5", true, dms}, {"46\xC2\xB0" "03'04.5''", false, dms},
        {"46 03.075", false, 46 + 3.075 / 60}, {"N46.5", false, 46.5}, {"14.5E", false, 14.5},
        {"14.5 W", false, -14.5}, {"46.5S", false, std::nullopt}, {"46 60 00", false, std::nullopt},
        {"46 03.5 04", false, std::nullopt}, {"46\xE2\x80\xB2" "03\xC2\xB0", false, std::nullopt},
        {"1 2 3 4", false, std::nullopt}, {"1.5e3", false, std::nullopt}, {"N", false, std::nullopt},
        {"-", false, std::nullopt}, {"", false, std::nullopt}, {".", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto angle = ploskvin::prep::exports::parse_angle(c.text, c.comma_is_decimal);
        // This has to stop the test: were an angle returned for a text that should be refused, the
        // comparison below would read an empty optional. The cases after a mismatch are then not
        // run.
        ASSERT_EQ(angle.has_value(), c.degrees.has_value());
        if (angle) {
            // Degrees put together from minutes and seconds may differ in the last bits with the
            // order of the sums, so a few units in the last place are allowed.
            EXPECT_DOUBLE_EQ(angle->degrees, *c.degrees);
        }
    }
}

// Decimal degrees keep their digits as text, so 45.8010 holds its last zero, while 14 30 00 is
// computed and comes out as 14.5. The names with a blank or a slash are written in quotes.
TEST(ConvertPoints, ExportsOfEveryFormGiveAFileTheProgramReadsAsMeant) {
    struct Case {
        std::string label;
        std::string export_bytes;
        std::vector<std::string> report;  // parts of the report
    };
    // The part "read as UTF-8\n" ends with the line end so that it cannot match the report of a
    // file with a byte order mark. The row of empty cells in the big-endian export is no point,
    // yet it must not count as a line left out.
    const std::vector<Case> cases{
        {"semicolons, decimal commas, a header, Windows-1250, CR LF",
         "Tocka;Fi;Lambda\r\nLJUBL;46,0511;14,5051\r\nNOVO M;45,8010;15,1690\r\n"
         "T1/2;46\xB0" "03'04,5\";14\xB0" "30'00\"\r\n\xC8RNOM;45,5711;15,1889\r\n",
         {"read as Windows-1250 (the bytes are not UTF-8)",
          "line 1: a header line, left out: 'Tocka;Fi;Lambda'; its columns give the name ('Tocka'), latitude ('Fi') "
          "and longitude ('Lambda')",
          "line 2: decimal commas written as points: 46.0511 14.5051",
          "line 3: the name 'NOVO M' is quoted",
          "line 4: degrees, minutes and seconds written as decimal degrees: 46.05125 14.5",
          "line 5: the name '\xC4\x8CRNOM' is written 'CRNOM' (letters outside ASCII as their base letters",
          "4 points written, 0 lines left out"}},
        {"tabs, UTF-8 with its byte order mark, degrees-minutes-seconds with blanks",
         "\xEF\xBB\xBFLJUBL\t46.0511\t14.5051\nNOVO M\t45.8010\t15.1690\nT1/2\t46 03 04.5\t14 30 00\n"
         "\xC4\x8CRNOM\t45.5711\t15.1889\n",
         {"read as UTF-8 (byte order mark)", "4 points written, 0 lines left out"}},
        {"commas, quoted names, dashes, UTF-8, no line end at the end",
         "name,lat,lon\n\"LJUBL\",46.0511,14.5051\n\"NOVO M\",45.8010,15.1690\n\"T1/2\",46-03-04.5,14-30-00\n"
         "\xC4\x8CRNOM,45.5711,15.1889",
         {"read as UTF-8\n", "4 points written"}},
        {"blanks, decimal commas, symbols with blanks, a name with a blank, UTF-16 little-endian",
         utf16("LJUBL 46,0511 14,5051\nNOVO M 45,8010 15,1690\nT1/2 46\xC2\xB0 03' 04,5\" 14\xC2\xB0 30' 00\"\n"
               "\xC4\x8CRNOM 45,5711 15,1889\n",
               true),
         {"read as UTF-16 (byte order mark FF FE)", "4 points written"}},
        {"semicolons, UTF-16 big-endian, a row of empty cells at the end",
         utf16("LJUBL;46.0511;14.5051;;\nNOVO M;45.8010;15.1690;;\nT1/2;46:03:04.5;14:30:00;;\n"
               "\xC4\x8CRNOM;45.5711;15.1889;;\n;;;;\n",
               false),
         {"read as UTF-16 (byte order mark FE FF)", "4 points written, 0 lines left out"}},
        {"blanks, hemisphere letters, CR line ends",
         "LJUBL N46.0511 E14.5051\rNOVO M 45.8010N 15.1690E\rT1/2 46\xC2\xB0" "03'04.5\"N 14\xC2\xB0" "30'E\r"
         "\xC4\x8CRNOM 45.5711 15.1889\r",
         {"4 points written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs a folder of its own: without force the command refuses to write over a
        // tocke.txt that is already there.
        WorkDir dir;
        dir.put("export.csv", c.export_bytes);
        std::ostringstream report;
        EXPECT_EQ(ploskvin::prep::convert_points_command(dir / "export.csv", dir / "tocke.txt", false, report), 0)
            << report.str();
        EXPECT_EQ(dir.get("tocke.txt"), converted) << report.str();
        for (const std::string& part : c.report) EXPECT_NE(report.str().find(part), std::string::npos) << report.str();

        // check-points finds nothing to say, and the program reads every point as meant.
        std::ostringstream checked;
        const auto summary = ploskvin::prep::check_points(dir.get("tocke.txt"), ploskvin::grid::default_area, checked);
        EXPECT_EQ(summary.warnings, 0u) << checked.str();
        // No warnings would also be the outcome if no point were read, so the count of 4 is
        // checked as well.
        EXPECT_EQ(summary.interpolated, 4u) << checked.str();
        // The grid is put in place only now, since converting and checking have to work without
        // it.
        dir.put(grid_name, sample_grid());
        // The input answers the program's questions in turn: method 2, the spline, then the points
        // file and the results file.
        const RunResult run = run_program(dir, "2\ntocke.txt\nrezultati.txt\n");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(dir.get("rezultati.txt"), results);
    }
}

TEST(ConvertPoints, LinesThatCannotBeReadWithoutGuessingAreListedAndLeftOut) {
    struct Case {
        std::string line;
        std::string reason;
    };
    // The semicolon goes before the comma as separator: 'T1;46,05' is a name and one number with a
    // decimal comma, hence 2 fields and not 3. The rows with blanks are refused when a number
    // could belong to the name or be a coordinate.
    const std::vector<Case> cases{
        {"T1;0;14.5", "the latitude is 0, which would end the program's reading of the points"},
        {"T1 46.05 0", "the longitude is 0, which would end the program's reading of the points"},
        {"T1 462000 101000", "plane coordinates: D96/TM or D48/GK? if D96/TM, give --plane d96tm"},
        {"T1;46,05", "2 fields where a name, a latitude and a longitude are expected"},
        {"T1;46,05S;14,5", "the latitude '46,05S' holds the letter S, which is south in English and north in "
                           "Slovenian"},
        {"T1;46\xC2\xB0" "75';14,5", "the latitude '46\xC2\xB0" "75'' holds minutes or seconds of 60 or more"},
        {"T1;;14.5", "the latitude '' is no angle in a form this command reads"},
        {";46.1;14.5", "the name is empty"},
        {"T 1 46.05 14.5", "the line reads in more than one way: is '1' part of the name or a coordinate?"},
        // With a value after the point, 1 N 46.05 E with h 14.5 reads as well.
        {"T 1 46.05 14.5 300", "the line reads in more than one way: is '1' part of the name or a coordinate?"},
        {"KOTA 000001 46 03 04.5 14 30 18.4",
         "the line reads in more than one way: is '000001' part of the name or a coordinate?"},
    };
    // The first line is no header: it holds angles.
    std::string bytes = "T0 46.05N 14.51S\nA 46.1 14.1\n";
    for (const Case& c : cases) bytes += c.line + "\n";
    std::ostringstream report;
    const auto conversion = ploskvin::prep::convert_points(bytes, report);
    EXPECT_EQ(conversion.text, "A 46.1 14.1\r\n");
    // The 11 cases and the T0 line are left out, which makes 12; the A line is the only one
    // written.
    EXPECT_EQ(conversion.left_out, cases.size() + 1);
    EXPECT_NE(report.str().find("line 1: left out: no name followed by a latitude and a longitude"), std::string::npos)
        << report.str();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string expected = "line " + std::to_string(k + 3) + ": left out: " + cases[k].reason;
        EXPECT_NE(report.str().find(expected), std::string::npos) << expected << "\nin\n" << report.str();
    }
}

// A name is written as the 6 bytes the program keeps of it: check-points then has nothing to
// say, and the names the results would show alike are reported here.
TEST(ConvertPoints, NamesAreWrittenAsTheProgramKeepsThem) {
    std::ostringstream report;
    const auto conversion =
        ploskvin::prep::convert_points("NOVO MESTO;45,8;15,1\nNOVOMESTO2 45.8 15.2\nNOVOMESTO3 45.8 15.3\n", report);
    // The cut is at 6 bytes and the blank counts as one, so 'NOVO MESTO' keeps its M and still
    // needs quotes. The other two names become the same NOVOME, and both rows are written all the
    // same.
    EXPECT_EQ(conversion.text, "'NOVO M' 45.8 15.1\r\nNOVOME 45.8 15.2\r\nNOVOME 45.8 15.3\r\n");
    for (const char* part :
         {"line 1: the name 'NOVO MESTO' is written 'NOVO M', the 6 bytes the program keeps of it (results show 'NOVO')",
          "line 1: the name 'NOVO M' is quoted",
          "line 3: the name 'NOVOMESTO3' shows as 'NOVOM' in the results, like 'NOVOMESTO2' on line 2",
          "3 points written, 0 lines left out; changes: 1 decimal comma, 1 name quoted, 3 names cut, 1 name alike in "
          "the results"}) {
        EXPECT_NE(report.str().find(part), std::string::npos) << part << "\nin\n" << report.str();
    }
    std::ostringstream checked;
    EXPECT_EQ(ploskvin::prep::check_points(conversion.text, ploskvin::grid::default_area, checked).warnings, 0u)
        << checked.str();
}

TEST(ConvertPoints, AnExistingFileIsLeftAsItIsUnlessForced) {
    WorkDir dir;
    dir.put("export.csv", "A;46,1;14,1\n");
    dir.put("tocke.txt", "old\n");
    std::ostringstream report;
    // The export itself is good, so the existing output file is what makes this call throw; the
    // same call with true goes through below.
    EXPECT_THROW(ploskvin::prep::convert_points_command(dir / "export.csv", dir / "tocke.txt", false, report),
                 std::exception);
    EXPECT_EQ(dir.get("tocke.txt"), "old\n");
    EXPECT_EQ(ploskvin::prep::convert_points_command(dir / "export.csv", dir / "tocke.txt", true, report), 0);
    EXPECT_EQ(dir.get("tocke.txt"), "A 46.1 14.1\r\n");
}

// A surveyor's spreadsheet export as Excel saves it on a Slovenian Windows (Windows-1250,
// semicolons, decimal commas, CR LF), run as the user runs it: the whole report in each
// language and the file written, against the files under golden/.
TEST(ConvertPoints, ASlovenianExportReportedInEachLanguage) {
    // The letters are given as their Windows-1250 bytes, which are not valid UTF-8. The Kum row
    // has an empty longitude cell, and the heights in the last column do not go into the points
    // file.
    const std::string export_bytes =
        "To\xE8ka;\x8Airina;Dol\x9Eina;h\r\n"
        "T1;46,0511;14,5051;345,12\r\n"
        "\x8Eiri;46\xB0" "02'38,5\";14\xB0" "06'25,0\";481,40\r\n"
        "\xC8rnomelj;45,5711;15,1889;157,03\r\n"
        "Kum;46,0867;;1219,8\r\n"
        "\x8Amarna;46,1317;14,4669;669,5\r\n";
    for (const std::string& language : std::vector<std::string>{"sl", "en"}) {
        SCOPED_TRACE(language);
        WorkDir dir;
        dir.put("izvoz.csv", export_bytes);
        const PrepRun run = run_prep(dir, "convert-points izvoz.csv tocke.txt --lang " + language);
        // The line left out makes the exit status 1.
        EXPECT_EQ(run.status, 1) << run.err;
        // A line left out is told in the report on standard output; the error stream stays empty
        // even though the status is 1.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(with_linux_line_ends(run.out), golden_output("convert-points." + language + ".txt"));
        // One golden file serves both languages, since --lang may change the report but not the
        // points. It is compared without evening out the line ends, as those are part of what the
        // command writes.
        EXPECT_EQ(dir.get("tocke.txt"), golden_output("convert-points.out.txt"));
    }
}

}  // namespace
