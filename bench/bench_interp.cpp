// Cost of one interp call on the run's grid geometry, bilinear (window 2) and spline (window 4).
#include "interp/interp.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t rows = 121;
constexpr std::int32_t columns = 241;
constexpr double south = 45;  // degrees
constexpr double west = 13;   // degrees
constexpr double spacing = 1.0 / 60;
constexpr double min_edge_km = 0.01;

// A point is lats[k] with lons[k], so both vectors must keep the same length.
struct Workload {
    std::vector<float> grid;
    std::vector<double> lats, lons;  // degrees, well inside the grid
};

const Workload& workload() {
    // Built on the first call, before the timed loop starts, and then shared, so both window sizes
    // are timed on the same points.
    static const Workload load = [] {
        Workload w;
        w.grid.resize(static_cast<std::size_t>(rows * columns));
        // Stored column by column: row 2 of column 1 lands at 2 + 1 * 121 = 123.
        for (std::int32_t c = 0; c < columns; ++c)
            for (std::int32_t r = 0; r < rows; ++r)
                w.grid[static_cast<std::size_t>(r + c * rows)] =
                    static_cast<float>(45 + 2 * std::sin(r / 17.0) + std::cos(c / 23.0));
        std::mt19937_64 random(1);
        // The grid ends at 45 + 120 / 60 = 47 and 13 + 240 / 60 = 17 degrees, so a margin of 0.05
        // keeps points three spacings from its edges.
        std::uniform_real_distribution<double> lat(south + 0.05, south + 1.95);
        std::uniform_real_distribution<double> lon(west + 0.05, west + 3.95);
        for (int k = 0; k < 4096; ++k) {
            w.lats.push_back(lat(random));
            w.lons.push_back(lon(random));
        }
        return w;
    }();
    return load;
}

void interp_over_points(benchmark::State& state) {
    const Workload& w = workload();
    const auto window_size = static_cast<std::int32_t>(state.range(0));
    const std::size_t count = w.lats.size();
    std::size_t k = 0;
    for (auto _ : state) {
        std::int32_t window = window_size;
        double n = 0;
        ploskvin::interp::interp(window, min_edge_km, w.grid.data(), south, west, spacing, spacing,
                                 rows, columns, rows, w.lats[k], w.lons[k], n);
        benchmark::DoNotOptimize(n);
        // Wraps by comparing, which keeps a division out of the timed loop.
        if (++k == count) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(interp_over_points)->Arg(2)->Arg(4);

BENCHMARK_MAIN();
