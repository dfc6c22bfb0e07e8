// Free-format reads over bytes in memory: values, outcomes, and where the next read starts.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "textio/byte_classes.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"
#include "textio/list_scanner.hpp"
#include "textio/number_text.hpp"
#include "platform/platform.hpp"

namespace {

using ploskvin::textio::ByteSource;
using ploskvin::textio::ItemReport;
using ploskvin::textio::ListItem;
using ploskvin::textio::ListReport;
using ploskvin::textio::Outcome;
using ploskvin::textio::read_list;
using ploskvin::textio::Status;
using ploskvin::textio::ValueTextRoom;

// Every item holds these before each read, so an item that receives no value shows them.
constexpr double kept = -0x1.2p+5;  // -36
// Six bytes, as many as the name arrays it is copied into whole by PointItems and reads_of. A
// longer text would be written past the end of those arrays, and a shorter one would leave the
// last bytes zero.
constexpr std::string_view kept_name = "prior#";

constexpr double infinity = std::numeric_limits<double>::infinity();
// Given in hexadecimal so that the expected bits are spelled out exactly and do not rest on a
// decimal conversion, which is what these tests check.
constexpr double lat_46_05 = 0x1.7066666666666p+5;   // 46.05
constexpr double lon_14_51 = 0x1.d051eb851eb85p+3;   // 14.51
constexpr double value_1_5e_3 = 0x1.89374bc6a7efap-10;  // 1.5e-3
constexpr double value_2_5e_308 = 0x1.1fa182c40c60dp-1022;  // 2.5e-308, the smallest normal is 2.2e-308
// The lowest fraction bit alone, 2^-1074 or about 4.94e-324, so its bit pattern as an integer is
// 1. Any positive result below half of this must round to zero.
constexpr double smallest_subnormal = 0x0.0000000000001p-1022;
// Sign clear, exponent bits all set and the top fraction bit set. NaN results are compared with
// this pattern bit by bit, because a NaN is never equal to itself.
const double quiet_nan = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
// Differs from quiet_nan in the sign bit alone, so a reader that dropped the minus of "-nan" would
// fail the comparison.
const double negative_quiet_nan = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});

// Gives the number and its raw bits. The bits matter beyond messages: all_point_reads and reads_of
// build logs from this text, and comparing the logs then tells NaNs apart by their sign and
// payload too.
std::string hex(double value) {
    std::ostringstream text;
    text << std::hexfloat << value << " (bits " << std::hex << std::bit_cast<std::uint64_t>(value) << ")";
    return text.str();
}

// Compares the bit patterns as integers. Comparing the doubles would accept 0 where -0 is expected
// and would reject a NaN that is exactly the expected one.
void expect_same_bits(double actual, double expected, const char* what) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
        << what << ": got " << hex(actual) << ", expected " << hex(expected);
}

// The texts also go into the logs that all_point_reads and reads_of compare, so two statuses must
// not share a name.
const char* status_name(Status status) {
    switch (status) {
        case Status::done: return "done";
        case Status::end_of_file: return "end of file";
        case Status::failure: return "failure";
    }
    // Reached when the value is none of the enumerators above. With no default label in the
    // switch, a compiler can still warn when an enumerator is added and not handled here.
    return "?";
}

void expect_outcome(const Outcome& actual, Status status, std::string_view reason) {
    // One side is wrapped in a string_view so that the characters are compared. Two plain char
    // pointers would be compared by address.
    EXPECT_EQ(status_name(actual.status), std::string_view(status_name(status)));
    EXPECT_EQ(actual.reason(), reason);
}

// --- Point records: a text of 6 and two doubles, read one call after another. ---

struct PointRead {
    Status status;
    // A view that owns nothing, like the name below, so whatever it refers to must outlive the
    // expectation. The tests here pass string literals or views of them.
    std::string_view reason;
    std::string_view name;  // all 6 bytes
    double latitude;
    double longitude;
};

// A successful read must have an empty reason. The name has to be given with its padding, since
// the comparison covers the blanks that fill it up to 6 bytes.
PointRead done(std::string_view name, double latitude, double longitude) {
    return {Status::done, "", name, latitude, longitude};
}
// Takes values as well, because a read cut off by the end of the file leaves in place what it had
// already stored: after "T2 46.05" the name and latitude are new and the longitude is still kept.
PointRead end_of_file(std::string_view name, double latitude, double longitude) {
    return {Status::end_of_file, "End of file", name, latitude, longitude};
}
// The items before the faulty one have their new values by then, so they are expected as read; the
// faulty item and those after it are expected as kept.
PointRead failed(std::string_view reason, std::string_view name, double latitude, double longitude) {
    return {Status::failure, reason, name, latitude, longitude};
}
// What a read gives when it finds no value at all before the end of the file: end of file as the
// status, and every item untouched.
const PointRead file_ended = end_of_file(kept_name, kept, kept);
// Most inputs go on with the record "T2 1.5 0.5" to show where the next read starts.
const PointRead next_point = done("T2    ", 1.5, 0.5);

struct PointCase {
    std::string_view label;
    std::string_view input;
    // One entry per call. The number of entries also sets how many calls are made, so input beyond
    // the last expected read is not looked at.
    std::vector<PointRead> reads;
};

// The point record's items, each holding a value no read gives, so that an item the read
// leaves alone shows.
struct PointItems {
    std::array<char, 6> name{};
    double latitude = kept;
    double longitude = kept;

    PointItems() { std::copy(kept_name.begin(), kept_name.end(), name.begin()); }

    Outcome read(ByteSource& source, ValueTextRoom& reader) {
        // The order fixes the item numbers in the failure reasons: 1 is the name, 2 the latitude,
        // 3 the longitude. The read stores straight into this object's members, so the object has
        // to live through the call.
        const std::array items{ListItem::of(name), ListItem::of(latitude), ListItem::of(longitude)};
        return read_list(source, items, reader);
    }
    // Covers all 6 bytes, padding included, with no terminating zero behind them. The view is good
    // for as long as the object it was taken from.
    std::string_view name_text() const { return {name.data(), name.size()}; }
};

// Runs each case on one source, so that every read starts where the one before it stopped. A read
// that takes a byte too many or too few therefore shows up in the values of the next read, even
// when its own values are right.
void check_point_reads(const std::vector<PointCase>& cases) {
    for (const PointCase& test : cases) {
        ByteSource source(std::span<const char>(test.input.data(), test.input.size()));
        // Shared by all reads of a case, so text left in it by an earlier value must not leak into
        // a later one.
        ValueTextRoom reader;
        for (std::size_t call = 0; call < test.reads.size(); ++call) {
            SCOPED_TRACE(std::string(test.label) + ", read " + std::to_string(call + 1));
            const PointRead& expected = test.reads[call];
            // Made afresh for each call. With one object for the whole case, an item that received
            // nothing would show the previous record's value instead of the kept one.
            PointItems point;
            const Outcome outcome = point.read(source, reader);
            expect_outcome(outcome, expected.status, expected.reason);
            EXPECT_EQ(point.name_text(), expected.name);
            expect_same_bits(point.latitude, expected.latitude, "latitude");
            expect_same_bits(point.longitude, expected.longitude, "longitude");
        }
    }
}

