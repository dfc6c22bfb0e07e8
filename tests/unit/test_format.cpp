// Record output: fixed-point and character fields, list output and format templates.
#include "textio/format.hpp"

#include "allocation_count.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ploskvin/templates.hpp"

namespace {

using ploskvin::textio::append_fixed;
using ploskvin::textio::format_characters;
using ploskvin::textio::format_list;
using ploskvin::textio::format_template;
using ploskvin::textio::format_detail::measure_template;
using ploskvin::textio::format_detail::TemplateError;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

std::string hex(double x) {
    std::ostringstream text;
    text << std::hexfloat << x;
    return text.str();
}

// Runs append_fixed behind a marker, so that a field that disturbs what the
// record held before it shows up too.
std::string fixed_field(double x, int width, int decimals) {
    std::string record = "|";
    append_fixed(record, x, width, decimals);
    EXPECT_EQ(record.substr(0, 1), "|") << hex(x) << " F" << width << '.' << decimals;
    return record.substr(1);
}

struct FixedCase {
    double x;
    int width;
    int decimals;
    std::string_view expected;
};

// Expected fields are written out character by character; a blank is a blank.
constexpr FixedCase finite_cases[] = {
    // Zero, the leading 0 and its room.
    {0.0, 8, 3, "   0.000"},
    {0x1p-1, 8, 3, "   0.500"},
    {0x1p-1, 4, 3, ".500"},     // no room for the 0: the field begins with the point
    {0x1p-1, 3, 3, "***"},
    {0x1p-1, 5, 3, "0.500"},
    {0x1p-1, 2, 0, "0."},
    // The minus sign: negative values, negative zero, negatives that round to zero.
    {-0x1p-1, 7, 3, " -0.500"},
    {-0x1p-1, 6, 3, "-0.500"},
    {-0x1p-1, 5, 3, "-.500"},   // sign, then the point
    {-0x1p-1, 4, 3, "****"},
    {-0.0004, 8, 3, "  -0.000"},
    {-0.0, 8, 3, "  -0.000"},
    {-0.0, 5, 3, "-.000"},
    {-0x1p-1074, 8, 3, "  -0.000"},  // the smallest subnormal
    {-0.0002, 8, 3, "  -0.000"},
    {-0.0002, 11, 6, "  -0.000200"},
    {-0x1p-1, 3, 0, "-0."},     // -0.5 rounds to even, 0
    {-0x1p-1, 2, 0, "-."},
    // Ordinary values, rounding and the carry into a new digit.
    {123.4567, 7, 3, "123.457"},
    {46.05, 11, 6, "  46.050000"},
    {14.51, 11, 6, "  14.510000"},
    {9.9996, 7, 3, " 10.000"},
    {9.9996, 6, 3, "10.000"},
    {9.9996, 5, 3, "*****"},     // the carry makes it one digit too long
    {0x1.fffffffffffffp-1, 5, 3, "1.000"},
    {0x1.fffffffffffffp-1, 4, 3, "****"},
    {-99.9994, 7, 3, "-99.999"},  // fits exactly, no leading blank
    {-99.9996, 7, 3, "*******"},  // rounds to -100.000
    {static_cast<double>(999.99f), 10, 4, "  999.9900"},  // the interpolator's failure value
    {0x1.f3feb8p+9, 10, 4, "  999.9900"},
    {0x1.8p+1, 4, 0, "  3."},
    // Halfway cases held exactly go to the even digit.
    {0x1p-4, 8, 3, "   0.062"},     // 0.0625
    {0x1.8p-3, 8, 3, "   0.188"},   // 0.1875
    {-0x1p-4, 8, 3, "  -0.062"},
    {0x1.4p+1, 4, 0, "  2."},       // 2.5
    {0x1.cp+1, 4, 0, "  4."},       // 3.5
    {0x1p-1, 3, 0, " 0."},          // 0.5
    {0x1.8p-1, 3, 0, " 1."},        // 0.75 is no tie at 0 decimals
    {0x1.4p-2, 4, 1, " 0.3"},       // 0.3125 at one decimal is no tie either
    // Decimal texts that only look like halfway cases follow the double held.
    {47.12345, 10, 4, "   47.1234"},  // just below 47.12345
    {1.0005, 8, 3, "   1.000"},       // just below 1.0005
    // Too large for the field: asterisks, no partial digits.
    {1000.0, 7, 3, "*******"},
    {-100.0, 7, 3, "*******"},
    {-2000.0, 11, 6, "***********"},
    {1e300, 8, 3, "********"},
    {0x1.fffffffffffffp+1023, 1, 0, "*"},
    {5.0, 1, 0, "*"},
    {5.0, 2, 0, "5."},
    // Degenerate widths.
    {1.0, 0, 3, ""},
    {-1.0, -4, 3, ""},
};

TEST(FixedField, FiniteValuesFollowTheFieldRules) {
    for (const FixedCase& c : finite_cases) {
        EXPECT_EQ(fixed_field(c.x, c.width, c.decimals), c.expected)
            << hex(c.x) << " in F" << c.width << '.' << c.decimals;
    }
}

constexpr FixedCase non_finite_cases[] = {
    // The program's fields.
    {infinity, 8, 3, "Infinity"},
    {-infinity, 8, 3, "    -Inf"},
    {quiet_nan, 8, 3, "     NaN"},
    {infinity, 7, 3, "    Inf"},
    {-infinity, 7, 3, "   -Inf"},
    {quiet_nan, 7, 3, "    NaN"},
    {infinity, 11, 6, "   Infinity"},
    {-infinity, 11, 6, "  -Infinity"},
    {quiet_nan, 11, 6, "        NaN"},
    {infinity, 10, 4, "  Infinity"},
    {-infinity, 10, 4, " -Infinity"},
    {quiet_nan, 10, 4, "       NaN"},
    // The borders between the spellings.
    {infinity, 1, 0, "*"},
    {-infinity, 2, 0, "**"},
    {quiet_nan, 2, 0, "**"},
    {infinity, 3, 0, "Inf"},
    {-infinity, 3, 0, "***"},
    {quiet_nan, 3, 0, "NaN"},
    {-infinity, 4, 0, "-Inf"},
    {-infinity, 9, 0, "-Infinity"},
    {infinity, 9, 0, " Infinity"},
    {-quiet_nan, 5, 2, "  NaN"},  // never signed
    // The decimals play no part.
    {infinity, 10, 9, "  Infinity"},
    {quiet_nan, 4, 30, " NaN"},
};

TEST(FixedField, InfinitiesAndNaNsAreSpelledOut) {
    for (const FixedCase& c : non_finite_cases) {
        EXPECT_EQ(fixed_field(c.x, c.width, c.decimals), c.expected)
            << hex(c.x) << " in F" << c.width << '.' << c.decimals;
    }
}

constexpr std::string_view largest_double_digits =
    "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
    "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
    "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
    "124858368";

TEST(FixedField, ExtremeValuesGetAllTheirDigits) {
    // Every digit of the largest double, in a field just wide enough and in one too narrow.
    EXPECT_EQ(fixed_field(0x1.fffffffffffffp+1023, 310, 0), std::string(largest_double_digits) + ".");
    EXPECT_EQ(fixed_field(-0x1.fffffffffffffp+1023, 314, 2),
              " -" + std::string(largest_double_digits) + ".00");
    EXPECT_EQ(fixed_field(0x1.fffffffffffffp+1023, 309, 0), std::string(309, '*'));
    // The smallest subnormal is 4.94...e-324: the 324th decimal is its first non-zero digit.
    EXPECT_EQ(fixed_field(0x1p-1074, 326, 324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(fixed_field(0x1p-1074, 326, 323), " 0." + std::string(323, '0'));
}

// The expected field, built from the digits that glibc's printf gives for |x|
// (exact from the binary value, halfway cases to even) by string operations.
std::string reference_field(double x, int width, int decimals) {
    std::vector<char> buffer(400 + static_cast<std::size_t>(decimals));
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, std::fabs(x));
    const std::string digits = buffer.data();
    const std::size_t point = digits.find('.');
    std::string integer = digits.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    integer.erase(0, integer.find_first_not_of('0'));  // "0" becomes empty
    std::string body = integer + "." + fraction;
    const bool negative = std::signbit(x);
    if (integer.empty() && body.size() + (negative ? 1 : 0) < static_cast<std::size_t>(width)) body = "0" + body;
    if (negative) body = "-" + body;
    if (body.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - body.size(), ' ') + body;
}

TEST(FixedField, AgreesWithPrintfDigitsOnRandomValues) {
    constexpr std::uint64_t seed = 20240615;
    std::mt19937_64 random(seed);
    const auto uniform_int = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const auto coin = [&] { return uniform_int(0, 1) == 1; };

    int failures = 0;
    const auto check = [&](double x, int width, int decimals) {
        const std::string expected = reference_field(x, width, decimals);
        const std::string got = fixed_field(x, width, decimals);
        if (got != expected && ++failures <= 10) {
            ADD_FAILURE() << hex(x) << " in F" << width << '.' << decimals << ": got \"" << got
                          << "\", expected \"" << expected << "\" (seed " << seed << ")";
        }
    };

    for (int i = 0; i < 100000; ++i) {  // any finite double: mostly asterisks or zeros
        double x = 0;
        do x = std::bit_cast<double>(random()); while (!std::isfinite(x));
        check(x, uniform_int(1, 40), uniform_int(0, 12));
    }
    for (int i = 0; i < 200000; ++i) {  // values of ordinary size, zeros of both signs, every width near the fit
        double x = std::uniform_real_distribution<double>(-2000, 2000)(random) * std::ldexp(1.0, -uniform_int(0, 12));
        if (uniform_int(0, 99) == 0) x = std::copysign(0.0, x);
        check(x, uniform_int(1, 16), uniform_int(0, 9));
    }
    for (int i = 0; i < 200000; ++i) {  // k / 2^j has j decimals; at j - 1 decimals an odd k is a tie
        const int bits = uniform_int(1, 24);
        const double x = static_cast<double>(uniform_int(-1'000'000, 1'000'000)) * std::ldexp(1.0, -bits);
        const int decimals = coin() ? bits - 1 : uniform_int(0, bits);
        check(x, uniform_int(1, 16), decimals);
    }
    for (int i = 0; i < 200000; ++i) {  // coordinates and heights in the program's fields
        constexpr int widths[] = {7, 8, 10, 11};
        constexpr int decimals[] = {3, 3, 4, 6};
        const int field = uniform_int(0, 3);
        const double x = static_cast<double>(uniform_int(-180'000'000, 180'000'000)) / 1e6;
        check(x, widths[field], decimals[field]);
    }
    for (int i = 0; i < 3000; ++i) {  // long fields: every digit of huge and tiny values
        double x = 0;
        do x = std::bit_cast<double>(random()); while (!std::isfinite(x));
        const int decimals = uniform_int(0, 1100);
        check(x, decimals + uniform_int(1, 330), decimals);
    }
    EXPECT_EQ(failures, 0);
}

// The field from the double's bits by integer arithmetic, against the general path by
// std::to_chars, over millions of values and the places where digits change.
TEST(FixedField, ExactIntegerDigitsAgreeWithTheGeneralPath) {
    std::mt19937_64 random(20261215);
    const auto uniform_int = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int failures = 0;
    const auto check = [&](double x, int width, int decimals) {
        char fast[64];
        char general[64];
        ploskvin::textio::format_fixed(fast, x, width, decimals);
        ploskvin::textio::format_detail::format_fixed_general(general, x, width, decimals);
        const std::string_view got(fast, static_cast<std::size_t>(width));
        const std::string_view expected(general, static_cast<std::size_t>(width));
        if (got != expected && ++failures <= 10) {
            ADD_FAILURE() << hex(x) << " in F" << width << '.' << decimals << ": got \"" << got << "\", general path \""
                          << expected << "\"";
        }
    };
    const auto field_sizes = [&](double x) {
        const int decimals = uniform_int(0, 20);
        check(x, uniform_int(1, std::min(decimals + 24, 60)), decimals);
    };

    for (int i = 0; i < 1'000'000; ++i) {  // any finite double
        double x = 0;
        do x = std::bit_cast<double>(random()); while (!std::isfinite(x));
        field_sizes(x);
    }
    for (int i = 0; i < 1'000'000; ++i) {  // magnitudes the exact path covers, 2^-70 to 2^53
        const double x = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), uniform_int(-70, 53));
        field_sizes(x);
    }
    for (int i = 0; i < 1'000'000; ++i) {  // k / 2^j: at j - 1 decimals an odd k is a tie, at every position
        const int bits = uniform_int(1, 60);
        const double k = static_cast<double>(random() >> uniform_int(11, 63)) * (uniform_int(0, 1) ? 1 : -1);
        const double x = std::ldexp(k, -bits);
        const int decimals = std::min(uniform_int(0, 1) ? bits - 1 : uniform_int(0, bits), 20);
        check(x, uniform_int(1, 40), decimals);
    }
    for (int power = -22; power <= 22; ++power) {  // just below, at and just above each power of ten
        const double at = std::pow(10.0, power);
        for (const double x : {std::nextafter(at, 0.0), at, std::nextafter(at, infinity)}) {
            for (int decimals = 0; decimals <= 20; ++decimals) {
                for (int width = 1; width <= 45; ++width) {
                    check(x, width, decimals);
                    check(-x, width, decimals);
                    // Values that round up into the next power: 9.9996 in F7.3 is 10.000.
                    const double below = at - 0.5 * std::pow(10.0, -decimals);
                    check(below, width, decimals);
                    check(std::nextafter(below, infinity), width, decimals);
                }
            }
        }
    }
    for (int width = 1; width <= 30; ++width) {  // zeros of both signs and the largest exact magnitudes
        for (int decimals = 0; decimals <= 20; ++decimals) {
            for (const double x : {0.0, -0.0, 0x1p-68, -0x1p-69, 0x1p-70, 0x1.fffffffffffffp+51, 0x1p+52,
                                   -0x1.fffffffffffffp+52, 0x1p-1074, 999.989990234375, -0.0004}) {
                check(x, width, decimals);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// The digits of a field's decimals: every value of every count that the fixed-point steps
// write, against the digits taken one by one.
template <int Count>
int wrong_digits_of_every_value() {
    int wrong = 0;
    std::uint64_t limit = 1;
    for (int i = 0; i < Count; ++i) limit *= 10;
    char written[Count];
    char expected[Count];
    for (std::uint64_t value = 0; value < limit; ++value) {
        char* const begin = ploskvin::textio::format_detail::write_digits<Count>(written + Count, value);
        std::uint64_t rest = value;
        for (int i = Count - 1; i >= 0; --i, rest /= 10) expected[i] = static_cast<char>('0' + rest % 10);
        if (begin != written || std::memcmp(written, expected, Count) != 0) {
            if (++wrong <= 5) ADD_FAILURE() << Count << " digits of " << value;
        }
    }
    return wrong;
}

TEST(DecimalDigits, EveryValueOfEveryCount) {
    EXPECT_EQ(wrong_digits_of_every_value<1>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<2>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<3>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<4>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<5>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<6>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<7>(), 0);
    EXPECT_EQ(wrong_digits_of_every_value<8>(), 0);
}

TEST(FixedField, AppendsWithoutAllocatingOnceTheRecordHasGrown) {
    std::string record;
    record.reserve(200);
    const char* const storage = record.data();
    const std::size_t capacity = record.capacity();
    for (int i = 0; i < 1000; ++i) {
        record.clear();
        append_fixed(record, 46.05 + i, 11, 6);
        append_fixed(record, -1e300, 11, 6);
        append_fixed(record, infinity, 10, 4);
    }
    EXPECT_EQ(record.data(), storage);
    EXPECT_EQ(record.capacity(), capacity);
}

struct CharacterCase {
    std::string_view item;
    int width;
    std::string_view expected;
};

constexpr CharacterCase character_cases[] = {
    {"ABCDEF", 5, "ABCDE"},  // a 6-character name loses its sixth character
    {"T1    ", 5, "T1   "},  // a short name keeps the blanks of its 6-character item
    {" S", 2, " S"},         // the method tag
    {"ab", 5, "   ab"},      // right-aligned
    {"ab", 1, "a"},
    {"", 3, "   "},
    {"abc  ", 0, "abc  "},   // A without a width: the whole item, trailing blanks included
    {"", 0, ""},
};

TEST(CharacterField, TruncatesOrRightAligns) {
    for (const CharacterCase& c : character_cases) {
        // The field between two markers, so that a field that writes outside itself shows up too.
        std::string record = "|" + std::string(c.expected.size(), '?') + "|";
        char* const end = format_characters(record.data() + 1, c.item, static_cast<std::size_t>(c.width));
        EXPECT_EQ(end, record.data() + 1 + c.expected.size()) << '"' << c.item << "\" in A" << c.width;
        EXPECT_EQ(record, "|" + std::string(c.expected) + "|") << '"' << c.item << "\" in A" << c.width;
    }
}

// A sink that keeps every record handed to it, terminator included, and checks that the
// records of a request fill the room it gave them, each right behind the one before.
struct RecordSink {
    std::vector<std::string> records;
    std::string room;
    const char* next = nullptr;  // where the next record must begin
    bool filled() const { return next == room.data() + room.size(); }
    char* space(std::size_t bytes) {
        EXPECT_TRUE(records.empty() || filled()) << "the request before wrote fewer bytes than it asked room for";
        room.assign(bytes, '\0');
        next = room.data();
        return room.data();
    }
    void operator()(std::string_view record) {
        EXPECT_EQ(record.data(), next) << "a record outside the room or apart from the one before";
        EXPECT_LE(record.size(), static_cast<std::size_t>(room.data() + room.size() - next));
        next = record.data() + record.size();
        records.emplace_back(record);
    }
    ~RecordSink() { EXPECT_TRUE(records.empty() || filled()) << "the last request wrote fewer bytes than it asked room for"; }
};

TEST(ListOutput, OneBlankThenTheItems) {
    RecordSink sink;
    const std::string_view single_blank[] = {" "};
    format_list(sink, single_blank);
    const std::string_view several[] = {"Citam", " tocke ", "iz grida"};
    format_list(sink, several);
    format_list(sink, std::span<const std::string_view>());
    EXPECT_EQ(sink.records, (std::vector<std::string>{"  \r\n", " Citam tocke iz grida\r\n", " \r\n"}));
}

// The templates of the program, each with the bytes it must produce.
namespace templates = ploskvin::run::templates;

TEST(ProgramTemplates, ResultsHeader) {
    RecordSink sink;
    format_template<templates::results_header>(sink);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0], "  Tocka      Fi        Lamdba        N  Interpolacija\r\n");
    EXPECT_EQ(sink.records[0].size(), 53u + 2u);
    EXPECT_EQ(sink.records[1], "\r\n");
}

TEST(ProgramTemplates, ResultLine) {
    RecordSink sink;
    constexpr char name[] = "T1    ";
    format_template<templates::result_record>(sink, std::string_view(name, 6), 46.05, 14.51, 47.12345,
                                              std::string_view(" S"));
    format_template<templates::result_record>(sink, std::string_view("LJUBLJ"), -0.0002, -2000.0,
                                              static_cast<double>(999.99f), std::string_view(" B"));
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0], "  T1       46.050000  14.510000   47.1234      S\r\n");
    EXPECT_EQ(sink.records[1], "  LJUBL    -0.000200***********  999.9900      B\r\n");
    EXPECT_EQ(sink.records[0].size(), 48u + 2u);
    EXPECT_EQ(sink.records[1].size(), 48u + 2u);
}

