// Slovenia's national height surfaces (the quasi-geoid SLO-VRP2016/Koper, the SVS2000 to
// SVS2010 offsets SLO-VTP2024) and any later release of them: a regular grid of values in
// metres, read from PROJ's GeoTIFF grids or from GURS's "XYZ ASCII Grid", and its value at a
// point by bilinear interpolation on the nodes, as PROJ's vgridshift applies such grids.
// The reading says what it read: a surface, or the kind of fault with where it is; the
// commands word it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploskvin::prep::surfaces {

// What a surface's values are, as PROJ's grids say in their TYPE.
enum class SurfaceKind {
    geographic_to_vertical,  // N, metres: H = h - N (VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL)
    vertical_to_vertical,    // dH, metres: H(target) = H(source) + dH (VERTICAL_OFFSET_VERTICAL_TO_VERTICAL)
};

// The nodes: pixel-is-point, the bounds are nodes.
struct SurfaceNodes {
    std::size_t columns = 0;      // nodes west to east
    std::size_t rows = 0;         // nodes south to north
    double west = 0;              // degrees, longitude of the westernmost nodes
    double south = 0;             // degrees, latitude of the southernmost nodes
    double step_longitude = 0;    // degrees between nodes (0.0125 for 45")
    double step_latitude = 0;     // degrees between nodes (1/120 for 30")
    std::vector<float> values;    // metres, row by row from the south, each row west to east
    double east() const { return west + step_longitude * static_cast<double>(columns - 1); }
    double north() const { return south + step_latitude * static_cast<double>(rows - 1); }
};

class Surface {
public:
    Surface(SurfaceKind kind, SurfaceNodes nodes);
    SurfaceKind kind() const { return kind_; }
    const SurfaceNodes& nodes() const { return nodes_; }
    // Bilinear on the four nodes round the point, metres; empty outside the nodes (the bounds
    // are inside). Latitude and longitude in degrees. Allocates nothing.
    std::optional<double> at(double latitude, double longitude) const noexcept;

private:
    SurfaceKind kind_;
    SurfaceNodes nodes_;
};

// Why a file is no surface of the kind asked for.
enum class SurfaceFaultKind {
    unknown_format,    // neither a GeoTIFF nor an XYZ grid
    tiff_unreadable,   // libtiff refuses it (cut, damaged)
    tiff_unsupported,  // not one band of Float32 (or Float64) with tie point and pixel scale
    wrong_kind,        // its TYPE names another kind of grid (`found` holds the TYPE)
    nodata,            // a node holds the nodata value (or NaN): the surface has a hole
    xyz_bad_line,      // a line that is not three numbers (`line`)
    xyz_irregular,     // a node off the regular grid beyond the snapping tolerance (`line`)
    xyz_missing_node,  // a node of the grid is missing, or given twice (`line` of the node given twice)
    cut,               // fewer values than the grid's nodes (a file cut short)
    outside_area,      // the grid is not over Slovenia's area (13-17 E, 45-47 N must be covered)
};

struct SurfaceFault {
    SurfaceFaultKind kind = SurfaceFaultKind::unknown_format;
    std::size_t line = 0;  // XYZ: the line from 1, when the fault is on one line
    std::string found;     // what the file says where that is the fault (a TYPE), as written
};

struct SurfaceRead {
    std::optional<Surface> surface;
    std::optional<SurfaceFault> fault;  // set exactly when there is no surface
};

// The surface in `bytes` (a GeoTIFF or an XYZ grid, told by its first bytes), which must be
// of kind `expected`. An XYZ file has no TYPE: it is taken as the kind asked for.
SurfaceRead read_surface(std::string_view bytes, SurfaceKind expected);

}  // namespace ploskvin::prep::surfaces
