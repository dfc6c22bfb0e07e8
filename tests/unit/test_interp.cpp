// Window interpolator, bilinear rule and natural cubic spline; the geoid object over them.
#include "interp/interp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "grid/grid.hpp"
#include "interp/geoid.hpp"

namespace {

using ploskvin::interp::bilin;
using ploskvin::interp::failure_value;
using ploskvin::interp::ifrac;
using ploskvin::interp::initsp;
using ploskvin::interp::interp;
using ploskvin::interp::program_n;
using ploskvin::interp::spline;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A column-by-column single-precision array, rows and columns counted from 1; the array may
// be larger than the part in use.
struct TestGrid {
    std::int32_t nrows;
    std::int32_t ncols;
    std::int32_t leading;
    std::int32_t second;
    std::vector<float> values;

    TestGrid(std::int32_t rows, std::int32_t cols, std::int32_t leading_dim,
             std::int32_t second_dim, float fill)
        : nrows(rows), ncols(cols), leading(leading_dim), second(second_dim),
          values(static_cast<std::size_t>(leading_dim * second_dim), fill) {}
    TestGrid(std::int32_t rows, std::int32_t cols) : TestGrid(rows, cols, rows, cols, 0.0f) {}

    float& at(std::int32_t row, std::int32_t col) {
        return values[static_cast<std::size_t>((row - 1) + (col - 1) * leading)];
    }
    double bilin_at(double x, double y) const {
        return bilin(x, y, values.data(), nrows, ncols, leading);
    }
};

// g(r, c) = 10 r + c on the part in use; padding, if any, holds NaN so a stray read shows.
TestGrid plane_grid(std::int32_t rows = 121, std::int32_t cols = 241, std::int32_t pad = 0) {
    TestGrid grid(rows, cols, rows + pad, cols + pad, pad > 0 ? std::nanf("") : 0.0f);
    for (std::int32_t c = 1; c <= cols; ++c)
        for (std::int32_t r = 1; r <= rows; ++r) grid.at(r, c) = static_cast<float>(10 * r + c);
    return grid;
}

// Plane value at relative positions (grid spacings from row 1 and column 1).
double plane_at(double rlat, double rlon) { return 10 * (rlat + 1) + (rlon + 1); }

struct Geometry {
    double lat_first, lon_first, lat_step, lon_step;
    double lat_of(double rlat) const { return lat_first + rlat * lat_step; }
    double lon_of(double rlon) const { return lon_first + rlon * lon_step; }
};
// Spacing of one degree from 0, 0: relative positions equal the coordinates exactly.
constexpr Geometry unit_geometry{0, 0, 1, 1};
// The run's grid: one minute of arc from 45 N, 13 E.
constexpr Geometry run_geometry{45, 13, 1.0 / 60, 1.0 / 60};
constexpr double run_edge_km = 0.01;

double interp_with(std::int32_t& window, double edge_km, const TestGrid& grid, const Geometry& geo,
                   double lat, double lon) {
    double result = -1;
    interp(window, edge_km, grid.values.data(), geo.lat_first, geo.lon_first, geo.lat_step,
           geo.lon_step, grid.nrows, grid.ncols, grid.leading, lat, lon, result);
    return result;
}
double interp_at(std::int32_t window, double edge_km, const TestGrid& grid, const Geometry& geo,
                 double lat, double lon) {
    return interp_with(window, edge_km, grid, geo, lat, lon);
}

// ---------------------------------------------------------------------------------------
// ifrac

TEST(Ifrac, FloorOfTable) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    struct Case {
        double x;
        std::int32_t floor;
    };
    const Case cases[] = {
        {2.0, 2},   {2.7, 2},   {-0.0, 0},  {0.0, 0},   {-0.5, -1}, {-2.0, -2}, {-2.5, -3},
        {0x1.fffffffffffffp-1, 0},           {-0x1p-1074, -1},
        {2147483647.0, hi},  {2147483647.75, hi}, {-2147483648.0, lo}, {-2147483647.5, lo},
        // Beyond the 32-bit range: the nearer limit; NaN: 0.
        {2147483648.0, hi},  {1e300, hi},  {inf, hi},  {-2147483648.5, lo}, {-1e300, lo},
        {-inf, lo},          {nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ifrac(c.x), c.floor) << std::hexfloat << c.x;
}

// ---------------------------------------------------------------------------------------
// bilin

TEST(Bilin, PlaneAndClampsInTightAndPaddedArrays) {
    struct Case {
        double x, y, expected;
    };
    const Case cases[] = {
        {63.5, 101.5, 736.5},  // inside a cell
        {0.5, 5.25, 15.25},    // before row 1: the first row alone
        {121, 1, 1211},        // on the last row: cell of rows 120 and 121 with fx = 1
        {130, 300, 1451},      // beyond both far edges: the corner node
        {1, 1, 11},            {63, 102, 732},   {120, 240, 1440},  {121, 241, 1451},
        {-7, 241, 251},        {60.25, -3, 603.5},
        {1e300, 1e300, 1451},  {-inf, -inf, 11}, {-1e300, inf, 251},
        {nan, 5, 15},          {63, nan, 631},   // NaN is taken as before the first node
    };
    for (std::int32_t pad : {0, 5}) {
        const TestGrid grid = plane_grid(121, 241, pad);
        for (const Case& c : cases)
            EXPECT_EQ(grid.bilin_at(c.x, c.y), c.expected) << "pad " << pad << " at " << c.x
                                                           << ", " << c.y;
    }
}

TEST(Bilin, ReproducesPlaneAtRandomInteriorPoints) {
    const TestGrid grid = plane_grid();
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> row(1, 121), col(1, 241);
    for (int k = 0; k < 2000; ++k) {
        const double x = row(random), y = col(random);
        EXPECT_NEAR(grid.bilin_at(x, y), 10 * x + y, 1e-11) << x << ", " << y;
    }
}

TEST(Bilin, SingleNodeCellWeightsAndNodes) {
    TestGrid grid(121, 241);
    grid.at(63, 102) = 1;  // node (i, j + 1) of the cell i = 63, j = 101
    EXPECT_EQ(grid.bilin_at(63.5, 101.5), 0.25);
    EXPECT_EQ(grid.bilin_at(63, 102), 1.0);
    EXPECT_EQ(grid.bilin_at(63, 101), 0.0);
    EXPECT_EQ(grid.bilin_at(64, 102), 0.0);
    EXPECT_EQ(grid.bilin_at(63.25, 102), 0.75);
}

// ---------------------------------------------------------------------------------------
// initsp / spline

TEST(Spline, FourNodeExample) {
    const double y[] = {0, 1, 0, 0};
    double m[4];
    initsp(y, 4, m);
    const double expected_m[] = {0, -3.6, 2.4, 0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(m[k], expected_m[k], 1e-15) << "M(" << k + 1 << ")";
    const auto w = ploskvin::interp::elimination_factors();
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], -0.25);
    EXPECT_NEAR(w[2], -4.0 / 15, 1e-16);