TEST(ProgramTemplates, OutsideRecordOfTheResultsFile) {
    RecordSink sink;
    format_template<templates::outside_record>(sink, std::string_view("T9    "), 44.5, 12.25);
    format_template<templates::outside_record>(sink, std::string_view("T9    "), infinity, -infinity);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0], "  T9       44.500000  12.250000  Tocka zunaj grida - interpolacija ni mozna\r\n");
    EXPECT_EQ(sink.records[1], "  T9        Infinity  -Infinity  Tocka zunaj grida - interpolacija ni mozna\r\n");
    EXPECT_EQ(sink.records[0].size(), 75u + 2u);
}

TEST(ProgramTemplates, OutsideWarningOnTheConsole) {
    RecordSink sink;
    format_template<templates::outside_warning>(sink, std::string_view("T9    "), 44.5, 12.25);
    format_template<templates::outside_warning>(sink, std::string_view("T9    "), infinity, -infinity);
    format_template<templates::outside_warning>(sink, std::string_view("T9    "), quiet_nan, -quiet_nan);
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0], "  T9       44.500  12.250 --> Tocka zunaj grida - interpolacija ni mozna!\r\n");
    EXPECT_EQ(sink.records[1], "  T9     Infinity    -Inf --> Tocka zunaj grida - interpolacija ni mozna!\r\n");
    EXPECT_EQ(sink.records[2], "  T9          NaN     NaN --> Tocka zunaj grida - interpolacija ni mozna!\r\n");
    EXPECT_EQ(sink.records[0].size(), 73u + 2u);
}

