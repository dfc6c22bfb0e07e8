// What the readers of surfaces share: the checks every surface passes whatever its format,
// and the readers of each format (read_surface tells which one a file is).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ploskvin-prep/surfaces/surface.hpp"

namespace ploskvin::prep::surfaces::detail {

SurfaceRead read_geotiff(std::string_view bytes, SurfaceKind expected);
SurfaceRead read_xyz(std::string_view bytes, SurfaceKind expected);

// A fault of `kind` as the whole reading's answer.
SurfaceRead refused(SurfaceFaultKind kind, std::size_t line = 0, std::string found = {});

// The surface made of `nodes`, or the fault of its first node that holds no value (NaN, an
// infinity, or `nodata`), or of a grid that does not cover Slovenia's area of use.
SurfaceRead checked_surface(SurfaceKind kind, SurfaceNodes nodes, std::optional<float> nodata,
                            SurfaceSource source);

// `text` with every byte outside printable ASCII as '?', up to its first NUL.
std::string shown_text(std::string_view text);

}  // namespace ploskvin::prep::surfaces::detail
