// Plane coordinates of Slovenia: D96/TM (EPSG:3794) taken to latitude and longitude, and the
// ranges that tell plane coordinates of the country's systems apart.
#pragma once

namespace ploskvin::prep::exports {

struct Geographic {
    double latitude = 0;   // degrees, ETRS89
    double longitude = 0;  // degrees, ETRS89
};

// D96/TM: ETRS89 on GRS80, transverse Mercator, central meridian 15 E, scale 0.9999, false
// easting 500,000 m, false northing -5,000,000 m. `easting` and `northing` in metres.
Geographic d96tm_to_geographic(double easting, double northing);

// Slovenia's area in D96/TM (and D48/GK without the zone prefix): eastings 370 to 630 km,
// northings 30 to 200 km.
bool in_national_easting(double metres);
bool in_national_northing(double metres);
// D48/GK with the zone prefix 5 of the Gauss-Krueger zone: eastings about 5,370 to 5,630 km,
// northings about 5,030 to 5,200 km.
bool in_zoned_easting(double metres);
bool in_zoned_northing(double metres);

}  // namespace ploskvin::prep::exports