    const std::array<std::array<double, 2>, 7> values = {
        {{0.5, -0.8}, {1, 0}, {2, 1}, {2.5, 0.575}, {3.5, -0.15}, {4, 0}, {5, 0.4}}};
    for (const auto& [x, v] : values) EXPECT_NEAR(spline(x, y, 4, m), v, 1e-15) << "x " << x;
}

TEST(Spline, FiveNodeExample) {
    const double y[] = {1, 2, 4, 3, 1};
    double m[5];
    initsp(y, 5, m);
    const double expected_m[] = {0, 39.0 / 14, -36.0 / 7, -3.0 / 14, 0};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(m[k], expected_m[k], 1e-14) << "M(" << k + 1 << ")";

    const std::array<std::array<double, 2>, 3> values = {
        {{0, 13.0 / 28}, {3.5, 859.0 / 224}, {6, -29.0 / 28}}};
    for (const auto& [x, v] : values) EXPECT_NEAR(spline(x, y, 5, m), v, 1e-14) << "x " << x;
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(spline(k, y, 5, m), y[k - 1]) << "node " << k;
}

TEST(Spline, StraightLinesAreExact) {
    struct Line {
        double a, b;
        std::int32_t n;
    };
    const Line lines[] = {{0, 1, 2}, {3, -2, 4}, {-5, 7, 10}, {1, 0, 20}, {100, 3, 5}, {-8, -1, 3}};
    for (const Line& line : lines) {
        const std::int32_t n = line.n;
        double y[20], m[20];
        for (std::int32_t k = 1; k <= n; ++k) y[k - 1] = line.a + line.b * k;
        initsp(y, n, m);
        for (std::int32_t k = 0; k < n; ++k) EXPECT_EQ(m[k], 0.0) << "n " << n << " M " << k + 1;
        // Inside the nodes and out along both end tangents.
        for (double x : {-3.0, -0.5, 0.0, 1.0, 1.25, 1.5, n - 0.75, n - 0.0, n + 0.5, n + 7.0})
            EXPECT_EQ(spline(x, y, n, m), line.a + line.b * x) << "n " << n << " x " << x;
        for (double x : {0.3, 1.7, n - 0.1, n + 2.9})
            EXPECT_NEAR(spline(x, y, n, m), line.a + line.b * x, 1e-12) << "n " << n << " x " << x;
    }
}

TEST(Spline, TwoNodesAreLinear) {
    const double y[] = {3, 7};
    double m[2] = {-1, -1};
    initsp(y, 2, m);
    EXPECT_EQ(m[0], 0.0);
    EXPECT_EQ(m[1], 0.0);
    const std::array<std::array<double, 2>, 6> values = {
        {{1, 3}, {1.5, 5}, {1.75, 6}, {2, 7}, {0, -1}, {3, 11}}};
    for (const auto& [x, v] : values) EXPECT_EQ(spline(x, y, 2, m), v) << "x " << x;
}

