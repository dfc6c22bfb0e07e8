// GURS's "XYZ ASCII Grid": one node a line, longitude, latitude and value (degrees, degrees,
// metres) separated by blanks or tabs, the nodes of a regular grid in rows. The coordinates
// are written to a few decimals (30" as 0.008333), so the grid is found from the file: its
// extremes are its bounds, the usual distance between neighbouring coordinates tells how many
// steps lie between them, and every node must then lie on the grid within
// xyz_snap_tolerance_degrees. Every node of the grid must be given, once.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ploskvin-prep/surfaces/surface.hpp"
#include "ploskvin-prep/surfaces/surface_reading.hpp"

namespace ploskvin::prep::surfaces::detail {

namespace {

// As for a GeoTIFF: a national surface has under a million nodes, and a file that claims a
// grid of more than 16 million is not one (nor is memory given to it).
constexpr std::uint64_t max_nodes = std::uint64_t{1} << 24;

struct XyzNode {
    double longitude = 0;  // degrees
    double latitude = 0;   // degrees
    float value = 0;       // metres
    std::size_t line = 0;  // from 1
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line's words (at most 4 are looked at: a fourth makes the line bad anyway).
std::size_t split_words(std::string_view line, std::string_view (&words)[4]) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < 4) {
        while (at < line.size() && is_blank(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        const std::size_t start = at;
        while (at < line.size() && !is_blank(line[at])) {
            ++at;
        }
        words[count++] = line.substr(start, at - start);
    }
    return count;
}

// A decimal number, the whole word: an optional sign, digits with an optional point, an
// optional exponent. No infinity or NaN (std::from_chars would take them).
template <class T>
std::optional<T> number(std::string_view word) {
    if (word.starts_with('+')) {
        word.remove_prefix(1);
    }
    const std::string_view unsigned_part = word.starts_with('-') ? word.substr(1) : word;
    if (unsigned_part.empty() || !((unsigned_part[0] >= '0' && unsigned_part[0] <= '9') || unsigned_part[0] == '.')) {
        return std::nullopt;
    }
    T value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_word(std::string_view word) {
    return !word.empty() && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

// One axis of the grid: its first node, how many steps to its last one, and the step.
struct Axis {
    double first = 0;
    std::size_t steps = 0;
    double step = 0;
    double last = 0;
};

// The axis the coordinates `values` lie on. The usual distance between neighbouring
// coordinates (the median, over coordinates told apart by more than the tolerance) counts
// the steps between the extremes, so that a node placed off the grid, or a row left out,
// does not change the grid the other nodes are on. Empty when the coordinates are all one.
// (span / median is at least 1: the median gap is no more than the span.)
std::optional<Axis> find_axis(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> gaps;
    double group = values.front();
    for (const double value : values) {
        if (value - group > xyz_snap_tolerance_degrees) {
            gaps.push_back(value - group);
            group = value;
        }
    }
    if (gaps.empty()) {
        return std::nullopt;
    }
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    Axis axis;
    axis.first = values.front();
    axis.last = values.back();
    const double span = axis.last - axis.first;
    const double steps = std::round(span / *middle);
    // More steps than any surface has nodes: coordinates too close together for a grid (the
    // caller finds the grid too large and refuses it as irregular).
    axis.steps = static_cast<std::size_t>(std::min(std::max(steps, 1.0), static_cast<double>(max_nodes)));
    axis.step = span / static_cast<double>(axis.steps);
    return axis;
}

// The node's index on the axis, or empty when the coordinate is off the grid by more than
// the tolerance.
std::optional<std::size_t> snapped(const Axis& axis, double coordinate) {
    const double index = std::round((coordinate - axis.first) / axis.step);
    if (!(index >= 0) || index > static_cast<double>(axis.steps)) {
        return std::nullopt;
    }
    const double node = axis.first + axis.step * index;
    if (!(std::fabs(coordinate - node) <= xyz_snap_tolerance_degrees)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index);
}

}  // namespace

SurfaceRead read_xyz(std::string_view bytes, SurfaceKind expected) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);  // a UTF-8 byte-order mark an editor may have put first
    }
    std::vector<XyzNode> given;
    std::size_t line_number = 0;
    bool header_possible = true;
    std::size_t at = 0;
    while (at < bytes.size()) {
        ++line_number;
        const std::size_t end = bytes.find('\n', at);
        const bool ended = end != std::string_view::npos;
        std::string_view line = bytes.substr(at, ended ? end - at : std::string_view::npos);
        at = ended ? end + 1 : bytes.size();
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        std::string_view words[4];
        const std::size_t count = split_words(line, words);
        if (count == 0) {
            continue;  // a blank line (as at the end of a file) holds no node
        }
        // A first line of three words naming the columns (X Y Z, as GDAL may write) is no node.
        if (header_possible && count == 3 && is_word(words[0]) && is_word(words[1]) && is_word(words[2])) {
            header_possible = false;
            continue;
        }
        header_possible = false;
        const auto longitude = count == 3 ? number<double>(words[0]) : std::nullopt;
        const auto latitude = count == 3 ? number<double>(words[1]) : std::nullopt;
        const auto value = count == 3 ? number<float>(words[2]) : std::nullopt;
        if (!longitude || !latitude || !value) {
            // A last line broken off without its line end is where the file was cut.
            return refused(ended ? SurfaceFaultKind::xyz_bad_line : SurfaceFaultKind::cut, line_number);
        }
        if (given.size() == max_nodes) {
            return refused(SurfaceFaultKind::xyz_irregular, line_number);
        }
        given.push_back(XyzNode{*longitude, *latitude, *value, line_number});
    }
    const bool ends_inside_line = !bytes.empty() && !bytes.ends_with('\n');
    if (given.empty()) {
        return refused(SurfaceFaultKind::unknown_format);
    }

