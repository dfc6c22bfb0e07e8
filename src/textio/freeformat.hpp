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

// Reads one item list. Returns done, the end of the file, or a failure with its reason
// text; items handled before a failure or the end of the file keep what they received.
Outcome read_list(ByteSource& source, std::span<const ListItem> items, ListReader& reader);

}  // namespace ploskvin::textio