// Against the natural-spline equations themselves, on random values for every window size.
TEST(Spline, SolvesNaturalSplineEquationsAndKeepsNodes) {
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> value(-50, 50);
    constexpr double untouched = 12345.0;
    for (std::int32_t n = 3; n <= 20; ++n) {
        double y[20], m[21];
        for (double& v : y) v = value(random);
        std::fill(std::begin(m), std::end(m), untouched);
        initsp(y, n, m);
        EXPECT_EQ(m[0], 0.0);
        EXPECT_EQ(m[n - 1], 0.0);
        EXPECT_EQ(m[n], untouched) << "n " << n;
        for (std::int32_t k = 1; k < n - 1; ++k)
            EXPECT_NEAR(m[k - 1] + 4 * m[k] + m[k + 1], 6 * (y[k + 1] - 2 * y[k] + y[k - 1]), 1e-10)
                << "n " << n << " row " << k + 1;
        for (std::int32_t k = 1; k <= n; ++k) EXPECT_EQ(spline(k, y, n, m), y[k - 1]);
    }
}

TEST(Spline, NanAndHugeCoordinatesStayHarmless) {
    const double y[] = {0, 1, 0, 0};
    double m[4];
    initsp(y, 4, m);
    EXPECT_TRUE(std::isnan(spline(nan, y, 4, m)));
    EXPECT_EQ(spline(inf, y, 4, m), inf);
    EXPECT_EQ(spline(-inf, y, 4, m), -inf);
    EXPECT_NEAR(spline(1e300, y, 4, m), 0.4e300, 1e285);   // end tangent 0.4
    EXPECT_NEAR(spline(-1e300, y, 4, m), -1.6e300, 1e285); // start tangent 1.6
}

// ---------------------------------------------------------------------------------------
// interp

// Zeros with a single 1 at row 63, column 102; the point 62.5, 100.5 on a one-degree grid.
TEST(Interp, WorkedExampleBySize) {
    TestGrid grid(121, 241);
    grid.at(63, 102) = 1;
    struct Case {
        std::int32_t window_in;
        double expected, tolerance;
        std::int32_t window_after;
    };
    const Case cases[] = {
        {1, 0.25, 0, 2},
        {2, 0.25, 0, 2},
        {3, 143.0 / 512, 0, 3},       // rows 63-65, columns 101-103, x = 1.5
        {4, 529.0 / 1600, 1e-15, 4},  // rows 62-65, columns 100-103, x = 2.5
        {5, 0.34423, 5e-6, 5},
        {25, 0.36058, 5e-6, 20},  // rows 54-73, columns 92-111
    };
    for (const Case& c : cases) {
        std::int32_t window = c.window_in;
        const double n = interp_with(window, run_edge_km, grid, unit_geometry, 62.5, 100.5);
        EXPECT_NEAR(n, c.expected, c.tolerance) << "window " << c.window_in;
        EXPECT_EQ(window, c.window_after) << "window " << c.window_in;
    }
}

TEST(Interp, WindowSizeNormalisedAndWrittenBackEvenOnFailure) {
    const TestGrid grid = plane_grid();
    struct Case {
        std::int32_t in, out;
    };
    const Case cases[] = {{1, 2},  {0, 2},  {-3, 2},  {std::numeric_limits<std::int32_t>::min(), 2},
                          {21, 20}, {25, 20}, {std::numeric_limits<std::int32_t>::max(), 20}};
    for (const Case& c : cases) {
        for (double lat : {60.0, nan, 500.0}) {
            std::int32_t window = c.in;
            interp_with(window, run_edge_km, grid, unit_geometry, lat, 100.0);
            EXPECT_EQ(window, c.out) << "window " << c.in << " lat " << lat;
        }
    }
    for (std::int32_t size = 2; size <= 20; ++size) {
        std::int32_t window = size;
        interp_with(window, run_edge_km, grid, unit_geometry, 60.0, 100.0);
        EXPECT_EQ(window, size);
    }
}

