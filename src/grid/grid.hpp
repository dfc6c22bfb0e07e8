// The geoid grid store: bounds read from the grid file and 121 x 241 single-precision values.
#pragma once

#include <array>
#include <cstdint>

namespace ploskvin::grid {

inline constexpr std::int32_t rows = 121;     // latitude rows, row 1 the southernmost
inline constexpr std::int32_t columns = 241;  // longitude columns, column 1 the westernmost
inline constexpr double spacing = 1.0 / 60.0; // degrees between rows and between columns

// An area in degrees: latitudes from south to north, longitudes from west to east.
struct Bounds {
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;
};

// The bounds read from the grid file (south the latitude of row 1, west the longitude of
// column 1) and the values.
struct GridStore : Bounds {
    // Column by column: element (i, j), from 1, at (j - 1) * rows + (i - 1).
    std::array<float, rows * columns> values{};

    float& at(std::int32_t row, std::int32_t column) {
        return values[static_cast<std::size_t>((column - 1) * rows + (row - 1))];
    }
    float at(std::int32_t row, std::int32_t column) const {
        return values[static_cast<std::size_t>((column - 1) * rows + (row - 1))];
    }
};

}  // namespace ploskvin::grid
