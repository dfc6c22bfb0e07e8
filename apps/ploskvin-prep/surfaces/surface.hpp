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
    // Degrees, the northernmost nodes' latitude as the file states it (a GeoTIFF ties its grid
    // there, an XYZ grid writes it): PROJ bounds the grid there, and south + steps may differ
    // from it in the last bit. Unset: south + steps.
    std::optional<double> stated_north;
    double east() const { return west + step_longitude * static_cast<double>(columns - 1); }
    double north() const {
        return stated_north ? *stated_north : south + step_latitude * static_cast<double>(rows - 1);
    }
};

class Surface {
public:
    // `nodes` must hold columns * rows values, at least 2 x 2 nodes, steps above zero.
    Surface(SurfaceKind kind, SurfaceNodes nodes);
    SurfaceKind kind() const { return kind_; }
    const SurfaceNodes& nodes() const { return nodes_; }
    // Bilinear on the four nodes round the point, metres; empty outside the nodes (the bounds
    // are inside) and for a NaN. Latitude and longitude in degrees; a longitude is taken as
    // given (373 is not 13). The same bits as PROJ 9.1's vgridshift (through cct) gives: the
    // position in the grid is worked out in radians as PROJ works it. Allocates nothing.
    std::optional<double> at(double latitude, double longitude) const noexcept;
    // A hint that at(latitude, longitude) comes soon: the nodes round the point are fetched
    // into the cache meanwhile, so that other work hides the wait for them. Changes nothing
    // else; any point (outside, NaN) is safe.
    void prefetch(double latitude, double longitude) const noexcept;

private:
    SurfaceKind kind_;
    SurfaceNodes nodes_;
    // The grid's bounds and spacings in radians, made as PROJ makes them from the degrees.
    double west_radians_ = 0;
    double south_radians_ = 0;
    double east_radians_ = 0;
    double north_radians_ = 0;
    double columns_per_radian_ = 0;
    double rows_per_radian_ = 0;
    double columns_per_degree_ = 0;  // for prefetch alone
    double rows_per_degree_ = 0;
};

// Why a file is no surface of the kind asked for.
enum class SurfaceFaultKind {
    unknown_format,    // neither a GeoTIFF nor an XYZ grid
    tiff_unreadable,   // libtiff refuses it (cut, damaged)
    tiff_unsupported,  // not one band of Float32 (or Float64) with tie point and pixel scale,
                       // geographic, DEFLATE, LZW or uncompressed, no scale/offset, one grid,
                       // classic TIFF (not BigTIFF)
    wrong_kind,        // its TYPE names another kind of grid (`found` holds the TYPE)
    nodata,            // a node holds the nodata value (or NaN, or an infinity): the surface
                       // has a hole (`node`)
    xyz_bad_line,      // a line that is not three numbers (`line`)
    xyz_irregular,     // a node off the regular grid beyond the snapping tolerance (`line`)
    xyz_missing_node,  // a node of the grid is missing (`node`), or given twice (`line` of the
                       // node given twice)
    cut,               // fewer values than the grid's nodes (a file cut short): a GeoTIFF whose
                       // data runs past the file's end; an XYZ grid whose last line has no line
                       // end and is not whole, or which lacks nodes and ends inside a line (`line`)
    outside_area,      // the grid does not cover Slovenia's area of use (45.42-46.88 N,
                       // 13.38-16.61 E, EPSG's area of SVS2010)
};

// Degrees, a node of the grid (where the fault is).
struct SurfaceNodePlace {
    double longitude = 0;
    double latitude = 0;
};

struct SurfaceFault {
    SurfaceFaultKind kind = SurfaceFaultKind::unknown_format;
    std::size_t line = 0;  // XYZ: the line from 1, when the fault is on one line
    std::string found;     // what the file says where that is the fault (a TYPE), as written
    std::optional<SurfaceNodePlace> node;  // nodata, a missing node: the node
};

enum class SurfaceFormat { geotiff, xyz };

// What the file says of itself, for the summary. Texts are the file's, with any byte outside
// printable ASCII shown as '?' (a file's text never reaches a terminal as control codes).
struct SurfaceSource {
    SurfaceFormat format = SurfaceFormat::geotiff;
    std::string type;         // GeoTIFF: the GDAL metadata's TYPE; empty when none (always for XYZ)
    std::string description;  // GeoTIFF: the image description (tag 270); empty when none
    std::string copyright;    // GeoTIFF: the copyright (tag 33432); empty when none
    bool pixel_is_area = false;  // GeoTIFF: pixel-is-area, its tie point moved half a cell (as PROJ)
};

struct SurfaceRead {
    std::optional<Surface> surface;
    std::optional<SurfaceFault> fault;  // set exactly when there is no surface
    SurfaceSource source;               // meaningful with a surface
};

// The surface in `bytes` (a GeoTIFF or an XYZ grid, told by its first bytes), which must be
// of kind `expected`. An XYZ file has no TYPE: it is taken as the kind asked for; nor has a
// GeoTIFF without TYPE.
SurfaceRead read_surface(std::string_view bytes, SurfaceKind expected);

// Degrees: the snapping tolerance of XYZ coordinates. GURS writes them to 6 decimals (30" as
// 0.008333), so a written coordinate is off its node by at most 5e-7 degrees; 1e-5 degrees
// (about a metre) is 20 times that and 800 times less than a 30" step, so no node placed
// elsewhere on purpose passes as a node. A file written to 4 decimals or fewer is refused.
inline constexpr double xyz_snap_tolerance_degrees = 1e-5;

// Degrees: Slovenia's area of use (EPSG's, of SVS2010): a surface must cover it.
inline constexpr double area_of_use_south = 45.42;
inline constexpr double area_of_use_north = 46.88;
inline constexpr double area_of_use_west = 13.38;
inline constexpr double area_of_use_east = 16.61;

}  // namespace ploskvin::prep::surfaces
