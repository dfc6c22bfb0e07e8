// The geoid grid store: bounds read from the grid file and 121 x 241 single-precision values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ploskvin::grid {

inline constexpr std::int32_t rows = 121;     // latitude rows, row 1 the southernmost
inline constexpr std::int32_t columns = 241;  // longitude columns, column 1 the westernmost
inline constexpr double spacing = 1.0 / 60.0; // degrees between rows and between columns

// Where node (row, column), both from 1, lies in the store: column by column, element
// (i, j) at (j - 1) * rows + (i - 1).
constexpr std::size_t node_index(std::int32_t row, std::int32_t column) {
    return static_cast<std::size_t>((column - 1) * rows + (row - 1));
}

// An area in degrees: latitudes from south to north, longitudes from west to east.
struct Bounds {
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;

    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The bounds read from the grid file (south the latitude of row 1, west the longitude of
// column 1) and the values.
struct GridStore : Bounds {
    // Column by column, at node_index(row, column).
    std::array<float, rows * columns> values{};

    float& at(std::int32_t row, std::int32_t column) { return values[node_index(row, column)]; }
    float at(std::int32_t row, std::int32_t column) const { return values[node_index(row, column)]; }

    // Two stores are not compared through their bounds alone.
    friend bool operator==(const GridStore&, const GridStore&) = delete;
};

}  // namespace ploskvin::grid