// Values that differ from row to row (column to column) and are constant along the other
// axis: the result is the one-axis interpolant of exactly the rows the window takes.
TEST(Interp, PlacesWindowRoundThePointOnBothAxes) {
    struct Case {
        std::int32_t n;
        double r;
        std::int32_t first;  // first row (column) of the window
        double x;            // the point in window coordinates
    };
    const Case cases[] = {
        {2, 62.4, 63, 1.4},   {3, 62.4, 62, 2.4},   {4, 62.4, 62, 2.4},    {5, 62.4, 61, 3.4},
        {5, 62.5, 62, 2.5},   // half-way: centred on the upper node, row 64
        {3, 0.4, 1, 1.4},     // centred on the second node, not the nearest one
        {3, -0.4, 1, 0.6},    // before the first node: along the end tangent
        {4, 1.0, 1, 2.0},     {4, 118.99, 118, 2.99}, {20, 62.5, 54, 10.5},
        {2, 119.5, 120, 1.5}, {2, 0.0, 1, 1.0},
    };
    std::mt19937_64 random(4);
    std::uniform_real_distribution<float> level(0, 1);
    std::array<float, 241> profile;
    for (float& v : profile) v = level(random);

    for (bool along_latitude : {true, false}) {
        TestGrid grid(121, 241);
        for (std::int32_t c = 1; c <= 241; ++c)
            for (std::int32_t r = 1; r <= 121; ++r)
                grid.at(r, c) = profile[static_cast<std::size_t>((along_latitude ? r : c) - 1)];
        for (const Case& c : cases) {
            double window_values[20], m[20];
            for (std::int32_t k = 0; k < c.n; ++k)
                window_values[k] = profile[static_cast<std::size_t>(c.first - 1 + k)];
            double expected;
            if (c.n == 2) {
                const double t = c.x - 1;
                expected = (1 - t) * window_values[0] + t * window_values[1];
            } else {
                initsp(window_values, c.n, m);
                expected = spline(c.x, window_values, c.n, m);
            }
            const double lat = along_latitude ? c.r : 60.0;
            const double lon = along_latitude ? 100.0 : c.r;
            EXPECT_NEAR(interp_at(c.n, run_edge_km, grid, unit_geometry, lat, lon), expected,
                        1e-12)
                << (along_latitude ? "rows" : "columns") << ", n " << c.n << ", r " << c.r;
        }
    }
}

// Where the window stops fitting, on the plane g = 10 r + c so that a fitting window's value
// is checked as well.
TEST(Interp, FitsOnlyInsideEdgeMargins) {
    const TestGrid grid = plane_grid();
    enum class Geo { unit, run };
    struct Case {
        Geo geo;
        double edge_km;
        std::int32_t n;
        double rlat, rlon;
        double expected;  // failure_value: does not fit
    };
    const double fail = failure_value;
    const Case cases[] = {
        // Window 4, margins 0: 1 <= r < 119 on 121 rows, 1 <= r < 239 on 241 columns.
        {Geo::unit, 0.01, 4, 0.7, 100, fail},
        {Geo::unit, 0.01, 4, 1.0, 100, 121},
        {Geo::unit, 0.01, 4, 118.99, 100, 1300.9},
        {Geo::unit, 0.01, 4, 119.0, 100, fail},
        {Geo::unit, 0.01, 4, 60, 0.7, fail},
        {Geo::unit, 0.01, 4, 60, 1.0, 612},
        {Geo::unit, 0.01, 4, 60, 238.99, 849.99},
        {Geo::unit, 0.01, 4, 60, 239.0, fail},
        // Window 2: -1 < r < 120; before row 1 the first row's values hold.
        {Geo::unit, 0.01, 2, -1.0, 100, fail},
        {Geo::unit, 0.01, 2, -0.99, 100, 111},
        {Geo::unit, 0.01, 2, -0.5, 100, 111},
        {Geo::unit, 0.01, 2, 119.5, 100, 1306},
        {Geo::unit, 0.01, 2, 119.99, 100, 1310.9},
        {Geo::unit, 0.01, 2, 120.0, 100, fail},
        {Geo::unit, 0.01, 2, 60, -0.5, 611},
        {Geo::unit, 0.01, 2, 60, 239.5, 850.5},
        {Geo::unit, 0.01, 2, 60, 240.0, fail},
        // Window 3: -0.5 < r < 119.5.
        {Geo::unit, 0.01, 3, -0.5, 100, fail},
        {Geo::unit, 0.01, 3, -0.4, 100, 107},
        {Geo::unit, 0.01, 3, 119.49, 100, 1305.9},
        {Geo::unit, 0.01, 3, 119.5, 100, fail},
        // The run's grid and edge distance: margins 0.
        {Geo::run, run_edge_km, 4, 0.99, 100, fail},
        {Geo::run, run_edge_km, 4, 1.01, 100, 121.1},
        {Geo::run, run_edge_km, 4, 118.99, 100, 1300.9},
        {Geo::run, run_edge_km, 4, 119.01, 100, fail},
        {Geo::run, run_edge_km, 4, 60, 0.99, fail},
        {Geo::run, run_edge_km, 4, 60, 1.01, 612.01},
        {Geo::run, run_edge_km, 4, 60, 238.99, 849.99},
        {Geo::run, run_edge_km, 4, 60, 239.01, fail},
        // 2 km on the run's grid: margins 1 and 1 (quotients about 1.08 and 1.55); a row goes
        // at the near edges, none at the far ones.
        {Geo::run, 2, 4, 1.99, 100, fail},
        {Geo::run, 2, 4, 2.01, 100, 131.1},
        {Geo::run, 2, 4, 118.99, 100, 1300.9},
        {Geo::run, 2, 4, 119.01, 100, fail},
        {Geo::run, 2, 4, 60, 1.99, fail},
        {Geo::run, 2, 4, 60, 2.01, 613.01},
        {Geo::run, 2, 4, 60, 238.99, 849.99},
        {Geo::run, 2, 4, 60, 239.01, fail},
        // 55 km on a one-degree grid: row margin 0 (0.49), column margin 1 (1.004), the
        // latter only because the margin's parallel lies 60.5 rows north, not 60.
        {Geo::unit, 55, 4, 1.0, 100, 121},
        {Geo::unit, 55, 4, 60, 1.99, fail},
        {Geo::unit, 55, 4, 60, 2.0, 613},
        // Edge distances of zero or less change nothing; a NaN or endless one lets nothing fit.
        {Geo::unit, 0, 4, 1.0, 100, 121},
        {Geo::unit, -5, 4, 1.0, 100, 121},
        {Geo::unit, -1e300, 4, 1.0, 100, 121},
        {Geo::unit, -inf, 4, 1.0, 100, 121},
        {Geo::unit, 1e300, 4, 60, 120, fail},
        {Geo::unit, inf, 4, 60, 120, fail},
        {Geo::unit, nan, 4, 60, 120, fail},
    };
    for (const Case& c : cases) {
        const Geometry& geo = c.geo == Geo::unit ? unit_geometry : run_geometry;
        const double n =
            interp_at(c.n, c.edge_km, grid, geo, geo.lat_of(c.rlat), geo.lon_of(c.rlon));
        if (c.expected == failure_value)
            EXPECT_EQ(n, failure_value) << "n " << c.n << " d " << c.edge_km << " at " << c.rlat
                                        << ", " << c.rlon;
        else
            EXPECT_NEAR(n, c.expected, 1e-9) << "n " << c.n << " d " << c.edge_km << " at "
                                             << c.rlat << ", " << c.rlon;
    }
}

