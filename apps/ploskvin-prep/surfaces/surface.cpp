// The value of a surface at a point, the same bits as PROJ 9.1's vgridshift: PROJ turns the
// grid's degrees and the point's degrees into radians (in two different ways, kept here) and
// finds the cell and the fractions there; then it weighs the four nodes in a fixed order.
#include "ploskvin-prep/surfaces/surface.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "ploskvin-prep/surfaces/surface_reading.hpp"

namespace ploskvin::prep::surfaces {

namespace {

// PROJ's M_PI: a point's degrees become radians as cct makes them, degrees * pi / 180.
constexpr double pi = 3.14159265358979323846;
// PROJ's DEG_TO_RAD: a grid's bounds and steps become radians as PROJ's grid readers make them.
constexpr double radians_per_degree = .017453292519943296;

}  // namespace

Surface::Surface(SurfaceKind kind, SurfaceNodes nodes) : kind_(kind), nodes_(std::move(nodes)) {
    // The readers make only such grids; anything else is a mistake of the caller.
    if (nodes_.columns < 2 || nodes_.rows < 2 || nodes_.values.size() != nodes_.columns * nodes_.rows ||
        !(nodes_.step_longitude > 0) || !(nodes_.step_latitude > 0)) {
        throw std::invalid_argument("Surface: nodes not a grid of at least 2 x 2 with steps above zero");
    }
    west_radians_ = nodes_.west * radians_per_degree;
    south_radians_ = nodes_.south * radians_per_degree;
    east_radians_ = nodes_.east() * radians_per_degree;
    north_radians_ = nodes_.north() * radians_per_degree;
    columns_per_radian_ = 1.0 / (nodes_.step_longitude * radians_per_degree);
    rows_per_radian_ = 1.0 / (nodes_.step_latitude * radians_per_degree);
    columns_per_degree_ = 1.0 / nodes_.step_longitude;
    rows_per_degree_ = 1.0 / nodes_.step_latitude;
}

void Surface::prefetch(double latitude, double longitude) const noexcept {
    // Near enough the cell at() finds: a hint needs no exact position, nor at()'s divisions.
    const double x = (longitude - nodes_.west) * columns_per_degree_;
    const double y = (latitude - nodes_.south) * rows_per_degree_;
    if (!(x >= 0 && y >= 0 && x < static_cast<double>(nodes_.columns) && y < static_cast<double>(nodes_.rows))) {
        return;
    }
    const float* lower = nodes_.values.data() + static_cast<std::size_t>(y) * nodes_.columns + static_cast<std::size_t>(x);
    __builtin_prefetch(lower);
    if (static_cast<std::size_t>(y) + 1 < nodes_.rows) __builtin_prefetch(lower + nodes_.columns);
}

std::optional<double> Surface::at(double latitude, double longitude) const noexcept {
    const double lambda = longitude * pi / 180.0;
    const double phi = latitude * pi / 180.0;
    // Outside the nodes (and a NaN, which no comparison holds): no value. The bounds are in.
    if (!(phi >= south_radians_ && phi <= north_radians_ && lambda >= west_radians_ && lambda <= east_radians_)) {
        return std::nullopt;
    }
    double x = (lambda - west_radians_) * columns_per_radian_;
    double y = (phi - south_radians_) * rows_per_radian_;
    // Both are at least 0 here (the differences of numbers in order keep their order), so the
    // cast is the floor.
    const auto column = static_cast<std::size_t>(x);
    const auto row = static_cast<std::size_t>(y);
    // A point on the bound a step's rounding beyond the last node: PROJ gives no value there.
    if (column >= nodes_.columns || row >= nodes_.rows) {
        return std::nullopt;
    }
    x -= static_cast<double>(column);
    y -= static_cast<double>(row);
    // On the east or north bound the next node is the last one itself (its weight is 0 there).
    const std::size_t column_next = column + 1 < nodes_.columns ? column + 1 : column;
    const std::size_t row_next = row + 1 < nodes_.rows ? row + 1 : row;
    const float* lower = nodes_.values.data() + row * nodes_.columns;
    const float* upper = nodes_.values.data() + row_next * nodes_.columns;
    // PROJ's weights and order of sums, term for term.
    const double xy = x * y;
    double value = static_cast<double>(lower[column]) * (1.0 - x - y + xy);
    value += static_cast<double>(lower[column_next]) * (x - xy);
    value += static_cast<double>(upper[column]) * (y - xy);
    value += static_cast<double>(upper[column_next]) * xy;
    return value;
}

SurfaceRead read_surface(std::string_view bytes, SurfaceKind expected) {
    // TIFF's byte-order marks and magic numbers: classic TIFF (42) and BigTIFF (43).
    if (bytes.starts_with(std::string_view("II*\0", 4)) || bytes.starts_with(std::string_view("MM\0*", 4))) {
        return detail::read_geotiff(bytes, expected);
    }
    // A surface's grid is far below classic TIFF's 4 GB; BigTIFF is never opened, so that
    // libtiff's reading of its 64-bit strip sizes (the subject of a 2026 security fix that the
    // Windows build's source may lack) never meets a file a user names.
    if (bytes.starts_with(std::string_view("II+\0", 4)) || bytes.starts_with(std::string_view("MM\0+", 4))) {
        return detail::refused(SurfaceFaultKind::tiff_unsupported);
    }
    // An XYZ grid starts with a number (after blanks, and a UTF-8 byte-order mark that an
    // editor may put first), or with a header line of words (X Y Z) that its reader judges.
    std::string_view rest = bytes;
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    const auto first = rest.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return detail::refused(SurfaceFaultKind::unknown_format);
    }
    const char c = rest[first];
    const bool number_or_word = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' ||
                                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!number_or_word) {
        return detail::refused(SurfaceFaultKind::unknown_format);
    }
    return detail::read_xyz(bytes, expected);
}

namespace detail {

SurfaceRead refused(SurfaceFaultKind kind, std::size_t line, std::string found) {
    SurfaceRead read;
    read.fault = SurfaceFault{kind, line, std::move(found), std::nullopt};
    return read;
}

SurfaceRead checked_surface(SurfaceKind kind, SurfaceNodes nodes, std::optional<float> nodata,
                            SurfaceSource source) {
    for (std::size_t i = 0; i < nodes.values.size(); ++i) {
        const float value = nodes.values[i];
        // A hole: PROJ would weigh the other nodes round it, which bends the surface there;
        // a national model has none, so a file with one is not the model.
        if (!std::isfinite(value) || (nodata && value == *nodata)) {
            SurfaceRead read = refused(SurfaceFaultKind::nodata);
            const std::size_t row = i / nodes.columns;
            const std::size_t column = i % nodes.columns;
            read.fault->node = SurfaceNodePlace{nodes.west + nodes.step_longitude * static_cast<double>(column),
                                                nodes.south + nodes.step_latitude * static_cast<double>(row)};
            return read;
        }
    }
    // A grid beside Slovenia, or a part of it, would leave points of the area without a value.
    if (!(nodes.west <= area_of_use_west && nodes.east() >= area_of_use_east && nodes.south <= area_of_use_south &&
          nodes.north() >= area_of_use_north)) {
        return refused(SurfaceFaultKind::outside_area);
    }
    SurfaceRead read;
    read.surface.emplace(kind, std::move(nodes));
    read.source = std::move(source);
    return read;
}

std::string shown_text(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\0') {
            break;
        }
        shown += (c >= 0x20 && c <= 0x7E) ? c : '?';
    }
    return shown;
}

}  // namespace detail

}  // namespace ploskvin::prep::surfaces
