// Fuzz target: ploskvin-prep's reading of geoid sources (GeographicLib's 16-bit PGM and
// PROJ's GTX: the header, the size check, the rows read and the values checked) and the
// grid made from them (the node plan and the splines). A source is a file, so each input
// is written to one in TMPDIR first.
//
// Input: a byte for the file's name (.pgm, .gtx or neither), 4 bytes (little-endian) of a
// length L below 1 MiB, then the file's first bytes C; the file is C followed by L more
// bytes, C's last 8 bytes over and over (zeros when C is empty): a header and a value or two
// then make a source of the size the header claims without megabytes of input.
//
// Invariants: the only failure is a PrepError with a reason (no other exception, no crash,
// no undefined behaviour); a grid made holds only finite heights.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_support.hpp"
#include "grid/grid.hpp"
#include "grid/points.hpp"
#include "ploskvin-prep/geoid_source.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/prep_error.hpp"

namespace {

namespace fs = std::filesystem;
using ploskvin::fuzz::check;

// A folder of the fuzzer's own, removed when it ends.
const fs::path& folder() {
    static const ploskvin::fuzz::TempFolder made("ploskvin-fuzz-source");
    return made.path();
}

// The file is rewritten in place and cut to its size: its pages and the buffer stay from one
// input to the next, so a megabyte per input costs copies, not fresh memory.
void write(const fs::path& path, std::string_view head, std::size_t extra) {
    static std::string bytes;
    bytes.assign(head);
    const std::string_view repeated = head.substr(head.size() - std::min<std::size_t>(head.size(), 8));
    if (repeated.empty()) {
        bytes.append(extra, '\0');
    } else {
        const std::size_t start = bytes.size();
        bytes.append(repeated);
        // Doubled, not filled byte by byte.
        while (bytes.size() - start < extra) bytes.append(bytes, start, std::min(bytes.size() - start, extra - (bytes.size() - start)));
        bytes.resize(start + extra);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) std::abort();
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::close(fd) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ploskvin::fuzz::Input input(data, size);
    static const char* const names[] = {"source.pgm", "source.gtx", "source.bin"};
    const fs::path path = folder() / input.pick(names);
    std::uint32_t extra = 0;
    for (int k = 0; k < 4; ++k) extra |= static_cast<std::uint32_t>(input.byte()) << (8 * k);
    extra %= 1u << 20;
    const std::string_view head = input.rest();
    write(path, head, extra);
    try {
        const ploskvin::prep::GeoidSource source = ploskvin::prep::GeoidSource::open(path);
        check(source.rows() > 0 && source.columns() > 0, "a source without nodes was opened");
        (void)source.description();
        auto grid = std::make_unique<ploskvin::grid::GridStore>();
        static_cast<ploskvin::grid::Bounds&>(*grid) = ploskvin::grid::default_area;
        ploskvin::prep::resample(source, *grid);
        for (const float value : grid->values) check(std::isfinite(value), "a grid value is not finite");
    } catch (const ploskvin::prep::PrepError& error) {
        check(std::string(error.what()).size() > path.string().size(), "a refusal without a reason");
    }
    return 0;
}
