#include "ploskvin-prep/heights.hpp"

#include <ostream>
#include <string>

#include "ploskvin-prep/files.hpp"

namespace ploskvin::prep {

namespace {

// What H is, said with every run: the heights are as good as the grid's geoid.
constexpr const char* what_h_is =
    "H is the height above the geoid of this grid file (EGM2008 when made from egm2008-1, as the guides\n"
    "say), not the SVS2010 normal height of Slovenia's official quasi-geoid (SLO-VRP2016/Koper): the two\n"
    "can differ by a decimetre or more.\n";
constexpr const char* what_h_needs =
    "h = H + N takes H as the height above the geoid of this grid file (EGM2008 when made from egm2008-1,\n"
    "as the guides say). An SVS2010 normal height of Slovenia's official quasi-geoid (SLO-VRP2016/Koper)\n"
    "is not such an H: the two can differ by a decimetre or more, and h with them.\n";

}  // namespace

int heights_command(const std::filesystem::path& in, const std::filesystem::path& out,
                    const std::filesystem::path& grid_path, const HeightsOptions& options, bool replace,
                    std::ostream& report) {
    // OUT is never the export or the grid, whatever name reaches it.
    refuse_to_replace(out, replace, {in, grid_path});
    const GridInUse grid = load_grid_in_use(grid_path);
    // IN is read twice, a block at a time, whatever its size: all its bytes for its encoding,
    // then its lines.
    const InputFile file(in);
    BlockReader blocks(file);
    exports::EncodingScan scan;
    while (blocks.read_next(blocks.bytes().size())) scan.add(blocks.bytes());
    blocks.rewind();
    exports::ExportReading reading(scan, {.plane = options.plane});
    blocks.read_next(0);
    while (!reading.give(blocks.bytes(), blocks.at_end())) blocks.read_next(0);
    report << "grid: " << grid.path.string() << "\n"
           << "  SHA-256 " << grid.sha256 << "\n"
           << "  bounds " << show_degrees(grid.grid->south) << " to " << show_degrees(grid.grid->north) << " N, "
           << show_degrees(grid.grid->west) << " to " << show_degrees(grid.grid->east) << " E\n"
           << "method: "
           << (options.method == interp::Method::spline
                   ? "spline (4 x 4 nodes; the bilinear value near the grid's edge, as the program gives it)"
                   : "bilinear")
           << "\n";
    HeightsRows rows(reading, grid, options, report);
    // OUT goes to its new file a block at a time and takes its name when whole.
    PartFile part(out, {in, grid_path});
    std::string text;
    text.reserve(2 * BlockReader::block_size);
    text += rows.start();
    exports::ExportLine line;
    for (;;) {
        while (reading.next(line)) {
            rows.add(line, text);
            if (text.size() >= BlockReader::block_size) {
                part.write(text);
                text.clear();
            }
        }
        if (!blocks.read_next(reading.used())) break;
        reading.give(blocks.bytes(), blocks.at_end());
    }
    rows.finish();
    part.write(text);
    part.commit();
    report << (options.to_ellipsoidal ? what_h_needs : what_h_is) << "wrote " << out.string() << "\n";
    const HeightsCounts& c = rows.counts();
    const bool whole = c.with_n == c.data_rows && c.no_height == 0 && c.fell_back == 0;
    return whole ? 0 : 1;
}

}  // namespace ploskvin::prep
