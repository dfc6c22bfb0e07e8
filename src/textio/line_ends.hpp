// Where lines end: at a line feed, at a carriage return and line feed together (one line
// end), or at a carriage return alone, as old editors end lines. Every reader of lines
// takes this rule from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "textio/byte_source.hpp"

namespace ploskvin::textio {

inline constexpr char line_feed = '\n';
inline constexpr char carriage_return = '\r';

// The length of the line end that starts at `at` (< last): 0 for none, 1 for a line feed or
// a carriage return alone, 2 for a carriage return and line feed. A carriage return at `last`
// counts as alone, so a reader of bytes that may go on beyond `last` treats it with care.
constexpr std::size_t line_end_length(const char* at, const char* last) {
    if (*at == line_feed) return 1;
    if (*at != carriage_return) return 0;
    return last - at >= 2 && at[1] == line_feed ? 2 : 1;
}
constexpr std::size_t line_end_length(std::span<const char> bytes, std::size_t at) {
    return line_end_length(bytes.data() + at, bytes.data() + bytes.size());
}

// For a reader that takes one byte at a time: `taken` is the byte just taken from `source`.
// Gives every line end as one line feed; a carriage return takes the line feed after it
// along. The source may not have that byte yet (the console): it is then dropped when it
// comes, so that the reader does not wait for it and hold back what the program shows next.
inline int fold_line_end(ByteSource& source, int taken) {
    if (taken != carriage_return) [[likely]]
        return taken;
    source.drop_next_if(line_feed);
    return line_feed;
}

// The line numbers of a whole file, for messages that name where something stands.
class LineNumbers {
public:
    explicit LineNumbers(std::span<const char> whole_file);
    // The line (from 1) that holds the byte at `offset`; a line end belongs to the line it
    // ends. An offset at or past the end of the file: the line after the last line end.
    std::size_t line_of(std::uint64_t offset) const;

private:
    std::vector<std::uint64_t> later_line_starts_;  // where lines 2, 3, ... begin
};

}  // namespace ploskvin::textio
