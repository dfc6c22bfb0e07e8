// Looking at the bytes of a text the way a user sees them: in lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ploskvin::prep {

// Line numbers of byte offsets. A line ends at a line feed, at a carriage return and line
// feed together, or at a carriage return that no line feed follows, as records do.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    // The line (from 1) that holds the byte at `offset`; the line feed of a CR LF pair
    // belongs to the line it ends.
    std::size_t line_of(std::size_t offset) const;
    std::size_t line_count() const { return starts_.size(); }
    // Offset of the first byte of line `line` (from 1).
    std::size_t start_of(std::size_t line) const { return starts_[line - 1]; }

private:
    std::vector<std::size_t> starts_;
};

// Blanks and line ends, which never hold a value.
constexpr bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Offset of the first byte in [from, to) that is not white, or `to`.
std::size_t first_non_white(std::string_view text, std::size_t from, std::size_t to);
// Offset of the last byte in [from, to) that is not white, or `to` when there is none.
std::size_t last_non_white(std::string_view text, std::size_t from, std::size_t to);

}  // namespace ploskvin::prep
