/*
 * Drives one run from the menu to the closing of the files. The menu repeats until it has a
 * method, which goes into the run's state; then the file names are asked for, the units connected
 * and the grid loaded, before the points are processed against both. Console answers share one
 * reader, so input that ends early ends the run at whichever prompt is waiting.
 */
#include <string>

#include "ploskvin/console_field.hpp"
#include "ploskvin/grid_stage.hpp"
#include "ploskvin/run.hpp"
#include "ploskvin/templates.hpp"
#include "grid/grid_file.hpp"

namespace ploskvin::run {

namespace {

constexpr int console_in = textio::console_input_unit;
constexpr int console_out = textio::console_output_unit;

void show_menu(textio::Units& units) {
    units.write_list(console_out, {" Program PLOSKVIN - Interpolacija EGM08 za obmocje ",
                                   "Slovenije: 1 min x 1 min"});
    units.write_list(console_out, {" "});
    units.write_list(console_out, {" Moznosti interpolacije : "});
    units.write_list(console_out, {" 1) bilinearna interpolacija  "});
    units.write_list(console_out, {" 2) spline interpolacija   "});
    units.write_list(console_out, {" "});
    units.write_list(console_out, {" Podaj zeljeno interpolacijo :  "});
}

// One console answer; the end of the console input ends the run.
std::string console_answer(textio::Units& units, std::size_t width, textio::Request request) {
    std::string field;
    units.settle_read(request, read_field(units.input(request), width, field), textio::EndOfFile::ends_run);
    return field;
}

}  // namespace

void odpri(textio::Units& units) {
    units.write<templates::points_prompt>(console_out);
    // The whole answer line is the name: a name is never cut to a field width.
    const std::string points_name = console_answer(units, whole_record, console_in);
    units.write<templates::results_prompt>(console_out);
    const std::string results_name = console_answer(units, whole_record, console_in);

    // Both names are answered before any unit is connected; the results file, the one that may be
    // created, comes last.
    units.connect_existing(grid_unit, grid::file::name);
    units.connect_existing(points_unit, points_name);
    units.connect_or_create(results_unit, results_name);
}

int run_to_normal_end(textio::Units& units, RunState& state) {
    for (;;) {
        show_menu(units);
        // Width 1 keeps the first byte and skips the rest of the line, which would otherwise be
        // read as the points file name: "12" chooses 1, while " 1" or an empty line brings the
        // menu back.
        const std::string answer = console_answer(units, 1, console_in);
        const char choice = answer.empty() ? ' ' : answer[0];
        if (choice == '1') {
            state.method = interp::Method::bilinear;
            break;
        }
        if (choice == '2') {
            state.method = interp::Method::spline;
            break;
        }
        units.write_list(console_out, {" Podaj 1 ali 2 ! Ponovi --!"});
    }

    odpri(units);
    load_grid(units, state.grid);
    units.write<templates::results_header>(results_unit);
    units.write_list(console_out, {" Interpoliram"});
    process_points(units, state);

    units.close(grid_unit);
    units.close(points_unit);
    units.close(results_unit);
    return units.end_normally();
}

int run(textio::Units& units, RunState& state) {
    // A fatal input/output error leaves the inner function before its closes and its normal end,
    // and the exit status then comes from units.run.
    return units.run([&] { return run_to_normal_end(units, state); });
}

}  // namespace ploskvin::run
