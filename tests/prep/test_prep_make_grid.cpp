// Making the grid file: the layout written, 1' sources taken exactly, coarse sources
// interpolated within a stated bound, and the errors that stop the command.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "grid/grid_file.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "ploskvin/grid_stage.hpp"
#include "prep_sources.hpp"
#include "run_scenario.hpp"
#include "textio/freeformat.hpp"

namespace {

using namespace ploskvin::testing;
using ploskvin::grid::GridStore;
using ploskvin::prep::GeoidSource;
using ploskvin::prep::PrepError;
using ploskvin::prep::Resampling;

// The limits are whole degrees and the nodes are 1' apart, so 45 to 47 N gives 2 * 60 + 1 = 121
// rows and 13 to 17 E gives 4 * 60 + 1 = 241 columns. The loops below use these counts. The limits
// must be set before resample, which is given no other area.
std::unique_ptr<GridStore> area_grid() {
    auto grid = std::make_unique<GridStore>();
    grid->south = 45;
    grid->north = 47;
    grid->west = 13;
    grid->east = 17;
    return grid;
}

// Rows count from 1 at the south edge and columns from 1 at the west edge, so row 1 is 45 N, row
// 121 is 47 N, column 1 is 13 E and column 241 is 17 E.
double node_lat(int row) { return ploskvin::prep::node_latitude(45, row); }
double node_lon(int column) { return ploskvin::prep::node_longitude(13, column); }

TEST(GridFile, ValuesReadBackAsTheSameSinglePrecisionNumber) {
    // Floats of every magnitude the program could meet, and the edges of the range.
    std::mt19937 random(11);
    // 0x7F7FFFFF is the bit pattern of the largest finite float, so infinities and NaNs cannot be
    // drawn. Drawing bits instead of values spreads the samples over all the exponents, subnormals
    // included. The sign bit stays clear here and is set below for even k.
    std::uniform_int_distribution<std::uint32_t> bits(0, 0x7F7FFFFF);
    std::vector<float> values{0.0f, -0.0f, 1e-45f, 3.4028235e38f, 45.1234f, -107.5f, 0.1f};
    for (int k = 0; k < 20000; ++k) {
        const float value = std::bit_cast<float>(bits(random));
        values.push_back(k % 2 ? value : -value);
    }
    std::string text;
    // One value a line, because each read_list call below asks for a single item.
    for (const float value : values) {
        ploskvin::grid::file::append_value(text, value);
        text += '\n';
    }
    ploskvin::textio::ByteSource source(std::span<const char>(text.data(), text.size()));
    ploskvin::textio::ValueTextRoom reader;
    for (const float value : values) {
        double read = 0;
        const std::array items{ploskvin::textio::ListItem::of(read)};
        ASSERT_TRUE(ploskvin::textio::read_list(source, items, reader).ok());
        // The bits are compared because 0.0f == -0.0f would hide a lost sign. The text is read as
        // a double and then narrowed, so it must still lead to the same float after both
        // roundings.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(read)), std::bit_cast<std::uint32_t>(value))
            << std::hexfloat << value;
    }
}

TEST(GridFile, WrittenGridLoadsAsTheSameStore) {
    auto grid = area_grid();
    for (int row = 1; row <= 121; ++row) {
        // Both indices change the value, and one column's step of 1e-4 is well above the spacing
        // of floats near 40, so nodes written one place off would not compare equal.
        for (int column = 1; column <= 241; ++column) grid->at(row, column) = 40.0f + row * 0.01f + column * 1e-4f;
    }
    const std::string text = ploskvin::grid::file::grid_text(*grid);
    EXPECT_EQ(text.substr(0, text.find('\n')), "45.0 47.0 13.0 17.0");
    // Each row starts on a new line: 241 values fill 24 lines of ten and leave one value for a
    // 25th. With the header that is 3026 line ends; values run on from row to row would need only
    // 2917 lines after the header.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 121 * 25);  // 10 values a line

    WorkDir dir;
    dir.put(grid_name, text);
    ploskvin::textio::Units units;
    // load_grid takes no path, only the units, so the file has to be connected to grid_unit first.
    units.connect_existing(ploskvin::run::grid_unit, (dir / grid_name).string());
    // Static storage keeps the store off the stack.
    static GridStore loaded;
    ploskvin::run::load_grid(units, loaded);
    units.close(ploskvin::run::grid_unit);
    EXPECT_EQ(loaded.south, 45.0);
    EXPECT_EQ(loaded.east, 17.0);
    EXPECT_TRUE(loaded.values == grid->values);
}

TEST(MakeGrid, OneMinutePgmIsTakenAsItStandsReadingOnlyTheAreasRows) {
    WorkDir dir;
    // EGM2008-1 sized (21600 x 10801 pixels, about 450 MB) but sparse: only the rows of
    // 47 N (row 2580) to 45 N (row 2700) hold data; every other pixel is 0.
    const PgmLayout layout{.intervals_per_degree = 60, .offset = -108, .scale = 0.003, .first_row = 2580,
                           .last_row = 2700};
    // Results run from 1 to 65000: they fit 16 bits and are never 0, so a pixel read from outside
    // the written rows cannot pass for data. A step of one row or one column changes the value,
    // which shows up an index that is off by one.
    const auto pixel = [](int row, int column) { return static_cast<std::uint16_t>(1 + (row * 31 + column * 7) % 65000); };
    write_pgm(dir / "egm2008-1.pgm", layout, pixel);
    const GeoidSource source = GeoidSource::open(dir / "egm2008-1.pgm");
    auto grid = area_grid();
    EXPECT_EQ(ploskvin::prep::resample(source, *grid), Resampling::as_they_stand);
    for (int row = 1; row <= 121; ++row) {
        for (int column = 1; column <= 241; ++column) {
            // Pixel rows count from 0 at 90 N southwards while grid rows go north, hence the
            // minus; 780 is 13 * 60 columns east of Greenwich. For row 1, column 1 the pixel is 1
            // + (83700 + 5460) % 65000 = 24161, giving -108 + 72.483 = -35.517 m.
            const double metres = -108 + 0.003 * pixel(2700 - (row - 1), 780 + (column - 1));
            ASSERT_EQ(grid->at(row, column), static_cast<float>(metres)) << "row " << row << " column " << column;
        }
    }
}

TEST(MakeGrid, OneMinuteGtxIsTakenAsItStands) {
    WorkDir dir;
    // The source covers 44 to 48 N and 12 to 18 E, so the area starts 60 rows and 60 columns
    // inside it.
    const GtxLayout layout{.first_lat = 44, .first_lon = 12, .lat_step = 1.0 / 60, .lon_step = 1.0 / 60,
                           .rows = 4 * 60 + 1, .columns = 6 * 60 + 1};
    write_bytes(dir / "g.gtx", gtx_bytes(layout, smooth_height));
    auto grid = area_grid();
    EXPECT_EQ(ploskvin::prep::resample(GeoidSource::open(dir / "g.gtx"), *grid), Resampling::as_they_stand);
    // Every sixth node still includes both edges: 1 + 20 * 6 = 121 and 1 + 40 * 6 = 241.
    for (int row = 1; row <= 121; row += 6) {
        for (int column = 1; column <= 241; column += 6) {
            // The same float the source was written from.
            const double lat = 44 + (60 + row - 1) * (1.0 / 60);
            const double lon = 12 + (60 + column - 1) * (1.0 / 60);
            ASSERT_EQ(grid->at(row, column), static_cast<float>(smooth_height(lat, lon)));
        }
    }
}

// The bicubic natural spline over a coarse source of a smooth surface: within half a
// millimetre of the surface at every node (the surface's own spline error is about 0.03 mm
// at 15'; the PGM's pixels add up to 0.1 mm).
TEST(MakeGrid, CoarseSourcesAreInterpolatedWithinHalfAMillimetre) {
    struct Case {
        std::string label;
        std::string file;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<Case> cases{
        {"PGM at 15'", "egm-15.pgm",
         [](const std::filesystem::path& path) { write_pgm_of(path, PgmLayout{}, smooth_height); }},
        {"PGM at 5'", "egm-5.pgm",
         [](const std::filesystem::path& path) {
             write_pgm_of(path, PgmLayout{.intervals_per_degree = 12}, smooth_height);
         }},
        {"regional GTX at 5'", "r5.gtx",
         [](const std::filesystem::path& path) { write_bytes(path, gtx_bytes(GtxLayout{}, smooth_height)); }},
        {"regional GTX at 2.5' reaching just past the area", "r25.gtx",
         [](const std::filesystem::path& path) {
             // Covers 44.5 to 47.5 N and 12.5 to 17.5 E, which leaves 12 source cells beyond the
             // area on each side.
             write_bytes(path, gtx_bytes({.first_lat = 44.5, .first_lon = 12.5, .lat_step = 1.0 / 24,
                                          .lon_step = 1.0 / 24, .rows = 3 * 24 + 1, .columns = 5 * 24 + 1},
                                         smooth_height));
         }},
        {"global GTX at 15' from 0 E", "g0.gtx",
         [](const std::filesystem::path& path) {
             // The 1440 columns end at 359.75 E, so the meridian of 0 E is not repeated; 13 E is
             // column 52 counted from 0.
             write_bytes(path, gtx_bytes({.first_lat = -90, .first_lon = 0, .lat_step = 0.25, .lon_step = 0.25,
                                          .rows = 721, .columns = 1440},
                                         smooth_height));
         }},
        {"global GTX at 15' from 180 W, 180 E repeated", "g180.gtx",
         [](const std::filesystem::path& path) {
             // Here longitudes start at -180, so 13 E is column (13 + 180) * 4 = 772 and the first
             // and last columns are the same meridian.
             write_bytes(path, gtx_bytes({.first_lat = -90, .first_lon = -180, .lat_step = 0.25, .lon_step = 0.25,
                                          .rows = 721, .columns = 1441},
                                         smooth_height));
         }},
    };
    WorkDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.make(dir / c.file);
        // A fresh grid for each case, so heights left by the one before cannot hide nodes that
        // were not filled.
        auto grid = area_grid();
        EXPECT_EQ(ploskvin::prep::resample(GeoidSource::open(dir / c.file), *grid), Resampling::natural_spline);
        double largest = 0;
        for (int row = 1; row <= 121; ++row) {
            for (int column = 1; column <= 241; ++column) {
                largest = std::max(largest, std::abs(grid->at(row, column) - smooth_height(node_lat(row), node_lon(column))));
            }
        }
        EXPECT_LT(largest, 0.0005);
    }
}

TEST(MakeGrid, ErrorsStopTheCommandAndLeaveTheOutputAlone) {
    WorkDir dir;
    const std::string good_pgm = "good.pgm";
    write_pgm_of(dir / good_pgm, PgmLayout{}, smooth_height);
    // The bytes are read back so that the truncated case can be cut from a valid file. The file
    // itself stays in the directory as the source for the two output cases.
    const std::string pgm = dir.get(good_pgm);
    const std::string gtx = gtx_bytes(GtxLayout{}, smooth_height);
    struct Case {
        std::string label;
        std::string source_name;
        std::string source_bytes;  // empty: the file is not made
        std::string out;           // relative to the directory
        std::string message;       // a part of the error
    };
    // Partial cover is refused too: the west source ends at 15 E, halfway across the area. The
    // message for the absent folder holds the process number, because the output is first written
    // under a temporary name ending in .part- and that number.
    const std::vector<Case> cases{
        {"a text file", "points.txt", "LJUBL 46.0511 14.5051\n", "out.grd", "unknown format"},
        {"an image that is not a geoid file", "image.pgm", "P5\n4 4\n255\n0123456789abcdef", "out.grd",
         "no 16-bit PGM header"},
        {"a PGM without offset and scale", "bare.pgm", "P5\n1440 721\n65535\n", "out.grd", "\"# Offset\""},
        {"a truncated PGM", "cut.pgm", pgm.substr(0, pgm.size() / 2), "out.grd", "truncated"},
        {"a truncated GTX", "cut.gtx", gtx.substr(0, gtx.size() - 4), "out.grd", "truncated"},
        {"a GTX shorter than its header", "tiny.gtx", gtx.substr(0, 20), "out.grd", "truncated"},
        {"a source south of the area", "south.gtx",
         gtx_bytes({.first_lat = 40, .first_lon = 8, .rows = 4 * 12 + 1}, smooth_height), "out.grd",
         "does not cover"},
        {"a source west of the area", "west.gtx",
         gtx_bytes({.first_lat = 40, .first_lon = 0, .columns = 15 * 12 + 1}, smooth_height), "out.grd",
         "does not cover"},
        {"a missing source", "missing.gtx", "", "out.grd", "missing.gtx: cannot open for reading: No such file or directory"},
        {"an output in a folder that does not exist", good_pgm, "", "no/such/folder/out.grd",
         "out.grd: cannot write: cannot create " + (dir / "no/such/folder/out.grd.part-").string() +
             std::to_string(ploskvin::platform::process_id()) + ": No such file or directory"},
        {"an output that is a folder", good_pgm, "", "a-folder", "a-folder: cannot write: a folder is never replaced"},
    };
    std::filesystem::create_directory(dir / "a-folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Empty bytes leave missing.gtx absent, while good.pgm is already there from above.
        if (!c.source_bytes.empty()) dir.put(c.source_name, c.source_bytes);
        // Known contents are put back before each case, so any write to the output shows.
        if (c.out == "out.grd") dir.put("out.grd", "old\n");
        std::ostringstream report;
        try {
            ploskvin::prep::make_grid(dir / c.source_name, dir / c.out, true, report);
            // Not fatal, so the checks on the output below still run when no error is thrown.
            ADD_FAILURE() << "no error";
        } catch (const PrepError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        if (c.out == "out.grd") {
            EXPECT_EQ(dir.get("out.grd"), "old\n");
        }
        // A failed run must not leave its temporary file behind either.
        EXPECT_FALSE(dir.has_part_of(c.out));
    }
}

}  // namespace
