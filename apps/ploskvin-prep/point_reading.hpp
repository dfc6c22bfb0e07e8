// The points file read as the program reads it, one point record at a time, with what each
// read got: which items received a value, and where the record lies in the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace ploskvin::prep {

inline constexpr std::size_t name_kept = 6;   // bytes of a name the program keeps
inline constexpr std::size_t name_shown = 5;  // bytes of it the results show

// The point as the program holds it after a read: items that received no value keep what
// they held (at first a blank name and zero coordinates).
struct HeldPoint {
    std::array<char, name_kept> name{' ', ' ', ' ', ' ', ' ', ' '};
    double lat = 0;  // degrees
    double lon = 0;
};

struct PointRead {
    textio::Outcome outcome;
    std::array<bool, 3> received{};  // name, latitude, longitude
    std::uint64_t first_byte = 0;    // the record's first byte that is not a blank or line end
    std::uint64_t end_byte = 0;      // just past the last byte the read took
};

class PointReading {
public:
    explicit PointReading(std::string_view bytes);
    // The next read into `point`, exactly as the program's.
    PointRead next(HeldPoint& point);

private:
    std::string_view bytes_;
    textio::ByteSource source_;
    textio::ListReader reader_;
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

// True when `text` as a whole is a number the program reads; `value` is then that number.
bool reads_as_number(std::string_view text, double& value);

}  // namespace ploskvin::prep