// The same two records in many layouts. The first read shows that the separators were understood,
// the second that the line was left at the right byte, and the third, where there is one, that
// nothing remains to be read.
TEST(ReadListPoints, SeparatorsAndLineEnds) {
    const PointRead t1 = done("T1    ", lat_46_05, lon_14_51);
    // Runs of blanks and tabs separate once, however long they are: "T1\t46.05\t\t14.51\t" gives
    // three values and no null value between the two tabs. Values beyond the third are dropped
    // with the rest of their line, so "T9 7 8" never becomes a record.
    check_point_reads({
        {"blanks", "T1 46.05 14.51\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"commas", "T1,46.05,14.51\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"semicolons", "T1;46.05;14.51\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"tabs", "T1\t46.05\t\t14.51\t\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"blanks around commas", "  T1 , 46.05 ,14.51 \nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"CR LF line ends", "T1 46.05 14.51\r\nT2 1.5 0.5\r\n", {t1, next_point, file_ended}},
        {"CR only line ends", "T1 46.05 14.51\rT2 1.5 0.5\r", {t1, next_point, file_ended}},
        {"CR only, last line without its CR", "T1 46.05 14.51\rT2 1.5 0.5", {t1, next_point, file_ended}},
        {"CR CR LF: a record end, then an empty line", "T1 46.05 14.51\r\r\nT2 1.5 0.5\r\r\n",
         {t1, next_point, file_ended}},
        {"record over three CR-ended lines", "T1\r46.05\r  14.51\rT2 1.5 0.5\r", {t1, next_point, file_ended}},
        {"rest of a CR-ended line skipped", "T1 46.05 14.51 T9 7 8\rT2 1.5 0.5\r", {t1, next_point, file_ended}},
        {"CR between blanks", "T1 46.05 14.51 \r \r\n T2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"record over three lines", "T1\n46.05\n  14.51\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"second record on a line ignored", "T1 46.05 14.51 T9 7 8\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"empty and blank lines between and after records",
         "\n   \nT1 46.05 14.51\n\n \t\r\n\nT2 1.5 0.5\n\n  \n\n",
         {t1, next_point, file_ended}},
        {"only blank lines", "\n \r\n\t\n", {file_ended}},
        {"empty file", "", {file_ended, file_ended}},
        {"last line without line end", "T1 46.05 14.51\nT2 1.5 0.5", {t1, next_point, file_ended}},
        {"trailing values skipped up to the end of the file", "T1 46.05 14.51 extra", {t1, file_ended}},
        {"record ending in a comma", "T1 46.05 14.51,\nT2 1.5 0.5\n", {t1, next_point, file_ended}},
        {"comma after blank lines only separates", "\n\n ,T1 46.05 14.51\nT2 1.5 0.5\n",
         {t1, next_point, file_ended}},
    });
}

// A null value uses up an item without storing anything. In "T1,,14.51" the second comma stands
// for the latitude, which stays at -36, and 14.51 goes to the longitude. A slash leaves all
// remaining items as they were and drops the rest of its line.
TEST(ReadListPoints, NullValuesAndSlash) {
    // Comma and semicolon differ at the start of a line. After "T1 46.05\n", the text ",14.51"
    // just separates and fills the longitude, while ";14.51" makes the longitude a null value. A
    // comma that ends the line directly before the line feed also counts towards a null value in
    // "46.05,\n,14.51".
    check_point_reads({
        {"two commas leave the latitude", "T1,,14.51\nT2 1.5 0.5\n",
         {done("T1    ", kept, lon_14_51), next_point}},
        {"leading comma leaves the name", ",46.05 14.51\nT2 1.5 0.5\n",
         {done(kept_name, lat_46_05, lon_14_51), next_point}},
        {"leading semicolon leaves the name", " ;46.05 14.51\nT2 1.5 0.5\n",
         {done(kept_name, lat_46_05, lon_14_51), next_point}},
        {"slash ends the list, rest of line ignored", "T1 46.05 / 7.5\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, kept), next_point}},
        {"slash first leaves every item", "/ T1 46.05 14.51\nT2 1.5 0.5\n",
         {done(kept_name, kept, kept), next_point}},
        {"slash inside a name", "A/B 46.05 14.51\nT2 1.5 0.5\n", {done("A     ", kept, kept), next_point}},
        {"comma inside a name makes a bad latitude", "A,B 14.51\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "A     ", kept, kept), next_point}},
        {"semicolon at line start is a null value", "T1 46.05\n;14.51\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, kept), next_point}},
        {"comma at line start only separates", "T1 46.05\n,14.51\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, lon_14_51), next_point}},
        {"comma at line start after a line ending in a comma", "T1 46.05,\n,14.51\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, kept), next_point}},
        {"a line feed clears the comma before it", "T1,46.05\n,14.51\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, lon_14_51), next_point}},
        {"comma alone on a line only separates", "T1\n , \n46.05 14.51\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, lon_14_51), next_point}},
        {"slash at line start, value right after it", "T1 46.05\n/14.51\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, kept), next_point}},
        {"slash after blank lines before the first value", "\n \n/46.05\nT2 1.5 0.5\n",
         {done(kept_name, kept, kept), next_point}},
    });
}

// A count spreads one value, or one null value, over several items. In "T1 2*46.05" both
// coordinates receive 46.05; in "T1 5*1.5" two repeats are used, the other three are dropped, and
// the next read starts cleanly at T2.
TEST(ReadListPoints, RepeatCounts) {
    // The limit is tested from both sides: 200000000 is accepted and 200000001 is an overflow.
    // "2*" followed by a line end is two null values, which complete the record, so the 7 on the
    // next line is the name of the next one.
    check_point_reads({
        {"2*46.05 fills both coordinates", "T1 2*46.05\nT2 1.5 0.5\n",
         {done("T1    ", lat_46_05, lat_46_05), next_point}},
        {"leading zeros in a repeat count", "T1 0002*1.5\nT2 1.5 0.5\n", {done("T1    ", 1.5, 1.5), next_point}},
        {"repeat count with a signed value", "T1 2*-1.5\nT2 1.5 0.5\n", {done("T1    ", -1.5, -1.5), next_point}},
        {"the largest repeat count", "T1 200000000*1.5\nT2 1.5 0.5\n", {done("T1    ", 1.5, 1.5), next_point}},
        {"repeat count on a name reaching a double", "3*X 46.05 14.51\n",
         {failed("Read type CHARACTER where REAL was expected for item 2", "X     ", kept, kept)}},
        {"repeated null value on the name", "3* 46.05 14.51\nT2 1.5 0.5\n",
         {done(kept_name, kept, kept), next_point}},
        {"repeated null value on the latitude", "T1 2*,7\nT2 1.5 0.5\n", {done("T1    ", kept, kept), next_point}},
        {"repeated null at the end of the line", "T1 2*\n7 8 9\nT2 1.5 0.5\n",
         {done("T1    ", kept, kept), done("7     ", 8, 9), next_point}},
        {"repeat count running past the last item is dropped", "T1 5*1.5\nT2 1.5 0.5\n",
         {done("T1    ", 1.5, 1.5), next_point}},
        {"zero repeat count", "T1 0*5 14.51\n", {failed("Zero repeat count in item 2 of list input", "T1    ", kept, kept)}},
        {"zero repeat count on the name", "000*A 1 2\n", {failed("Zero repeat count in item 1 of list input", kept_name, kept, kept)}},
        {"repeat count one above the limit", "T1 200000001*5\n",
         {failed("Repeat count overflow in item 2 of list input", "T1    ", kept, kept)}},
        {"repeat count of many digits", "T1 1 123456789012345678901234567890*5\n",
         {failed("Repeat count overflow in item 3 of list input", "T1    ", 1, kept)}},
        {"repeat count of many digits on the name", "99999999999999999999*A\n",
         {failed("Repeat count overflow in item 1 of list input", kept_name, kept, kept)}},
        {"repeat count cut by the end of the file", "T1 2*", {end_of_file("T1    ", kept, kept)}},
        {"repeat count on the name cut by the end of the file", "2*", {file_ended}},
        {"repeated quoted name", "2*'A B' 1 2\n",
         {failed("Read type CHARACTER where REAL was expected for item 2", "A B   ", kept, kept)}},
        {"star after a period", "T1 1.5*2 3\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "T1    ", kept, kept), next_point}},
        {"star after a leading period", "T1 .5*2 3\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "T1    ", kept, kept), next_point}},
        {"two repeat counts", "T1 2*3*4\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "T1    ", kept, kept), next_point}},
    });
}

// The type of the item decides how its bytes are read: "123" and "12AB" are good names although
// they begin like numbers or repeat counts. Names shorter than 6 bytes are filled with blanks and
// longer ones are cut.
TEST(ReadListPoints, Names) {
    // Inside quotes a doubled quote stands for one, separators are plain text and line ends
    // vanish, so "'AB\r\nCD'" gives ABCD. An unclosed quote runs to the end of the file: "'T1
    // 46.05" stores "T1 46." and reports end of file.
    check_point_reads({
        {"long name keeps its first 6 bytes", "LONGNAME 1 2\n", {done("LONGNA", 1, 2)}},
        {"name of digits", "123 1.5 0.5\n", {done("123   ", 1.5, 0.5)}},
        {"name starting with digits", "12AB 1.5 0.5\n", {done("12AB  ", 1.5, 0.5)}},
        {"quote inside an undelimited name", "O'K\" 1.5 0.5\n", {done("O'K\"  ", 1.5, 0.5)}},
        {"delimited name with blanks", "'T 1' 46.05 14.51\nT2 1.5 0.5\n",
         {done("T 1   ", lat_46_05, lon_14_51), next_point}},
        {"delimited name is cut to 6 bytes", "'A B C D E' 1 2\n", {done("A B C ", 1, 2)}},
        {"doubled apostrophe", "'it''s' 1 2\n", {done("it's  ", 1, 2)}},
        {"doubled double quote", "\"a\"\"b\" 1 2\n", {done("a\"b   ", 1, 2)}},
        {"the other quote, separators inside", "\"a'/,;\" 1 2\n", {done("a'/,; ", 1, 2)}},
        {"empty delimited name gives blanks", "'' 1 2\n", {done("      ", 1, 2)}},
        {"delimited name over a line end", "'AB\r\nCD' 1 2\nT2 1.5 0.5\n", {done("ABCD  ", 1, 2), next_point}},
        {"CR inside a delimited name is dropped", "'AB\rCD\r\rE' 1 2\rT2 1.5 0.5\r",
         {done("ABCDE ", 1, 2), next_point}},
        {"delimited name followed by a letter", "'T1'X 46.05 14.51\n",
         {failed("Invalid string input in item 1", kept_name, kept, kept)}},
        {"delimited name followed by a comma", "'T1',46.05,14.51\n", {done("T1    ", lat_46_05, lon_14_51)}},
        {"repeat count then a delimited name", "1*'Q R' 1 2\n", {done("Q R   ", 1, 2)}},
        {"unclosed delimited name at the end of the file", "'T1 46.05", {end_of_file("T1 46.", kept, kept)}},
        {"closing delimiter as the last byte", "x 1 2\n'T1'", {done("x     ", 1, 2), end_of_file("T1    ", kept, kept)}},
    });
}

// Special values are matched in any mix of cases. The text in a NaN's parentheses does not reach
// the result: "-NAN(abc_1)" gives the same bits as "-nan", with the sign kept.
TEST(ReadListPoints, SpecialValues) {
    // A word cut short is judged by what cuts it. "infinit" before a blank is a bad number, while
    // "infin" at the end of the file is an end of file. In "nan(a\n" the failing byte is the line
    // feed itself, so skipping on to another line end would swallow the T2 record.
    check_point_reads({
        {"infinities", "S1 INF -Infinity\nT2 1.5 0.5\n", {done("S1    ", infinity, -infinity), next_point}},
        {"NaNs", "S2 nan NaN()\nT2 1.5 0.5\n", {done("S2    ", quiet_nan, quiet_nan), next_point}},
        {"signed NaN with a group, signed infinity", "S3 -NAN(abc_1) +inF\n",
         {done("S3    ", negative_quiet_nan, infinity)}},
        {"repeated negative NaN", "S4 2*-nan\n", {done("S4    ", negative_quiet_nan, negative_quiet_nan)}},
        {"special values at the end of the file", "S5 -inf nan", {done("S5    ", -infinity, quiet_nan), file_ended}},
        {"INFX", "S6 INFX 1\nT2 1.5 0.5\n", {failed("Bad real number in item 2 of list input", "S6    ", kept, kept), next_point}},
        {"INFINITYX", "S6 1 INFINITYX\nT2 1.5 0.5\n",
         {failed("Bad real number in item 3 of list input", "S6    ", 1, kept), next_point}},
        {"INFINIT", "S6 1 infinit 2\nT2 1.5 0.5\n",
         {failed("Bad real number in item 3 of list input", "S6    ", 1, kept), next_point}},
        {"NA", "S6 NA 2\nT2 1.5 0.5\n", {failed("Bad real number in item 2 of list input", "S6    ", kept, kept), next_point}},
        {"text after the NaN group", "S6 nan()x 2\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "S6    ", kept, kept), next_point}},
        {"blank inside the NaN group", "S6 nan(a b) 2\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "S6    ", kept, kept), next_point}},
        {"line feed inside the NaN group: no skip", "S6 nan(a\nT2 1.5 0.5\n",
         {failed("Bad real number in item 2 of list input", "S6    ", kept, kept), next_point}},
        {"end of the file inside the NaN group", "S7 1 nan(abc", {end_of_file("S7    ", 1, kept)}},
        {"end of the file inside INFINITY", "S7 infin", {end_of_file("S7    ", kept, kept)}},
        {"end of the file inside NAN", "S7 1 NA", {end_of_file("S7    ", 1, kept)}},
    });
}

// Three outcomes are kept apart: a bad number, named with its item; a number with no digit before
// its exponent; and a number cut off by the end of the file, which is an end of file and not a
// failure.
TEST(ReadListPoints, MalformedNumbers) {
    const std::string_view bad2 = "Bad real number in item 2 of list input";
    const std::string_view bad3 = "Bad real number in item 3 of list input";
    // Unlike the two texts above, this reason does not name an item.
    const std::string_view no_digits = "Error during floating point read";
    // After a bad number the rest of its line is skipped, so "T1 46.05N 14.51\n" is followed by a
    // good T2 record. When the fault shows only at the line end, as in "T1 1 1.5e\n", the line is
    // already over, and a further skip would lose T2.
    check_point_reads({
        {"46.05N", "T1 46.05N 14.51\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"exponent letter without digits", "T1 1.5e 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"exponent sign without digits", "T1 1.5e+ 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"exponent letter ends the line: no skip", "T1 1 1.5e\nT2 1.5 0.5\n", {failed(bad3, "T1    ", 1, kept), next_point}},
        {"sign ends the line: no skip", "T1 1 -\nT2 1.5 0.5\n", {failed(bad3, "T1    ", 1, kept), next_point}},
        {"two periods", "T1 1.5.3 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"two periods before digits", "T1 .5.3 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"letter in the exponent", "T1 1 1e5x\nT2 1.5 0.5\n", {failed(bad3, "T1    ", 1, kept), next_point}},
        {"sign then blank", "T1 + 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"sign then comma", "T1 -,2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"quote as a number", "T1 '1' 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"star first", "T1 *5 2\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"bad number on a later line", "T1\n\n x\nT2 1.5 0.5\n", {failed(bad2, "T1    ", kept, kept), next_point}},
        {"lone period", "T1 . 2\n", {failed(no_digits, "T1    ", kept, kept)}},
        {"sign and period", "T1 1 +.\n", {failed(no_digits, "T1    ", 1, kept)}},
        {"period and exponent", "T1 .e5 2\n", {failed(no_digits, "T1    ", kept, kept)}},
        {"sign, period and exponent without letter", "T1 -.-5 2\n", {failed(no_digits, "T1    ", kept, kept)}},
        {"end of the file after a sign", "T1 1 -", {end_of_file("T1    ", 1, kept)}},
        {"end of the file after an exponent letter", "T1 1 2d", {end_of_file("T1    ", 1, kept)}},
        {"end of the file after an exponent sign", "T1 1 2d-", {end_of_file("T1    ", 1, kept)}},
        {"end of the file after a signless exponent", "T1 1 2-", {end_of_file("T1    ", 1, kept)}},
    });
}

// The exponent letter may be E, D or Q in either case, or missing when a sign is there: "1.5-3" is
// 1.5e-3 and "15-1" is 1.5. A comma is never a decimal sign, so "46,05 14,51" gives 46 and 5.
TEST(ReadListPoints, NumberForms) {
    // Range is judged by the whole number and not by its exponent: 0.0001e312 is 1e308 and fits,
    // 10000e305 is 1e309 and becomes infinity, and 0.00001e-319 is 1e-324, less than half the
    // smallest subnormal, and becomes 0. Going out of range is a result, not a failure.
    check_point_reads({
        {"exponent letters D and Q", "E1 1.5D0 1.5q0\nT2 1.5 0.5\n", {done("E1    ", 1.5, 1.5), next_point}},
        {"exponent signs", "E2 15E-1 0.15e+1\n", {done("E2    ", 1.5, 1.5)}},
        {"exponent without letter", "E3 1.5+0 1.5-3\n", {done("E3    ", 1.5, value_1_5e_3)}},
        {"exponent without letter after integer digits", "E3 15-1 15+0\n", {done("E3    ", 1.5, 15)}},
        {"leading sign and period, trailing period", "E4 +.5 5.\n", {done("E4    ", 0.5, 5)}},
        {"negative zero", "E5 -0 -0.0e0\n", {done("E5    ", -0.0, -0.0)}},
        {"integer and signed values", "E6 +46 -14\n", {done("E6    ", 46, -14)}},
        {"decimal comma is a separator", "T1 46,05 14,51\nT2 1.5 0.5\n", {done("T1    ", 46, 5), next_point}},
        {"overflow and underflow", "R1 1e400 -1e400\nR2 1e-400 4.9e-324\nR3 -1e-400 2.5e-308\n",
         {done("R1    ", infinity, -infinity), done("R2    ", 0.0, smallest_subnormal),
          done("R3    ", -0.0, value_2_5e_308)}},
        {"just beyond the largest double", "R4 1.7976931348623159e308 -17976931348623159e292\n",
         {done("R4    ", infinity, -infinity)}},
        {"half the smallest subnormal rounds to zero", "R5 2.4703282292062327e-324 -2.4703282292062328e-324\n",
         {done("R5    ", 0.0, -smallest_subnormal)}},
        {"exponents of many digits", "R6 1e99999999999999999999999 -0.0001e-99999999999999999999\n",
         {done("R6    ", infinity, -0.0)}},
        {"zero mantissa with a huge exponent", "R7 0e99999999999999999999 -0.000e+99999999999999999999\n",
         {done("R7    ", 0.0, -0.0)}},
        {"magnitude from leading fraction zeros", "R8 0.00001e-319 0.0001e312\n",
         {done("R8    ", 0.0, 1e308)}},
        {"magnitude from integer digits", "R9 10000e305 1000e305\n", {done("R9    ", infinity, 1e308)}},
        {"long mantissa beyond the range", "R9 123456789012345678901234567890e280 -0.000000000000000000000000000001e-300\n",
         {done("R9    ", infinity, -0.0)}},
    });
}

// A read that still lacks items at the end of the file reports end of file, keeps what it stored,
// and leaves the rest untouched. The next read then finds an empty file.
TEST(ReadListPoints, EndOfFileInsideARecord) {
    const PointRead t1 = done("T1    ", lat_46_05, lon_14_51);
    // A slash as the very last byte gives end of file even when all three items have their values,
    // while the same slash followed by a line end gives done. The status alone therefore does not
    // tell which items were filled.
    check_point_reads({
        {"after the name", "T1 46.05 14.51\nT2", {t1, end_of_file("T2    ", kept, kept), file_ended}},
        {"after the name and its line end", "T1 46.05 14.51\nT2\n\n", {t1, end_of_file("T2    ", kept, kept)}},
        {"after the latitude", "T1 46.05 14.51\nT2 46.05", {t1, end_of_file("T2    ", lat_46_05, kept)}},
        {"after the latitude and blanks", "T2 46.05  \n  ", {end_of_file("T2    ", lat_46_05, kept)}},
        {"after a separating comma", "T2 46.05,", {end_of_file("T2    ", lat_46_05, kept)}},
        {"after a comma that follows a line end", "T2 46.05\n ,", {end_of_file("T2    ", lat_46_05, kept)}},
        {"a slash as the last byte", "T1 46.05 14.51 /", {end_of_file("T1    ", lat_46_05, lon_14_51)}},
        {"a slash before the last line end", "T1 46.05 14.51 /\nT2 1.5 0.5\n", {t1, next_point}},
        {"a slash ending the list at the end of the file", "T1 46.05 /", {end_of_file("T1    ", lat_46_05, kept)}},
    });
}

// Every read of a point file, one call after another until the file ends or a read fails.
std::string all_point_reads(std::string_view input) {
    ByteSource source(std::span<const char>(input.data(), input.size()));
    ValueTextRoom reader;
    std::string log;
    // The bound keeps the test from running forever if a reader stopped making progress. The
    // inputs given to it need far fewer than 64 reads.
    for (int call = 0; call < 64; ++call) {
        PointItems point;
        const Outcome outcome = point.read(source, reader);
        log += std::string(status_name(outcome.status)) + " " + outcome.reason() + " [" +
               std::string(point.name_text()) + "] " + hex(point.latitude) + " " + hex(point.longitude) + "\n";
        // Checked after the line is added, so the outcome that ended the reading is part of the
        // log and is compared as well.
        if (!outcome.ok()) break;
    }
    return log;
}

std::string with_line_ends(std::string_view input, std::string_view line_end) {
    std::string spelled;
    // Walks over the input and not over the result, so a replacement that holds a line feed
    // itself, such as "\r\n", is not replaced again.
    for (const char c : input) {
        if (c == '\n') {
            spelled += line_end;
        } else {
            spelled += c;
        }
    }
    return spelled;
}

TEST(ReadListPoints, EveryLineEndReadsLikeALineFeed) {
    // Written with line feeds; a lone CR, CR LF and CR CR LF must read the same, the last one
    // like two line feeds.
    const std::vector<std::string_view> inputs{
        "T1 46.05 14.51\nT2 1.5 0.5\n",
        "T1 46.05 14.51",
        "\n\n  \nT1\n46.05\n\n14.51 extra\n\nT2 1.5 0.5 ",
        "T1,46.05,\n,14.51\nT2 46.05\n;14.51\nT3\n , \n1 2\n",
        "T1 46.05 / 7\n/\nT2 46.05\n/14.51\n",
        "'A\nB' 1 2\n'C''D'\n3\n4 5\n'unclosed\n",
        "T1 2*\n7 8 9\nT2 3*\n",
        "T1 1.5e\nT2 1 2\n",
        "T1 - \nT2 1 2\n",
        "T1 nan(\n) 2\n",
        "T1 46.05N\nT2 1 2\n",
        "T1 1.\n.5\n",
        "T1 46.05,",
        "T1 46.05\n ,",
    };
    for (const std::string_view input : inputs) {
        SCOPED_TRACE(std::string(input));
        // The line feed version is the yardstick and is not checked against fixed values here; the
        // other tests do that. Two logs agree only if statuses, reasons, names and the bits of the
        // doubles agree for every read.
        const std::string reference = all_point_reads(input);
        EXPECT_EQ(all_point_reads(with_line_ends(input, "\r\n")), reference) << "CR LF";
        EXPECT_EQ(all_point_reads(with_line_ends(input, "\r")), reference) << "CR";
        // Compared with doubled line feeds instead of the reference, because the first CR ends one
        // line and the CR LF after it ends another, empty one.
        EXPECT_EQ(all_point_reads(with_line_ends(input, "\r\r\n")), all_point_reads(with_line_ends(input, "\n\n")))
            << "CR CR LF";
    }
}

// --- Lists of doubles, shaped like the grid file. ---

struct DoublesRead {
    Status status;
    std::string_view reason;
    std::vector<double> values;  // one per item
};

// Each expected read also sets the length of its item list: {3, 3, 3, 3} asks for four items. As
// with the points, one source serves all the calls, so each read must stop at the right byte for
// the next to succeed.
void check_doubles_reads(std::string_view input, const std::vector<DoublesRead>& reads) {
    ByteSource source(std::span<const char>(input.data(), input.size()));
    ValueTextRoom reader;
    for (std::size_t call = 0; call < reads.size(); ++call) {
        SCOPED_TRACE("read " + std::to_string(call + 1));
        const DoublesRead& expected = reads[call];
        std::vector<double> values(expected.values.size(), kept);
        std::vector<ListItem> items;
        // The items refer to the elements of values, so that vector must not grow or be moved once
        // they are made. It gets its full size beforehand for this reason.
        for (double& value : values) items.push_back(ListItem::of(value));
        expect_outcome(read_list(source, items, reader), expected.status, expected.reason);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i + 1));
            expect_same_bits(values[i], expected.values[i], "value");
        }
    }
}

std::vector<double> filled(std::size_t count, double value) { return std::vector<double>(count, value); }

TEST(ReadListDoubles, RepeatCountsOverARow) {
    // Expected result of "7*1.25 233*2 /": elements 0 to 6 are 1.25 and elements 7 to 239 are 2,
    // which makes 240. The slash then leaves element 240, the last of the 241, at its kept value.
    std::vector<double> mixed = filled(241, 2);
    std::fill_n(mixed.begin(), 7, 1.25);
    mixed[240] = kept;
    // In the second record 241 of the 300 repeats are used; the other 59 and both 9s are dropped
    // with the line. The last record is read with a list of only 4 items.
    check_doubles_reads("241*0.5\n300*0.5 9 9\n7*1.25 233*2 /\n4*3\n",
                        {{Status::done, "", filled(241, 0.5)},
                         {Status::done, "", filled(241, 0.5)},
                         {Status::done, "", mixed},
                         {Status::done, "", {3, 3, 3, 3}}});
}

TEST(ReadListDoubles, RowsOverManyLinesWithExtraValues) {
    // A row of 241 values, 10 to a line, with 3 extra values on its last line that are ignored;
    // the same with each way of ending a line.
    for (const std::string_view line_end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE("line end of " + std::to_string(line_end.size()) + " bytes, first " +
                     std::to_string(static_cast<int>(line_end[0])));
        std::string input;
        std::vector<double> row;
        for (int row_number = 0; row_number < 2; ++row_number) {
            // Columns 240 to 243 share the last line of a row, so one wanted value is followed by
            // three that the read has to drop together with their line end.
            for (int column = 0; column < 244; ++column) {
                const int hundredths = row_number * 1000 + column;
                // Dividing two exact integers gives the double nearest to the quotient, which is
                // also what a correct conversion of the text must give. Row 1, column 243 is 1243,
                // so the text "12.43" is expected to equal 1243 / 100.0.
                if (column < 241) row.push_back(hundredths / 100.0);
                // Writes the two decimals one at a time so that zeros are kept: 1005 gives "10",
                // then 100 % 10 = 0 and 1005 % 10 = 5, thus "10.05".
                input += std::to_string(hundredths / 100) + "." + std::to_string(hundredths / 10 % 10) +
                         std::to_string(hundredths % 10);
                input += (column % 10 == 9) ? line_end : " ";
            }
            input += line_end;
        }
        input += "1 2 3";  // a row cut off by the end of the file
        std::vector<double> cut_row = filled(241, kept);
        cut_row[0] = 1;
        cut_row[1] = 2;
        cut_row[2] = 3;
        // The row vector holds both rows one after the other without the extra values, so the
        // second one starts at element 241.
        check_doubles_reads(input, {{Status::done, "", std::vector<double>(row.begin(), row.begin() + 241)},
                                    {Status::done, "", std::vector<double>(row.begin() + 241, row.end())},
                                    {Status::end_of_file, "End of file", cut_row}});
    }
}

// The count is accepted and the first repeat is stored; the kinds clash only when the second
// repeat meets the text item. So the double holds 1.5, the text is unchanged, and the failure
// names item 2.
TEST(ReadListDoubles, RepeatCountOnADoubleReachingAText) {
    std::array<char, 4> text{'k', 'e', 'p', 't'};
    double value = kept;
    const std::array items{ListItem::of(value), ListItem::of(text)};
    const std::string_view input = "2*1.5\n";
    ByteSource source(std::span<const char>(input.data(), input.size()));
    ValueTextRoom reader;
    expect_outcome(read_list(source, items, reader), Status::failure,
                   "Read type REAL where CHARACTER was expected for item 2");
    expect_same_bits(value, 1.5, "value");
    EXPECT_EQ(std::string_view(text.data(), text.size()), "kept");
}

// Each item cuts or pads the whole text for itself. If the second item were filled from what the
// first one kept, it would show "AB" and not "ABCDE" with three blanks.
TEST(ReadListDoubles, RepeatedTextFillsLaterTextItems) {
    std::array<char, 2> short_text{};
    std::array<char, 8> long_text{};
    const std::array items{ListItem::of(short_text), ListItem::of(long_text)};
    const std::string_view input = "2*ABCDE\n";
    ByteSource source(std::span<const char>(input.data(), input.size()));
    ValueTextRoom reader;
    expect_outcome(read_list(source, items, reader), Status::done, "");
    EXPECT_EQ(std::string_view(short_text.data(), short_text.size()), "AB");
    EXPECT_EQ(std::string_view(long_text.data(), long_text.size()), "ABCDE   ");
}

// In order: 320 nines with e-5 are about 1e315, so infinity; the 1 behind 330 zeros with e+5 is
// 1e-326, so -0; 300 ones with e+10 are about 1.1e309, so -infinity; and about 1.2e-21 with e-305
// is 1.2e-326, so 0. Judging by the exponent's sign would get each of them wrong.
TEST(ReadListDoubles, OutOfRangeByMagnitudeNotByExponentSign) {
    // Long digit strings whose exponent sign points the other way from the result.
    const std::string input = std::string(320, '9') + "e-5 -0." + std::string(330, '0') + "1e+5 -" +
                              std::string(300, '1') + "e+10 0." + std::string(20, '0') + "1" +
                              std::string(400, '2') + "e-305\n";
    check_doubles_reads(input, {{Status::done, "", {infinity, -0.0, -infinity, 0.0}}});
}

TEST(ReadListDoubles, ConversionRaisesNoFloatingPointFlag) {
    // Holds values that would normally raise overflow, underflow or denormal flags if they were
    // converted by floating-point arithmetic.
    const std::string_view input = "1e400 -1e400 1e-400 4.9e-324 2.5e-308 1e99999999999999999999 -2.4703282292062327e-324\n";
    std::vector<double> values(7, kept);
    std::vector<ListItem> items;
    for (double& value : values) items.push_back(ListItem::of(value));
    ByteSource source(std::span<const char>(input.data(), input.size()));
    ValueTextRoom reader;
    // Clears whatever earlier tests or the setup above left behind, so that the flags seen
    // afterwards come from the read.
    ploskvin::platform::reset_floating_point();
    const Outcome outcome = read_list(source, items, reader);
    // Taken directly after the read and before the checks, so that floating-point work in the
    // checks and their messages cannot add flags of its own.
    const ploskvin::platform::FloatingPointFlags flags = ploskvin::platform::floating_point_flags();
    expect_outcome(outcome, Status::done, "");
    EXPECT_FALSE(flags.invalid);
    EXPECT_FALSE(flags.denormal);
    EXPECT_FALSE(flags.divide_by_zero);
    EXPECT_FALSE(flags.overflow);
    EXPECT_FALSE(flags.underflow);
    expect_same_bits(values[3], smallest_subnormal, "4.9e-324");
    expect_same_bits(values[6], -0.0, "-2.4703282292062327e-324");
}

// --- What a read reports: the items that received a value, text lengths, where the record lay. ---

constexpr int not_received = -1;

struct ReportedRead {
    Status status;
    std::vector<int> items;  // per item: not_received, or the received text's whole length (0 for a double)
    // Offset from the start of the input, not of the read, of the first byte after leading blanks
    // and empty lines. A separator counts too: in "\n\n ,T1 46.05 14.51\n" it is 3, the comma.
    // With nothing left to read it equals end_byte.
    std::uint64_t first_byte;
    // One past the last byte the read used up, skipped text and line end included, so it is also
    // where the next read begins.
    std::uint64_t end_byte;
};

struct ReportCase {
    std::string_view label;
    std::string_view input;
    std::string_view kinds;  // t a text of 6, r a double
    std::vector<ReportedRead> reads;
};

// Runs one case through the given reader and checks statuses and reports only; the stored values
// are checked by other tests. The reader is a parameter so that the same expectations can be put
// to both ways of reading.
template <class Reader>
void check_reports(const ReportCase& test, Reader reader_function, const char* path) {
    ByteSource source(std::span<const char>(test.input.data(), test.input.size()));
    ValueTextRoom reader;
    for (std::size_t call = 0; call < test.reads.size(); ++call) {
        SCOPED_TRACE(std::string(test.label) + ", " + path + ", read " + std::to_string(call + 1));
        const ReportedRead& expected = test.reads[call];
        // One slot of each kind is made per item, and the item uses the one its kind asks for.
        // That keeps the indices equal and lets the items refer to elements of vectors that do not
        // change size.
        std::vector<std::array<char, 6>> texts(test.kinds.size());
        std::vector<double> numbers(test.kinds.size(), kept);
        std::vector<ListItem> items;
        for (std::size_t i = 0; i < test.kinds.size(); ++i) {
            items.push_back(test.kinds[i] == 't' ? ListItem::of(texts[i]) : ListItem::of(numbers[i]));
        }
        // Entries that the read must overwrite.
        std::vector<ItemReport> item_reports(test.kinds.size(), ItemReport{true, 77, {}});
        // The report fills the vector above in place. The offset 999 lies beyond any input here,
        // so an offset that the read failed to set would stand out.
        ListReport report{item_reports, 999, 999};
        // The report is handed over explicitly, since a function passed by pointer has no default
        // arguments.
        const Outcome outcome = reader_function(source, items, reader, &report);
        EXPECT_EQ(status_name(outcome.status), std::string_view(status_name(expected.status))) << outcome.reason();
        std::vector<int> got;
        for (const ItemReport& item : item_reports) {
            // The length is the one the text had in the input, before cutting: LONGNAME gives 8
            // although 6 bytes are stored. An empty quoted text gives 0 and still differs from an
            // item that received nothing.
            got.push_back(item.received ? static_cast<int>(item.text_length) : not_received);
        }
        EXPECT_EQ(got, expected.items);
        EXPECT_EQ(report.first_byte, expected.first_byte);
        EXPECT_EQ(report.end_byte, expected.end_byte);
        // Ties the report to the source itself: the reported end has to be the position from which
        // the next call goes on.
        EXPECT_EQ(report.end_byte, source.consumed());
    }
}

// For example, "T1,,14.51\n" gives {2, no, 0} and bytes 0 to 10: a name of length 2, a null value,
// a double, and ten bytes with the line end. "T1 46.05 / 7.5\n" ends at 15, because the text after
// the slash belongs to the record.
TEST(ReadListReport, WhatEachReadReceivedAndWhereItLay) {
    constexpr int no = not_received;
    const std::vector<ReportCase> cases{
        {"null value", "T1,,14.51\n", "trr", {{Status::done, {2, no, 0}, 0, 10}}},
        {"slash", "T1 46.05 / 7.5\nT2 1 2\n", "trr", {{Status::done, {2, 0, no}, 0, 15}, {Status::done, {2, 0, 0}, 15, 22}}},
        {"slash first", "/ T1 1 2\n", "trr", {{Status::done, {no, no, no}, 0, 9}}},
        {"leading comma", ",46.05 14.51\n", "trr", {{Status::done, {no, 0, 0}, 0, 13}}},
        {"comma after blank lines only separates", "\n\n ,T1 46.05 14.51\n", "trr",
         {{Status::done, {2, 0, 0}, 3, 19}}},
        {"repeat count", "T1 2*46.05\n", "trr", {{Status::done, {2, 0, 0}, 0, 11}}},
        {"repeat count running past the slash", "2*5 / 7\n", "rrr", {{Status::done, {0, 0, no}, 0, 8}}},
        {"repeated null value", "3* 46.05 14.51\n", "trr", {{Status::done, {no, no, no}, 0, 15}}},
        {"repeated null value on a double", "T1 2*,7\n", "trr", {{Status::done, {2, no, no}, 0, 8}}},
        {"repeated text", "2*ABCDEFGH\n", "tt", {{Status::done, {8, 8}, 0, 11}}},
        {"long name", "LONGNAME 1 2\n", "trr", {{Status::done, {8, 0, 0}, 0, 13}}},
        {"quoted name with doubled quotes", "'it''s' 1 2\n", "trr", {{Status::done, {4, 0, 0}, 0, 12}}},
        {"quoted name over a line end", "'AB\r\nCD' 1 2\n", "trr", {{Status::done, {4, 0, 0}, 0, 13}}},
        {"empty quotes", "'' 1 2\n", "trr", {{Status::done, {0, 0, 0}, 0, 7}}},
        {"blank lines before the record", "\n  \n\t T1 1 2\n", "trr", {{Status::done, {2, 0, 0}, 6, 13}}},
        {"CR LF", "\r\nT1 1 2\r\nT2 3 4\r\n", "trr",
         {{Status::done, {2, 0, 0}, 2, 10}, {Status::done, {2, 0, 0}, 10, 18}}},
        {"lone CR", "T1 1 2\rT2 3 4\r", "trr", {{Status::done, {2, 0, 0}, 0, 7}, {Status::done, {2, 0, 0}, 7, 14}}},
        {"record over three lines, rest of the last skipped", "T1\n 1\n2 T9\nT2 3 4\n", "trr",
         {{Status::done, {2, 0, 0}, 0, 11}, {Status::done, {2, 0, 0}, 11, 18}}},
        {"end of file in the middle of a record", "T1 46.05 14.51\nLONGER 46.05", "trr",
         {{Status::done, {2, 0, 0}, 0, 15},
          {Status::end_of_file, {6, 0, no}, 15, 27},
          {Status::end_of_file, {no, no, no}, 27, 27}}},
        {"end of file after blank lines", "\n \r\n", "trr", {{Status::end_of_file, {no, no, no}, 4, 4}}},
        {"bad number: the rest of the record skipped", "T1 46.05N 14.51\nT2 1 2\n", "trr",
         {{Status::failure, {2, no, no}, 0, 16}, {Status::done, {2, 0, 0}, 16, 23}}},
        // The read has looked at the first byte of the next value when the repeat count fails.
        {"repeat count reaching another kind", "3*X 46.05 14.51\n", "trr", {{Status::failure, {1, no, no}, 0, 5}}},
    };
    for (const ReportCase& test : cases) {
        // Both readers must meet the same hand-written expectations, so a slip in which they agree
        // with each other would still be noticed.
        check_reports(test, ploskvin::textio::read_list, "read_list");
        check_reports(test, ploskvin::textio::read_list_by_scanner, "scanner alone");
    }
}

// --- Where each value lay, and which rule a failed read broke at which item. ---

TEST(ReadListReport, ValueSpansAndTheFaultsKindAndItem) {
    using ploskvin::textio::ByteSpan;
    using ploskvin::textio::ReadFault;
    const ByteSpan none{};
    struct Case {
        std::string_view label;
        std::string_view input;
        std::string_view kinds;  // t a text of 6, r a double
        ReadFault fault;
        std::uint32_t item;           // the failure's item, from 1
        // May be shorter than the item list: the loop below checks just the spans given, so the
        // case with an empty list checks the fault and its item alone.
        std::vector<ByteSpan> spans;  // per item; none for an item that received nothing
    };
    // A span covers the value as written, with its quotes and repeat count. In "'A B' 2*7" the
    // name lies at bytes 0 to 5, quotes included, and both doubles report 6 to 9, the single "2*7"
    // that filled them.
    const std::vector<Case> cases{
        {"plain record", "T1 46.05 -14.5\n", "trr", ReadFault::none, 0, {{0, 2}, {3, 8}, {9, 14}}},
        {"quoted name and a repeat count", "'A B' 2*7\n", "trr", ReadFault::none, 0, {{0, 5}, {6, 9}, {6, 9}}},
        {"null value", "T1,,14.51\n", "trr", ReadFault::none, 0, {{0, 2}, none, {4, 9}}},
        {"bad number", "T1 46.05N 14.51\n", "trr", ReadFault::bad_number, 2, {{0, 2}, none, none}},
        {"bad number past the ninth item", "1 2 3 4 5 6 7 8 9 10 11 x\n", "rrrrrrrrrrrr", ReadFault::bad_number, 12,
         {}},
        {"no digit before the exponent", "T1 .e5 1\n", "trr", ReadFault::no_digits, 2, {{0, 2}, none, none}},
        {"zero repeat count", "T1 0*5 1\n", "trr", ReadFault::zero_repeat, 2, {{0, 2}, none, none}},
        {"repeat count over the limit", "T1 300000000*5\n", "trr", ReadFault::repeat_overflow, 2, {{0, 2}, none, none}},
        {"text after its closing quote", "'A'B 1 2\n", "trr", ReadFault::bad_text_end, 1, {none, none, none}},
        {"a text carried on to a double", "3*X 46.05 14.51\n", "trr", ReadFault::text_for_real, 2,
         {{0, 3}, none, none}},
        {"a number carried on to a text", "2*5 X\n", "rt", ReadFault::real_for_text, 2, {{0, 3}, none}},
    };
    using Reader = Outcome (*)(ByteSource&, std::span<const ListItem>, ValueTextRoom&, ListReport*);
    // The element type spells out the full signature, which lets both functions sit in one table
    // and be called with the report as the fourth argument.
    const std::array<std::pair<const char*, Reader>, 2> ways{
        {{"read_list", ploskvin::textio::read_list}, {"scanner alone", ploskvin::textio::read_list_by_scanner}}};
    for (const auto& [path, reader_function] : ways) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.label) + ", " + path);
            ByteSource source(std::span<const char>(test.input.data(), test.input.size()));
            ValueTextRoom room;
            std::vector<std::array<char, 6>> texts(test.kinds.size());
            std::vector<double> numbers(test.kinds.size(), kept);
            std::vector<ListItem> items;
            for (std::size_t i = 0; i < test.kinds.size(); ++i) {
                items.push_back(test.kinds[i] == 't' ? ListItem::of(texts[i]) : ListItem::of(numbers[i]));
            }
            std::vector<ItemReport> item_reports(test.kinds.size());
            ListReport report{item_reports};
            const Outcome outcome = reader_function(source, items, room, &report);
            EXPECT_EQ(outcome.status, test.fault == ReadFault::none ? Status::done : Status::failure);
            EXPECT_EQ(outcome.fault, test.fault);
            EXPECT_EQ(outcome.item, test.item);
            // Left out are good reads, whose item is 0, and the missing-digits fault, whose reason
            // text names no item. The case with item 12 makes sure that a number of two digits is
            // written out in full.
            if (test.item != 0 && test.fault != ReadFault::no_digits) {
                // The reason text names the same item.
                EXPECT_NE(outcome.reason().find("item " + std::to_string(test.item)), std::string::npos)
                    << outcome.reason();
            }
            // A default span stands for an item that received nothing, so it decides the expected
            // received flag as well as the two offsets.
            for (std::size_t i = 0; i < test.spans.size(); ++i) {
                EXPECT_EQ(item_reports[i].received, test.spans[i] != none) << "item " << i + 1;
                EXPECT_EQ(item_reports[i].value.first, test.spans[i].first) << "item " << i + 1;
                EXPECT_EQ(item_reports[i].value.end, test.spans[i].end) << "item " << i + 1;
            }
        }
    }
}

// --- The scanner's tokens. ---

TEST(ListScanner, TokensWithRepeatCountsAndByteOffsets) {
    using ploskvin::textio::ListScanner;
    using ploskvin::textio::Token;
    using Kind = ListItem::Kind;
    struct Expected {
        // The scanner has to be told which kind of item comes next, because the same bytes can be
        // read either way: "12" is a good name and a good number.
        Kind asked;
        Token::Kind kind;
        int repeat;
        std::string_view text;  // a text token's text
        std::uint64_t first_byte;
        std::uint64_t end_byte;
    };
    struct Case {
        std::string_view input;
        std::vector<Expected> tokens;  // then the end of the read
        // The kind that finish() has to return once the listed tokens have been taken.
        Token::Kind end;
    };
    // A null value written as nothing has no bytes of its own: in "'it''s',,3* /x" it lies at 8 to
    // 8, where the second comma stands. The null of "3*" covers its count, 9 to 11, and a slash
    // carries no position and reports 0 to 0.
    const std::vector<Case> cases{
        {"  T1 2*46.05\n", {{Kind::text, Token::Kind::text, 1, "T1", 2, 4}, {Kind::real, Token::Kind::number, 2, "", 5, 12}},
         Token::Kind::record_end},
        {"'it''s',,3* /x\n",
         {{Kind::text, Token::Kind::text, 1, "it's", 0, 7},
          {Kind::real, Token::Kind::null, 1, "", 8, 8},
          {Kind::real, Token::Kind::null, 3, "", 9, 11},
          {Kind::real, Token::Kind::slash, 1, "", 0, 0}},
         Token::Kind::record_end},
        {"\r\n\n 1.5e3 x", {{Kind::real, Token::Kind::number, 1, "", 4, 9}}, Token::Kind::record_end},
        {"A\rB", {{Kind::text, Token::Kind::text, 1, "A", 0, 1}, {Kind::text, Token::Kind::text, 1, "B", 2, 3}},
         Token::Kind::record_end},
        {"5 /", {{Kind::real, Token::Kind::number, 1, "", 0, 1}, {Kind::real, Token::Kind::slash, 1, "", 0, 0}},
         Token::Kind::end_of_file},
        // A number that ends at the end of the file is whole, and so is its record.
        {"2", {{Kind::real, Token::Kind::number, 1, "", 0, 1}}, Token::Kind::record_end},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.input));
        ByteSource source(std::span<const char>(test.input.data(), test.input.size()));
        // Outlives the scanner, which is given it as room for texts. Each token is checked before
        // the next is asked for, so the checks do not depend on how long a token's text stays
        // valid.
        std::string room;
        ListScanner scanner(source, room);
        for (const Expected& expected : test.tokens) {
            const Token token = scanner.next(expected.asked);
            EXPECT_EQ(static_cast<int>(token.kind), static_cast<int>(expected.kind));
            EXPECT_EQ(token.repeat, expected.repeat);
            EXPECT_EQ(token.text, expected.text);
            EXPECT_EQ(token.first_byte, expected.first_byte);
            EXPECT_EQ(token.end_byte, expected.end_byte);
        }
        // Called after the last listed token, as it ends the read. "5 /" ends as end of file
        // because nothing follows the slash, while a lone "2" ends as a complete record.
        EXPECT_EQ(static_cast<int>(scanner.finish().kind), static_cast<int>(test.end));
    }
}

// --- Conversion against the C library's strtod in the "C" locale. ---

// Exact decimal text of the midpoint between a positive finite double and the next one up
// (the long double holds it exactly: 64 significant bits).
std::string exact_midpoint(double value) {
    // Both neighbours are widened before they are added. The midpoint needs one bit more than a
    // double has, so the same sum in double would be rounded back to one of the two.
    const long double low = value;
    const long double high = std::nextafter(value, infinity);
    const long double midpoint = (low + high) / 2;
    std::array<char, 1200> text{};
    // 1100 decimals are more than the significant digits such a midpoint can have, fewer than 800,
    // so the printed text is exact and merely ends in zeros. The array of 1200 has room for the
    // sign, the first digit and the exponent besides.
    std::snprintf(text.data(), text.size(), "%.1100Le", midpoint);
    std::string digits(text.data());
    const std::size_t e = digits.find('e');
    std::size_t last = e;
    while (digits[last - 1] == '0') --last;
    // The loop above stops at the period at the latest, as that is not a zero. If it got that far,
    // the period goes too: "2.000e+00" becomes "2e+00", and "1.500e+00" becomes "1.5e+00".
    if (digits[last - 1] == '.') --last;
    return digits.substr(0, last) + digits.substr(e);
}

// A random decimal text in the plain form "[-]digits[.digits][e[+-]digits]".
std::string random_decimal(std::mt19937_64& random) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> choice(0, 99);
    std::string text;
    if (choice(random) < 30) text += '-';
    const int kind = choice(random);
    // Of a hundred texts about 25 are built around a midpoint, where rounding is hardest, 35 have
    // up to 3 digits before the period, and 40 have up to 44.
    if (kind < 25) {
        // A halfway case, exact or just off in its last digit.
        const double value = std::bit_cast<double>(random() % std::bit_cast<std::uint64_t>(infinity));
        // The remainder above stays below the bit pattern of infinity, and the patterns below it
        // are just the finite doubles without a sign, so neither infinity nor NaN gets here.
        // Picking bits and not values spreads the numbers over all exponents.
        std::string midpoint = exact_midpoint(value);
        // 0 leaves the exact midpoint, where rounding must go to the even neighbour; 1 adds a
        // digit to go just above it; 2 drops the last digit to go just below it. A converter that
        // looks at too few digits cannot tell the three apart.
        const int variant = choice(random) % 3;
        if (variant > 0) {
            const std::size_t e = midpoint.find('e');
            std::size_t last = e - 1;
            if (variant == 1) {
                midpoint.insert(e, "1");  // just above the midpoint
            } else if (midpoint[last] != '.') {
                // Just below: the text cut a digit short of the exact midpoint.
                midpoint.erase(last, 1);
                // Dropping the last digit can leave a bare period before the exponent: "1.5e+00"
                // becomes "1.e+00" and then "1e+00".
                if (midpoint[last - 1] == '.') midpoint.erase(last - 1, 1);
            }
        }
        return text + midpoint;
    }
    const int integer_digits = kind < 60 ? choice(random) % 4 : choice(random) % 45;
    const int fraction_digits = choice(random) % 40;
    for (int i = 0; i < integer_digits; ++i) text += static_cast<char>('0' + digit(random));
    // Without integer digits a period and at least one digit are always added, even when the
    // fraction length came out as 0, so the text is never without a digit.
    if (fraction_digits > 0 || integer_digits == 0) {
        text += '.';
        for (int i = 0; i < std::max(fraction_digits, 1); ++i) text += static_cast<char>('0' + digit(random));
    }
    if (choice(random) < 70) {
        // Reaches past the range of a double at both ends, so some texts overflow to infinity and
        // some round to zero.
        std::uniform_int_distribution<int> exponent(-360, 340);
        text += 'e';
        const int power = exponent(random);
        // The sign is written for positive powers as well, since free_format_spelling may remove
        // the letter: "1.5e+3" can be read as "1.5+3", but without the sign it would turn into the
        // different number "1.53".
        text += power < 0 ? '-' : '+';
        text += std::to_string(std::abs(power));
    }
    return text;
}

// The same number as the free-format reader may see it: another exponent letter or none,
// an explicit plus sign.
std::string free_format_spelling(std::string text, std::mt19937_64& random) {
    const std::size_t e = text.find('e');
    if (e != std::string::npos) {
        constexpr std::string_view letters = "eEdDqQ";
        // Seven choices for six letters: 0 to 5 pick a letter, and 6 removes the letter and leaves
        // the exponent's sign to mark where the exponent starts.
        const std::size_t pick = random() % 7;
        if (pick == 6) {
            text.erase(e, 1);  // the exponent without its letter
        } else {
            text[e] = letters[pick];
        }
    }
    // A plus is added to about a quarter of the texts without a minus. A text may not have both
    // signs, so the first byte is looked at.
    if (text[0] != '-' && random() % 4 == 0) text.insert(0, "+");
    return text;
}

// strtod in the "C" locale, whatever locale the test runs in.
class CLocaleStrtod {
public:
#ifdef _WIN32
    // A test program never sets a locale there, and the runtime's own strtod (not the
    // system library's) is the correctly rounding one.
    bool ready() const { return true; }
    double operator()(const char* text) const { return std::strtod(text, nullptr); }
#else
    CLocaleStrtod() : locale_(newlocale(LC_ALL_MASK, "C", locale_t{})) {}
    // The object owns its locale and frees it in the destructor. A copy would free the same locale
    // a second time.
    CLocaleStrtod(const CLocaleStrtod&) = delete;
    CLocaleStrtod& operator=(const CLocaleStrtod&) = delete;
    ~CLocaleStrtod() {
        // Creation can fail and leave an empty handle, which must not be passed to freelocale.
        if (locale_ != locale_t{}) freelocale(locale_);
    }
    // Has to be asked before the first conversion, because the call operator passes the locale on
    // without looking at it.
    bool ready() const { return locale_ != locale_t{}; }
    double operator()(const char* text) const { return strtod_l(text, nullptr, locale_); }

private:
    locale_t locale_;
#endif
};

TEST(ReadListConversion, MatchesStrtodInTheCLocale) {
    const CLocaleStrtod c_strtod;
    // Ends the test at once if there is no locale, since the conversions below could not be
    // trusted to run at all without one.
    ASSERT_TRUE(c_strtod.ready());
    // A fixed seed repeats the same texts on every run with the same library, so a failure can be
    // reproduced. The engine's output is laid down by the standard, but that of the distributions
    // is not, so another library may draw other texts.
    std::mt19937_64 random(20240611);
    ValueTextRoom reader;
    int mismatches = 0;
    // Stops after ten mismatches, so that a broken conversion does not fill the log with thousands
    // of failures.
    for (int round = 0; round < 40000 && mismatches < 10; ++round) {
        const std::string reference_text = random_decimal(random);
        // The reader gets the changed spelling while strtod gets the plain one, because strtod
        // does not know D, Q or a missing exponent letter. Both name the same number. The line end
        // completes the record.
        const std::string input = free_format_spelling(reference_text, random) + "\n";
        const double expected = c_strtod(reference_text.c_str());
        double value = kept;
        const std::array items{ListItem::of(value)};
        ByteSource source(std::span<const char>(input.data(), input.size()));
        const Outcome outcome = read_list(source, items, reader);
        if (!outcome.ok() || std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected)) {
            ++mismatches;
            ADD_FAILURE() << "input " << input << "outcome " << outcome.reason() << ", got " << hex(value)
                          << ", strtod_l gives " << hex(expected);
        }
    }
}

}  // namespace

namespace {

// --- The number-text layer alone, against strtod_l, over many texts. ---

// A text in the normalised form, read and converted.
bool convert_number_text(std::string_view text, double& value) {
    ploskvin::textio::ParsedNumber number;
    // The conversion runs only on a number that was parsed, so false can come from either step.
    return ploskvin::textio::parse_number_text(text, number) && ploskvin::textio::to_double(number, value);
}

// A number text in the reader's normalised form, mostly of the short kind that converts with
// one operation: up to 25 digits (leading zeros too), a period anywhere, an exponent near the
// edges of the exact powers of ten.
std::string random_number_text(std::mt19937_64& random) {
    std::uniform_int_distribution<int> choice(0, 99);
    std::string text;
    const int sign = choice(random);
    if (sign < 25) text += '-';
    if (sign >= 90) text += '+';
    // Mostly 1 to 17 digits and now and then up to 25, so the texts fall on both sides of what 53
    // bits, or even 64, can hold exactly.
    const int length = 1 + choice(random) % (choice(random) < 80 ? 17 : 25);
    // The position runs from 0, a period before all digits, to the length, a period after them. -1
    // stands for no period and matches no position in the loop.
    const int period = choice(random) < 75 ? choice(random) % (length + 1) : -1;
    const int leading_zeros = choice(random) < 20 ? choice(random) % 6 : 0;
    for (int i = 0; i < length; ++i) {
        if (i == period) text += '.';
        text += static_cast<char>(i < leading_zeros ? '0' : '0' + choice(random) % 10);
    }
    // The loop places a period before a digit, so it never reaches the position behind the last
    // one; a text such as "12." is finished here.
    if (period == length) text += '.';
    if (choice(random) < 40) {
        // From -32 to 31, which goes past 22, the largest power of ten that a double holds
        // exactly, in both directions.
        const int exponent = choice(random) % 64 - 32;
        text += exponent < 0 ? "e-" : "e+";
        // Zeros in front of the exponent's digits must not change it: "e+005" is the same as
        // "e+5".
        if (choice(random) < 10) text += "00";
        text += std::to_string(std::abs(exponent));
    }
    return text;
}

TEST(NumberText, MatchesStrtodInTheCLocaleOverMillionsOfTexts) {
    const CLocaleStrtod c_strtod;
    ASSERT_TRUE(c_strtod.ready());
    std::vector<std::string> texts{
        // Around 2^53, the largest integer a double holds with all its neighbours.
        "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740994", "-9007199254740993.0",
        "900719925474099.3", "0.9007199254740993", "9007199254740993e-22", "9007199254740992e+22",
        // The edges of the exact powers of ten.
        "1e22", "1e23", "1e-22", "1e-23", "123456789e-22", "123456789e-23", "4.5e+22", "0.000000000000000000000123",
        // Zeros of either sign, halfway cases, long texts.
        "0", "-0", "+0.000", "-0.0e+0", "0e+9999", "-0e-9999", "0.5", "2.5", "1.0000000000000001",
        "9999999999999999999", "99999999999999999999", "46.05", "14.51", "0.1", "-45.5254",
        "1.7976931348623157e+308", "1.7976931348623159e+308", "2.2250738585072011e-308", "4.9e-324", "1e-400",
        "-1e+400", "17976931348623157" + std::string(292, '0'),
    };
    std::mt19937_64 random(20261215);
    // The random texts come after the chosen ones, so a fault in a known edge case is reported
    // first.
    for (int i = 0; i < 2'000'000; ++i) texts.push_back(random_number_text(random));
    int mismatches = 0;
    for (const std::string& text : texts) {
        double value = kept;
        const bool converted = convert_number_text(text, value);
        const double expected = c_strtod(text.c_str());
        if (!converted || std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected)) {
            ADD_FAILURE() << text << ": got " << hex(value) << ", strtod_l gives " << hex(expected);
            if (++mismatches == 10) break;
        }
    }
}

// These texts have the shape of a number but no digit before the exponent. Through read_list the
// same shape gives the failure "Error during floating point read".
TEST(NumberText, NoDigitBeforeTheExponentIsRefused) {
    for (const std::string_view text : {".", "-.", "+.", ".e+5", "-.e-1"}) {
        double value = kept;
        EXPECT_FALSE(convert_number_text(text, value)) << text;
    }
}

TEST(NumberText, ShortTextsRaiseNoFlagTheNoteReports) {
    // The one-operation conversion may only raise inexact, which the note leaves out.
    ploskvin::platform::reset_floating_point();
    // Adding small whole numbers to it is exact, so the sum raises no flag that could be mistaken
    // for one from the conversions.
    double sum = 0;
    for (const std::string_view text : {"1e-22", "-9007199254740992e-22", "0.000000000000000000001", "1e22",
                                        "9007199254740992e+22", "46.05", "-0.0", "123456.789012"}) {
        double value = 0;
        ASSERT_TRUE(convert_number_text(text, value)) << text;
        // Adds 1 for each value that is not zero. Of the eight texts only "-0.0" gives zero, hence
        // the 7 expected below, and using the values keeps the conversions from being optimised
        // away.
        sum += value != 0;  // keeps the conversions
    }
    // Read before the checks that follow, so that it shows the state left by the conversions.
    const ploskvin::platform::FloatingPointFlags flags = ploskvin::platform::floating_point_flags();
    EXPECT_EQ(sum, 7);
    EXPECT_FALSE(flags.any());
}

// --- The fast path for plain records against the state machine alone. ---

// Pieces of records: mostly plain, some of every shape that the fast path hands over.
std::string random_piece(std::mt19937_64& random, bool text_item) {
    std::uniform_int_distribution<int> choice(0, 99);
    static const std::vector<std::string> odd_names{"'Q R'", "\"a\"\"b\"", "12", "12AB", "3*X", "2*", "A/B", "A,B",
                                                    "A;B", "-1", "+X", ".5", "N*", "O'K", "\xc3\xa9", "A\tB"};
    static const std::vector<std::string> odd_numbers{
        "1.5e3", "1.5D0", "15E-1", "1.5+0", "1.5-3", "2*46.05", "3*", "46.05N", "1.5.3", ".", "-.", "+.5", "5.",
        "inf", "-Infinity", "NaN", "nan()", "0*5", "1e400", "-1e-400", "123456789012345678901234567890", "0.0",
        "-0", "9007199254740993", "0.00000000000000000000000123", "00012.5000", ",", ";", "/", "''"};
    // Four pieces in five are plain. The rest come from the lists above, which hold separators and
    // slashes too, so a piece may shift the values after it to other items or end the list early.
    if (choice(random) < 80) {
        if (text_item) {
            std::string name = "P";
            // Up to 8 digits after the P, so names run from 1 to 9 bytes and some are longer than
            // the 6 that the item keeps.
            for (int i = choice(random) % 9; i > 0; --i) name += static_cast<char>('0' + choice(random) % 10);
            return name;
        }
        std::string number = choice(random) < 20 ? "-" : "";
        for (int i = 1 + choice(random) % 3; i > 0; --i) number += static_cast<char>('0' + choice(random) % 10);
        if (choice(random) < 90) {
            number += '.';
            // May add no digit at all, which leaves a number ending in its period, such as "12.".
            for (int i = choice(random) % 8; i > 0; --i) number += static_cast<char>('0' + choice(random) % 10);
        }
        return number;
    }
    const std::vector<std::string>& odd = text_item ? odd_names : odd_numbers;
    return odd[static_cast<std::size_t>(choice(random)) % odd.size()];
}

std::string random_separator(std::mt19937_64& random) {
    static const std::vector<std::string> separators{" ", "  ", "\t", "\n", "\r\n", " \n ", "\r", ",", " , ",
                                                     ";", "\n\n", " / ", "\r\r\n", "\n,", "\n;"};
    std::uniform_int_distribution<int> choice(0, 99);
    // Three separators in four are one or two blanks, so that many records stay plain from start
    // to end. The others bring in null values, slashes and records spread over lines.
    if (choice(random) < 75) return choice(random) < 80 ? " " : "  ";
    return separators[static_cast<std::size_t>(choice(random)) % separators.size()];
}

std::string random_line_end(std::mt19937_64& random) {
    static const std::vector<std::string> ends{"\n", "\r\n", " \n", "\t\r\n", "\r", " extra\n", ",\n", " /\n",
                                               "", "\n\n", "\r\r\n", "  7 8\n"};
    std::uniform_int_distribution<int> choice(0, 99);
    // Mostly a bare line feed. Among the others, the empty one joins a record to the next or
    // leaves the file without a line end, and several put extra text or a separator before the
    // line end.
    if (choice(random) < 70) return "\n";
    return ends[static_cast<std::size_t>(choice(random)) % ends.size()];
}

// Every read of the bytes with the given item kinds, by one of the two readers, as text:
// outcomes, values and reports.
template <class Reader>
std::string reads_of(std::string_view input, std::string_view kinds, Reader reader_function) {
    ByteSource source(std::span<const char>(input.data(), input.size()));
    ValueTextRoom reader;
    std::string log;
    // Goes on after a failure, so that the position it leaves is compared through the reads that
    // follow. The bound ends the loop should a reader never reach the end of the file.
    for (int call = 0; call < 40; ++call) {
        std::vector<std::array<char, 6>> texts(kinds.size());
        std::vector<double> numbers(kinds.size(), kept);
        std::vector<ListItem> items;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            std::copy(kept_name.begin(), kept_name.end(), texts[i].begin());
            items.push_back(kinds[i] == 't' ? ListItem::of(texts[i]) : ListItem::of(numbers[i]));
        }
        // Starts out as received, with a length of 99, so a reader that forgets to clear or set an
        // entry shows it in the log.
        std::vector<ItemReport> item_reports(kinds.size(), ItemReport{true, 99});
        ListReport report{item_reports, 999, 999};
        const Outcome outcome = reader_function(source, items, reader, &report);
        log += std::string(status_name(outcome.status)) + " " + outcome.reason() + ":";
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            log += kinds[i] == 't' ? " [" + std::string(texts[i].data(), 6) + "]" : " " + hex(numbers[i]);
            log += item_reports[i].received ? " received " + std::to_string(item_reports[i].text_length) : " not received";
        }
        log += " bytes " + std::to_string(report.first_byte) + " to " + std::to_string(report.end_byte);
        // The source's own position is logged next to the reported one, so the two readers must
        // agree on both.
        log += " next " + std::to_string(source.consumed()) + "\n";
        if (outcome.status == Status::end_of_file) break;
    }
    return log;
}

TEST(ReadListFastPath, AgreesWithTheStateMachineOnRandomRecords) {
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<int> choice(0, 99);
    int disagreements = 0;
    for (int file = 0; file < 40000 && disagreements < 10; ++file) {
        // Every fourth file is read as five doubles and the others as a name and two doubles, so
        // records that start with a number are tried as well.
        const std::string kinds = file % 4 == 3 ? "rrrrr" : "trr";
        std::string input = choice(random) < 10 ? "\n \n" : "";
        // Counts down to 0 inclusive, which gives 1 to 6 records.
        for (int record = choice(random) % 6; record >= 0; --record) {
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                if (i > 0) input += random_separator(random);
                input += random_piece(random, kinds[i] == 't');
            }
            input += random_line_end(random);
        }
        // Takes off the last byte. That can remove the line end, turn CR LF into a lone CR, or cut
        // into the last value, so both readers meet the end of the file in odd places.
        if (choice(random) < 15 && !input.empty()) input.pop_back();  // cut short
        const std::string fast = reads_of(input, kinds, ploskvin::textio::read_list);
        const std::string slow = reads_of(input, kinds, ploskvin::textio::read_list_by_scanner);
        // The logs hold statuses, reasons, item bytes, double bits, reports and positions, so any
        // visible difference between the two readers counts. Here no result is known in advance;
        // each reader is the measure of the other.
        if (fast != slow) {
            ++disagreements;
            ADD_FAILURE() << "input \"" << input << "\" items " << kinds << "\nfast path:\n" << fast
                          << "state machine:\n" << slow;
        }
    }
}

