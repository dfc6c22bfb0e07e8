// Small geoid source files made by the tests: GeographicLib 16-bit PGM and PROJ GTX.
#pragma once

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ploskvin::testing {

using HeightAt = std::function<double(double lat, double lon)>;  // degrees -> metres

// A smooth test surface over the area, 40 to 50 m, with waves of 8 and 10 degrees.
inline double smooth_height(double lat, double lon) {
    constexpr double pi = 3.14159265358979323846;
    return 45 + 3 * std::sin(2 * pi * lat / 10) + 2 * std::cos(2 * pi * lon / 8);
}

inline void put_big_endian(std::string& bytes, std::uint64_t value, int count) {
    for (int k = count - 1; k >= 0; --k) bytes += static_cast<char>((value >> (8 * k)) & 0xFF);
}

struct PgmLayout {
    int intervals_per_degree = 4;  // 4: 15', 60: 1'
    double offset = 40;            // metres = offset + scale * pixel
    double scale = 0.0002;
    int first_row = 0;             // rows written (north first, row 0 at 90 N); the rest stay zero
    int last_row = -1;             // -1: every row
};

inline std::string pgm_header(const PgmLayout& layout) {
    const int width = 360 * layout.intervals_per_degree;
    const int height = 180 * layout.intervals_per_degree + 1;
    char numbers[64];
    std::string header = "P5\n# Description test geoid\n";
    std::snprintf(numbers, sizeof numbers, "%.17g", layout.offset);
    header += std::string("# Offset ") + numbers + "\n";
    std::snprintf(numbers, sizeof numbers, "%.17g", layout.scale);
    header += std::string("# Scale ") + numbers + "\n";
    header += std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    return header;
}

// Writes a PGM whose pixel at (file row, column) is pixel(row, column); only the rows
// [first_row, last_row] are written, the file has its full size (sparse where the system
// allows).
inline void write_pgm(const std::filesystem::path& path, const PgmLayout& layout,
                      const std::function<std::uint16_t(int row, int column)>& pixel) {
    const int width = 360 * layout.intervals_per_degree;
    const int height = 180 * layout.intervals_per_degree + 1;
    const std::string header = pgm_header(layout);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << header;
    }
    std::filesystem::resize_file(path, header.size() + 2ull * static_cast<unsigned>(width) * static_cast<unsigned>(height));
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    const int last = layout.last_row < 0 ? height - 1 : layout.last_row;
    std::string row_bytes;
    for (int row = layout.first_row; row <= last; ++row) {
        row_bytes.clear();
        for (int column = 0; column < width; ++column) put_big_endian(row_bytes, pixel(row, column), 2);
        out.seekp(static_cast<std::streamoff>(header.size() + 2ull * static_cast<unsigned>(row) * static_cast<unsigned>(width)));
        out.write(row_bytes.data(), static_cast<std::streamsize>(row_bytes.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A PGM of the given heights, each rounded to the nearest pixel.
inline void write_pgm_of(const std::filesystem::path& path, const PgmLayout& layout, const HeightAt& height) {
    const double step = 1.0 / layout.intervals_per_degree;
    write_pgm(path, layout, [&](int row, int column) {
        const double pixel = std::round((height(90 - row * step, column * step) - layout.offset) / layout.scale);
        return static_cast<std::uint16_t>(pixel);
    });
}

struct GtxLayout {
    double first_lat = 40;  // degrees, south-west node
    double first_lon = 8;
    double lat_step = 1.0 / 12;
    double lon_step = 1.0 / 12;
    int rows = 12 * 12 + 1;
    int columns = 14 * 12 + 1;
};

inline std::string gtx_bytes(const GtxLayout& layout, const HeightAt& height) {
    std::string bytes;
    for (const double x : {layout.first_lat, layout.first_lon, layout.lat_step, layout.lon_step}) {
        put_big_endian(bytes, std::bit_cast<std::uint64_t>(x), 8);
    }
    put_big_endian(bytes, static_cast<std::uint32_t>(layout.rows), 4);
    put_big_endian(bytes, static_cast<std::uint32_t>(layout.columns), 4);
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            const auto value = static_cast<float>(
                height(layout.first_lat + row * layout.lat_step, layout.first_lon + column * layout.lon_step));
            put_big_endian(bytes, std::bit_cast<std::uint32_t>(value), 4);
        }
    }
    return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace ploskvin::testing