TEST(ProgramTemplates, SplineWarningTakesTwoRecords) {
    RecordSink sink;
    format_template<templates::spline_warning>(sink, std::string_view("AB    "), 45.9996, -0.0002);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0], "  AB     46.000 -0.000 --> Spline interpolacija nemogoca - \r\n");
    EXPECT_EQ(sink.records[1], "  tocka prevec blizu grida - gre bilinearna\r\n");
    EXPECT_EQ(sink.records[0].size(), 59u + 2u);
    EXPECT_EQ(sink.records[1].size(), 43u + 2u);
}

TEST(ProgramTemplates, FileNamePromptsFollowAnEmptyRecord) {
    RecordSink sink;
    format_template<templates::points_prompt>(sink);
    format_template<templates::results_prompt>(sink);
    EXPECT_EQ(sink.records, (std::vector<std::string>{"\r\n", "  Podaj ime in podaljsek VHODNE datoteke:  \r\n",
                                                      "\r\n", "  Podaj ime in podaljsek IZHODNE datoteke:  \r\n"}));
}

TEST(ProgramTemplates, ResultLinesGoStraightIntoTheBlockWithoutAllocating) {
    // A sink like a unit's output block: each request's records are written where it says.
    struct BlockSink {
        std::array<char, 8192> block{};
        std::size_t held = 0;
        char* space(std::size_t bytes) {
            EXPECT_LE(bytes, block.size() - held);
            return block.data() + held;
        }
        void operator()(std::string_view record) {
            EXPECT_EQ(record.data(), block.data() + held) << "the record was written elsewhere and copied";
            held += record.size();
        }
    };
    static BlockSink sink;
    const std::size_t before = ploskvin::testing::allocation_count();
    for (int i = 0; i < 100; ++i) {
        // Now and then a value that only the general path writes.
        const double n = i % 10 == 0 ? -infinity : 47.25 + i;
        format_template<templates::result_record>(sink, std::string_view("T1    "), 45.0 + i * 1e-3, 14.51, n,
                                                         std::string_view(" S"));
    }
    EXPECT_EQ(ploskvin::testing::allocation_count() - before, 0u);
    ASSERT_EQ(sink.held, 100u * 50u);
    EXPECT_EQ(std::string_view(sink.block.data(), 100), "  T1       45.000000  14.510000 -Infinity      S\r\n"
                                                        "  T1       45.001000  14.510000   48.2500      S\r\n");
}

