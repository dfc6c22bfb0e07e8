// Record output: cost of one result record and of one fixed-point field.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/format.hpp"

namespace {

// Coordinates that change from record to record, as the points of a file do.
double latitude_of(std::size_t i) { return 45.4 + static_cast<double>(i % 1000) * 1.234567e-3; }

// Records written into one block over and over, as into a unit's output block.
struct BlockSink {
    char block[256];
    std::size_t bytes = 0;
    char* space(std::size_t) { return block; }
    void operator()(std::string_view record) { bytes += record.size(); }
};

void result_record(benchmark::State& state) {
    BlockSink sink;
    std::size_t i = 0;
    for (auto _ : state) {
        const double latitude = latitude_of(i++);
        ploskvin::textio::format_template<"(2X,A5,2X,2f11.6,f10.4,5X,A2)">(
            sink, std::string_view("T1    "), latitude, latitude - 31.0, 47.12345, std::string_view(" S"));
        benchmark::DoNotOptimize(sink.block);
    }
    benchmark::DoNotOptimize(sink.bytes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(result_record);

void fixed_field_f11_6(benchmark::State& state) {
    std::string record;
    record.reserve(64);
    std::size_t i = 0;
    for (auto _ : state) {
        record.clear();
        ploskvin::textio::append_fixed(record, latitude_of(i++), 11, 6);
        benchmark::DoNotOptimize(record.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fixed_field_f11_6);

}  // namespace

BENCHMARK_MAIN();
