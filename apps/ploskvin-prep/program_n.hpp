// N at points as the program gives it: the grid file read and checked as check-grid reads
// it, named by its SHA-256, and the program's rules for a point (a point on a bound is
// outside; a spline point too close to the edge takes the bilinear value).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "grid/grid.hpp"
#include "interp/geoid.hpp"

namespace ploskvin::prep {

// A grid file that reads as meant, as the program would hold it.
struct GridInUse {
    std::filesystem::path path;
    std::string sha256;  // of the file's bytes, 64 lowercase hexadecimal digits
    std::unique_ptr<grid::GridStore> grid;
};

// Throws PrepError when the file cannot be read, or with check-grid's report when check-grid
// would list anything about it (rows reversed, heights off the coarse reference, a short
// file, ...): such a grid gives wrong heights without a word, so it is not used.
GridInUse load_grid_in_use(const std::filesystem::path& path);

// The SHA-256 of `bytes`, 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// What the program gives for one point.
struct PointN {
    enum class Kind { value, outside, no_window };
    Kind kind = Kind::value;
    double n = 0;                                      // metres, for Kind::value
    interp::Method used = interp::Method::bilinear;    // the method that gave n
    bool fell_back = false;                            // spline asked, bilinear given (near the edge)
};

// N at latitude, longitude (degrees) by `method`, as the program's point loop computes it.
// A zero coordinate is a coordinate here (it ends the program's points file, not a row).
PointN program_n(interp::Geoid& geoid, const grid::Bounds& bounds, double lat, double lon, interp::Method method);

// N as the program's results line shows it (its F10.4 field without the blanks before it):
// 4 decimals, correctly rounded from the exact double, a minus sign kept on a value that
// rounds to zero. Other fixed texts of 4 decimals (H, h) are made the same way.
std::string four_decimals(double metres);
// The same text in place, without an allocation.
struct FourDecimals {
    explicit FourDecimals(double metres);
    std::string_view view() const { return {digits + first, size}; }
    char digits[24];
    std::size_t first = 0;  // where the text begins in `digits`
    std::size_t size = 0;
};

}  // namespace ploskvin::prep