    std::vector<double> coordinates(given.size());
    std::transform(given.begin(), given.end(), coordinates.begin(), [](const XyzNode& n) { return n.longitude; });
    const auto longitudes = find_axis(std::move(coordinates));
    coordinates.resize(given.size());
    std::transform(given.begin(), given.end(), coordinates.begin(), [](const XyzNode& n) { return n.latitude; });
    const auto latitudes = find_axis(std::move(coordinates));
    // One row or one column: no grid, and nothing like Slovenia's area.
    if (!longitudes || !latitudes) {
        return refused(SurfaceFaultKind::outside_area);
    }
    const std::size_t columns = longitudes->steps + 1;
    const std::size_t rows = latitudes->steps + 1;
    if (static_cast<double>(columns) * static_cast<double>(rows) >= static_cast<double>(max_nodes)) {
        return refused(SurfaceFaultKind::xyz_irregular);
    }

    SurfaceNodes nodes;
    nodes.columns = columns;
    nodes.rows = rows;
    nodes.west = longitudes->first;
    nodes.south = latitudes->first;
    nodes.step_longitude = longitudes->step;
    nodes.step_latitude = latitudes->step;
    nodes.stated_north = latitudes->last;
    nodes.values.assign(columns * rows, 0.0f);
    // The line that gave each node (0: none yet).
    std::vector<std::size_t> line_of(columns * rows, 0);
    for (const XyzNode& node : given) {
        const auto column = snapped(*longitudes, node.longitude);
        const auto row = snapped(*latitudes, node.latitude);
        if (!column || !row) {
            return refused(SurfaceFaultKind::xyz_irregular, node.line);
        }
        const std::size_t index = *row * columns + *column;
        if (line_of[index] != 0) {
            return refused(SurfaceFaultKind::xyz_missing_node, node.line);  // given twice
        }
        line_of[index] = node.line;
        nodes.values[index] = node.value;
    }
    const auto missing = std::find(line_of.begin(), line_of.end(), std::size_t{0});
    if (missing != line_of.end()) {
        // Nodes left out, and the file ends inside a line: it was cut there.
        if (ends_inside_line) {
            return refused(SurfaceFaultKind::cut, line_number);
        }
        const auto index = static_cast<std::size_t>(missing - line_of.begin());
        SurfaceRead read = refused(SurfaceFaultKind::xyz_missing_node);
        read.fault->node = SurfaceNodePlace{nodes.west + nodes.step_longitude * static_cast<double>(index % columns),
                                            nodes.south + nodes.step_latitude * static_cast<double>(index / columns)};
        return read;
    }
    SurfaceSource source;
    source.format = SurfaceFormat::xyz;
    return checked_surface(expected, std::move(nodes), std::nullopt, std::move(source));
}

}  // namespace ploskvin::prep::surfaces::detail
