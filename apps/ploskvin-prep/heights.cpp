#include "ploskvin-prep/heights.hpp"

#include <ostream>
#include <string>

#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/messages.hpp"

namespace ploskvin::prep {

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
    report << say(Message::heights_grid, {{"file", grid.path.string()}}) << "\n"
           << say(Message::heights_grid_sha256, {{"sha256", grid.sha256}}) << "\n"
           << say(Message::heights_grid_bounds,
                  {{"south", show_degrees(grid.grid->south)}, {"north", show_degrees(grid.grid->north)},
                   {"west", show_degrees(grid.grid->west)}, {"east", show_degrees(grid.grid->east)}})
           << "\n";
    const auto method_line = [&options] {
        return say(options.method.value_or(interp::Method::spline) == interp::Method::spline
                       ? Message::heights_method_spline
                       : Message::heights_method_bilinear);
    };
    // Without --method the way back takes each row's own method, known once the header is read.
    const bool method_known = options.method || !options.to_ellipsoidal;
    if (method_known) report << method_line() << "\n";
    HeightsRows rows(reading, grid, options, report);
    if (!method_known) {
        report << (rows.follows_method_column() ? rows.method_column_line() : method_line()) << "\n";
    }
    // OUT goes to its new file a block at a time and takes its name when whole.
    PartFile part(out, replace, {in, grid_path});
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
    // What H is, said with every run: the heights are as good as the grid's geoid.
    report << say(options.to_ellipsoidal ? Message::heights_what_h_needs : Message::heights_what_h_is) << "\n";
    part.commit(report, say(Message::heights_wrote, {{"file", out.string()}}));
    const HeightsCounts& c = rows.counts();
    const bool whole = c.with_n == c.data_rows && c.no_height == 0 && c.fell_back == 0 && c.not_undone == 0;
    return whole ? 0 : 1;
}

}  // namespace ploskvin::prep