TEST(Interp, WindowLargerThanGridNeverFits) {
    struct Case {
        std::int32_t nrows, ncols, n;
        double rlat, rlon;
        bool fits;
    };
    const Case cases[] = {
        {3, 3, 3, 1.0, 1.0, true},    {3, 3, 4, 1.0, 1.0, false},  {2, 2, 2, 0.5, 0.5, true},
        {1, 5, 2, 0.0, 2.0, false},   {20, 20, 20, 9.5, 9.5, true}, {20, 20, 25, 9.5, 9.5, true},
        {19, 30, 20, 9.0, 15.0, false}, {0, 0, 2, 0.0, 0.0, false}, {-4, 10, 3, 0.0, 4.0, false},
    };
    for (const Case& c : cases) {
        const TestGrid grid =
            c.nrows > 0 ? plane_grid(c.nrows, c.ncols) : TestGrid(c.nrows, c.ncols, 1, 1, 0.0f);
        const double n = interp_at(c.n, run_edge_km, grid, unit_geometry, c.rlat, c.rlon);
        if (c.fits)
            EXPECT_NEAR(n, plane_at(c.rlat, c.rlon), 1e-9)
                << c.nrows << "x" << c.ncols << " n " << c.n;
        else
            EXPECT_EQ(n, failure_value) << c.nrows << "x" << c.ncols << " n " << c.n;
    }
}

// A NaN coordinate, or one beyond 32-bit node counts, fails without converting it.
TEST(Interp, NanAndFarCoordinatesFail) {
    const TestGrid grid = plane_grid();
    const double far[] = {nan,           -nan,          inf,           -inf,
                          1e300,         -1e300,        3e9,           -3e9,
                          2147483647.5,  2147483648.0,  2147483648.5,  -2147483648.0,
                          -2147483648.5, -2147483649.0, -2147483649.5};
    for (std::int32_t window : {1, 2, 3, 4, 5, 19, 20, 25}) {
        for (double coordinate : far) {
            EXPECT_EQ(interp_at(window, run_edge_km, grid, unit_geometry, coordinate, 100.0),
                      failure_value)
                << "window " << window << " lat " << coordinate;
            EXPECT_EQ(interp_at(window, run_edge_km, grid, unit_geometry, 60.0, coordinate),
                      failure_value)
                << "window " << window << " lon " << coordinate;
        }
    }
}

// Every window size reproduces a plane; a window offset or window coordinate off by a node
// would show as a whole row (10) or column (1) of error.
TEST(Interp, EveryWindowSizeReproducesPlane) {
    const TestGrid grid = plane_grid();
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> row(10, 110), col(10, 230);
    for (std::int32_t n = 2; n <= 20; ++n) {
        for (int k = 0; k < 40; ++k) {
            const double rlat = row(random), rlon = col(random);
            EXPECT_NEAR(interp_at(n, run_edge_km, grid, unit_geometry, rlat, rlon),
                        plane_at(rlat, rlon), 1e-9)
                << "n " << n << " at " << rlat << ", " << rlon;
        }
    }
}

// The array may be declared larger than the part in use: rows step by the leading dimension.
TEST(Interp, PaddedArrayGivesIdenticalResults) {
    const TestGrid tight = plane_grid();
    const TestGrid padded = plane_grid(121, 241, 7);
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> row(-2, 122), col(-2, 242);
    for (std::int32_t n : {2, 4, 7, 20}) {
        for (int k = 0; k < 50; ++k) {
            const double lat = row(random), lon = col(random);
            const double a = interp_at(n, run_edge_km, tight, unit_geometry, lat, lon);
            const double b = interp_at(n, run_edge_km, padded, unit_geometry, lat, lon);
            EXPECT_EQ(a, b) << "n " << n << " at " << lat << ", " << lon;
        }
    }
}

