// The points file's record and the rules a point meets before it is interpolated, in one
// place for the program and for the checker of points files.
//
// A points file holds one record per point: a name, its latitude and its longitude
// (degrees), read as one free-format item list. The points end at the end of the file or
// at the first record with a zero coordinate.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "grid/grid.hpp"
#include "textio/freeformat.hpp"

namespace ploskvin::grid {

inline constexpr std::size_t name_kept = 6;   // bytes of a name the record keeps (blank-padded)
inline constexpr std::size_t name_shown = 5;  // of those, the bytes the results and warnings show

// The current point. Items a record leaves without a value keep what they held: the
// previous point's, or a blank name and zero coordinates before the first record.
struct PointRecord {
    std::array<char, name_kept> name{' ', ' ', ' ', ' ', ' ', ' '};
    double lat = 0;  // degrees north
    double lon = 0;  // degrees east
};

// The record's item list: the name as text of name_kept bytes, the latitude, the longitude.
inline std::array<textio::ListItem, 3> point_items(PointRecord& point) {
    return {textio::ListItem::of(point.name), textio::ListItem::of(point.lat), textio::ListItem::of(point.lon)};
}

// The name as the results and the warnings show it.
inline std::string_view shown_name(const PointRecord& point) { return {point.name.data(), name_shown}; }

// A zero latitude or longitude (either sign) ends the points; that record is not a point.
inline bool ends_points(const PointRecord& point) { return point.lat == 0 || point.lon == 0; }

// Outside the area: on a bound counts as outside, and so does an infinite coordinate. A NaN
// coordinate makes no comparison hold and passes as inside.
inline bool outside(const Bounds& area, double lat, double lon) {
    return lat >= area.north || lat <= area.south || lon <= area.west || lon >= area.east;
}

// The area of the program's grid: 45..47 N, 13..17 E.
inline constexpr Bounds default_area{45, 47, 13, 17};

}  // namespace ploskvin::grid
