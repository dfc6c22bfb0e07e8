// Free-format (list-directed) input: one item list read from a byte source.
//
// Values are separated by blanks, line ends, commas or semicolons; a slash ends
// the list; an item that receives no value keeps its content; one read may
// span several lines and skips the rest of its last line. A line ends at a line
// feed, a carriage return and line feed, or a carriage return alone.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "textio/byte_source.hpp"
#include "textio/outcome.hpp"

namespace ploskvin::textio {

// One item of a list: a double, or a text of fixed length that is blank-padded.
struct ListItem {
    enum class Kind { real, text };
    Kind kind = Kind::real;
    double* real = nullptr;
    char* text = nullptr;
    std::size_t length = 0;

    static ListItem of(double& value) { return {Kind::real, &value, nullptr, 0}; }
    static ListItem of(std::span<char> text) { return {Kind::text, nullptr, text.data(), text.size()}; }
};

// Work space kept between reads so that a read allocates nothing once the
// buffer has grown to the longest value seen.
struct ListReader {
    std::string value_text;
    std::string saved_text;  // the text that the later items of a repeat count receive
    ListReader() {
        value_text.reserve(300);
        saved_text.reserve(300);
    }
};

// Converts a number text in the reader's normalised form (an optional sign, digits with at
// most one period, then optionally e, a sign and digits) to the nearest double, ties to even;
// beyond the range of a double an infinity or a zero of the text's sign. Raises no
// floating-point flag but inexact. False for a text without a digit before its exponent.
bool convert_number_text(std::string_view text, double& value);

// Reads one item list. Returns done, the end of the file, or a failure with its reason
// text; items handled before a failure or the end of the file keep what they received.
Outcome read_list(ByteSource& source, std::span<const ListItem> items, ListReader& reader);

namespace detail {
// read_list without its fast path for plain records: the byte-by-byte state machine alone,
// which every record that is not plain goes to. For tests that hold the two side by side.
Outcome read_list_byte_by_byte(ByteSource& source, std::span<const ListItem> items, ListReader& reader);
}  // namespace detail

}  // namespace ploskvin::textio