// The run's own geometry: a point on a grid node gets that node's value, also where its
// relative position comes out just below the whole number (46.05 gives rlat < 63).
TEST(Interp, RunGeometryNodeGivesNodeValue) {
    TestGrid grid(121, 241);
    for (std::int32_t c = 1; c <= 241; ++c)
        for (std::int32_t r = 1; r <= 121; ++r)
            grid.at(r, c) = static_cast<float>(45 + 2 * std::sin(r / 17.0) + std::cos(c / 23.0));
    struct Case {
        double lat, lon;
        std::int32_t row, col;
    };
    const Case cases[] = {{46.05, 14.5, 64, 91}, {45.5, 14.0, 31, 61}, {46.9, 16.95, 115, 238}};
    ASSERT_LT((46.05 - 45) / (1.0 / 60), 63.0);
    for (const Case& c : cases) {
        for (std::int32_t window : {1, 4}) {
            EXPECT_NEAR(interp_at(window, run_edge_km, grid, run_geometry, c.lat, c.lon),
                        grid.at(c.row, c.col), 1e-9)
                << "window " << window << " at " << c.lat << ", " << c.lon;
        }
    }
}

}  // namespace

namespace {

// The spline window as the routines give it one by one: the window placed round the point,
// initsp and spline along each row, then across the row results. The interpolator's own
// path (a table of pivots and factors, the window of 4 laid out) must give the same bits.
double spline_window_reference(const TestGrid& grid, std::int32_t n, double rlat, double rlon) {
    const auto offset = [n](double r) {
        const double shifted = (n % 2 == 0) ? r : r - 0.5;
        return static_cast<std::int32_t>(shifted) - n / 2 + 1;
    };
    const std::int32_t slat = offset(rlat);
    const std::int32_t slon = offset(rlon);
    std::array<double, 20> row_values{};
    std::array<double, 20> row_results{};
    std::array<double, 20> m{};
    for (std::int32_t i = 1; i <= n; ++i) {
        for (std::int32_t j = 1; j <= n; ++j) {
            row_values[static_cast<std::size_t>(j - 1)] = grid.values[static_cast<std::size_t>(
                (slat + i - 1) + (slon + j - 1) * grid.leading)];
        }
        initsp(row_values.data(), n, m.data());
        row_results[static_cast<std::size_t>(i - 1)] = spline((rlon - slon) + 1, row_values.data(), n, m.data());
    }
    initsp(row_results.data(), n, m.data());
    return spline((rlat - slat) + 1, row_results.data(), n, m.data());
}

TEST(Interp, SplineWindowGivesTheBitsOfInitspAndSpline) {
    TestGrid grid(121, 241);
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<float> height(30.0f, 55.0f);
    for (float& value : grid.values) value = height(random);
    std::uniform_real_distribution<double> position(11.0, 109.0);
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        const std::int32_t n = i % 2 == 0 ? 4 : 3 + static_cast<std::int32_t>(random() % 18);
        const double rlat = position(random);
        const double rlon = position(random) * 2;
        std::int32_t window_size = n;
        double result = 0;
        // Spacing 1 and origin 0: the point's latitude and longitude are its relative positions.
        interp(window_size, 0.01, grid.values.data(), 0.0, 0.0, 1.0, 1.0, 121, 241, 121, rlat, rlon, result);
        const double expected = spline_window_reference(grid, n, rlat, rlon);
        if (std::bit_cast<std::uint64_t>(result) != std::bit_cast<std::uint64_t>(expected)) {
            ++mismatches;
            ADD_FAILURE() << "n " << n << " at " << rlat << ", " << rlon << ": " << std::hexfloat << result
                          << " against " << expected;
        }
    }
}

// Heights that make the arithmetic odd: signed zeros, subnormals, the largest floats (whose
// sums overflow), infinities and NaNs of either sign, among ordinary heights. The window of
// 4 computes two rows at a time; every bit as row by row, but for a NaN's sign and payload,
// which no result line shows (and which the order of a sum's operands already decides).
TEST(Interp, SplineWindowWithOddHeightsGivesTheBitsOfInitspAndSpline) {
    TestGrid grid(121, 241);
    std::mt19937_64 random(20261221);
    const float max = std::numeric_limits<float>::max();
    const float odd[] = {0.0f,  -0.0f, 1e-40f, -1e-40f, max, -max, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::nanf(""), -std::nanf(""),
                         std::bit_cast<float>(0x7fc12345u), std::bit_cast<float>(0xffc54321u)};
    std::uniform_real_distribution<float> height(30.0f, 55.0f);
    for (float& value : grid.values) {
        value = random() % 8 == 0 ? odd[random() % std::size(odd)] : height(random);
    }
    std::uniform_real_distribution<double> position(11.0, 109.0);
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        const double rlat = position(random);
        const double rlon = position(random) * 2;
        std::int32_t window_size = 4;
        double result = 0;
        interp(window_size, 0.01, grid.values.data(), 0.0, 0.0, 1.0, 1.0, 121, 241, 121, rlat, rlon, result);
        const double expected = spline_window_reference(grid, 4, rlat, rlon);
        const bool both_nan = std::isnan(result) && std::isnan(expected);
        if (!both_nan && std::bit_cast<std::uint64_t>(result) != std::bit_cast<std::uint64_t>(expected)) {
            ++mismatches;
            ADD_FAILURE() << "at " << rlat << ", " << rlon << ": " << std::hexfloat << result << " against "
                          << expected;
        }
    }
}