// How templates execute, apart from the program's own.

TEST(TemplateExecution, BlankSkipsWriteOnlyBeforeSomethingInTheSameRecord) {
    RecordSink sink;
    format_template<"(A,3X)">(sink, std::string_view("ab"));
    format_template<"(A,3X,/,2X,A)">(sink, std::string_view("ab"), std::string_view("cd"));
    format_template<"(3X,2x,'x',1X)">(sink);
    format_template<"(2X,'')">(sink);  // an empty literal still places the pending blanks
    EXPECT_EQ(sink.records,
              (std::vector<std::string>{"ab\r\n", "ab\r\n", "  cd\r\n", "     x\r\n", "  \r\n"}));
}

TEST(TemplateExecution, RecordEndsAndEmptyRecords) {
    RecordSink sink;
    format_template<"()">(sink);
    format_template<"(//)">(sink);
    format_template<"('a'/'b')">(sink);
    format_template<"('a',/,/,'b',/)">(sink);
    EXPECT_EQ(sink.records, (std::vector<std::string>{"\r\n", "\r\n", "\r\n", "\r\n", "a\r\n", "b\r\n", "a\r\n",
                                                      "\r\n", "b\r\n", "\r\n"}));
}

TEST(TemplateExecution, SyntaxFreedoms) {
    RecordSink sink;
    format_template<"(  2 x , a 3 ,\t3 f 5 . 1 , ' it''s ''' ,'''')">(sink, std::string_view("abcd"), 1.25,
                                                                       -1.35, 0x1.8p+1);
    format_template<"('' ,A)">(sink, std::string("text"));
    format_template<"(F4.0,A2)">(sink, 2.5, "xyz");
    EXPECT_EQ(sink.records,
              (std::vector<std::string>{"  abc  1.2 -1.4  3.0 it's ''\r\n", "text\r\n", "  2.xy\r\n"}));
}

