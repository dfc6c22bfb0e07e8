// Fuzz target: the reading of height surfaces (PROJ's GeoTIFF grids through libtiff from
// memory, GURS's XYZ grids) and the value at a point.
//
// Input: a byte for the kind asked for (even: the quasi-geoid's, odd: offsets), then the
// file's bytes.
//
// Invariants: a reading gives a surface or a fault, never both, never neither (no exception,
// no crash, no undefined behaviour, no word from libtiff on the error stream); a fault's line
// is a line of the file, its node only with a hole or a missing node; a surface is a grid of
// finite values covering Slovenia's area of use, of the kind asked for, whose value anywhere
// inside lies between its smallest and largest node, and which has none outside.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "ploskvin-prep/surfaces/surface.hpp"

namespace {

using ploskvin::fuzz::check;
using namespace ploskvin::prep::surfaces;

void check_surface(const Surface& surface, SurfaceKind asked, ploskvin::fuzz::Input& points) {
    const SurfaceNodes& nodes = surface.nodes();
    check(surface.kind() == asked, "a surface of another kind than asked");
    check(nodes.columns >= 2 && nodes.rows >= 2 && nodes.values.size() == nodes.columns * nodes.rows,
          "nodes not a grid");
    check(nodes.step_longitude > 0 && nodes.step_latitude > 0, "steps not above zero");
    check(nodes.west <= area_of_use_west && nodes.east() >= area_of_use_east && nodes.south <= area_of_use_south &&
              nodes.north() >= area_of_use_north,
          "a surface that does not cover the area of use");
    float low = nodes.values.front();
    float high = low;
    for (const float value : nodes.values) {
        check(std::isfinite(value), "a node without a finite value");
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Bilinear weights add up to 1 (to rounding): the value stays within the nodes' range.
    const double slack = 1e-9 * std::max(1.0, std::max(std::fabs(static_cast<double>(low)), std::fabs(static_cast<double>(high))));
    for (int i = 0; i < 64; ++i) {
        const double x = static_cast<double>(points.in(0, 1000)) / 1000.0;
        const double y = static_cast<double>(points.in(0, 1000)) / 1000.0;
        const double longitude = nodes.west + (nodes.east() - nodes.west) * x;
        const double latitude = nodes.south + (nodes.north() - nodes.south) * y;
        if (const auto value = surface.at(latitude, longitude)) {
            check(*value >= low - slack && *value <= high + slack, "a value beyond the nodes' range");
        }
    }
    check(!surface.at(nodes.south, nodes.west - 1.0), "a value west of the grid");
    check(!surface.at(nodes.north() + 1.0, nodes.west), "a value north of the grid");
    check(surface.at(area_of_use_south, area_of_use_west).has_value(), "no value inside the area of use");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const SurfaceKind asked = (data[0] & 1) == 0 ? SurfaceKind::geographic_to_vertical : SurfaceKind::vertical_to_vertical;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const SurfaceRead read = read_surface(bytes, asked);
    check(read.surface.has_value() != read.fault.has_value(), "a surface and a fault, or neither");
    if (read.fault) {
        const SurfaceFault& fault = *read.fault;
        const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        check(fault.line <= lines, "a fault's line beyond the file's lines");
        check(!fault.node || fault.kind == SurfaceFaultKind::nodata || fault.kind == SurfaceFaultKind::xyz_missing_node,
              "a node named with a fault that has none");
        check(fault.found.empty() || fault.kind == SurfaceFaultKind::wrong_kind, "a text found with a fault that has none");
        return 0;
    }
    ploskvin::fuzz::Input points(data, size);
    check_surface(*read.surface, asked, points);
    return 0;
}