// --- Digits eight at a time, against digits one by one. ---

// Random bytes for the scanners that look at eight bytes at a time: of every hundred bytes,
// `digit_share` digits and `period_share` periods on average, the rest drawn from `others`.
std::string random_digit_bytes(std::mt19937_64& random, int length, int digit_share, int period_share,
                               const std::string& others) {
    std::uniform_int_distribution<int> choice(0, 99);
    std::string bytes;
    for (int i = 0; i < length; ++i) {
        // One draw picks the class of the byte. With shares of 70 and 10, draws 0 to 69 give a
        // digit, 70 to 79 a period, and 80 to 99 a byte from others, which therefore must not be
        // empty.
        const int pick = choice(random);
        if (pick < digit_share) {
            bytes += static_cast<char>('0' + choice(random) % 10);
        } else if (pick < digit_share + period_share) {
            bytes += '.';
        } else {
            bytes += others[static_cast<std::size_t>(choice(random)) % others.size()];
        }
    }
    return bytes;
}

TEST(NumberText, DigitsEightAtATimeAsOneByOne) {
    std::mt19937_64 random(20261217);
    std::uniform_int_distribution<int> choice(0, 99);
    // Bytes next to the digits' range, and bytes whose sums and differences carry or borrow.
    const std::string others = std::string(" .-+/:;,eE\n\r\t") + '\0' + "\x2f\x3a\x7f\x80\xc6\xfa\xff";
    int disagreements = 0;
    for (int round = 0; round < 2'000'000 && disagreements < 10; ++round) {
        // Up to 39 bytes, four in five of them digits and no periods by share, so runs end before,
        // at and after the edges of eight-byte groups.
        const std::string bytes = random_digit_bytes(random, choice(random) % 40, 80, 0, others);
        // Any offset up to and including the size, so the scan starts at varying alignments and
        // sometimes on an empty range.
        const std::size_t start = bytes.empty() ? 0 : static_cast<std::size_t>(choice(random)) % (bytes.size() + 1);
        // Both functions add digits to a number already begun: from 7, the digits "12" must give
        // 712. A run can also be longer than 64 bits hold, and then the two must still agree on
        // the wrapped value.
        const std::uint64_t before = static_cast<std::uint64_t>(choice(random));
        std::uint64_t eight_at_a_time = before;
        std::uint64_t one_by_one = before;
        const char* const first = bytes.data() + start;
        const char* const last = bytes.data() + bytes.size();
        const char* const end = ploskvin::textio::take_digits(first, last, eight_at_a_time);
        const char* const expected_end = ploskvin::textio::take_digits_one_by_one(first, last, one_by_one);
        if (end != expected_end || eight_at_a_time != one_by_one) {
            ++disagreements;
            ADD_FAILURE() << "bytes \"" << bytes << "\" from " << start << ": " << end - first << " digits, "
                          << eight_at_a_time << " against " << expected_end - first << ", " << one_by_one;
        }
    }
}

