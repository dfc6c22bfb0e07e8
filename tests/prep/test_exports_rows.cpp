// Exports read as a spreadsheet reads them: each shape a small export run through heights,
// with the OUT it must give, what it reports and the exit status; and, for any export the
// reading accepts, OUT read back by a CSV reader holds IN's cells unchanged and the new
// values under their names.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ploskvin-prep/heights.hpp"
#include "ploskvin-prep/heights_table.hpp"
#include "ploskvin-prep/messages.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "csv_rows.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "run_scenario.hpp"

namespace {

using namespace ploskvin::testing;
using ploskvin::prep::GridInUse;
using ploskvin::prep::HeightsOptions;
using ploskvin::prep::HeightsTable;
using ploskvin::prep::HeightSystem;

// The grid is loaded at the first call and kept until the program ends, so the thousands of runs
// below share one load and the reference stays good between tests. The runs take it as const, and
// no test changes it for the next.
const GridInUse& sample() {
    static const GridInUse grid = ploskvin::prep::load_grid_in_use(data_dir() / grid_name);
    return grid;
}

// A run of heights on `in`: OUT, the report, and the status the command gives (2 when it
// stops with a reason, which is then the report).
struct HeightsRun {
    // 0 when the run is whole, 1 when OUT is written but some row lacks a value or fell back, 2
    // when the run stops with a reason.
    int status = 0;
    // Stays empty when the run stops, since it is set only after add_heights has returned.
    std::string out;
    std::string report;
};

// Runs add_heights in memory, with no files and no command line. Only PrepError becomes status 2;
// another exception passes through and fails the test that called. With no options given, the
// defaults of HeightsOptions hold.
HeightsRun heights(const std::string& in, const HeightsOptions& options = {}) {
    HeightsRun run;
    std::ostringstream report;
    try {
        const HeightsTable table = ploskvin::prep::add_heights(in, sample(), options, report);
        run.out = table.text;
        const auto& c = table.counts;
        // One condition missed is enough for 1: a data row without N, a row whose h could not be
        // used, or a row that fell back. A file of two rows with N for both but one h of '2.320'
        // that cannot be told gives 1, since no_height is then not 0.
        run.status = c.with_n == c.data_rows && c.no_height == 0 && c.fell_back == 0 ? 0 : 1;
    } catch (const ploskvin::prep::PrepError& error) {
        run.status = 2;
        // The reason is added after whatever add_heights had already reported, so a part looked
        // for in the report may come from either.
        report << error.what();
    }
    run.report = report.str();
    return run;
}

// One export with what must come of it. The cases fill the members by position, so a new member
// belongs at the end, as absent is, where the cases that leave it out get an empty list.
struct Shape {
    std::string label;
    std::string in;
    std::string option;  // "column N" or "column WORD"; empty for none
    int status;
    // Empty also means that OUT is not compared: the case of h with more than 4 decimals ends with
    // status 0 and checks the report alone.
    std::string out;                  // OUT as it must be; empty when the run stops
    std::vector<std::string> report;  // parts of the report (or of the reason it stops)
    std::vector<std::string> absent;  // texts the report must not hold
};

// Taking the array by reference keeps its length, so zero bytes inside a UTF-16 or UTF-32 text
// survive; a plain const char* would end at the first one. The last byte, the literal's own
// terminator, is dropped. The literals given to it are cut before each digit that follows \0,
// because "\06" would be read as one octal escape, not as a zero byte and a 6.
template <std::size_t size>
std::string bytes(const char (&text)[size]) {
    return std::string(text, size - 1);
}

// H is h less N, so each pair below hangs together: 345.678 - 47.1617 = 298.5163 and 320.12 -
// 46.9162 = 273.2038. The values belong to the grid that sample() loads and to the LJUBL and MARIB
// coordinates used in the cases; another grid or point needs all four worked out again.
const std::string ljubl_n = "47.1617";
const std::string ljubl_h = "298.5163";  // h 345.678
const std::string marib_n = "46.9162";
const std::string marib_h = "273.2038";  // h 320.12

// Compares OUT byte for byte, line ends and quotes included, so a change in how a cell is quoted
// or a row padded shows here even where a spreadsheet would display the same.
TEST(ExportRows, EveryShapeReadsAsASpreadsheetShowsIt) {
    // Values in OUT follow the decimal mark of IN: h 1.345,678 is read as 1345.678 m, and less
    // 47.1617 it must come out as 1298,5163. Where the delimiter is itself a comma, such a value
    // must stand in quotes.
    const std::vector<Shape> shapes{
        {"a quoted cell over line ends (Alt+Enter): LF inside, CR LF at the row's end",
         "T;B;L;h;Opis\r\nLJUBL;46.0511;14.5051;345.678;\"prvi\ndrugi; \"\"tretji\"\"\"\r\n"
         "MARIB;46.5547;15.6459;320.12;x\r\n",
         "", 0,
         "T;B;L;h;Opis;N_EGM2008;H_EGM2008;method;note\r\n"
         "LJUBL;46.0511;14.5051;345.678;\"prvi\ndrugi; \"\"tretji\"\"\";" + ljubl_n + ";" + ljubl_h + ";S;\r\n"
         "MARIB;46.5547;15.6459;320.12;x;" + marib_n + ";" + marib_h + ";S;\r\n",
         {"rows: 2 in, 2 written"}},
        {"a quote never closed is a row left out with its reason, to the end of the file",
         "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\nMARIB;46.5547;15.6459;320.12;\"opis\nT3;46.1;14.1;300\n", "", 1,
         "T;B;L;h;;N_EGM2008;H_EGM2008;method;note\nLJUBL;46.0511;14.5051;345.678;;" + ljubl_n + ";" + ljubl_h +
             ";S;\nMARIB;46.5547;15.6459;320.12;\"opis\nT3;46.1;14.1;300\n",
         {"line 3: not read: a double quote opens a cell and is never closed: lines 3 to 4 are one cell to a "
          "spreadsheet; not read (close the quote)",
          "rows: 2 in, 2 written; N for 1"}},
        {"text after a closing quote is no number", "T;B;L;h\nLJUBL;46.0511;14.5051;\"300\"5\n", "", 1,
         "T;B;L;h;N_EGM2008;H_EGM2008;method;note\nLJUBL;46.0511;14.5051;\"300\"5;" + ljubl_n +
             ";;S;\"h in column 4 (''300'5') is not a number: N only\"\n",
         {"1 without a height"}},
        {"a header cell counted as the splitter counts it", "\"h\"\"x;y\";B;L;T\n345.678;46.0511;14.5051;LJUBL\n",
         "column 1", 0,
         "\"h\"\"x;y\";B;L;T;N_EGM2008;H_EGM2008;method;note\n345.678;46.0511;14.5051;LJUBL;" + ljubl_n + ";" + ljubl_h +
             ";S;\n",
         {}},
        {"the delimiter told from the header and the data together",
         "Ime\tSirina\tDolzina\th;opomba\nLJUBL\t46.0511\t14.5051\t345.678\n", "", 0,
         "Ime\tSirina\tDolzina\th;opomba\tN_EGM2008\tMetoda\tOpomba\nLJUBL\t46.0511\t14.5051\t345.678\t" + ljubl_n +
             "\tS\t\n",
         {"columns separated by tabs"}},
        {"a first line of #N/A is a data row left out, not a header",
         "T1;#N/A;#N/A;300\nLJUBL;46.0511;14.5051;345.678\n", "column 4", 1,
         "T1;#N/A;#N/A;300;;;;not read: the latitude '#N/A' is no angle in a form this command reads\n"
         "LJUBL;46.0511;14.5051;345.678;" + ljubl_n + ";" + ljubl_h + ";S;\n",
         {"rows: 2 in, 2 written"}},
        {"decimal commas unquoted in a comma-separated file are refused",
         "Name,Lat,Lon,h\nT1,46,0511,14,5051,345,678\n", "", 1,
         "Name,Lat,Lon,h,,,,N_EGM2008,H_EGM2008,method,note\nT1,46,0511,14,5051,345,678,,,,not read: "
         "comma-separated with decimal commas: the numbers cannot be told apart; save with semicolons or quote the "
         "numbers\n",
         {"1 unreadable"}},
        {"a row of commas in a semicolon file, its decimal commas between the cells, refused",
         "T;B;L;h\nT1,46,05,14,5\nLJUBL;46.0511;14.5051;345.678\n", "", 1,
         "T;B;L;h;N_EGM2008;H_EGM2008;method;note\nT1,46,05,14,5;;;;;;;\"not read: comma-separated with decimal "
         "commas: the numbers cannot be told apart; save with semicolons or quote the numbers\"\n"
         "LJUBL;46.0511;14.5051;345.678;" + ljubl_n + ";" + ljubl_h + ";S;\n",
         {"1 unreadable"}},
        {"more cells than the header, empty or after the columns used, read",
         "Name,Lat,Lon,h\nLJUBL,46.0511,14.5051,345.678,,\nMARIB,46.5547,15.6459,320.12,kamen\n", "", 0,
         "Name,Lat,Lon,h,,,N_EGM2008,H_EGM2008,method,note\nLJUBL,46.0511,14.5051,345.678,,," + ljubl_n + "," +
             ljubl_h + ",S,\nMARIB,46.5547,15.6459,320.12,kamen,," + marib_n + "," + marib_h + ",S,\n",
         {"rows: 2 in, 2 written"}},
        {"a quoted decimal comma in a comma-separated file",
         "Name,Lat,Lon,h\nLJUBL,\"46,0511\",\"14,5051\",\"345,678\"\n", "", 0,
         "Name,Lat,Lon,h,N_EGM2008,H_EGM2008,method,note\nLJUBL,\"46,0511\",\"14,5051\",\"345,678\",\"47,1617\","
         "\"298,5163\",S,\n",
         {}},
        {"thousands points in a decimal-comma file, and one that cannot be told",
         "T;B;L;h\nLJUBL;46,0511;14,5051;1.345,678\nMARIB;46,5547;15,6459;2.320\n", "", 1,
         "T;B;L;h;N_EGM2008;H_EGM2008;method;note\nLJUBL;46,0511;14,5051;1.345,678;47,1617;1298,5163;S;\n"
         "MARIB;46,5547;15,6459;2.320;46,9162;;S;h in column 4 ('2.320'): a thousands point or a decimal point? the "
         "file writes decimal commas: N only\n",
         {"1 without a height"}},
        {"a height in feet is refused", "T;B;L;h (ft)\nLJUBL;46.0511;14.5051;1134.1\n", "", 2, "",
         {"column 4 ('h (ft)') gives heights in ft, not in metres"}},
        {"a height in millimetres is refused", "T;B;L;h [mm]\nLJUBL;46.0511;14.5051;345678\n", "", 2, "",
         {"column 4 ('h [mm]') gives heights in mm, not in metres"}},
        {"a height beyond any on Earth is a row without H, listed",
         "T;B;L;h\nLJUBL;46.0511;14.5051;34567.8\nMARIB;46.5547;15.6459;-600\n", "", 1,
         "T;B;L;h;N_EGM2008;H_EGM2008;method;note\nLJUBL;46.0511;14.5051;34567.8;" + ljubl_n +
             ";;S;h in column 4 (34567.8 m) is beyond any height on Earth (-500 to 9000 m): N only\n"
             "MARIB;46.5547;15.6459;-600;" + marib_n +
             ";;S;h in column 4 (-600 m) is beyond any height on Earth (-500 to 9000 m): N only\n",
         {"2 without a height"}},
        {"--height-column on a coordinate without a header is refused", "LJUBL;46.0511;14.5051;345.678\n",
         "column 2", 2, "", {"--height-column 2: column 2 holds the latitude of the points, not a height"}},
        {"--height-column on the name without a header is refused", "LJUBL 46.0511 14.5051 345.678\n", "column 1", 2,
         "", {"--height-column 1: column 1 holds the name of the points, not a height"}},
        {"h to more decimals than H is written with: said once",
         "T;B;L;h\nLJUBL;46.0511;14.5051;345.67812\nMARIB;46.5547;15.6459;320.120001\n", "", 0, "",
         {"2 rows give h to more than 4 decimals; H is written to 4"}},
        {"the new columns after the widest row, Excel's empty cells included",
         "T;B;L;h\r\nLJUBL;46.0511;14.5051;345.678;;;\r\nMARIB;46.5547;15.6459;320.12\r\n", "", 0,
         "T;B;L;h;;;;N_EGM2008;H_EGM2008;method;note\r\nLJUBL;46.0511;14.5051;345.678;;;;" + ljubl_n + ";" + ljubl_h +
             ";S;\r\nMARIB;46.5547;15.6459;320.12;;;;" + marib_n + ";" + marib_h + ";S;\r\n",
         {}},
        {"an empty row of Excel's wider than the others counts, and is given nothing",
         "T;B;L;h\nLJUBL;46.0511;14.5051;345.678\n;;;;;;\n", "", 0,
         "T;B;L;h;;;;N_EGM2008;H_EGM2008;method;note\nLJUBL;46.0511;14.5051;345.678;;;;" + ljubl_n + ";" + ljubl_h +
             ";S;\n;;;;;;\n",
         {}},
        {"a header of many columns over short rows is refused, not padded",
         "T;B;L;h" + std::string(100000, ';') + "\n" + [] {
             // The header has 100004 cells and the rows 4 each, so padding 100 rows to its width
             // would make about ten million cells from a small file. The run must stop with status
             // 2 instead.
             std::string rows;
             for (int k = 0; k < 100; ++k) rows += "LJUBL;46.0511;14.5051;345.678\n";
             return rows;
         }(),
         "", 2, "", {"cells"}},
        {"UTF-16 LE without a byte order mark, letters beyond ASCII",
         bytes("K\0R\0\x60\x01K\0O\0;\0" "4\0" "6\0.\0" "0\0" "5\0" "1\0" "1\0;\0" "1\0" "4\0.\0" "5\0" "0\0"
               "5\0" "1\0\n\0"),
         "", 0,
         bytes("K\0R\0\x60\x01K\0O\0;\0" "4\0" "6\0.\0" "0\0" "5\0" "1\0" "1\0;\0" "1\0" "4\0.\0" "5\0" "0\0"
               "5\0" "1\0;\0" "4\0" "7\0.\0" "1\0" "6\0" "1\0" "7\0;\0S\0;\0\n\0"),
         {"UTF-16 little-endian"}},
        {"UTF-32 is refused, never read as UTF-16",
         bytes("L\0\0\0J\0\0\0;\0\0\0" "4\0\0\0" "6\0\0\0;\0\0\0" "1\0\0\0" "4\0\0\0\n\0\0\0"), "", 2, "",
         {"UTF-32"}},
        {"no decimal points said of a file whose numbers were not read", "T;B;L\nT1;abc;def\n", "", 1, "",
         {"no number read"}, {"decimal points"}},
    };
    for (const Shape& s : shapes) {
        // Names the case in each failure, as all of them run in one test.
        SCOPED_TRACE(s.label);
        // Made anew for each case, so that a height column set for one does not carry over to the
        // next.
        HeightsOptions options{.to = HeightSystem::egm2008};
        // The prefix is 7 characters long, so "column 4" gives "4"; rfind from position 0 matches
        // only at the start. An option in another form would leave the height column unset.
        if (s.option.rfind("column ", 0) == 0) options.height_column = s.option.substr(7);
        const HeightsRun run = heights(s.in, options);
        EXPECT_EQ(run.status, s.status) << run.report;
        if (!s.out.empty()) {
            EXPECT_EQ(run.out, s.out) << run.report;
        }
        // Parts are looked for anywhere in the report and in no set order, so wording around them
        // may change freely.
        for (const std::string& part : s.report) EXPECT_NE(run.report.find(part), std::string::npos) << run.report;
        for (const std::string& part : s.absent) EXPECT_EQ(run.report.find(part), std::string::npos) << run.report;
    }
}

// In a blank-separated file a name of several words shifts the words after it: h is the word
// after the point, as the reading found the point.
TEST(ExportRows, ABlankSeparatedNameOfSeveralWordsGivesHFromTheWordAfterThePoint) {
    // Column 4 fits the LJUBL row, where the fourth word is 345.678. In the NOVO MESTO row the
    // fourth word is the longitude 15.17 and h is the fifth, 300; counting words alone would give
    // a wrong H there.
    const HeightsRun run = heights("NOVO MESTO 45.80 15.17 300 kamen\nLJUBL 46.0511 14.5051 345.678 kamen\n", {.to = HeightSystem::egm2008, .height_column = "4"});
    EXPECT_EQ(run.status, 0) << run.report;
    // Only the first row is split into words. Its empty note is written as "" in quotes, so it
    // still counts as a word and the total is 10.
    std::istringstream first(run.out.substr(0, run.out.find('\n')));
    std::vector<std::string> words;
    for (std::string word; first >> word;) words.push_back(word);
    // Stops the test here on another count, since words[6] and words[7] are read next.
    ASSERT_EQ(words.size(), 10u) << run.out;  // NOVO MESTO 45.80 15.17 300 kamen N H S ""
    const double n = std::stod(words[6]);
    const double h = std::stod(words[7]);
    // N and H are each rounded to 4 decimals, so their sum may miss h by up to 0.0001; the
    // tolerance is twice that. If the longitude had been taken for h, the sum would be near 15.
    EXPECT_NEAR(h + n, 300, 2e-4) << run.out;
    // The row with a name of one word must still take h from its fourth word.
    EXPECT_NE(run.out.find("LJUBL 46.0511 14.5051 345.678 kamen " + ljubl_n + " " + ljubl_h + " S \"\""),
              std::string::npos)
        << run.out;
}

// A file of ASCII only, without a byte order mark, is what Excel reads as Windows-1250 on a
// Slovenian system: OUT's notes, Slovenian letters and all, are written in Windows-1250.
TEST(ExportRows, AnAsciiFileGetsItsNotesInWindows1250) {
    // The language holds for the whole process, so it is put back to English right after the run,
    // before the checks: the other tests compare English texts.
    ploskvin::prep::speak(ploskvin::prep::Language::slovenian);
    // The latitude 'abc' cannot be read, so the T9 row gets a note, and that note is what brings
    // Slovenian letters into OUT. IN itself has none.
    const HeightsRun run = heights("LJUBL;46.0511;14.5051\nT9;abc;14\n", {.to = HeightSystem::egm2008});
    ploskvin::prep::speak(ploskvin::prep::Language::english);
    EXPECT_EQ(run.status, 1) << run.report;
    EXPECT_NE(run.out.find("\x9A"), std::string::npos) << run.out;  // š
    // In UTF-8 the letter š is the two bytes C5 A1, so a C5 would show that the note was not
    // converted.
    EXPECT_EQ(run.out.find("\xC5"), std::string::npos) << run.out;  // no UTF-8
    EXPECT_NE(run.report.find("ASCII"), std::string::npos) << run.report;
}

// Exports of every shape made at random (delimiters, decimal marks, line ends, a header or
// none, quoted cells with delimiters, doubled quotes and line ends, empty and extra cells,
// empty rows, a quote left open at the end): whatever the reading accepts comes out with
// IN's cells unchanged and the new values under their names, read back as a spreadsheet
// reads it.
TEST(ExportRows, OutReadBackHoldsInsCellsAndTheNewValuesUnderTheirNames) {
    // The fixed seed makes the same build produce the same files on each run, so a failure can be
    // repeated. Adding or removing a draw anywhere below changes all the files after it.
    std::mt19937_64 random(20261218);
    // Gives 0 to below - 1; below must not be 0.
    const auto pick = [&](std::size_t below) { return static_cast<std::size_t>(random() % below); };
    const auto one_of = [&](const std::vector<std::string>& texts) { return texts[pick(texts.size())]; };
    std::size_t accepted = 0;
    std::size_t rows_checked = 0;
    for (int n = 0; n < 3000; ++n) {
        const char delimiter = std::string(";,\t")[pick(3)];
        // Decimal commas come only with semicolons or tabs, in about half of those files.
        const bool comma = delimiter != ',' && pick(2) == 0;
        const std::string end = one_of({"\r\n", "\n", "\r"});
        // Writes a number held in millionths with the given count of decimals, cut and not
        // rounded. Adding 1000000 and dropping the leading 1 keeps the zeros in front: 45012300
        // gives 45 and "012300", and with 3 decimals "45.012". With 0 decimals the mark stays at
        // the end, as in "345.", which is one more shape to be read.
        const auto decimal = [&](long long micro, int decimals) {
            std::string text = std::to_string(micro / 1000000) + (comma ? "," : ".");
            const std::string fraction = std::to_string(1000000 + micro % 1000000).substr(1);
            text += fraction.substr(0, static_cast<std::size_t>(decimals));
            // A decimal comma in a comma-separated file stands in quotes.
            return delimiter == ',' && comma ? "\"" + text + "\"" : text;
        };
        const std::string d(1, delimiter);
        std::string in;
        const bool header = pick(3) != 0;
        if (header) {
            in += one_of({"To\xC4\x8Dka", "T", "Name", "\"Ime\""}) + d + one_of({"B", "Lat", "\xC5\xA0irina"}) + d +
                  one_of({"L", "Lon", "Dol\xC5\xBEina"}) + d + one_of({"h", "Opis", "\"h\"\"x" + d + "y\""});
            // Up to two more header cells, drawn apart from the cells of the rows, so rows may be
            // wider or narrower than the header.
            for (std::size_t k = pick(3); k > 0; --k) in += d + one_of({"", "Koda", "\"a" + d + "b\""});
            in += end;
        }
        const std::size_t rows = 1 + pick(8);
        for (std::size_t r = 0; r < rows; ++r) {
            // About one row in ten is empty: nothing at all, delimiters alone, or a blank.
            if (pick(10) == 0) {
                in += one_of({"", d + d + d, " "}) + end;
                continue;
            }
            in += one_of({"P" + std::to_string(r), "\"N" + d + "M\"", "\"prvi\ndrugi\"", "\"A \"\"B\"\"\"",
                          "\xC4\x8CRNOMELJ", "\"\"", " P" + std::to_string(r)});
            in += d + decimal(45000000 + static_cast<long long>(pick(2000000)), 1 + static_cast<int>(pick(6)));
            in += d + decimal(13000000 + static_cast<long long>(pick(4000000)), 1 + static_cast<int>(pick(6)));
            // Three rows in four have a fourth cell: a height below 3000 m, or something that is
            // no plain number. In the others the extra cells below move up into its place.
            if (pick(4) != 0) in += d + one_of({decimal(static_cast<long long>(pick(3000000000)), static_cast<int>(pick(5))), "", "abc", "\"300\"5", "\"1\r\n2\""});
            for (std::size_t k = pick(4); k > 0; --k) in += d + one_of({"", "kamen", "\"x" + d + "y\"", "\"a\r\nb\""});
            // The last row goes without a line end one time in four, as some exports do.
            if (r + 1 < rows || pick(4) != 0) in += end;
        }
        // The quote is never closed, so the line that looks like a row of its own after it belongs
        // to the open cell.
        if (pick(20) == 0) in += "Q" + d + "\"open" + end + "T" + d + "46.1" + d + "14.1" + end;
        const bool bom = pick(5) == 0;
        if (bom) in = "\xEF\xBB\xBF" + in;
        SCOPED_TRACE(::testing::PrintToString(in));
        std::ostringstream report;
        // Stands outside the try block because the checks after it read the table.
        HeightsTable table;
        try {
            table = ploskvin::prep::add_heights(in, sample(), {.to = HeightSystem::egm2008}, report);
        } catch (const ploskvin::prep::PrepError&) {
            // A refusal is a fair answer to a random file; the count at the end sees to it that
            // refusals stay few.
            continue;
        }
        ++accepted;
        // IN is read a second time to learn whether the reading took the first row for a header.
        // That, not what the generator meant to write, decides where the names of the new columns
        // are to be found.
        const ploskvin::prep::exports::ExportReading reading(in);
        // The byte order mark is 3 bytes in UTF-8 and is cut from both texts, so that it does not
        // stick to the first cell in the comparison.
        const std::size_t skip = bom ? 3 : 0;
        // With a height column four columns are new: N, H, method and note. Without one H is left
        // out and three remain. An empty answer means that all cells agree.
        const std::string said = ploskvin::testing::out_beside_in(
            std::string_view(in).substr(skip), std::string_view(table.text).substr(skip), delimiter,
            reading.header().has_value(), table.height_column ? 4 : 3);
        ASSERT_EQ(said, "") << table.text << "\n" << report.str();
        // Counts the rows generated, empty ones included, without the open-quoted tail.
        rows_checked += rows;
    }
    RecordProperty("exports_accepted", std::to_string(accepted));
    RecordProperty("rows_checked", std::to_string(rows_checked));
    // Without these floors the test would pass if nearly every file were refused. Of 3000 files
    // more than 2500 must be accepted; at 1 to 8 rows each, 4.5 on average, that many hold about
    // 11000 rows, a little above the floor for rows.
    EXPECT_GT(accepted, 2500u);
    EXPECT_GT(rows_checked, 10000u);
}

}  // namespace
