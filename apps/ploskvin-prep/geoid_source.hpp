// Geoid height grids published by others, read a patch at a time: GeographicLib's 16-bit
// PGM geoid files and PROJ's GTX grids.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ploskvin::prep {

// A regular latitude/longitude grid of geoid heights in a file. Nodes are counted from the
// south (row 0 the southernmost) and from the first column eastward; columns of a source
// that goes round the globe wrap.
// Geoid heights on Earth lie between about -107 m and 86 m (EGM2008): a height beyond
// these is another unit, another quantity or a broken file. Metres.
inline constexpr double lowest_geoid_height = -110;
inline constexpr double highest_geoid_height = 90;

// Most source nodes that make-grid interpolates from (the area and the spline's margin):
// 64 Mi nodes; the program's area at 1' takes 29,161, at 0.0005 degree 32 Mi. Memory is
// one source row and 241 values per source row, time linear in the nodes.
inline constexpr std::int64_t largest_patch = std::int64_t{1} << 26;

class InputFile;

class GeoidSource {
public:
    enum class Format { pgm, gtx };

    // Reads the file's header; throws PrepError for an unknown format or a file shorter
    // than its header says.
    static GeoidSource open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    double first_latitude() const { return first_latitude_; }    // degrees, row 0
    double first_longitude() const { return first_longitude_; }  // degrees, column 0
    double latitude_step() const { return latitude_step_; }      // degrees between rows
    double longitude_step() const { return longitude_step_; }    // degrees between columns
    std::int64_t rows() const { return rows_; }
    std::int64_t columns() const { return columns_; }
    // Columns in one turn round the globe (column c and c + period are the same), or 0.
    std::int64_t longitude_period() const { return longitude_period_; }

    // One line for the user: format, spacing, size.
    std::string description() const;

    // Heights in metres of row `row` (0 <= row < rows()) at columns [first_column,
    // first_column + column_count) into `heights` (resized); columns beyond the last wrap
    // when the source goes round the globe, else they must lie within it. Reads only those
    // bytes of the file. Throws PrepError when the file cannot be read, a node holds no
    // value, or a value is not finite or beyond the geoid's range on Earth (the reason
    // and the node's position in the message).
    void read_row(std::int64_t row, std::int64_t first_column, std::int64_t column_count,
                  std::vector<double>& heights) const;

private:
    Format format_ = Format::pgm;
    std::filesystem::path path_;
    std::shared_ptr<const InputFile> file_;  // open while the source lives
    double first_latitude_ = 0;
    double first_longitude_ = 0;
    double latitude_step_ = 0;
    double longitude_step_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t columns_ = 0;
    std::int64_t longitude_period_ = 0;
    std::uint64_t data_offset_ = 0;  // bytes before the first value
    double offset_ = 0;              // PGM: metres = offset + scale * pixel
    double scale_ = 0;
    std::int64_t intervals_per_degree_ = 0;  // PGM
};

}  // namespace ploskvin::prep
