// The items of a free-format read and what a read reports about them: the caller's side
// of the reader, shared by the list rules (freeformat.hpp), the scanner (list_scanner.hpp)
// and the plain path (plain_record.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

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

// Bytes of the source, as source offsets (ByteSource::consumed() counts them): [first, end).
struct ByteSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

// What one item received in a read.
struct ItemReport {
    bool received = false;        // the item got a value in this read (its own or a repeated one)
    std::size_t text_length = 0;  // a text item that received a value: the whole text's length in
                                  // bytes before it was cut or padded to the item
    ByteSpan value;               // an item that received a value: the bytes of that value as
                                  // written (a repeated value's, with its repeat count; a
                                  // delimited text's, with its quotes)
};

// What a read read, for callers that check files and name where something stands.
struct ListReport {
    std::span<ItemReport> items;   // the caller's storage, at least one per item; the read sets
                                   // the entry of every item
    std::uint64_t first_byte = 0;  // source offset of the first byte of the read that is neither
                                   // a blank nor a line end: its first value, separator or
                                   // slash; where the file ended if the read met none
    std::uint64_t end_byte = 0;    // source offset just past the last byte the read took
};

}  // namespace ploskvin::textio