TEST(NumberText, DecimalInOnePassAsDigitByDigit) {
    std::mt19937_64 random(20261219);
    std::uniform_int_distribution<int> choice(0, 99);
    // Around digit runs and periods: bytes next to the digits' range, bytes that make words
    // carry and borrow, and a letter.
    const std::string others = std::string(" .-+/:;,eE\n\r\t") + '\0' + "\x01\x2f\x3a\x7f\x80\xc6\xfa\xffP";
    int disagreements = 0;
    for (int round = 0; round < 2'000'000 && disagreements < 10; ++round) {
        const std::string bytes = random_digit_bytes(random, choice(random) % 48, 70, 10, others);
        const std::size_t start = static_cast<std::size_t>(choice(random)) % (bytes.size() + 1);
        const char* const first = bytes.data() + start;
        const char* const last = bytes.data() + bytes.size();
        // A leftover value that take_decimal has to replace and not build upon; the expected
        // mantissa below starts from 0.
        std::uint64_t mantissa = 12345;
        const char* integer_end = nullptr;
        const char* const end = ploskvin::textio::take_decimal(first, last, mantissa, integer_end);
        // The same digit by digit: the digits, a period, the digits after it.
        std::uint64_t expected = 0;
        const char* expected_end = ploskvin::textio::take_digits_one_by_one(first, last, expected);
        // The end of the digits before the period, which is where the period stands if there is
        // one. For ".5" it is the start of the text.
        const char* const expected_integer_end = expected_end;
        // The end is tested first, because the byte at last may not be read. A period counts as
        // taken even with no digit behind it, so "12." ends after the period with mantissa 12,
        // while "12.34" goes on to 1234.
        if (expected_end != last && *expected_end == '.') {
            expected_end = ploskvin::textio::take_digits_one_by_one(expected_end + 1, last, expected);
        }
        if (end != expected_end || integer_end != expected_integer_end || mantissa != expected) {
            ++disagreements;
            ADD_FAILURE() << "bytes \"" << bytes << "\" from " << start << ": " << end - first << " bytes, "
                          << integer_end - first << " before the period, " << mantissa << " against "
                          << expected_end - first << ", " << expected_integer_end - first << ", " << expected;
        }
    }
}

