// Fuzz target: check-grid's reading of a grid text (any bytes), alone or against a small
// GTX source of the area (made once in TMPDIR), which takes the grid's bounds into the
// node plan and the splines.
//
// Input: a byte whose lowest bit asks for the source, then the grid file's bytes.
//
// Invariants: the check returns 0 or 1 and prints a summary line; the only failure is a
// PrepError, and only against the source (bounds that are no place the source covers).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "fuzz_support.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/prep_error.hpp"
#include "prep_sources.hpp"

namespace {

namespace fs = std::filesystem;
using ploskvin::fuzz::check;

// The source, in a folder of the fuzzer's own that is removed when it ends.
const fs::path& source() {
    static const ploskvin::fuzz::TempFolder folder("ploskvin-fuzz-grid");
    static const fs::path path = [] {
        const fs::path made = folder.path() / "area.gtx";
        ploskvin::testing::write_bytes(made, ploskvin::testing::gtx_bytes(ploskvin::testing::GtxLayout{},
                                                                          ploskvin::testing::smooth_height));
        return made;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ploskvin::fuzz::Input input(data, size);
    const bool against_source = input.flag();
    const std::string_view grid = input.rest();
    std::ostringstream out;
    try {
        const int status = ploskvin::prep::check_grid(grid, against_source ? std::optional(source()) : std::nullopt,
                                                      ploskvin::prep::default_tolerance, out);
        check(status == 0 || status == 1, "a status other than 0 or 1");
        const std::string report = out.str();
        check(report.find(status == 0 ? "the grid reads as meant\n" : "problem") != std::string::npos,
              "no summary line");
    } catch (const ploskvin::prep::PrepError& error) {
        check(against_source, std::string("refused without a source: ") + error.what());
    }
    return 0;
}
