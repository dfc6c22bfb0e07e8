// The reading of exports: lines per second over a spreadsheet export of a name, latitude,
// longitude and height (semicolons, decimal commas, a Slovenian header), as the commands
// that read exports take it line by line; the same over a plain export of decimal points
// with its height cell read as ploskvin-prep heights reads it; the count of every row's
// cells alone; and a blank-separated export.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ploskvin-prep/exports/export_reading.hpp"

namespace {

// An export of `rows` points spread over Slovenia's area, every one different: a name, the
// latitude, the longitude and a height; as a Slovenian spreadsheet saves it (a header with č,
// š, ž, decimal commas, CR LF), or as a program writes it (decimal points, LF).
enum class Written { by_spreadsheet, by_program };
std::string export_of(std::size_t rows, Written written) {
    const bool spreadsheet = written == Written::by_spreadsheet;
    std::string bytes = spreadsheet ? "To\xC4\x8Dka;\xC5\xA0irina;Dol\xC5\xBEina;h\r\n" : "name;lat;lon;h\n";
    char line[64];
    for (std::size_t k = 0; k < rows; ++k) {
        const unsigned a = static_cast<unsigned>(k * 7919 % 1460000);
        const unsigned b = static_cast<unsigned>(k * 104729 % 3230000);
        const int size = std::snprintf(line, sizeof line, "T%zu;%u.%06u;%u.%06u;%u.%03u%s", k,
                                       45 + (420000 + a) / 1000000, (420000 + a) % 1000000,
                                       13 + (380000 + b) / 1000000, (380000 + b) % 1000000,
                                       300 + static_cast<unsigned>(k % 500), static_cast<unsigned>(k % 1000),
                                       spreadsheet ? "\r\n" : "\n");
        if (spreadsheet) std::replace(line, line + size, '.', ',');
        bytes += line;
    }
    return bytes;
}

// Every row of `bytes` read in each round, `take(line, reading)` giving a number of it to sum.
template <class Take>
void read_every_row(benchmark::State& state, const std::string& bytes, Take take) {
    for (auto _ : state) {
        ploskvin::prep::exports::ExportReading reading(bytes);
        ploskvin::prep::exports::ExportLine line;
        double sum = 0;
        while (reading.next(line)) sum += take(line, reading);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_ReadExport(benchmark::State& state) {
    read_every_row(state, export_of(static_cast<std::size_t>(state.range(0)), Written::by_spreadsheet),
                   [](const ploskvin::prep::exports::ExportLine& line, const ploskvin::prep::exports::ExportReading&) {
                       return line.point ? line.point->latitude : 0.0;
                   });
}
BENCHMARK(BM_ReadExport)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadPlainExportWithHeights(benchmark::State& state) {
    read_every_row(state, export_of(static_cast<std::size_t>(state.range(0)), Written::by_program),
                   [](const ploskvin::prep::exports::ExportLine& line,
                      const ploskvin::prep::exports::ExportReading& reading) {
                       if (!line.point || line.fields.size() < 4) return 0.0;
                       return line.point->latitude + line.point->longitude +
                              ploskvin::prep::exports::read_number(line.fields[3], reading.form()).value.value_or(0);
                   });
}
BENCHMARK(BM_ReadPlainExportWithHeights)->Arg(100000)->Unit(benchmark::kMillisecond);

// The pass of ploskvin-prep heights that finds the widest row: the cells of every row counted,
// nothing else read.
void BM_CountColumns(benchmark::State& state) {
    const std::string bytes = export_of(static_cast<std::size_t>(state.range(0)), Written::by_spreadsheet);
    for (auto _ : state) {
        ploskvin::prep::exports::ExportReading reading(bytes);
        std::size_t columns = 0;
        std::size_t number = 0;
        bool empty = false;
        std::size_t widest = 0;
        while (reading.next_columns(columns, number, empty)) widest = std::max(widest, columns);
        benchmark::DoNotOptimize(widest);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CountColumns)->Arg(100000)->Unit(benchmark::kMillisecond);

// A blank-separated export, as Notepad and field software write them: names of two words,
// then either decimal degrees and a height, or degrees, minutes and seconds split by blanks,
// the rows whose words the reading tries most ways.
std::string blank_export_of(std::size_t rows, bool minutes) {
    std::string bytes;
    char line[96];
    for (std::size_t k = 0; k < rows; ++k) {
        const unsigned a = static_cast<unsigned>(k * 7919 % 1800000);
        const unsigned b = static_cast<unsigned>(k * 104729 % 3800000);
        if (minutes) {
            std::snprintf(line, sizeof line, "KOTA T%06zu 46 %02u %02u.%03u 14 %02u %02u.%03u\r\n", k, a % 60, b % 60,
                          a % 1000, b % 60, a % 60, b % 1000);
        } else {
            std::snprintf(line, sizeof line, "KOTA T%06zu 45.%06u 13.%06u %u.%03u\r\n", k, 100000 + a % 800000,
                          100000 + b % 800000, 300 + static_cast<unsigned>(k % 500), static_cast<unsigned>(k % 1000));
        }
        bytes += line;
    }
    return bytes;
}

// Arguments: the rows, and 1 for degrees, minutes and seconds (0: decimal degrees).
void BM_ReadBlankExport(benchmark::State& state) {
    const std::string bytes = blank_export_of(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        ploskvin::prep::exports::ExportReading reading(bytes);
        ploskvin::prep::exports::ExportLine line;
        double sum = 0;
        while (reading.next(line)) {
            if (line.point) sum += line.point->latitude;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBlankExport)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
