// Slovenia's height surfaces: the shipped GeoTIFFs read and interpolated as PROJ's cct gives
// them (a table of cct's values, made by tools/make-surface-table.py), the same surface from
// GURS's XYZ grid, and the files refused with the fault that names what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ploskvin-prep/surfaces/surface.hpp"

namespace {

using namespace ploskvin::prep::surfaces;

// The two names serve as file names, as keys of the cache in shipped and as the first word of
// lines in the table of cct's values, so all three must stay spelled alike.
const std::string quasi_geoid = "si_gurs_SLO-VRP2016-Koper.tif";
const std::string offsets = "si_gurs_SLO-VTP2024.tif";

// Binary mode keeps line ends and every other byte as stored, which a TIFF needs on Windows. A
// file that does not open is recorded as a failure but the function still returns, with an empty
// string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string model_bytes(const std::string& name) { return file_bytes(std::string(PLOSKVIN_DATA_DIR) + "/models/" + name); }
std::string fixture_bytes(const std::string& name) {
    return file_bytes(std::string(PLOSKVIN_TESTS_DIR) + "/prep/surfaces/" + name);
}

// Everything but the offsets model counts as geographic to vertical, the small coarse grids
// included. The kind matters: the reader compares it with the TYPE inside a GeoTIFF and refuses
// the file with wrong_kind when they differ.
SurfaceKind kind_of(const std::string& model) {
    return model == offsets ? SurfaceKind::vertical_to_vertical : SurfaceKind::geographic_to_vertical;
}

// Reads each model once per process and keeps it, as the table asks for a model again on every
// line. References stay valid while further models are added, because a std::map does not move its
// entries. Just the surface is kept; a test that needs the source's texts has to call read_surface
// itself.
const Surface& shipped(const std::string& model) {
    static std::map<std::string, Surface> read;
    auto found = read.find(model);
    if (found == read.end()) {
        // The table's small test grids are fixtures; the rest are the shipped models.
        const bool fixture = model.starts_with("coarse_");
        SurfaceRead got = read_surface(fixture ? fixture_bytes(model) : model_bytes(model), kind_of(model));
        if (!got.surface) {
            // The function returns a reference and has no surface to refer to, so after recording
            // the failure it ends the whole run.
            ADD_FAILURE() << model << " not read: fault " << static_cast<int>(got.fault->kind);
            std::abort();
        }
        found = read.emplace(model, std::move(*got.surface)).first;
    }
    return found->second;
}

// from_chars ignores the locale and gives the double nearest to the text, without which the tight
// bound against cct would mean little. Text it cannot read, a leading blank or '+' included,
// leaves the value at 0 and reports nothing.
double parsed(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// ---------------------------------------------------------------------------------------
// Against PROJ: every value of the table within 1e-9 m, and no value where cct found none.
// The table's files: the shipped models, and two small grids of the same nodes written
// pixel-is-point and pixel-is-area (PROJ moves the latter's tie point half a cell).

TEST(SurfacesAgainstCct, EveryPointOfTheTable) {
    std::ifstream table(std::string(PLOSKVIN_TESTS_DIR) + "/prep/surfaces/cct_values.txt");
    // Without this stop an unreadable table would give no lines to compare, and the loop would
    // pass over nothing.
    ASSERT_TRUE(table);
    std::map<std::string, double> largest;
    std::map<std::string, int> compared;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string model, lon, lat, value, label;
        words >> model >> lon >> lat >> value >> label;
        // The table writes longitude first, as cct takes it, while at takes latitude first: the
        // two change places here.
        const auto got = shipped(model).at(parsed(lat), parsed(lon));
        if (value == "outside") {
            // The value is printed only when the expectation fails, which is when there is one to
            // print.
            EXPECT_FALSE(got) << line << " gave " << *got;
            continue;
        }
        ASSERT_TRUE(got) << line;
        const double difference = std::fabs(*got - parsed(value));
        // Two bounds on one difference: this is the accuracy promised in metres, and the next asks
        // for the same arithmetic. Doubles near 46.5 lie about 7.1e-15 apart, so 1e-14 lets
        // through one step of rounding and not two. A reordered sum in the interpolation may keep
        // the first bound and break the second.
        EXPECT_LE(difference, 1e-9) << line << std::setprecision(17) << " gave " << *got;
        // cct prints 15 decimals: PROJ's arithmetic, kept term for term, gives its bits.
        EXPECT_LE(difference, 1e-14) << line << std::setprecision(17) << " gave " << *got;
        // The entry appears with the first value compared, so a model whose lines are all
        // 'outside', or missing from the table, is absent here and fails the count of four at the
        // end.
        largest[model] = std::max(largest[model], difference);
        ++compared[model];
    }
    for (const auto& [model, difference] : largest) {
        std::cout << model << ": " << compared[model] << " values, largest difference from cct " << difference << " m\n";
    }
    // Both models, and the small grid as pixel-is-point and pixel-is-area.
    EXPECT_EQ(largest.size(), 4u);
}

// ---------------------------------------------------------------------------------------
// The shipped files as they are.

TEST(SurfacesShipped, GridAndTexts) {
    for (const std::string& model : {quasi_geoid, offsets}) {
        SCOPED_TRACE(model);
        // Read afresh rather than taken from shipped, which does not keep the source's format,
        // flags and texts.
        const SurfaceRead got = read_surface(model_bytes(model), kind_of(model));
        ASSERT_TRUE(got.surface);
        EXPECT_FALSE(got.fault);
        const SurfaceNodes& nodes = got.surface->nodes();
        EXPECT_EQ(got.surface->kind(), kind_of(model));
        // Nodes, not cells: 4 degrees at 0.0125 make 320 steps and 321 columns, and 2 degrees at
        // 1/120 make 240 steps and 241 rows.
        EXPECT_EQ(nodes.columns, 321u);
        EXPECT_EQ(nodes.rows, 241u);
        EXPECT_EQ(nodes.west, 13.0);
        EXPECT_EQ(nodes.south, 45.0);
        // Compared exactly, as is the north edge: a far edge that came out one rounding step short
        // would turn away points lying on 17 E or 47 N.
        EXPECT_EQ(nodes.east(), 17.0);
        EXPECT_EQ(nodes.north(), 47.0);
        EXPECT_EQ(nodes.step_longitude, 0.0125);
        EXPECT_EQ(nodes.step_latitude, 1.0 / 120);
        EXPECT_EQ(got.source.format, SurfaceFormat::geotiff);
        EXPECT_FALSE(got.source.pixel_is_area);
        EXPECT_EQ(got.source.copyright, "Derived from work by GURS. CC-BY-4.0 https://creativecommons.org/licenses/by/4.0/");
        // The first value is the south-west node, the last the north-east one.
        EXPECT_EQ(*got.surface->at(45, 13), nodes.values.front());
        // The last of 321 x 241 = 77361 values. It also shows that the far corner belongs to the
        // grid, although no cell begins there.
        EXPECT_EQ(*got.surface->at(47, 17), nodes.values.back());
    }
    // The texts differ between the models, so they are checked outside the loop. The node looked
    // up at the end is column (14.5 - 13) / 0.0125 = 120 and row (46.05 - 45) * 120 = 126; its
    // value is a float widened to double, which is not the same number as the double 46.479.
    const SurfaceRead geoid = read_surface(model_bytes(quasi_geoid), SurfaceKind::geographic_to_vertical);
    EXPECT_EQ(geoid.source.type, "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL");
    EXPECT_EQ(geoid.source.description,
              "Slovenia 1996 (EPSG:4883) to SVS2010 height (EPSG:8690). Converted from SLOVRP2016-Koper.xyz");
    const SurfaceRead vtp = read_surface(model_bytes(offsets), SurfaceKind::vertical_to_vertical);
    EXPECT_EQ(vtp.source.type, "VERTICAL_OFFSET_VERTICAL_TO_VERTICAL");
    EXPECT_EQ(vtp.source.description, "SVS2000 (Trieste) height to SVS2010 (Koper) height. Converted from SLO-VTP2024.xyz");
    // A node's value is the float the file holds (46.479 at 14.5 E, 46.05 N).
    EXPECT_EQ(*geoid.surface->at(46.05, 14.5), static_cast<double>(46.479f));
}

TEST(SurfacesShipped, NoValueOutsideNorForNaN) {
    const Surface& geoid = shipped(quasi_geoid);
    // NaN needs its own check because every ordering comparison with it is false: a test for 'less
    // than west or greater than east' would let it through.
    EXPECT_FALSE(geoid.at(std::nan(""), 14.5));
    EXPECT_FALSE(geoid.at(46.0, std::nan("")));
    // 373 is 13 + 360, the same meridian as the west edge, and still has no value: nothing is
    // wrapped.
    EXPECT_FALSE(geoid.at(46.0, 373.0));  // a longitude is taken as given
    // The smallest double above 17 is already outside, while 17 itself is inside a few lines
    // below. The surface's edges belong to it, unlike the bounds of the points grid, which are
    // excluded.
    EXPECT_FALSE(geoid.at(46.0, std::nextafter(17.0, 18.0)));
    EXPECT_FALSE(geoid.at(std::nextafter(45.0, 44.0), 14.0));
    EXPECT_TRUE(geoid.at(46.0, 17.0));
    EXPECT_TRUE(geoid.at(45.0, 14.0));
    // The hint before a value touches nothing outside the nodes, whatever the point (the
    // sanitizers' build holds it to that).
    for (const double latitude : {std::nan(""), -1e300, 44.0, 45.0, 46.0, 47.0, std::nextafter(47.0, 48.0), 1e300}) {
        for (const double longitude : {std::nan(""), -1e300, 12.9, 13.0, 15.0, 17.0, 373.0, 1e300}) {
            // There is nothing to compare: the 64 calls pass by doing no harm. NaN and 1e300
            // matter because turning such a double into an integer index is undefined, so the
            // range has to be settled before any conversion.
            geoid.prefetch(latitude, longitude);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Bilinear against planes: a plane's nodes give the plane back everywhere in the grid.

TEST(SurfacesBilinear, PlanesComeBack) {
    // A fixed seed, so a failing point comes up again on the next run with the same library.
    std::mt19937_64 random(29);
    // Built by hand, without a reader. 7 columns at 0.75 reach 17.5 E and 5 rows at 0.5 reach 47
    // N; the unequal counts and steps would show up rows and columns that had been exchanged.
    SurfaceNodes nodes;
    nodes.columns = 7;
    nodes.rows = 5;
    nodes.west = 13.0;
    nodes.south = 45.0;
    nodes.step_longitude = 0.75;
    nodes.step_latitude = 0.5;
    // The node values are multiples of 0.25 between 39 and 43, which a float holds exactly. The
    // cast below loses nothing, and the tolerance is left to the interpolation alone.
    const auto plane = [](double column, double row) { return 40.0 + 0.5 * column - 0.25 * row; };
    // The order a Surface expects: rows from the south, each from the west, so a node stands at
    // row * columns + column.
    for (std::size_t row = 0; row < nodes.rows; ++row)
        for (std::size_t column = 0; column < nodes.columns; ++column)
            nodes.values.push_back(static_cast<float>(plane(static_cast<double>(column), static_cast<double>(row))));
    const Surface surface(SurfaceKind::geographic_to_vertical, nodes);
    std::uniform_real_distribution<double> longitude(nodes.west, nodes.east());
    std::uniform_real_distribution<double> latitude(nodes.south, nodes.north());
    for (int i = 0; i < 1000; ++i) {
        const double lon = longitude(random);
        const double lat = latitude(random);
        const auto got = surface.at(lat, lon);
        ASSERT_TRUE(got);
        // The plane is given in steps from the south-west node, so the point is first turned into
        // them. At 14.125 E, 45.25 N that is column 1.5 and row 0.5: 40 + 0.75 - 0.125 = 40.625,
        // also the mean of the four nodes around it, 40.5, 41, 40.25 and 40.75.
        EXPECT_NEAR(*got, plane((lon - nodes.west) / nodes.step_longitude, (lat - nodes.south) / nodes.step_latitude), 1e-12)
            << std::setprecision(17) << lat << " " << lon;
    }
}

// ---------------------------------------------------------------------------------------
// GeoTIFF and XYZ of the same model: the same nodes, the same values everywhere.

// The model as gdal_translate -of XYZ -co DECIMAL_PRECISION=6 writes it (GURS's own form):
// rows from the north, each from the west, 6 decimals. The models' values were written by GURS
// to 3 (VRP2016) and 4 (VTP2024) decimals, so 6 decimals give each one's float back exactly.
std::string as_xyz(const SurfaceNodes& nodes, const char* separator = " ") {
    std::string text;
    char line[100];
    // Counts down from the last row to 0. The test comes before the decrement because an unsigned
    // row is never below zero and 'row >= 0' would not end.
    for (std::size_t row = nodes.rows; row-- > 0;) {
        for (std::size_t column = 0; column < nodes.columns; ++column) {
            std::snprintf(line, sizeof line, "%.6f%s%.6f%s%.6f\n", nodes.west + nodes.step_longitude * static_cast<double>(column),
                          separator, nodes.south + nodes.step_latitude * static_cast<double>(row), separator,
                          static_cast<double>(nodes.values[row * nodes.columns + column]));
            text += line;
        }
    }
    return text;
}

// The text holds rounded latitudes, 45.008333 for the second row, so neighbouring rows differ by
// 0.008333 or 0.008334. The steps and edges are nevertheless compared exactly: the XYZ reader has
// to recover 1/120 itself, not the difference of two lines.
TEST(SurfacesXyz, SameModelAsTheGeoTiff) {
    for (const std::string& model : {quasi_geoid, offsets}) {
        SCOPED_TRACE(model);
        const Surface& tiff = shipped(model);
        const SurfaceRead xyz = read_surface(as_xyz(tiff.nodes()), kind_of(model));
        // The fault is looked at only when there is no surface, the case in which the reader gives
        // one.
        ASSERT_TRUE(xyz.surface) << static_cast<int>(xyz.fault->kind) << " line " << xyz.fault->line;
        EXPECT_EQ(xyz.source.format, SurfaceFormat::xyz);
        const SurfaceNodes& a = tiff.nodes();
        const SurfaceNodes& b = xyz.surface->nodes();
        EXPECT_EQ(a.columns, b.columns);
        EXPECT_EQ(a.rows, b.rows);
        EXPECT_EQ(a.west, b.west);
        EXPECT_EQ(a.south, b.south);
        EXPECT_EQ(a.step_longitude, b.step_longitude);
        EXPECT_EQ(a.step_latitude, b.step_latitude);
        EXPECT_EQ(a.east(), b.east());
        EXPECT_EQ(a.north(), b.north());
        EXPECT_TRUE(a.values == b.values);
        std::mt19937_64 random(2016);
        std::uniform_real_distribution<double> longitude(13.0, 17.0);
        std::uniform_real_distribution<double> latitude(45.0, 47.0);
        for (int i = 0; i < 10000; ++i) {
            const double lat = latitude(random);
            const double lon = longitude(random);
            // Compares the optionals, not just the values, with no tolerance: equal nodes must
            // give equal bits. The first difference ends the test, which spares up to 10000
            // messages about one cause.
            ASSERT_EQ(tiff.at(lat, lon), xyz.surface->at(lat, lon)) << std::setprecision(17) << lat << " " << lon;
        }
    }
}

TEST(SurfacesXyz, TabsCrLfHeaderAndBlankLines) {
    const Surface& tiff = shipped(offsets);
    std::string text = "X\tY\tZ\r\n" + as_xyz(tiff.nodes(), "\t") + "\n  \n";
    std::string crlf;
    // Puts a CR before each LF, so that every row written by as_xyz ends as on Windows.
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const SurfaceRead xyz = read_surface(crlf, SurfaceKind::vertical_to_vertical);
    ASSERT_TRUE(xyz.surface);
    EXPECT_TRUE(xyz.surface->nodes().values == tiff.nodes().values);
}

// A small XYZ grid over Slovenia: 3 x 3 nodes, 13-17 E by 2, 45-47 N by 1.
const std::string small_grid =
    "13 47 1.5\n15 47 2.5\n17 47 3.5\n"
    "13 46 1.0\n15 46 2.0\n17 46 3.0\n"
    "13 45 0.5\n15 45 1.5\n17 45 2.5\n";

TEST(SurfacesXyz, SmallGridInAnyOrder) {
    // The second text holds the same nine nodes out of order and has no line end after the last.
    // That alone is no fault while every node is there; the last fault case shows the same ending
    // with a node missing.
    for (const std::string& text : {small_grid, std::string("17 45 2.5\n15 45 1.5\n13 45 0.5\n13 46 1.0\n15 46 2.0\n"
                                                            "17 46 3.0\n13 47 1.5\n15 47 2.5\n17 47 3.5")}) {
        const SurfaceRead got = read_surface(text, SurfaceKind::geographic_to_vertical);
        ASSERT_TRUE(got.surface);
        const SurfaceNodes& nodes = got.surface->nodes();
        EXPECT_EQ(nodes.columns, 3u);
        EXPECT_EQ(nodes.rows, 3u);
        // From the south-west whatever the order of the lines: row 45 first, then 46 and 47. The
        // first text begins with row 47, so its rows are turned round.
        EXPECT_EQ(nodes.values, (std::vector<float>{0.5f, 1.5f, 2.5f, 1.0f, 2.0f, 3.0f, 1.5f, 2.5f, 3.5f}));
        EXPECT_NEAR(*got.surface->at(45.5, 14.0), 1.25, 1e-12);  // (0.5 + 1.5 + 1.0 + 2.0) / 4
        EXPECT_EQ(got.surface->kind(), SurfaceKind::geographic_to_vertical);
    }
}

// ---------------------------------------------------------------------------------------
// Files refused, each with what is wrong and where.

struct FaultCase {
    const char* label;
    // A std::string rather than a C string, as TIFF bytes hold NULs.
    std::string bytes;
    // What the caller asks for, not what the file holds; the wrong_kind cases set the two against
    // each other.
    SurfaceKind asked;
    SurfaceFaultKind kind;
    // Counted from 1. The default is an expectation too: 0 means that the fault must name no line,
    // and an empty found that it must quote nothing.
    std::size_t line = 0;
    std::string found;
    // Whether the fault must name a node. When false, the fault must carry none, and the two
    // coordinates below are not looked at.
    bool has_node = false;
    double node_longitude = 0;
    double node_latitude = 0;
};

// Works on its own copy and changes the first match alone, so 'from' must be long enough to hit
// the right place. Text that is not found fails the expectation, and replace then throws on the
// npos position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::vector<FaultCase> fault_cases() {
    // Most TIFF cases are the shipped files cut or altered in memory, so they depend on the texts
    // inside them: a new model with other metadata needs the replacements below looked at again.
    const std::string geoid = model_bytes(quasi_geoid);
    const std::string vtp = model_bytes(offsets);
    const auto g = SurfaceKind::geographic_to_vertical;
    const auto v = SurfaceKind::vertical_to_vertical;
    using K = SurfaceFaultKind;
    return {
        {"empty file", "", g, K::unknown_format},
        {"not a grid", "<html>\n", g, K::unknown_format},
        {"tiff header only", geoid.substr(0, 8), g, K::tiff_unreadable},
        {"BigTIFF", std::string("II+\0\x08\0\0\0", 8) + geoid.substr(8), g, K::tiff_unsupported},
        {"tiff cut inside its directory", geoid.substr(0, 200), g, K::tiff_unreadable},
        {"tiff cut inside its values", geoid.substr(0, 100000), g, K::cut},
        {"tiff without its last byte", geoid.substr(0, geoid.size() - 1), g, K::cut},
        {"offsets asked as the quasi-geoid", vtp, g, K::wrong_kind, 0, "VERTICAL_OFFSET_VERTICAL_TO_VERTICAL"},
        {"quasi-geoid asked as offsets", geoid, v, K::wrong_kind, 0, "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL"},
        {"another TYPE", replaced(geoid, "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL", "HORIZONTAL_OFFSET_____________________"),
         g, K::wrong_kind, 0, "HORIZONTAL_OFFSET_____________________"},
        {"a band scaled", replaced(geoid, "role=\"unittype\">metre</Item>", "role=\"scale\">0.001</Item>   "), g,
         K::tiff_unsupported},
        {"a band described as another thing", replaced(geoid, ">geoid_undulation<", ">geoid_deviation_<"), g,
         K::tiff_unsupported},
        {"a node holds the nodata value", fixture_bytes("nodata_piece.tif"), g, K::nodata, 0, "", true, 13.0, 45.0},
        {"integer values", fixture_bytes("int16_piece.tif"), g, K::tiff_unsupported},
        {"xyz node moved by half a step", replaced(small_grid, "13 45", "13 45.5"), g, K::xyz_missing_node, 0, "", true, 13.0, 45.0},
        {"xyz small grid over part of Slovenia",
         "14 46 1\n15 46 1\n16 46 1\n14 47 1\n15 47 1\n16 47 1\n14 45 1\n15 45 1\n16 45 1\n", g, K::outside_area},
        {"xyz one row", "13 46 1\n15 46 1\n17 46 1\n", g, K::outside_area},
        {"xyz node off the grid", replaced(small_grid, "15 46 2.0", "15.0001 46 2.0"), g, K::xyz_irregular, 5},
        {"xyz node within the tolerance", replaced(replaced(small_grid, "15 46 2.0", "15.000009 46 2.0"), "17 45 2.5", "17 45 x"),
         g, K::xyz_bad_line, 9},
        {"xyz node missing", replaced(small_grid, "15 46 2.0\n", ""), g, K::xyz_missing_node, 0, "", true, 15.0, 46.0},
        {"xyz node twice", small_grid + "15 46 2.0\n", g, K::xyz_missing_node, 10},
        {"xyz a word for a value", replaced(small_grid, "15 46 2.0", "15 46 two"), g, K::xyz_bad_line, 5},
        {"xyz commas", replaced(small_grid, "15 46 2.0", "15,46,2.0"), g, K::xyz_bad_line, 5},
        {"xyz two numbers", replaced(small_grid, "15 46 2.0", "15 46"), g, K::xyz_bad_line, 5},
        {"xyz four numbers", replaced(small_grid, "15 46 2.0", "15 46 2.0 1"), g, K::xyz_bad_line, 5},
        {"xyz NaN value", replaced(small_grid, "15 46 2.0", "15 46 nan"), g, K::xyz_bad_line, 5},
        {"xyz header not first", replaced(small_grid, "15 46 2.0", "X Y Z"), g, K::xyz_bad_line, 5},
        {"xyz cut inside the last line", small_grid.substr(0, small_grid.size() - 5), g, K::cut, 9},
        {"xyz cut at a line end", small_grid.substr(0, small_grid.size() - 10), g, K::xyz_missing_node, 0, "", true, 17.0, 45.0},
        {"xyz cut: nodes missing, the last line whole but not ended", replaced(small_grid, "15 45 1.5\n17 45 2.5\n", "17 45 2.5"), g, K::cut, 8},
    };
}

TEST(SurfacesFaults, EachNamedWithWhereItIs) {
    for (const FaultCase& c : fault_cases()) {
        SCOPED_TRACE(c.label);
        const SurfaceRead got = read_surface(c.bytes, c.asked);
        // A refused file gives a fault and no surface, not even a partly filled one.
        EXPECT_FALSE(got.surface);
        // Stops here when there is no fault, as every line after it reads through the optional.
        ASSERT_TRUE(got.fault);
        // Compared as integers so that a failure prints the two numbers; gtest has no readable
        // form for a scoped enum.
        EXPECT_EQ(static_cast<int>(got.fault->kind), static_cast<int>(c.kind));
        EXPECT_EQ(got.fault->line, c.line);
        EXPECT_EQ(got.fault->found, c.found);
        EXPECT_EQ(got.fault->node.has_value(), c.has_node);
        // The expectation above does not stop the test, so the node is checked again before it is
        // read.
        if (c.has_node && got.fault->node) {
            EXPECT_DOUBLE_EQ(got.fault->node->longitude, c.node_longitude);
            EXPECT_DOUBLE_EQ(got.fault->node->latitude, c.node_latitude);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Other GeoTIFF forms of one small grid (made by gdal_translate from a coarse copy of the
// quasi-geoid): pixel-is-area (tied at its corner, moved half a cell as PROJ moves it), and
// Float64 values in 16 x 16 tiles with LZW and the horizontal predictor, all the same surface.

TEST(SurfacesGeoTiffForms, PointAreaAndTiledFloat64AreOneSurface) {
    // The pixel-is-point file is the measure for the other two, so a fault common to all three
    // would not show here; the table of cct's values covers this one and the pixel-is-area one on
    // their own.
    const SurfaceRead point = read_surface(fixture_bytes("coarse_point.tif"), SurfaceKind::geographic_to_vertical);
    ASSERT_TRUE(point.surface);
    for (const char* name : {"coarse_area.tif", "coarse_float64_tiled.tif"}) {
        SCOPED_TRACE(name);
        const SurfaceRead other = read_surface(fixture_bytes(name), SurfaceKind::geographic_to_vertical);
        ASSERT_TRUE(other.surface);
        const SurfaceNodes& a = point.surface->nodes();
        const SurfaceNodes& b = other.surface->nodes();
        EXPECT_EQ(b.columns, 9u);
        EXPECT_EQ(b.rows, 9u);
        // The edges get a tolerance because the pixel-is-area file reaches them through half a
        // cell of arithmetic. A half cell forgotten or applied twice would be off by half a step,
        // far beyond 1e-12. The steps need no such arithmetic and are compared exactly.
        EXPECT_NEAR(a.west, b.west, 1e-12);
        EXPECT_NEAR(a.south, b.south, 1e-12);
        EXPECT_NEAR(a.north(), b.north(), 1e-12);
        EXPECT_EQ(a.step_longitude, b.step_longitude);
        EXPECT_EQ(a.step_latitude, b.step_latitude);
        // Nodes are kept as floats, so the Float64 file's values must narrow to the very floats of
        // the others. A tile put in the wrong place or a predictor not undone would show here.
        EXPECT_TRUE(a.values == b.values);
    }
    // Confirms that the file really declares pixel-is-area; otherwise the agreement above would
    // say nothing about the half cell.
    EXPECT_TRUE(read_surface(fixture_bytes("coarse_area.tif"), SurfaceKind::geographic_to_vertical).source.pixel_is_area);
}

}  // namespace
