#include "grid/grid_file.hpp"

#include <charconv>
#include <system_error>

namespace ploskvin::grid::file {

namespace {

// Shortest fixed-point text of x that reads back to the same number of its type.
template <class Real>
void append_shortest(std::string& text, Real x) {
    char digits[400];  // room for the longest fixed-point double
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::fixed);
    (void)error;  // the buffer holds any double in fixed point
    text.append(digits, end);
}

// What the program makes of a value text: the nearest double, then the nearest float.
bool reads_back_as(const std::string& text, std::size_t from, float value) {
    double read = 0;
    const auto [end, error] = std::from_chars(text.data() + from, text.data() + text.size(), read);
    return error == std::errc() && end == text.data() + text.size() && static_cast<float>(read) == value;
}

}  // namespace

void append_value(std::string& text, float value) {
    const std::size_t from = text.size();
    append_shortest(text, value);
    // The shortest float text goes through a double on reading; should that ever round
    // differently, the double's own shortest text is exact for any float.
    if (!reads_back_as(text, from, value)) {
        text.resize(from);
        append_shortest(text, static_cast<double>(value));
    }
}

void append_bound(std::string& text, double bound) {
    const std::size_t from = text.size();
    append_shortest(text, bound);
    const std::string_view written(text.data() + from, text.size() - from);
    if (written.find_first_of(".ni") == std::string_view::npos) text += ".0";  // not for inf, nan
}

std::string grid_text(const GridStore& grid) {
    std::string text;
    text.reserve(static_cast<std::size_t>(rows) * columns * 9 + 64);
    const std::array<double, bounds_count> bounds = bounds_in_file_order(grid);
    for (std::size_t k = 0; k < bounds.size(); ++k) {
        if (k > 0) text += ' ';
        append_bound(text, bounds[k]);
    }
    text += '\n';
    for_each_node_in_file_order([&](std::int32_t row, std::int32_t column, bool ends_line) {
        append_value(text, grid.at(row, column));
        text += ends_line ? '\n' : ' ';
    });
    return text;
}

}  // namespace ploskvin::grid::file
