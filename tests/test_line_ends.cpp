// Where lines end: a line feed, a carriage return and line feed, a carriage return alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/byte_source.hpp"
#include "textio/line_ends.hpp"

namespace {

using ploskvin::textio::ByteSource;
using ploskvin::textio::line_end_length;
using ploskvin::textio::LineNumbers;

std::span<const char> bytes_of(std::string_view text) { return {text.data(), text.size()}; }

TEST(LineEnds, LengthAtEachByte) {
    struct Case {
        std::string_view bytes;
        std::vector<std::size_t> lengths;  // at each byte
    };
    const std::vector<Case> cases{
        {"a\nb", {0, 1, 0}},
        {"a\r\nb", {0, 2, 1, 0}},  // the line feed of a pair read on its own is a line end too
        {"a\rb", {0, 1, 0}},
        {"\r\r\n", {1, 2, 1}},
        {"\n\r", {1, 1}},  // a carriage return as the last byte stands alone
        {"\t \x0b\x0c", {0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        for (std::size_t at = 0; at < test.bytes.size(); ++at) {
            EXPECT_EQ(line_end_length(bytes_of(test.bytes), at), test.lengths[at])
                << "byte " << at << " of \"" << std::string(test.bytes) << "\"";
        }
    }
}

TEST(LineEnds, LineNumbersOfOffsets) {
    // Lines: "ab" LF, "c" CR LF, "" CR, "d" CR CR LF -> "d" CR, "" CR LF, then "e" without an end.
    const std::string_view file = "ab\nc\r\n\rd\r\r\ne";
    const LineNumbers lines(bytes_of(file));
    const std::vector<std::size_t> expected{1, 1, 1, 2, 2, 2, 3, 4, 4, 5, 5, 6};
    for (std::size_t offset = 0; offset < file.size(); ++offset) {
        EXPECT_EQ(lines.line_of(offset), expected[offset]) << "offset " << offset;
    }
    EXPECT_EQ(lines.line_of(file.size()), 6u);
    EXPECT_EQ(LineNumbers(bytes_of("a\n")).line_of(2), 2u) << "past a last line end: the next line";
    EXPECT_EQ(LineNumbers(bytes_of("")).line_of(0), 1u);
}

TEST(LineEnds, FoldedOneByteAtATime) {
    // Every line end comes out as one line feed; the line feed of a pair is taken with it.
    const std::string_view input = "a\r\nb\rc\nd\r\r\n";
    ByteSource source(bytes_of(input));
    std::string folded;
    std::vector<std::size_t> consumed;
    for (int c = 0; (c = ploskvin::textio::fold_line_end(source, source.take())) != ByteSource::end;) {
        folded += static_cast<char>(c);
        consumed.push_back(source.consumed());
    }
    EXPECT_EQ(folded, "a\nb\nc\nd\n\n");
    EXPECT_EQ(consumed, (std::vector<std::size_t>{1, 3, 4, 5, 6, 7, 8, 9, 11}));
}

}  // namespace
