#include "ploskvin-prep/text_scan.hpp"

#include <algorithm>
#include <charconv>

namespace ploskvin::prep {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_value_separator(char c) { return c == ',' || c == ';'; }
constexpr bool ends_token(char c) { return is_white(c) || is_value_separator(c) || c == '/'; }
constexpr bool is_quote(char c) { return c == '\'' || c == '"'; }

// Offset just after the quoted text that starts at `at` (a doubled quote stays inside).
std::size_t after_quoted(std::string_view text, std::size_t at) {
    const char quote = text[at];
    for (std::size_t k = at + 1; k < text.size(); ++k) {
        if (text[k] != quote) continue;
        if (k + 1 < text.size() && text[k + 1] == quote) {
            ++k;
            continue;
        }
        return k + 1;
    }
    return text.size();
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) {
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

std::size_t count_values(std::string_view text) {
    std::size_t values = 0;
    bool after_separator = false;  // a comma or semicolon with no value after it yet
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (is_white(c)) {
            ++at;
        } else if (c == '/') {
            break;
        } else if (is_value_separator(c)) {
            if (after_separator) ++values;  // two separators in a row: a null value between
            after_separator = true;
            ++at;
        } else {
            after_separator = false;
            const std::size_t start = at;
            if (is_quote(c)) {
                at = after_quoted(text, at);
            } else {
                while (at < text.size() && !ends_token(text[at])) ++at;
            }
            // r*value and r* stand for r values.
            const std::string_view token = text.substr(start, at - start);
            const std::size_t star = token.find('*');
            std::size_t repeat = 1;
            if (star != std::string_view::npos && star > 0 &&
                std::all_of(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(star), is_digit)) {
                std::from_chars(token.data(), token.data() + star, repeat);
            }
            values += repeat;
        }
    }
    return values;
}

std::size_t decimal_comma(std::string_view text) {
    for (std::size_t at = 1; at + 1 < text.size(); ++at) {
        if (text[at] == ',' && is_digit(text[at - 1]) && is_digit(text[at + 1])) return at;
    }
    return std::string_view::npos;
}

std::size_t list_ending_slash(std::string_view text) {
    std::size_t at = 0;
    bool token_start = true;
    while (at < text.size()) {
        const char c = text[at];
        if (token_start && is_quote(c)) {
            at = after_quoted(text, at);
            token_start = false;
            continue;
        }
        if (c == '/') return at;
        token_start = ends_token(c);
        ++at;
    }
    return std::string_view::npos;
}

}  // namespace ploskvin::prep
