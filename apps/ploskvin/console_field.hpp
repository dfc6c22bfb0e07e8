// The console answers: one record read as a character field of a given width.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "textio/byte_source.hpp"
#include "textio/outcome.hpp"

namespace ploskvin::run {

inline constexpr std::size_t whole_record = std::numeric_limits<std::size_t>::max();

// Reads one record as a field of up to `width` bytes into `field` (the bytes taken, without
// the record end). A record ends at a line end (textio/line_ends.hpp); a last line
// without a line end is an ordinary record. The rest of a record longer than the field is
// skipped. At the end of the input before any byte of the record: the end-of-file outcome,
// `field` unchanged.
textio::Outcome read_field(textio::ByteSource& source, std::size_t width, std::string& field);

}  // namespace ploskvin::run
