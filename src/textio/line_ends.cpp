/*
 * Collects the line starts in one pass, in ascending order, so that each lookup is a binary
 * search.
 */
#include "textio/line_ends.hpp"

#include <algorithm>

namespace ploskvin::textio {

LineNumbers::LineNumbers(std::span<const char> whole_file) {
    for (std::size_t at = 0; at < whole_file.size(); ++at) {
        const std::size_t length = line_end_length(whole_file, at);
        if (length == 0) continue;
        // Steps onto the line feed of a two-byte line end, which would otherwise count as a second
        // one.
        at += length - 1;
        later_line_starts_.push_back(at + 1);
    }
}

std::size_t LineNumbers::line_of(std::uint64_t offset) const {
    const auto later = std::upper_bound(later_line_starts_.begin(), later_line_starts_.end(), offset);
    return static_cast<std::size_t>(later - later_line_starts_.begin()) + 1;
}

}  // namespace ploskvin::textio