// On and next to grid lines the window of 4 finds the point on a middle node, or its window
// coordinate rounded onto the upper middle node (x = 3, which only a relative position just
// below 2 gives): paths of their own, the same bits.
TEST(Interp, SplineWindowOnGridLinesGivesTheBitsOfInitspAndSpline) {
    TestGrid grid(121, 241);
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<float> height(30.0f, 55.0f);
    for (float& value : grid.values) value = height(random);
    std::vector<double> positions;
    for (const double whole : {2.0, 3.0, 47.0, 63.0, 100.0}) {
        positions.push_back(whole);
        double below = whole;
        for (int step = 0; step < 40; ++step) positions.push_back(below = std::nextafter(below, 0.0));
        positions.push_back(std::nextafter(whole, 200.0));
        positions.push_back(whole + 0.5);
    }
    int x_on_upper_middle_node = 0;
    for (const std::int32_t n : {3, 4, 5}) {
        for (const double rlat : positions) {
            for (const double lon : positions) {
                if (n == 4 && (lon - (static_cast<std::int32_t>(lon) - 1)) + 1 == 3.0) ++x_on_upper_middle_node;
                std::int32_t window_size = n;
                double result = 0;
                interp(window_size, 0.01, grid.values.data(), 0.0, 0.0, 1.0, 1.0, 121, 241, 121, rlat, lon, result);
                const double expected = spline_window_reference(grid, n, rlat, lon);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(expected))
                    << "n " << n << " at " << std::hexfloat << rlat << ", " << lon << ": " << result << " against "
                    << expected;
            }
        }
    }
    EXPECT_GT(x_on_upper_middle_node, 0) << "no point took the case of x = 3";
}

TEST(Interp, MarginsGivenOnceGiveTheSameResults) {
    TestGrid grid(121, 241);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<float> height(30.0f, 55.0f);
    for (float& value : grid.values) value = height(random);
    const double step = 1.0 / 60;
    const ploskvin::interp::GridView view{grid.values.data(), 121, 121, 241, 45.0, 13.0, step, step};
    for (const double edge_km : {0.01, 2.0, 5.0}) {
        const ploskvin::interp::EdgeMargins margins = ploskvin::interp::edge_margins(edge_km, 45.0, step, step, 121);
        std::uniform_real_distribution<double> lat(44.9, 47.1);
        std::uniform_real_distribution<double> lon(12.9, 17.1);
        for (int i = 0; i < 20000; ++i) {
            const double point_lat = lat(random);
            const double point_lon = lon(random);
            for (const std::int32_t n : {1, 2, 3, 4, 7}) {
                std::int32_t size_each = n;
                const std::int32_t size_once = std::max(n, 2);
                double each = 0;
                interp(size_each, edge_km, grid.values.data(), 45.0, 13.0, step, step, 121, 241, 121,
                       point_lat, point_lon, each);
                const double once = ploskvin::interp::window_value(view, margins, size_once, point_lat, point_lon)
                                        .value_or(failure_value);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(each), std::bit_cast<std::uint64_t>(once))
                    << edge_km << " km, n " << n << " at " << point_lat << ", " << point_lon;
                ASSERT_EQ(size_each, size_once);
            }
        }
    }
}

// initsp for any number of nodes gives the bits of the sweep written out with its own
// elimination factors W, also far beyond the window's 20 nodes (the companion program fits
// splines through whole rows of a source grid).
TEST(Spline, InitspGivesTheBitsOfTheWrittenOutSweep) {
    std::mt19937_64 random(15);
    std::uniform_real_distribution<double> value(-50, 50);
    for (const std::int32_t n : {2, 3, 4, 15, 16, 19, 20, 21, 40, 333}) {
        std::vector<double> y(static_cast<std::size_t>(n));
        for (double& v : y) v = value(random);
        std::vector<double> w(static_cast<std::size_t>(n), 0.0);
        std::vector<double> expected(static_cast<std::size_t>(n), 0.0);
        for (std::size_t k = 1; k + 1 < y.size(); ++k) {
            const double p = w[k - 1] / 2 + 2;
            w[k] = -(0.5 / p);
            expected[k] = (3 * ((y[k + 1] - 2 * y[k]) + y[k - 1]) - expected[k - 1] / 2) / p;
        }
        for (std::size_t k = y.size() - 2; k >= 1 && k + 1 < y.size(); --k) {
            expected[k] = w[k] * expected[k + 1] + expected[k];
        }
        std::vector<double> m(static_cast<std::size_t>(n), -1.0);
        initsp(y.data(), n, m.data());
        for (std::size_t k = 0; k < y.size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(m[k]), std::bit_cast<std::uint64_t>(expected[k]))
                << "n " << n << " M(" << k + 1 << ") " << std::hexfloat << m[k] << " against " << expected[k];
        }
    }
}

