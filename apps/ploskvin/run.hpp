// The run: banner and menu, file dialog, grid stage, point stage, end.
#pragma once

#include "grid/grid.hpp"
#include "interp/geoid.hpp"
#include "textio/units.hpp"

namespace ploskvin::run {

inline constexpr int points_unit = 11;
inline constexpr int results_unit = 20;

struct RunState {
    interp::Method method = interp::Method::bilinear;  // the menu's choice
    grid::GridStore grid;
};

// The whole run; ends the process (status 0, or 2 after a fatal input/output error).
[[noreturn]] void run(textio::Units& units, RunState& state);

// Asks for the points and results file names and connects the grid, points and results units.
void odpri(textio::Units& units);

// Processes the point records until the points file ends or a zero coordinate is read.
void process_points(textio::Units& units, RunState& state);

}  // namespace ploskvin::run
