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

// The whole run, whichever way it ends. Returns the exit status: 0, or 2 after a fatal
// input/output error. The process goes on: the program's main returns the status.
int run(textio::Units& units, RunState& state);
// The run up to its normal end (status 0); a fatal input/output error leaves it on the way,
// by textio::FatalError. Named here so that the frame listing of the diagnostic names it.
int run_to_normal_end(textio::Units& units, RunState& state);

// Asks for the points and results file names and connects the grid, points and results units.
void odpri(textio::Units& units);

// Processes the point records until the points file ends or a zero coordinate is read.
void process_points(textio::Units& units, RunState& state);

}  // namespace ploskvin::run
