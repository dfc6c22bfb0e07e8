// Free-format (list-directed) input: one item list read from a byte source.
//
// Values are separated by blanks, line ends, commas or semicolons; a slash ends
// the list; an item that receives no value keeps its content; one read may
// span several lines and skips the rest of its last line. Lines end as
// line_ends.hpp says.
//
// The reader in layers: byte_classes.hpp and line_ends.hpp class the bytes;
// number_text.hpp reads number texts and converts them; list_scanner.hpp turns bytes
// into tokens; the list rules (freeformat.cpp) give the tokens to the items. Records of
// the common plain shape are read from the bytes at hand in one go (plain_record.hpp):
// read_list below is the one place that tries them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "textio/byte_source.hpp"
#include "textio/list_item.hpp"
#include "textio/outcome.hpp"
#include "textio/plain_record.hpp"

namespace ploskvin::textio {

// Room for the value texts of the scanner, kept between reads so that a read allocates
// nothing once it has grown to the longest value seen.
struct ValueTextRoom {
    std::string bytes;
    ValueTextRoom() { bytes.reserve(300); }
};

// read_list without its fast path for plain records: the scanner alone, which every record
// that is not plain goes to. For tests that hold the two side by side.
Outcome read_list_by_scanner(ByteSource& source, std::span<const ListItem> items, ValueTextRoom& room,
                             ListReport* report = nullptr);

// Reads one item list. Returns done, the end of the file, or a failure with its kind and
// item; items handled before a failure or the end of the file keep what they received.
// With a report, also tells what the read read, whatever its outcome.
inline Outcome read_list(ByteSource& source, std::span<const ListItem> items, ValueTextRoom& room,
                         ListReport* report = nullptr) {
    const std::span<const char> ahead = source.ahead();
    const std::size_t length = report == nullptr ? read_plain_record(ahead, items)
                                                 : read_plain_record(ahead, items, source.consumed(), *report);
    if (length != 0) [[likely]] {
        source.skip_ahead(length);
        return Outcome::done();
    }
    return read_list_by_scanner(source, items, room, report);
}

// True when `text` as a whole is one value that read_list reads as a number (a text of one
// value: no separator, quote or line end in it); `value` is then that number, else untouched.
bool reads_as_number(std::string_view text, double& value);

}  // namespace ploskvin::textio
