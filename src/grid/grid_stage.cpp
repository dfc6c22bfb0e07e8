#include "grid/grid_stage.hpp"

#include <array>

namespace ploskvin::grid {

void load_grid(textio::Units& units, GridStore& grid) {
    const std::array<textio::ListItem, 4> bounds{
        textio::ListItem::of(grid.south), textio::ListItem::of(grid.north),
        textio::ListItem::of(grid.west), textio::ListItem::of(grid.east)};
    units.read_list(grid_unit, bounds, false);

    units.write_list(textio::console_output_unit, {" Citam tocke iz grida"});

    // Items a row leaves without a value keep the previous row's values.
    std::array<double, columns> row{};
    std::array<textio::ListItem, columns> row_items;
    for (std::size_t j = 0; j < row.size(); ++j) row_items[j] = textio::ListItem::of(row[j]);
    for (std::int32_t k = 1; k <= rows; ++k) {
        units.read_list(grid_unit, row_items, false);
        const std::int32_t row_number = rows + 1 - k;  // the first row in the file is the northernmost
        for (std::int32_t j = 1; j <= columns; ++j) {
            grid.at(row_number, j) = static_cast<float>(row[static_cast<std::size_t>(j - 1)]);
        }
    }
}

}  // namespace ploskvin::grid