TEST(ByteClasses, NameEndEightAtATimeAsByteByByte) {
    std::mt19937_64 random(20261220);
    std::uniform_int_distribution<int> choice(0, 255);
    int disagreements = 0;
    for (int round = 0; round < 1'000'000 && disagreements < 10; ++round) {
        // Mostly name bytes, with every byte value now and then.
        std::string bytes;
        for (int length = choice(random) % 40; length > 0; --length) {
            const int pick = choice(random);
            // About four bytes in five are capital letters, which makes runs long enough for whole
            // groups of eight. The rest may be any of the 256 byte values, including those above
            // 0x7F.
            bytes += pick < 200 ? static_cast<char>('A' + pick % 26) : static_cast<char>(choice(random));
        }
        const std::size_t start = static_cast<std::size_t>(choice(random)) % (bytes.size() + 1);
        const char* const first = bytes.data() + start;
        const char* const last = bytes.data() + bytes.size();
        const char* expected = first;
        // The plain version to measure against: it goes on byte by byte until one has the
        // ends_name class, or to the end of the range when none has.
        while (expected != last && (ploskvin::textio::bytes::class_of(*expected) &
                                    ploskvin::textio::bytes::ends_name) == 0) {
            ++expected;
        }
        const char* const end = ploskvin::textio::bytes::name_end(first, last);
        if (end != expected) {
            ++disagreements;
            ADD_FAILURE() << "bytes \"" << bytes << "\" from " << start << ": ends after " << end - first
                          << " bytes, not " << expected - first;
        }
    }
}