// The program's N answers as the run's calls of interp do: the spline window of 4, and where
// it does not fit the bilinear window of 1 (raised to 2); a bilinear run the window of 1. The
// geoid object answers nothing exactly where interp gives the failure value.
TEST(Geoid, AnswersAsTheRunsInterpCalls) {
    using ploskvin::interp::Answer;
    using ploskvin::interp::Method;
    const auto grid = std::make_unique<ploskvin::grid::GridStore>();
    grid->south = 45;
    grid->north = 47;
    grid->west = 13;
    grid->east = 17;
    std::mt19937_64 random(1215);
    std::uniform_real_distribution<float> height(30.0f, 55.0f);
    for (float& value : grid->values) value = height(random);
    ploskvin::interp::Geoid geoid(*grid);
    const double step = 1.0 / 60;
    const auto run_interp = [&](std::int32_t window, double lat, double lon) {
        double n = 0;
        interp(window, 0.01, grid->values.data(), 45.0, 13.0, step, step, 121, 241, 121, lat, lon, n);
        return n;
    };
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };

    // Across the area and a little beyond it, so that both windows fail somewhere.
    std::uniform_real_distribution<double> lat(44.99, 47.01);
    std::uniform_real_distribution<double> lon(12.99, 17.01);
    std::vector<std::array<double, 2>> points{{46.05, 14.51}, {45.0 + step / 2, 15.0}, {46.0, 17.0 - step / 2},
                                              {nan, 15.0},     {46.0, nan},           {47.5, 15.0}};
    for (int i = 0; i < 20000; ++i) points.push_back({lat(random), lon(random)});
    int fell_back = 0;
    int no_window = 0;
    for (const auto& [point_lat, point_lon] : points) {
        const double spline_n = run_interp(4, point_lat, point_lon);
        const double bilinear_n = run_interp(1, point_lat, point_lon);
        const Answer spline = program_n(geoid, point_lat, point_lon, Method::spline);
        const Answer bilinear = program_n(geoid, point_lat, point_lon, Method::bilinear);
        EXPECT_EQ(geoid.at(point_lat, point_lon, Method::spline).has_value(), spline_n != failure_value);
        EXPECT_EQ(geoid.at(point_lat, point_lon, Method::bilinear).has_value(), bilinear_n != failure_value);
        if (spline_n != failure_value) {
            EXPECT_EQ(bits(spline.n), bits(spline_n)) << point_lat << ", " << point_lon;
            EXPECT_EQ(spline.used, Method::spline);
            EXPECT_FALSE(spline.fell_back);
        } else {
            ++fell_back;
            EXPECT_EQ(bits(spline.n), bits(bilinear_n)) << point_lat << ", " << point_lon;
            EXPECT_EQ(spline.used, Method::bilinear);
            EXPECT_TRUE(spline.fell_back);
        }
        if (bilinear_n == failure_value) ++no_window;
        EXPECT_EQ(bits(bilinear.n), bits(bilinear_n)) << point_lat << ", " << point_lon;
        EXPECT_EQ(bilinear.used, Method::bilinear);
        EXPECT_FALSE(bilinear.fell_back);
    }
    // The sample reaches both the spline's fallback and points no window fits.
    EXPECT_GT(fell_back, 0);
    EXPECT_GT(no_window, 0);
}

// A spline value equal to the failure value is the spline's failure to the program, though
// the geoid object answers it honestly: on a grid whose nodes all hold 999.99, a point in the
// middle gets the bilinear value, as one near the edge does.
TEST(Geoid, ASplineValueEqualToTheFailureValueIsTheSplinesFailure) {
    using ploskvin::interp::Method;
    const auto grid = std::make_unique<ploskvin::grid::GridStore>();
    grid->south = 45;
    grid->north = 47;
    grid->west = 13;
    grid->east = 17;
    grid->values.fill(999.99f);
    ploskvin::interp::Geoid geoid(*grid);
    const std::optional<double> spline = geoid.at(46.0, 15.0, Method::spline);
    ASSERT_TRUE(spline.has_value());
    EXPECT_EQ(*spline, failure_value);
    for (const auto& [lat, lon] : {std::pair{46.0, 15.0}, std::pair{45.01, 15.0}}) {
        const ploskvin::interp::Answer answer = program_n(geoid, lat, lon, Method::spline);
        EXPECT_EQ(answer.n, failure_value) << lat << ", " << lon;
        EXPECT_EQ(answer.used, Method::bilinear) << lat << ", " << lon;
        EXPECT_TRUE(answer.fell_back) << lat << ", " << lon;
    }
}

}  // namespace
