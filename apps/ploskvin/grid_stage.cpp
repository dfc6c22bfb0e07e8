#include "ploskvin/grid_stage.hpp"

#include "grid/grid_reader.hpp"

namespace ploskvin::run {

void load_grid(textio::Units& units, grid::GridStore& grid) {
    // Without an end-of-file branch every read that comes back is done.
    const auto read_one = [&units](std::span<const textio::ListItem> items) {
        units.read_list(grid_unit, items, textio::EndOfFile::ends_run);
        return textio::Outcome::done();
    };
    const auto show_progress = [&units] { units.write_list(textio::console_output_unit, {" Citam tocke iz grida"}); };
    grid::read_grid(grid, read_one, show_progress);
}

}  // namespace ploskvin::run