TEST(TemplateExecution, RepeatCountsExpandToSeveralFields) {
    RecordSink sink;
    format_template<"(12F3.0)">(sink, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0);
    EXPECT_EQ(sink.records, (std::vector<std::string>{" 0. 1. 2. 3. 4. 5. 6. 7. 8. 9.10.11.\r\n"}));
}

// Templates are checked when the program compiles; measure_template is the same
// check, callable here at run time.

struct WellFormedCase {
    std::string_view text;
    std::size_t elements;
    std::size_t data_elements;
};

constexpr WellFormedCase well_formed_cases[] = {
    {"(2X,'Tocka',6x,'Fi',8x,'Lamdba',8x,'N',2x,                  'Interpolacija',/)", 11, 0},
    {"(2X,A5,2X,2f11.6,f10.4,5X,A2)", 8, 5},
    {"(/,'  Podaj ime in podaljsek VHODNE datoteke:  ')", 2, 0},
    {"()", 0, 0},
    {"  ( A ) ", 1, 1},
    {"(A/A)", 3, 2},
    {"(/,/)", 2, 0},
    {"(A,/,A)", 3, 2},
    {"(3f5.0,A1)", 4, 4},
    {"('a,b)/(')", 1, 0},  // commas, slashes and parentheses inside a literal are text
    {"(F1.0)", 1, 1},
};

