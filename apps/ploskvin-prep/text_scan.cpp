/*
 * Records where each line starts in one pass, so that a byte offset becomes a line number by
 * binary search.
 */
#include "ploskvin-prep/text_scan.hpp"

#include <algorithm>

namespace ploskvin::prep {

LineIndex::LineIndex(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
            // A line end on the last byte opens no further line: "a\n" has one line, and so has an
            // empty text.
            if (at + 1 < text.size()) starts_.push_back(at + 1);
        }
    }
}

std::size_t LineIndex::line_of(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::size_t first_non_white(std::string_view text, std::size_t from, std::size_t to) {
    while (from < to && is_white(text[from])) ++from;
    return from;
}

std::size_t last_non_white(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t at = to; at > from; --at) {
        if (!is_white(text[at - 1])) return at - 1;
    }
    return to;
}

}  // namespace ploskvin::prep
