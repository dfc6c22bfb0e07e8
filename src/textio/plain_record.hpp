// The common record shape, read straight from the bytes at hand.
//
// Values separated by blanks, tabs and line ends: names that begin with no digit, quote or
// separator, and plain decimal numbers (a sign, digits, one period); after the last value
// only blanks up to the line end. Read this way, every such record gives what the scanner
// gives. At the first other byte, or when the record runs past the bytes at hand, the
// record is left to the scanner, which reads it from its start; the items that had their
// values by then hold what the scanner gives them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "textio/list_item.hpp"

namespace ploskvin::textio {

// Reads a plain record from the start of `bytes` into the items and returns its length with
// its line end; 0 when the record is not plain or runs past the bytes (the items read by
// then hold the values the scanner gives them too).
std::size_t read_plain_record(std::span<const char> bytes, std::span<const ListItem> items);
// The same, and tells the report what it read; `bytes` stand at source offset `offset`. The
// report is left alone when the record is not plain.
std::size_t read_plain_record(std::span<const char> bytes, std::span<const ListItem> items, std::uint64_t offset,
                              ListReport& report);

}  // namespace ploskvin::textio
