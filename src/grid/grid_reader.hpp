// Reading the grid file into the grid store: the one loop over its item lists, in the layout
// of grid/grid_file.hpp (the four bounds, then 121 row reads from north to south). The
// caller reads each item list (through a unit, or from bytes of its own) and may watch
// each row as it was read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "grid/grid.hpp"
#include "grid/grid_file.hpp"
#include "textio/freeformat.hpp"
#include "textio/outcome.hpp"

namespace ploskvin::grid {

// One row read, as the row hook sees it.
struct RowRead {
    std::int32_t read;  // 1..121, in file order
    std::int32_t row;   // the grid row it fills, 1 = southernmost
    // The row buffer after the read: items the read gave no value keep the previous row's
    // (zeros before the first row). Doubles as read, before the store rounds them to single precision.
    std::span<const double, file::values_per_row> values;
};

// Where reading ended.
struct GridReadEnd {
    std::int32_t read = 0;    // the last item list read: 0 the bounds, 1..121 a row read
    textio::Outcome outcome;  // its outcome: done after the last row, else why the reading stopped
    bool complete() const { return read == file::row_reads && outcome.ok(); }
};

// The item list of the bounds read, in the file's order.
inline std::array<textio::ListItem, file::bounds_count> bound_items(Bounds& bounds) {
    std::array<textio::ListItem, file::bounds_count> items;
    const std::array<double*, file::bounds_count> values = file::bounds_in_file_order(bounds);
    for (std::size_t k = 0; k < items.size(); ++k) items[k] = textio::ListItem::of(*values[k]);
    return items;
}

// The row hook of a caller that does not watch the rows.
struct NoRowHook {
    void operator()(const RowRead&, const textio::Outcome&) const {}
};

// Reads the bounds and the rows into `grid`:
//   read_one(std::span<const textio::ListItem>) -> textio::Outcome   reads one item list
//   after_bounds()                      once the bounds are read, before the first row read
//   after_row(const RowRead&, const textio::Outcome&)   after every row read, also one that
//                                       failed (whose row is then not stored)
// Stops at the first read that is not done. The hooks may throw; nothing is held open.
template <class ReadOne, class AfterBounds, class AfterRow = NoRowHook>
GridReadEnd read_grid(GridStore& grid, ReadOne&& read_one, AfterBounds&& after_bounds,
                      AfterRow&& after_row = {}) {
    GridReadEnd end;
    const std::array<textio::ListItem, file::bounds_count> bounds = bound_items(grid);
    end.outcome = read_one(std::span<const textio::ListItem>(bounds));
    if (!end.outcome.ok()) return end;
    after_bounds();

    std::array<double, file::values_per_row> row{};
    std::array<textio::ListItem, file::values_per_row> row_items;
    for (std::size_t j = 0; j < row.size(); ++j) row_items[j] = textio::ListItem::of(row[j]);
    for (std::int32_t read = 1; read <= file::row_reads; ++read) {
        end.read = read;
        end.outcome = read_one(std::span<const textio::ListItem>(row_items));
        const std::int32_t row_number = file::row_of_read(read);
        if (end.outcome.ok()) {
            for (std::int32_t position = 1; position <= file::values_per_row; ++position) {
                grid.at(row_number, file::column_of_value(position)) =
                    static_cast<float>(row[static_cast<std::size_t>(position - 1)]);
            }
        }
        after_row(RowRead{read, row_number, row}, std::as_const(end.outcome));
        if (!end.outcome.ok()) return end;
    }
    return end;
}

}  // namespace ploskvin::grid