TEST(TemplateCheck, AcceptsWellFormedTemplates) {
    for (const WellFormedCase& c : well_formed_cases) {
        const auto sizes = measure_template(c.text);
        EXPECT_EQ(sizes.error, TemplateError::none) << c.text;
        EXPECT_EQ(sizes.elements, c.elements) << c.text;
        EXPECT_EQ(sizes.data_elements, c.data_elements) << c.text;
    }
}

struct MalformedCase {
    std::string_view text;
    TemplateError error;
};

constexpr MalformedCase malformed_cases[] = {
    {"", TemplateError::template_must_begin_with_open_parenthesis},
    {"2X,A)", TemplateError::template_must_begin_with_open_parenthesis},
    {"(2X,A", TemplateError::template_not_closed_by_parenthesis},
    {"(A,'x)", TemplateError::literal_not_closed_by_apostrophe},
    {"('it''s)", TemplateError::literal_not_closed_by_apostrophe},
    {"(A)A", TemplateError::text_after_closing_parenthesis},
    {"(A))", TemplateError::text_after_closing_parenthesis},
    {"(,A)", TemplateError::element_missing_before_comma},
    {"(A,,A)", TemplateError::element_missing_before_comma},
    {"(A,)", TemplateError::element_missing_after_comma},
    {"(/,)", TemplateError::element_missing_after_comma},
    {"(2X'a')", TemplateError::comma_missing_between_elements},
    {"(A5 F7.3)", TemplateError::comma_missing_between_elements},
    {"('a'A)", TemplateError::comma_missing_between_elements},
    {"(X)", TemplateError::blank_skip_needs_count},
    {"(0X)", TemplateError::count_must_be_positive},
    {"(0F7.3)", TemplateError::count_must_be_positive},
    {"(2A5)", TemplateError::count_allowed_only_before_X_and_F},
    {"(2'a')", TemplateError::count_allowed_only_before_X_and_F},
    {"(2/)", TemplateError::count_allowed_only_before_X_and_F},
    {"(A0)", TemplateError::width_must_be_positive},
    {"(F0.0)", TemplateError::width_must_be_positive},
    {"(F)", TemplateError::fixed_field_needs_width_point_and_decimals},
    {"(F7)", TemplateError::fixed_field_needs_width_point_and_decimals},
    {"(F7.)", TemplateError::fixed_field_needs_width_point_and_decimals},
    {"(F.3)", TemplateError::fixed_field_needs_width_point_and_decimals},
    {"(F2000000.3)", TemplateError::number_too_large},
    {"(99999999999X)", TemplateError::number_too_large},
    {"(I5)", TemplateError::unknown_element},
    {"(E12.4)", TemplateError::unknown_element},
    {"((A))", TemplateError::unknown_element},
    {"(\"a\")", TemplateError::unknown_element},
};

TEST(TemplateCheck, RejectsMalformedTemplatesWithTheirReason) {
    for (const MalformedCase& c : malformed_cases) {
        EXPECT_EQ(measure_template(c.text).error, c.error) << c.text;
    }
}

}  // namespace
