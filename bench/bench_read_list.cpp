// Throughput of free-format reads over bytes in memory: the points file and the grid rows.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "grid/grid_file.hpp"
#include "textio/byte_source.hpp"
#include "textio/freeformat.hpp"

namespace {

using ploskvin::textio::ByteSource;
using ploskvin::textio::ListItem;
using ploskvin::textio::ValueTextRoom;
using ploskvin::textio::Status;

// Lines like "P000001 46.123456 14.654321", coordinates over the grid area.
std::string make_points_file(int points) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> latitude(45.0, 47.0);
    std::uniform_real_distribution<double> longitude(13.0, 17.0);
    std::string file;
    // A line takes 7 + 1 + 9 + 1 + 9 bytes and its line feed, 28 in all; %06d is a minimum width,
    // so point 1000000 takes 29.
    file.reserve(static_cast<std::size_t>(points) * 28);
    std::array<char, 64> line{};
    for (int point = 1; point <= points; ++point) {
        // The length returned leaves out the terminating null, so the append below copies the text
        // alone.
        const int length = std::snprintf(line.data(), line.size(), "P%06d %.6f %.6f\n", point, latitude(random),
                                         longitude(random));
        file.append(line.data(), static_cast<std::size_t>(length));
    }
    return file;
}

// The 121 rows of 241 values in the grid file's layout (grid/grid_file.hpp), each value in
// a field of 10 with 4 decimals.
std::string make_grid_rows() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> height(35.0, 50.0);
    std::string file;
    std::array<char, 32> value{};
    // The grid layout decides where lines end; the node's indices are ignored because heights are
    // random and simply drawn in file order.
    ploskvin::grid::file::for_each_node_in_file_order([&](int, int, bool ends_line) {
        // Heights of 35 to 50 print as 7 characters, so the field of 10 leaves three blanks that
        // keep neighbouring values apart.
        const int length = std::snprintf(value.data(), value.size(), "%10.4f", height(random));
        file.append(value.data(), static_cast<std::size_t>(length));
        if (ends_line) file += '\n';
    });
    return file;
}

void BM_read_points(benchmark::State& state) {
    const std::string file = make_points_file(1'000'000);
    ValueTextRoom reader;
    std::array<char, 6> name{};
    double latitude = 0.0;
    double longitude = 0.0;
    // Built once outside the timed loop and used for every record, so each read overwrites the
    // same three variables.
    const std::array items{ListItem::of(name), ListItem::of(latitude), ListItem::of(longitude)};
    long records = 0;
    for (auto _ : state) {
        // A new source for each iteration starts again at the first byte. Reading stops at the
        // first status other than done, the end of the input included.
        ByteSource source(std::span<const char>(file.data(), file.size()));
        while (read_list(source, items, reader).status == Status::done) ++records;
        benchmark::DoNotOptimize(latitude);
        benchmark::DoNotOptimize(longitude);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
    // The count runs over all iterations, and kIsRate divides it by the elapsed time to give
    // records per second.
    state.counters["records"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_read_points)->Unit(benchmark::kMillisecond);

void BM_read_grid_rows(benchmark::State& state) {
    const std::string file = make_grid_rows();
    ValueTextRoom reader;
    std::vector<double> row(ploskvin::grid::file::values_per_row);
    std::vector<ListItem> items;
    // Bound by reference so that each item stands for an element of row, not a loop copy; resizing
    // row afterwards would leave the items dangling.
    for (double& value : row) items.push_back(ListItem::of(value));
    for (auto _ : state) {
        ByteSource source(std::span<const char>(file.data(), file.size()));
        for (int call = 0; call < ploskvin::grid::file::row_reads; ++call) {
            // The number of reads is fixed, so the end of the input met early counts as a failure
            // too, and no throughput is reported for a partial read.
            if (read_list(source, items, reader).status != Status::done) {
                state.SkipWithError("the grid rows did not read");
                return;
            }
        }
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_read_grid_rows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
