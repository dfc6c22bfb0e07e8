/*
 * Sets up a non-owning view of the store and, as a separate step, the edge margins derived from
 * it.
 */
#include "interp/geoid.hpp"

namespace ploskvin::interp {

// Columns follow each other without padding: the leading dimension equals the row count.
Geoid::Geoid(const grid::GridStore& grid)
    : grid_{grid.values.data(), grid::rows,  grid::rows,    grid::columns,
            grid.south,         grid.west,   grid::spacing, grid::spacing} {}

void Geoid::compute_margins() {
    margins_ = edge_margins(min_edge_distance_km, grid_.lat_first, grid_.lat_step, grid_.lon_step, grid_.nrows);
}

}  // namespace ploskvin::interp
