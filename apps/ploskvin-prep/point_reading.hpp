// The points file read as the program reads it, one point record at a time, with what each
// read got: which items received a value, and where the record lies in the file; and what
// any record, a point or a grid row, holds as the program's reader splits it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grid/points.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace ploskvin::prep {

struct PointRead {
    textio::Outcome outcome;
    std::array<bool, 3> received{};  // name, latitude, longitude
    std::array<textio::ByteSpan, 3> values{};  // the bytes of the value each received
    std::uint64_t first_byte = 0;    // the record's first byte that is not a blank or line end
    std::uint64_t end_byte = 0;      // just past the last byte the read took
};

class PointReading {
public:
    explicit PointReading(std::string_view bytes);
    // The next read into `point`, exactly as the program's: items that receive no value keep
    // what they held.
    PointRead next(grid::PointRecord& point);

private:
    textio::ByteSource source_;
    textio::ValueTextRoom reader_;
};

// The values of a record as the program's reader splits them, each taken as a text: up to
// `at_most` places, each either a value's whole text or no value (an empty place between
// separators); a slash ends them. Only the record's first 64 KiB are looked at. For naming
// what a record holds, never for its values.
struct RecordValue {
    bool received = false;
    std::string text;
};
std::vector<RecordValue> record_values(std::string_view record, std::size_t at_most);
// How many places record_values() gives, without keeping their texts.
std::size_t record_value_count(std::string_view record, std::size_t at_most);

// The first comma after the first `skipped` bytes that stands between two digits, as a
// spreadsheet's decimal comma does, with the digits on both sides of it ("46,0511"); empty
// when no comma does.
std::string_view decimal_comma(std::string_view text, std::size_t skipped = 0);
// What such a comma does to the reading: "a decimal comma? '46,0511' reads as two values; ...".
std::string decimal_comma_finding(std::string_view digits);

// The name as a points file must hold it before `coordinates` ("46.05 14.5", which the
// program reads as `lat` and `lon`): as it is when the program reads the record back as that
// name (its first 6 bytes) and those coordinates and nothing more and the name is no decimal
// number, else between apostrophes (an apostrophe inside doubled).
std::string written_name(const std::string& name, std::string_view coordinates, double lat, double lon);

// True when `text` as a whole is a number the program reads; `value` is then that number.
using textio::reads_as_number;

// Offset of the first byte in [from, to) that is neither a blank nor a line end, or `to`.
std::size_t first_non_white(std::string_view text, std::size_t from, std::size_t to);
// Offset of the last byte in [from, to) that is neither a blank nor a line end, or `to`.
std::size_t last_non_white(std::string_view text, std::size_t from, std::size_t to);
// Offset of the start of the line that holds the byte at `offset`.
std::size_t line_start(std::string_view text, std::size_t offset);
// Offset of the start of the next line after the byte at `offset`, or the end of the text.
std::size_t next_line_start(std::string_view text, std::size_t offset);

}  // namespace ploskvin::prep
