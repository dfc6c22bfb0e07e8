// make-grid's resampling of a regional GTX finer than 1' (off the grid's nodes, so the
// bicubic natural spline): one spline per source row and per grid column, so the time per
// source node stays the same as the spacing halves (the "items" rate below), where solving
// a row's spline again for each of the 241 evaluations made it grow with the square.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "grid/grid.hpp"
#include "grid/points.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "prep_sources.hpp"

namespace {

// The sources written, removed when the program ends.
struct Sources {
    std::vector<std::filesystem::path> paths;
    ~Sources() {
        std::error_code ignored;
        for (const auto& path : paths) std::filesystem::remove(path, ignored);
    }
};

// A GTX over the area and a little more at `step` degrees, written once per spacing.
std::filesystem::path regional_source(double step) {
    static Sources written;
    const auto path = std::filesystem::temp_directory_path() /
                      ("ploskvin-bench-" + std::to_string(static_cast<int>(std::round(1 / step))) + ".gtx");
    if (!std::filesystem::exists(path)) {
        written.paths.push_back(path);
        ploskvin::testing::GtxLayout layout{.first_lat = 44.9 + step / 3, .first_lon = 12.9 + step / 3,
                                            .lat_step = step, .lon_step = step,
                                            .rows = static_cast<int>(2.2 / step) + 1,
                                            .columns = static_cast<int>(4.2 / step) + 1};
        ploskvin::testing::write_bytes(path, ploskvin::testing::gtx_bytes(layout, ploskvin::testing::smooth_height));
    }
    return path;
}

void resample_regional(benchmark::State& state) {
    const double step = 1.0 / static_cast<double>(state.range(0));
    const ploskvin::prep::GeoidSource source = ploskvin::prep::GeoidSource::open(regional_source(step));
    auto grid = std::make_unique<ploskvin::grid::GridStore>();
    static_cast<ploskvin::grid::Bounds&>(*grid) = ploskvin::grid::default_area;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ploskvin::prep::resample(source, *grid));
    }
    // Source nodes of the area and its margin, per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>((2 / step + 17) * (4 / step + 17)));
}
// 0.01, 0.002 and 0.001 degree.
BENCHMARK(resample_regional)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
