// Free-format (list-directed) input: one item list read from a byte source.
//
// Values are separated by blanks, line ends, commas or semicolons; a slash ends
// the list; an item that receives no value keeps its content; one read may
// span several lines and skips the rest of its last line. Lines end as
// line_ends.hpp says.
//
// The reader in layers: byte_classes.hpp and line_ends.hpp class the bytes;
// number_text.hpp reads number texts and converts them; list_scanner.hpp turns bytes
// into tokens; the list rules here give the tokens to the items. Records of the
// common plain shape are read from the bytes at hand in one go (plain_record.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

    // A text item receives a text: its first `length` bytes, padded with blanks.
    void give_text(std::string_view value) const {
        const std::size_t kept = std::min(value.size(), length);
        if (kept >= 4 && kept <= 8) {
            // A name's usual length: two overlapping four-byte copies, no call.
            std::memcpy(text, value.data(), 4);
            std::memcpy(text + kept - 4, value.data() + kept - 4, 4);
        } else {
            std::copy_n(value.data(), kept, text);
        }
        std::fill(text + kept, text + length, ' ');
    }
};

// What one item received in a read.
struct ItemReport {
    bool received = false;        // the item got a value in this read (its own or a repeated one)
    std::size_t text_length = 0;  // a text item that received a value: the whole text's length in
                                  // bytes before it was cut or padded to the item
};

// What a read read, for callers that check files and name where something stands.
struct ListReport {
    std::span<ItemReport> items;   // the caller's storage, at least one per item; the read sets
                                   // the entry of every item
    std::uint64_t first_byte = 0;  // source offset (as ByteSource::consumed() counts) of the
                                   // first byte of the read that is neither a blank nor a line
                                   // end: its first value, separator or slash; where the file
                                   // ended if the read met none
    std::uint64_t end_byte = 0;    // source offset just past the last byte the read took
};

// Work space kept between reads so that a read allocates nothing once the
// buffer has grown to the longest value seen.
struct ListReader {
    std::string value_text;
    ListReader() { value_text.reserve(300); }
};

// Reads one item list. Returns done, the end of the file, or a failure with its reason
// text; items handled before a failure or the end of the file keep what they received.
// With a report, also tells what the read read, whatever its outcome.
Outcome read_list(ByteSource& source, std::span<const ListItem> items, ListReader& reader,
                  ListReport* report = nullptr);

// read_list without its fast path for plain records: the scanner alone, which every record
// that is not plain goes to. For a caller that has tried the plain path itself, and for
// tests that hold the two side by side.
Outcome read_list_by_scanner(ByteSource& source, std::span<const ListItem> items, ListReader& reader,
                             ListReport* report = nullptr);

}  // namespace ploskvin::textio
