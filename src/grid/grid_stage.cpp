/*
 * Fills the grid store from the grid unit: the bounds first, then row after row through one reused
 * buffer, each value narrowed to single precision on its way into the store.
 */
#include "grid/grid_stage.hpp"

#include <array>

#include "grid/grid_file.hpp"

namespace ploskvin::grid {

void load_grid(textio::Units& units, GridStore& grid) {
    std::array<textio::ListItem, file::bounds_count> bounds;
    const std::array<double*, file::bounds_count> bound_values = file::bounds_in_file_order(grid);
    // Each item refers to the store's own bound, so the read below fills the store directly.
    for (std::size_t k = 0; k < bounds.size(); ++k) bounds[k] = textio::ListItem::of(*bound_values[k]);
    units.read_list(grid_unit, bounds, false);

    units.write_list(textio::console_output_unit, {" Citam tocke iz grida"});

    // Items a row leaves without a value keep the previous row's values.
    std::array<double, file::values_per_row> row{};
    std::array<textio::ListItem, file::values_per_row> row_items;
    for (std::size_t j = 0; j < row.size(); ++j) row_items[j] = textio::ListItem::of(row[j]);
    for (std::int32_t read = 1; read <= file::row_reads; ++read) {
        units.read_list(grid_unit, row_items, false);
        // The file runs from north to south while store row 1 is the southernmost, so read 1 lands
        // in row 121.
        const std::int32_t row_number = file::row_of_read(read);
        for (std::int32_t position = 1; position <= file::values_per_row; ++position) {
            grid.at(row_number, file::column_of_value(position)) =
                static_cast<float>(row[static_cast<std::size_t>(position - 1)]);
        }
    }
}

}  // namespace ploskvin::grid