TEST(ReadListFastPath, AgreesWithTheStateMachineOnLongDigitRuns) {
    std::mt19937_64 random(20261218);
    std::uniform_int_distribution<int> choice(0, 99);
    // A count of 0 gives an empty run, so the records below can hold a bare sign, a lone period or
    // no value at all between blanks.
    const auto digits = [&](int count) {
        std::string run;
        for (int i = 0; i < count; ++i) run += static_cast<char>('0' + choice(random) % 10);
        return run;
    };
    int disagreements = 0;
    for (int file = 0; file < 20000 && disagreements < 10; ++file) {
        std::string input;
        for (int record = choice(random) % 4; record >= 0; --record) {
            // Names of 1 to 7 bytes, around the 6 that an item keeps.
            input += "P" + digits(choice(random) % 7);
            for (int value = 0; value < 2; ++value) {
                input += choice(random) < 80 ? " " : "  ";
                if (choice(random) < 20) input += '-';
                input += digits(choice(random) % 12);
                // With up to 11 digits before the period and up to 21 after it, a value can have
                // 32 digits, far more than 64 bits hold. Both readers must still give the same
                // bits for such values.
                if (choice(random) < 90) input += "." + digits(choice(random) % 22);
            }
            input += choice(random) < 80 ? "\n" : "\r\n";
        }
        // Needs no check for an empty input, since at least one record has been added by now.
        if (choice(random) < 15) input.pop_back();  // cut short
        const std::string fast = reads_of(input, "trr", ploskvin::textio::read_list);
        const std::string slow = reads_of(input, "trr", ploskvin::textio::read_list_by_scanner);
        if (fast != slow) {
            ++disagreements;
            ADD_FAILURE() << "input \"" << input << "\"\nfast path:\n" << fast << "state machine:\n" << slow;
        }
    }
}

}  // namespace
