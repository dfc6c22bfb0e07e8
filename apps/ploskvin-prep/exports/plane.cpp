#include "ploskvin-prep/exports/plane.hpp"

#include <GeographicLib/TransverseMercator.hpp>

namespace ploskvin::prep::exports {

namespace {

constexpr double central_meridian = 15;        // degrees east
constexpr double scale_on_meridian = 0.9999;
constexpr double false_easting = 500000;       // metres
constexpr double false_northing = -5000000;    // metres
constexpr double grs80_semi_major_axis = 6378137;             // metres
constexpr double grs80_inverse_flattening = 298.257222101;   // as EPSG gives it

}  // namespace

Geographic d96tm_to_geographic(double easting, double northing) {
    // GeographicLib's series (Krueger's, to 6th order): accurate to 5 nm within 3,900 km of
    // the central meridian.
    static const GeographicLib::TransverseMercator projection(grs80_semi_major_axis, 1 / grs80_inverse_flattening,
                                                              scale_on_meridian);
    Geographic point;
    projection.Reverse(central_meridian, easting - false_easting, northing - false_northing, point.latitude,
                       point.longitude);
    return point;
}

bool in_national_easting(double metres) { return metres >= 370000 && metres <= 630000; }
bool in_national_northing(double metres) { return metres >= 30000 && metres <= 200000; }
bool in_zoned_easting(double metres) { return metres >= 5370000 && metres <= 5630000; }
bool in_zoned_northing(double metres) { return metres >= 5030000 && metres <= 5200000; }

}  // namespace ploskvin::prep::exports
