// The reading of surveyors' exports: each shape a small file with what convert-points must
// write and report; on every one, the data lines in are the points written plus the lines
// left out, each listed with its line number.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "grid/points.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/convert_points.hpp"
#include "ploskvin-prep/export_words.hpp"
#include "ploskvin-prep/exports/export_reading.hpp"
#include "ploskvin-prep/exports/header_words.hpp"
#include "ploskvin-prep/exports/plane.hpp"
#include "ploskvin-prep/exports/text_encoding.hpp"
#include "ploskvin-prep/messages.hpp"
#include "export_lines.hpp"
#include "run_scenario.hpp"

namespace {

using namespace ploskvin::prep::exports;
using ploskvin::testing::WorkDir;

// A tally over one reading. While each data line has either a point or a reason it was left out,
// data_lines equals points + left_out; callers test that sum.
struct Counted {
    std::size_t data_lines = 0;
    std::size_t points = 0;
    std::size_t left_out = 0;
};

// The reading's own count of the lines it gives.
Counted count_lines(const std::string& bytes, ReadOptions options) {
    ExportReading reading(bytes, options);
    Counted counted;
    ExportLine line;
    while (reading.next(line)) {
        // Other kinds leave the tally before the either-or check below. An export of the single
        // line 'Tocka;Fi;Lambda' therefore counts 0 data lines.
        if (line.kind != LineKind::data) continue;
        ++counted.data_lines;
        // On two bools, unequal means exactly one is set. The sum tested by the caller can't show
        // this alone: one line with both and one with neither still give 2 data lines, 1 point and
        // 1 left out.
        EXPECT_NE(line.point.has_value(), line.left_out.has_value()) << "line " << line.number;
        counted.points += line.point ? 1 : 0;
        counted.left_out += line.left_out ? 1 : 0;
    }
    return counted;
}

// One row of the table below, filled by position, so the order of the members matters. The plane
// system stands last with a default, so a row that needs none leaves it out.
struct ExportCase {
    std::string label;
    std::string bytes;
    // Compared byte for byte as a whole file: its records end in CR LF even where the export's own
    // lines end in LF.
    std::string written;              // the points file, empty when no point is written
    // Each part is searched for on its own, so neither order nor neighbours are tested. A row with
    // no parts is still held to the summary line and to the count of lines listed.
    std::vector<std::string> report;  // parts of the report
    PlaneSystem plane = PlaneSystem::unknown;
};

// Each row is converted once for the text and the report, then read again for an independent
// count, and the two must agree. A new shape of export needs a new row and no new code.
TEST(Exports, EveryShapeIsReadAsMeantAndEveryLineIsCounted) {
    // A hex escape takes in all hex digits after it, so a literal is closed and reopened before
    // such a digit: "\x8C" "A" joined would be one escape, \x8CA. The same holds for "\0" before a
    // digit. Bytes with zeros inside need their length given (34 for the UTF-16 row), since a
    // plain literal would end at the first zero. Names are written cut to 6 bytes: 'NOVO MESTO'
    // becomes 'NOVO M', quoted for its blank, and '46.0000 g' becomes '46.000', quoted because it
    // would read as a number.
    const std::vector<ExportCase> cases{
        {"a first line with more fields than a point is a point",
         "T1;46,05;14,50;stabiliziran\r\nT2;46,06;14,51;\r\nT3;46,07;14,52;\r\n",
         "T1 46.05 14.50\r\nT2 46.06 14.51\r\nT3 46.07 14.52\r\n",
         {"3 data lines: 3 points written, 0 lines left out"}},
        {"a Slovenian Excel export: Windows-1250, CR LF, decimal commas, a height column",
         "To\xE8ka;\x8Airina;Dol\x9Eina;h\r\n\xC8RNOMELJ;45,5711;15,1889;152,310\r\nT2;46,06;14,51;300,1\r\n"
         "\x8A" "K1;46,1655;14,3064;;\r\n",
         "CRNOME 45.5711 15.1889\r\nT2 46.06 14.51\r\nSK1 46.1655 14.3064\r\n",
         {"read as Windows-1250", "line 1: a header line, left out: 'To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h'; its "
          "columns give the name ('To\xC4\x8Dka'), latitude ('\xC5\xA0irina') and longitude ('Dol\xC5\xBEina')",
          "3 data lines: 3 points written, 0 lines left out"}},
        {"a number as the program reads it ('46.', '4.61E1') where a name stands, the point one column on",
         "46.\t16\t14.6\n4.61E1 16 14.6\nT1\t46.1\t14.6\n", "T1 46.1 14.6\r\n",
         {"line 1: left out: no name column? the line begins with the number '46.'",
          "line 2: left out: no name column? the line begins with the number '4.61E1'",
          "3 data lines: 1 point written, 2 lines left out"}},
        {"a name that is a decimal number, whole or once cut to 6 bytes, is quoted",
         "1.5;46.1;14.6\n46.0000 g;46.2;14.7\n", "'1.5' 46.1 14.6\r\n'46.000' 46.2 14.7\r\n",
         {"2 data lines: 2 points written, 0 lines left out"}},
        {"Slovenian header words in upper case, UTF-8, height named in words",
         "IME;\xC5\xA0IRINA;DOL\xC5\xBDINA;VI\xC5\xA0INA\nA;46,1;14,1;301,2\n",
         "A 46.1 14.1\r\n", {"1 data line: 1 point written"}},
        {"English header, commas, an ellipsoidal height",
         "Name,Latitude,Longitude,Ellipsoidal height\nA,46.1,14.1,345.6\n", "A 46.1 14.1\r\n", {}},
        {"a header that puts the longitude first",
         "Lambda;Fi;Tocka\n14,1;46,1;A\n", "A 46.1 14.1\r\n", {}},
        {"no header: name, latitude, longitude and height, semicolons",
         "T1;46.05;14.50;300.12\nT2;46.06;14.51;301.5\n", "T1 46.05 14.50\r\nT2 46.06 14.51\r\n",
         {"2 data lines: 2 points written, 0 lines left out"}},
        {"no header: tabs, a code column", "T1\t46.05\t14.50\t300.12\tKAMEN\n", "T1 46.05 14.50\r\n", {}},
        {"no header: blanks, a height", "T1 46.05 14.50 300.12\nNOVO MESTO 45.80 15.17\n",
         "T1 46.05 14.50\r\n'NOVO M' 45.80 15.17\r\n", {}},
        {"blanks with decimal commas and a height", "T1 46,05 14,50 301,2\nT2 46,06 14,51 302\n",
         "T1 46.05 14.50\r\nT2 46.06 14.51\r\n", {"2 data lines: 2 points written"}},
        {"Excel's empty trailing columns", "T1;46,05;14,50;;;\r\n;;;;;\r\n", "T1 46.05 14.50\r\n",
         {"1 data line: 1 point written"}},
        {"a tab-separated line whose first field is empty is never a nameless point",
         "T1\t46.05\t14.50\t300\n\t46.06\t14.51\t301\n", "T1 46.05 14.50\r\n",
         {"line 2: left out: the name is empty", "2 data lines: 1 point written, 1 line left out"}},
        {"hemisphere letters choose the axis",
         "T1 E14.5 N46.05\nT2 W46.05 14.5\nT3 46.05N 14.5E\n", "T1 46.05 14.5\r\nT3 46.05 14.5\r\n",
         {"line 2: left out: the letter W marks a longitude in the latitude's place",
          "3 data lines: 2 points written, 1 line left out"}},
        {"plane coordinates with nothing to tell the system: listed in plain words",
         "T1 462000 101000\nT2 46.1 14.1\n", "T2 46.1 14.1\r\n",
         {"line 1: left out: plane coordinates: D96/TM or D48/GK? if D96/TM, give --plane d96tm; D48/GK needs the "
          "national transformation to D96/TM first"}},
        {"D48/GK with the zone prefix: refused in the same words",
         "T1;5462000;5101000\nT2;46,1;14,1\n", "T2 46.1 14.1\r\n",
         {"line 1: left out: easting 5462000 with the zone prefix 5 is D48/GK, not D96/TM: plane coordinates: D96/TM "
          "or D48/GK?"},
         PlaneSystem::d96tm},
        {"D96/TM told by --plane d96tm",
         "T1 462000 101000\n", "T1 46.047745403 14.508973325\r\n",
         {"line 1: D96/TM easting and northing written as latitude and longitude: 46.047745403 14.508973325"},
         PlaneSystem::d96tm},
        {"D96/TM told by the header's e and n, with a height",
         "Ime;e;n;H\nT1;462000;101000;290,3\n", "T1 46.047745403 14.508973325\r\n",
         {"easting ('e') and northing ('n') in D96/TM"}},
        {"bytes that are no UTF-8 (an overlong form, F5) read as Windows-1250",
         "\xC0\x80X;46.1;14.1\nA\xF5;46.2;14.2\n", "R_X 46.1 14.1\r\nAo 46.2 14.2\r\n",
         {"read as Windows-1250 (the bytes are not UTF-8)"}},
        {"UTF-16: a line left out is shown as its letters",
         std::string("\xFF\xFE" "\x0C\x01" "A\0;\0" "4\0" "6\0;\0" "1\0" "4\0\n\0" "B\0;\0" "4\0" "6\0;\0" "x\0\n\0", 34),
         "CA 46 14\r\n", {"line 2: left out: the longitude 'x' is no angle in a form this command reads: 'B;46;x'",
                            "line 1: the name '\xC4\x8C" "A' is written 'CA'"}},
        {"no point at all: nothing written", "Tocka;Fi;Lambda\n", "", {"0 data lines: 0 points written"}},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh report for each row: the marks counted further down must not include lines
        // listed for an earlier row.
        std::ostringstream report;
        // The conversion and the count must be given the same options, or their totals differ: 'T1
        // 462000 101000' is a point under d96tm and a line left out when the system is unknown.
        const ReadOptions options{c.plane};
        const auto conversion = ploskvin::prep::convert_points(c.bytes, report, options);
        EXPECT_EQ(conversion.text, c.written) << report.str();
        for (const std::string& part : c.report) EXPECT_NE(report.str().find(part), std::string::npos) << report.str();
        // In = written + left out, by the reading's count and by the report's.
        const Counted counted = count_lines(c.bytes, options);
        EXPECT_EQ(counted.data_lines, counted.points + counted.left_out);
        // The sum above tests the reading against itself; this line and the next tie it to the
        // conversion, so a line lost between the two is noticed even when the sum holds.
        EXPECT_EQ(counted.points, conversion.points);
        EXPECT_EQ(counted.left_out, conversion.left_out);
        // The rows read to tell the form are given as rows read afresh are.
        EXPECT_EQ(ploskvin::testing::unlike_afresh(c.bytes, options), "");
        std::ostringstream summary;
        // The sentence expected in the report, with the singular for exactly 1 and the plural for
        // the rest, 0 included. Two data lines with one refused give '2 data lines: 1 point
        // written, 1 line left out'.
        summary << counted.data_lines << (counted.data_lines == 1 ? " data line: " : " data lines: ")
                << conversion.points << (conversion.points == 1 ? " point" : " points") << " written, "
                << conversion.left_out << (conversion.left_out == 1 ? " line" : " lines") << " left out";
        EXPECT_NE(report.str().find(summary.str()), std::string::npos) << report.str();
        std::size_t listed = 0;
        // Counts the lines listed as left out by their common mark. A header is reported as 'a
        // header line, left out: ', with a comma before the words, so it doesn't match and isn't
        // counted.
        for (std::size_t at = report.str().find(": left out: "); at != std::string::npos;
             at = report.str().find(": left out: ", at + 1)) {
            ++listed;
        }
        // Holds the report to one entry for each line left out: a list that was shortened or that
        // named a line twice would fail here, though the totals in the summary were right.
        EXPECT_EQ(listed, conversion.left_out) << report.str();
        // What is written reads as meant: no warning.
        if (!conversion.text.empty()) {
            std::ostringstream checked;
            // Closes the round: the text just written goes through the command that checks points
            // files. A new row therefore needs coordinates that this check accepts without a
            // warning, besides the right text.
            EXPECT_EQ(ploskvin::prep::check_points(conversion.text, ploskvin::grid::default_area, checked).warnings, 0u)
                << checked.str();
        }
    }
}

// The same export is converted twice. With no system told, both lines are plane coordinates and
// are left out, so the command returns 1 and makes no file; with d96tm told it returns 0 and the
// file is there.
TEST(Exports, NoPointWritesNoFileAndFails) {
    WorkDir dir;
    dir.put("export.csv", "T1 462000 101000\nT2 462100 101000\n");
    std::ostringstream report;
    EXPECT_EQ(ploskvin::prep::convert_points_command(dir / "export.csv", dir / "tocke.txt", false, report), 1);
    EXPECT_NE(report.str().find("no point to write: "), std::string::npos) << report.str();
    // Must stand before the second command, which writes to this same path.
    EXPECT_FALSE(std::filesystem::exists(dir / "tocke.txt"));
    EXPECT_EQ(ploskvin::prep::convert_points_command(dir / "export.csv", dir / "tocke.txt", false, report,
                                                     {PlaneSystem::d96tm}),
              0);
    // Also shows that the path could be written, so the file missing after the first run was
    // missing for want of points.
    EXPECT_TRUE(std::filesystem::exists(dir / "tocke.txt"));
}

// A coordinate the angle's reading refuses is left out with the kind of what stands in the
// way (never a text), and the commands word it in the run's language.
TEST(Exports, AnAngleTheReadingRefusesIsAKindWordedInEitherLanguage) {
    // A row to refuse, the kinds the reading must give for it, and the sentence made from those
    // kinds in each language.
    struct Case {
        std::string row;
        Coordinate coordinate;
        AngleFault angle;
        std::string english;
        std::string slovenian;
    };
    // 400 ones are about 1.1e399, beyond the largest double (about 1.8e308), so the minutes can't
    // be held as a number at all.
    const std::string many(400, '1');
    // All four rows share the fault no_angle; the angle's own kind tells them apart. In '14 75 00'
    // the 75 minutes are what is refused. 'abc' has no closer reason, so its kind is none and the
    // general sentence is used.
    const std::vector<Case> cases{
        {"T1;46,05S;14,5", Coordinate::latitude, AngleFault::letter_s,
         "the latitude '46,05S' holds the letter S, which is south in English and north in Slovenian",
         "zemljepisna \xC5\xA1irina '46,05S' vsebuje \xC4\x8Drko S, ki v angle\xC5\xA1\xC4\x8Dini pomeni jug, "
         "v sloven\xC5\xA1\xC4\x8Dini pa sever"},
        {"T1;46,5;14 75 00", Coordinate::longitude, AngleFault::sixty_or_more,
         "the longitude '14 75 00' holds minutes or seconds of 60 or more",
         "zemljepisna dol\xC5\xBEina '14 75 00' vsebuje minute ali sekunde, ki so 60 ali ve\xC4\x8D"},
        {"T1;46 " + many + " 04;14,5", Coordinate::latitude, AngleFault::out_of_range,
         "the latitude '46 " + many + " 04' holds a number too large or too small to read as degrees, minutes or "
         "seconds",
         "zemljepisna \xC5\xA1irina '46 " + many + " 04' vsebuje \xC5\xA1tevilo, preveliko ali premajhno za stopinje, "
         "minute ali sekunde"},
        {"T1;abc;14,5", Coordinate::latitude, AngleFault::none,
         "the latitude 'abc' is no angle in a form this command reads",
         "zemljepisna \xC5\xA1irina 'abc' ni zapis kota, ki ga ta ukaz bere"},
    };
    using ploskvin::prep::Language;
    for (const Case& c : cases) {
        // Cut to 40 bytes, or the row with 400 digits would fill the trace.
        SCOPED_TRACE(c.row.substr(0, 40));
        // A first row that reads, so that the row looked at is no header.
        const std::string bytes = "A;46,1;14,1\n" + c.row + "\n";
        ExportReading reading(bytes);
        ExportLine line;
        ASSERT_TRUE(reading.next(line));
        // The second call overwrites the line: the first gave the row of 'A', this one gives the
        // row under test.
        ASSERT_TRUE(reading.next(line));
        // An ASSERT, because the lines below dereference left_out.
        ASSERT_TRUE(line.left_out.has_value());
        EXPECT_EQ(line.left_out->fault, Fault::no_angle);
        EXPECT_EQ(line.left_out->coordinate, c.coordinate);
        EXPECT_EQ(line.left_out->angle, c.angle);
        EXPECT_EQ(ploskvin::prep::reason_of(line), c.english);
        // The language is state kept outside the line: reason_of takes no language, yet words the
        // same line differently after this call. English has to be in force again before the test
        // ends, since other tests compare English reports. An ASSERT between the two calls could
        // return early and leave Slovenian set.
        ploskvin::prep::speak(Language::slovenian);
        const std::string slovenian = ploskvin::prep::reason_of(line);
        ploskvin::prep::speak(Language::english);
        EXPECT_EQ(slovenian, c.slovenian);
    }
}

// Reference values from PROJ (cs2cs -f %.10f EPSG:3794 EPSG:4258), computed once, not here.
TEST(Exports, D96TMAgreesWithTheReferenceTo1e9Degree) {
    struct Reference {
        double easting, northing, latitude, longitude;
    };
    // The eastings lie on both sides of 500000, the central meridian, where the longitude comes
    // out as exactly 15: 374000 gives 13.39 and 625000 gives 16.64. An error in the sign of the
    // offset from the meridian would show.
    const std::vector<Reference> references{
        {462000, 101000, 46.0477454032, 14.5089733255}, {400000, 50000, 45.5827177269, 13.7185337680},
        {600000, 180000, 46.7520778227, 16.3089167206}, {374000, 35000, 45.4435724443, 13.3893261615},
        {625000, 195000, 46.8827583228, 16.6401204002}, {500000, 100000, 46.0398025796, 15.0000000000},
    };
    for (const Reference& r : references) {
        const Geographic g = d96tm_to_geographic(r.easting, r.northing);
        // 1e-9 degree of latitude is about 0.1 mm on the ground. The references are rounded to ten
        // decimals, an error of at most 5e-11, which leaves the tolerance to the conversion
        // itself.
        EXPECT_NEAR(g.latitude, r.latitude, 1e-9) << r.easting << " " << r.northing;
        EXPECT_NEAR(g.longitude, r.longitude, 1e-9) << r.easting << " " << r.northing;
    }
}

TEST(Exports, HeaderWordsInBothLanguagesAsTyped) {
    struct Word {
        std::string word;
        Role role;
    };
    // Words match in upper or lower case, but a lone h or H does not: h is the ellipsoidal height
    // and H the orthometric one, so folding the case first would merge them. Of the plane axes, y
    // is the easting and x the northing. A remark in brackets doesn't change the role ('h [m]'),
    // while a suffix can: 'n' is a northing, 'N_EGM2008' is not. An empty cell or a number has the
    // role other.
    const std::vector<Word> words{
        {"To\xC4\x8Dka", Role::name}, {"TO\xC4\x8CKA", Role::name}, {"Tocka", Role::name}, {"Ime", Role::name},
        {"Oznaka", Role::name}, {"Name", Role::name}, {"\xC5\xA0irina", Role::latitude},
        {"\xC5\xA1IRINA", Role::latitude}, {"Sirina", Role::latitude}, {"Dol\xC5\xBEina", Role::longitude},
        {"DOL\xC5\xBDINA", Role::longitude}, {"Dolzina", Role::longitude}, {"B", Role::latitude},
        {"L", Role::longitude}, {"\xCF\x86", Role::latitude}, {"\xCE\xA6", Role::latitude}, {"\xCE\xBB", Role::longitude},
        {"\xCE\x9B", Role::longitude}, {"Fi", Role::latitude}, {"Lambda", Role::longitude}, {"lat", Role::latitude},
        {"Longitude", Role::longitude}, {"e", Role::easting}, {"n", Role::northing}, {"y", Role::easting},
        {"x", Role::northing}, {"E (D96/TM)", Role::easting}, {"h", Role::ellipsoidal_height},
        {"H", Role::orthometric_height}, {"h [m]", Role::ellipsoidal_height},
        {"Elip. vi\xC5\xA1ina", Role::ellipsoidal_height}, {"Ellipsoidal height", Role::ellipsoidal_height},
        {"h_ell", Role::ellipsoidal_height}, {"Nadm. vi\xC5\xA1ina", Role::orthometric_height},
        {"Orthometric height", Role::orthometric_height}, {"Vi\xC5\xA1ina", Role::height}, {"Opis", Role::other},
        {"H_EGM2008", Role::orthometric_height}, {"N_EGM2008", Role::other},
        {"", Role::other}, {"46.05", Role::other},
    };
    for (const Word& w : words) EXPECT_EQ(role_of_word(w.word), w.role) << w.word;
    // Case folded beyond ASCII: c s z with caron, c with acute, d with stroke, upper and lower.
    EXPECT_EQ(folded("\xC4\x8C\xC5\xA0\xC5\xBD\xC4\x86\xC4\x90\xC4\x8D\xC5\xA1\xC5\xBE\xC4\x87\xC4\x91"), "cszcdcszcd");
}

// The columns heights writes read back, each height with its system; the values applied
// (N, dH) are no heights.
TEST(Exports, HeightWordsNameTheirSystem) {
    using ploskvin::prep::exports::HeightSystemWord;
    struct Word {
        std::string word;
        Role role;
        HeightSystemWord system;
    };
    // A system is given only together with a height. 'SVS2010' alone names no height and
    // 'Vi\xC5\xA1ina SVS' lacks the year, so both come back as other with no system, while 'H' is
    // a height whose system is simply not named. 'SVS 2010' with a blank counts as 'SVS2010'.
    const std::vector<Word> words{
        {"H_SVS2010", Role::orthometric_height, HeightSystemWord::svs2010},
        {"H_SVS2000", Role::orthometric_height, HeightSystemWord::svs2000},
        {"H_EGM2008", Role::orthometric_height, HeightSystemWord::egm2008},
        {"Nadm. vi\xC5\xA1ina SVS2000", Role::orthometric_height, HeightSystemWord::svs2000},
        {"Vi\xC5\xA1ina (SVS 2010)", Role::orthometric_height, HeightSystemWord::svs2010},
        {"H [m] SVS2010", Role::orthometric_height, HeightSystemWord::svs2010},
        {"H", Role::orthometric_height, HeightSystemWord::none},
        {"h_ell", Role::ellipsoidal_height, HeightSystemWord::none},
        {"N_SLO-VRP2016", Role::other, HeightSystemWord::none},
        {"dH_SLO-VTP2024", Role::other, HeightSystemWord::none},
        {"N_EGM2008", Role::other, HeightSystemWord::none},
        {"SVS2010", Role::other, HeightSystemWord::none},
        {"svs visina", Role::other, HeightSystemWord::none},
        {"Vi\xC5\xA1ina SVS", Role::other, HeightSystemWord::none},
    };
    for (const Word& w : words) {
        // One call gives both role and system, so the two are tested as a pair from the same
        // reading of the word.
        const ploskvin::prep::exports::HeaderWord read = ploskvin::prep::exports::read_header_word(w.word);
        EXPECT_EQ(read.role, w.role) << w.word;
        EXPECT_EQ(read.height_system, w.system) << w.word;
    }
}

TEST(Exports, TheFormAndHeaderForWritingTheSameFileBack) {
    // Starts with the UTF-8 byte order mark and holds both h and H, so the form must remember the
    // mark and the header must keep the two height columns apart.
    const std::string bytes = "\xEF\xBB\xBFTo\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h;H\r\nA;46,1;14,1;345,6;300\r\n";
    ExportReading reading(bytes);
    ASSERT_TRUE(reading.readable());
    EXPECT_EQ(reading.form().encoding, Encoding::utf8);
    EXPECT_TRUE(reading.form().byte_order_mark);
    EXPECT_EQ(reading.form().delimiter, ';');
    EXPECT_EQ(reading.form().decimal_mark, ',');
    EXPECT_EQ(reading.form().line_end, LineEnd::crlf);
    ASSERT_TRUE(reading.header().has_value());
    EXPECT_TRUE(reading.header()->slovenian);
    // Columns count from 0: name 0, latitude 1, longitude 2, h 3, H 4. The same index picks the
    // cell in line.fields, as in the read_number call below.
    EXPECT_EQ(reading.header()->column(Role::ellipsoidal_height), 3u);
    EXPECT_EQ(reading.header()->column(Role::orthometric_height), 4u);
    ExportLine line;
    // The header comes out of next as a line of its own kind, ahead of the data, so that a caller
    // who writes the file back has it too.
    ASSERT_TRUE(reading.next(line));
    EXPECT_EQ(line.kind, LineKind::header);
    ASSERT_TRUE(reading.next(line));
    EXPECT_EQ(line.kind, LineKind::data);
    // The raw text stops before the line end, which is held apart in line_end; put together, the
    // two give back the line as it stood.
    EXPECT_EQ(line.raw, "A;46,1;14,1;345,6;300");
    EXPECT_EQ(line.line_end, "\r\n");
    ASSERT_TRUE(line.point.has_value());
    EXPECT_EQ(line.point->latitude, 46.1);
    // The cell is still text with the file's own decimal comma; read_number takes the mark from
    // the form, so '345,6' reads as 345.6.
    EXPECT_EQ(read_number(line.fields[3].text, reading.form()), 345.6);
    // The CR LF after the last row ends that row and opens no further empty line.
    EXPECT_FALSE(reading.next(line));

    // Windows-1250 and UTF-16 written back in their own bytes.
    FileForm cp1250;
    cp1250.encoding = Encoding::windows_1250;
    EXPECT_EQ(encode("\xC4\x8C\xC5\xA1\xC5\xBE", cp1250), "\xC8\x9A\x9E");
    FileForm utf16;
    utf16.encoding = Encoding::utf16_le;
    // U+010D is stored low byte first, as 0D 01. The expected string needs its length of 4, or it
    // would end at the zero after 'A'.
    EXPECT_EQ(encode("A\xC4\x8D", utf16), std::string("A\0\x0D\x01", 4));
    // A line end is written in the file's encoding as well: CR and LF take two bytes each.
    EXPECT_EQ(line_end_bytes(utf16), std::string("\r\0\n\0", 4));

    // The delimiter of a file of which no line reads as a point, and of blank-separated words
    // with decimal commas.
    EXPECT_EQ(ExportReading("T1;462000;101000;345,678\nT2;5462000;5101000;300\n").form().delimiter, ';');
    // Blank and comma both stand between digits or words here; taking the comma as the delimiter
    // would split 46,05 into two cells.
    EXPECT_EQ(ExportReading("T1 46,05 14,50\n").form().delimiter, ' ');
    EXPECT_EQ(ExportReading("T1 46,05 14,50\n").form().decimal_mark, ',');
}

// Everything the reading tells of a file, line by line, in one text: of a reading made of the
// whole bytes, or of one given `blocks` after its scan.
std::string told(ExportReading& reading, const std::vector<std::string_view>& blocks = {}, bool by_blocks = false) {
    // The blocks given as a command gives them: the bytes not yet used, then the next block.
    std::string bytes;
    // The index of the next block. more() returns true on handing out the last one and must not be
    // called after that, since it would index past the end of blocks.
    std::size_t given = 0;
    const auto more = [&] {
        bytes += blocks[given++];
        return given == blocks.size();
    };
    // An empty file gives no blocks: the test of empty() comes first, so more() is not called and
    // the reading is told at once that these are the last bytes.
    bool last = blocks.empty() || more();
    while (by_blocks && !reading.give(bytes, last)) last = more();
    std::ostringstream text;
    // Comes after the reading has been given enough bytes to tell its form. The enumerations are
    // cast because scoped ones can't be streamed, and a header line of 0 stands for no header.
    text << reading.readable() << "|" << ploskvin::prep::failure_of(reading.failure()) << "|" << static_cast<int>(reading.form().encoding)
         << reading.form().byte_order_mark << reading.form().delimiter << reading.form().decimal_mark
         << static_cast<int>(reading.form().line_end) << ploskvin::prep::form_of(reading.form()) << "|"
         << (reading.header() ? reading.header()->line : 0) << "\n";
    ExportLine line;
    // The inner loop takes the lines that the bytes at hand allow. When next returns false, that
    // may mean the end of the file or just the end of the blocks given so far, so the outer loop
    // decides.
    for (;;) {
        while (reading.next(line)) {
            text << line.number << " " << static_cast<int>(line.kind) << " [" << line.raw << "][" << line.line_end
                 << "][" << line.text << "]";
            for (const Field& field : line.fields) text << " {" << field.text << (field.quoted ? "\"" : "") << "}";
            if (line.point) {
                // Seventeen significant digits tell any two different doubles apart, so comparing
                // the texts also compares the coordinates exactly.
                text << " point " << line.point->name << " " << std::setprecision(17) << line.point->latitude << " "
                     << line.point->longitude << " " << line.point->latitude_text << " " << line.point->longitude_text;
            }
            if (line.left_out) text << " left out " << ploskvin::prep::reason_of(line);
            text << "\n";
        }
        if (last || !by_blocks) break;
        // Only the bytes already used go; the start of an unfinished line stays in front and the
        // next block is added behind it. The lines read so far are already in the text, so
        // changing the bytes can't alter them.
        bytes.erase(0, reading.used());
        last = more();
        reading.give(bytes, last);
    }
    return text.str();
}

// A file read block by block, in blocks of any size, is read as the same bytes read whole:
// its encoding (and every reason it has none), its form, and every line.
TEST(Exports, AFileReadBlockByBlockReadsAsTheWholeFile) {
    // Every number in the 230 rows is whole, so nothing shows the decimal mark until the last row.
    // Read in blocks or whole, the file must come to the same answer on it.
    std::string many = "Tocka;Fi;Lambda;h\r\n";
    for (int k = 0; k < 230; ++k) many += "T" + std::to_string(k) + ";46;14;" + std::to_string(k) + "\r\n";
    many += "T;46,5;14,5;300\r\n";  // the decimal comma beyond the lines the form is told from
    // Chosen for what a cut between blocks can break: characters of several bytes, UTF-16 units
    // with and without a byte order mark, CR LF pairs, and quoted cells running over line ends.
    // The files without an encoding each fail differently: a byte unassigned in Windows-1250
    // (0x81), bad UTF-8 after its mark, an odd byte count, and lone halves of surrogate pairs, one
    // of them at the very end.
    const std::vector<std::string> files{
        "To\xE8ka;\x8Airina;Dol\x9Eina;h\r\n\xC8RNOMELJ;45,5711;15,1889;152,310\r\n\r\nT2;46,06;14,51;300,1",
        "\xEF\xBB\xBFPoint,Latitude,Longitude\r\nGPS1,46\xC2\xB0" "03'04.0\"N,14\xC2\xB0" "30'18.4\"E\r\n",
        "T;B;L;h\rA;46.1;14.1;3\r\rB;46.2;14.2;4\r",
        "T1 46,05 14,50\nT2 \"NOVO MESTO\" 45.8 15.1\n\n",
        std::string("\xFF\xFE" "\x0C\x01" "A\0;\0" "4\0" "6\0;\0" "1\0" "4\0\r\0\n\0" "B\0;\0" "4\0" "6\0;\0" "x\0\r\0", 36),
        std::string("\0T\0;\0" "4\0" "6\0;\0" "1\0" "4\0\r\0\n\0T\0" "2\0;\0" "4\0" "5\0;\0" "1\0" "3", 34),
        many,
        // Quoted cells over line ends, and a quote never closed.
        "T;B;L;h;Opis\r\nA;46,1;14,1;300;\"prvi\ndrugi; \"\"x\"\"\"\r\nB;46,2;14,2;301;\"a\r\n\r\nb\"\r\n",
        "T,B,L\nA,46.1,14.1\nB,\"46.2\",\"open\nC,46.3,14.3\n",
        std::string("\xFF\xFE" "A\0;\0\"\0x\0\n\0y\0\"\0;\0" "4\0" "6\0;\0" "1\0" "4\0\r\0\n\0", 32),
        // No encoding: the reason, wherever the byte stands.
        "A;46.1;14.1\r\nB;46.2;14.2\x81\r\n\xE8",
        "\xEF\xBB\xBF" "A;46.1;14.1\r\nB\xE8;46.2;14.2\r\n",
        std::string("A\0;\0" "4\0" "6\0\xE8", 9),
        std::string("\xFF\xFE" "A\0\x00\xD8" "B\0", 8),
        std::string("\xFF\xFE" "A\0\x00\xDC", 6),
        std::string("\xFE\xFF\0A\xD8\x00", 6),
        "",
    };
    for (const std::string& file : files) {
        // PrintToString shows zero and non-ASCII bytes as escapes, so a UTF-16 file is still
        // readable in the trace.
        SCOPED_TRACE(::testing::PrintToString(file.substr(0, 40)));
        ExportReading whole(file);
        // Made once from the whole bytes and used as the measure for all six block sizes. Telling
        // uses up the reading's lines, so it can't be repeated on the same object.
        const std::string expected = told(whole);
        EXPECT_EQ(ploskvin::testing::unlike_afresh(file), "");
        // Size 1 parts everything that can be parted; the odd sizes cut UTF-16 units in the middle
        // at changing places; 64 takes several short lines at once and holds some of the files
        // whole.
        for (const std::size_t size : {1, 2, 3, 5, 7, 64}) {
            SCOPED_TRACE(size);
            std::vector<std::string_view> blocks;
            // The blocks are views into file, which outlives them, and substr shortens the last
            // one to what is left.
            for (std::size_t at = 0; at < file.size(); at += size) blocks.push_back(std::string_view(file).substr(at, size));
            EncodingScan scan;
            for (const std::string_view block : blocks) scan.add(block);
            ExportReading reading(scan);
            EXPECT_EQ(told(reading, blocks, true), expected);
        }
    }
}

// A decimal-degree coordinate is exactly the double of its decimal text, as the program
// reads it, whatever its sign, zeros or decimal mark.
TEST(Exports, DecimalDegreesAreTheDoublesOfTheirTexts) {
    struct Case {
        std::string line;
        double latitude, longitude;
        std::string latitude_text;
    };
    // The latitude text loses a plus sign and takes a period for the comma, but keeps its zeros:
    // '+46,05' gives '46.05' and '046.050' stays. Degrees, minutes and seconds become one decimal:
    // 3/60 is 0.05 and 4.5/3600 is 0.00125, so the text is '46.05125'. The long 14.1 tests that
    // digits too fine for a double don't move the result.
    for (const Case& c : std::vector<Case>{{"A;+46,05;-13,5", 46.05, -13.5, "46.05"},
                                           {"A 046.050 14.10000000000000000001", 46.05, 14.1, "046.050"},
                                           {"A\t46.0511\t0.5", 46.0511, 0.5, "46.0511"},
                                           {"A;46\xC2\xB0" "03'04,5\";14", 46 + 3.0 / 60 + 4.5 / 3600, 14, "46.05125"}}) {
        ExportReading reading(c.line);
        ExportLine line;
        ASSERT_TRUE(reading.next(line));
        ASSERT_TRUE(line.point.has_value()) << c.line;
        // Exact equality, not EXPECT_NEAR: a coordinate off by its last bit is a failure.
        EXPECT_EQ(line.point->latitude, c.latitude) << c.line;
        EXPECT_EQ(line.point->longitude, c.longitude) << c.line;
        EXPECT_EQ(line.point->latitude_text, c.latitude_text) << c.line;
    }
}

TEST(Exports, AdviceNamesTheRecordTheProgramReadsAsMeant) {
    std::ostringstream checked;
    ploskvin::prep::check_points("\xC5\xA0KOFJA LOKA;46,165500;14,306400\n", ploskvin::grid::default_area, checked);
    EXPECT_NE(checked.str().find("write it as '\xC5\xA0KOFJA LOKA' 46.165500 14.306400 (the name in apostrophes, decimal "
                                 "points), or let convert-points write the file"),
              std::string::npos)
        << checked.str();
    // With the comma taken as a separator, '46,165500' falls into 46 and 165500. Such a pair must
    // not turn up in the advice.
    EXPECT_EQ(checked.str().find("46 165500"), std::string::npos) << checked.str();

    // Plane coordinates with a height: named as plane coordinates, with convert-points' option,
    // and as nothing else.
    std::ostringstream plane;
    const auto summary = ploskvin::prep::check_points("T1 462000 101000 295.1\n", ploskvin::grid::default_area, plane);
    // Exactly one warning: the height 295.1 at the end of the record must not bring a second one.
    EXPECT_EQ(summary.warnings, 1u) << plane.str();
    EXPECT_NE(plane.str().find("convert-points --plane d96tm converts D96/TM"), std::string::npos) << plane.str();
}

// Numbers of a column are read by a fast path of one exact division where the text allows it;
// every text reads to the same bits as std::from_chars gives (the sign of zero included).
TEST(Exports, NumbersReadAsFromCharsReadsThem) {
    // The seed is fixed and the generator's sequence is set by the standard, so a text that fails
    // turns up again on the next run.
    std::mt19937_64 random(20261217);
    // Gives 0 to below - 1; below must be positive, as it is the divisor. The slight unevenness of
    // the remainder doesn't matter here.
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    FileForm form;
    for (int n = 0; n < 200000; ++n) {
        std::string text = pick(3) == 0 ? "-" : "";
        // Mostly 1 to 6 digits, but in a quarter of the texts up to 20. Beyond 2^53, about 9.0e15,
        // not every whole number is a double, so the long ones can't all go by way of an exact
        // division.
        const int whole = 1 + pick(pick(4) == 0 ? 20 : 6);
        // The first digit is forced to 0 in a quarter of the texts, so leading zeros such as
        // '007.5' come up often.
        for (int k = 0; k < whole; ++k) text += static_cast<char>('0' + (k == 0 && pick(4) == 0 ? 0 : pick(10)));
        if (pick(5) != 0) {
            text += '.';
            // Ranges from 0 to 25 decimals. With 0 the text ends in its period, as in '46.', which
            // must read as well.
            const int decimals = pick(pick(4) == 0 ? 26 : 10);
            for (int k = 0; k < decimals; ++k) text += static_cast<char>('0' + pick(10));
        }
        double expected = 0;
        // The result code isn't looked at because the texts can't fail: each has a digit after the
        // optional minus, and 20 digits before the period with 25 after stay far inside the range
        // of a double.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const std::optional<double> read = read_number(text, form);
        ASSERT_TRUE(read.has_value()) << text;
        // Compares the bytes because == holds -0.0 equal to 0.0: a text such as '-0.00' read
        // without its sign would pass an ordinary comparison. The ASSERT stops at the first bad
        // text instead of listing thousands.
        ASSERT_EQ(std::memcmp(&*read, &expected, sizeof expected), 0)
            << text << ": " << std::hexfloat << *read << " instead of " << expected;
    }
}

}  // namespace
