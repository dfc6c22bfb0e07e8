// ploskvin-prep: makes the grid file from a published geoid grid, checks grid and
// points files before a run, converts exports and gives their points N and H. Exit status
// 0 all well, 1 problems found, 2 could not run.
#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid_file.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/console_text.hpp"
#include "ploskvin-prep/convert_points.hpp"
#include "ploskvin-prep/heights.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "platform/platform.hpp"

namespace {

constexpr int could_not_run = 2;

constexpr std::string_view usage =
    "Usage:\n"
    "  ploskvin-prep make-grid SOURCE [--out FILE] [--force]\n"
    "      Writes the grid file for 45..47 N, 13..17 E at 1' (121 x 241 values) from a\n"
    "      geoid grid: GeographicLib's geoid files (16-bit PGM, e.g. egm2008-1.pgm) or\n"
    "      PROJ's GTX grids (e.g. egm96_15.gtx). A 1' source is taken as it stands; a\n"
    "      coarser one is interpolated by a bicubic natural spline. FILE defaults to\n"
    "      PLOSKVIN_min1x1.grd. An existing FILE is left as it is unless --force is\n"
    "      given; then it is replaced only once the whole grid is written.\n"
    "  ploskvin-prep check-grid GRID [SOURCE] [--tolerance METRES]\n"
    "      Reads GRID as ploskvin does and reports its values, bounds, rows that hold\n"
    "      more values than 241 on their lines, rows or columns stored the wrong way\n"
    "      round, nodes more than 0.05 m off what their neighbours predict and heights\n"
    "      more than 3 m off coarse EGM96 heights; against SOURCE, the largest\n"
    "      difference at the nodes (default tolerance 0.001 m).\n"
    "  ploskvin-prep check-points POINTS [--grid GRID]\n"
    "      Reads POINTS as ploskvin does and lists, by line, every record that is\n"
    "      likely not read as meant, every point outside the grid (bounds from GRID,\n"
    "      default 45 47 13 17) and where the program would stop; then one summary line.\n"
    "  ploskvin-prep convert-points IN OUT [--plane d96tm] [--force]\n"
    "      Writes OUT, a points file that ploskvin reads exactly as meant, from IN, a\n"
    "      spreadsheet or field software export (blank, tab, comma or semicolon\n"
    "      separated, decimal comma or point, a header line in Slovenian or English,\n"
    "      heights and other columns beside the point, degrees-minutes-seconds,\n"
    "      UTF-8, Windows-1250 or UTF-16), and lists every change by line. A line it\n"
    "      cannot read without guessing is listed and left out (exit status 1); with\n"
    "      no point at all, OUT is not written (exit status 1). Plane coordinates are\n"
    "      converted from D96/TM when --plane d96tm is given or the header names\n"
    "      D96/TM (e and n columns). An existing OUT is left as it is unless --force.\n"
    "  ploskvin-prep heights IN OUT [--method bilinear|spline] [--grid GRID] [--to-ellipsoidal]\n"
    "                [--height-column N|WORD] [--plane d96tm] [--force]\n"
    "      Writes OUT: every line of IN, an export read as convert-points reads it, with\n"
    "      the columns N_EGM2008 (the program's N for the row's point, 4 decimals),\n"
    "      H_EGM2008 = h - N (or h_ell = H + N with --to-ellipsoidal), the method (B or\n"
    "      S) and a note, in IN's delimiter, decimal mark, line ends and encoding. The\n"
    "      height column comes from the header (h, Elip. visina, Ellipsoidal height,\n"
    "      ...) or from --height-column (its number from 1 or its header word); without\n"
    "      either only N is written. GRID defaults to PLOSKVIN_min1x1.grd and is refused\n"
    "      when check-grid lists anything about it; the method defaults to spline. A row\n"
    "      without N or H (unreadable, outside the grid, near the edge, no height) is\n"
    "      kept with the reason in its note (exit status 1). An existing OUT is left as\n"
    "      it is unless --force is given. H is the height above the grid's geoid\n"
    "      (EGM2008), not the SVS2010 normal height of SLO-VRP2016/Koper.\n"
    "  ploskvin-prep --help\n"
    "  ploskvin-prep --version\n"
    "Exit status: 0 all well, 1 problems found, 2 could not run.\n";

int refuse(const std::string& message) {
    std::cerr << "ploskvin-prep: " << message << " (ploskvin-prep --help lists the commands)\n";
    return could_not_run;
}

// The arguments after the command: positional ones, and options with their values.
struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> out;
    std::optional<std::string> grid;
    std::optional<std::string> tolerance;
    std::optional<std::string> method;
    std::optional<std::string> height_column;
    std::optional<std::string> plane;
    bool force = false;
    bool to_ellipsoidal = false;
};

std::optional<Arguments> parse(const std::vector<std::string>& words, std::vector<std::string_view> options,
                               std::string& error) {
    Arguments arguments;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        if (word.rfind("--", 0) != 0) {
            arguments.positional.push_back(word);
            continue;
        }
        const bool flag = word == "--force" || word == "--to-ellipsoidal";
        if (flag && std::find(options.begin(), options.end(), word) != options.end()) {
            (word == "--force" ? arguments.force : arguments.to_ellipsoidal) = true;
            continue;
        }
        bool known = false;
        for (const std::string_view option : options) known = known || word == option;
        if (!known) {
            error = "unknown option " + word;
            return std::nullopt;
        }
        if (k + 1 == words.size()) {
            error = word + " needs a value";
            return std::nullopt;
        }
        const std::string& value = words[++k];
        if (word == "--out") arguments.out = value;
        if (word == "--grid") arguments.grid = value;
        if (word == "--tolerance") arguments.tolerance = value;
        if (word == "--method") arguments.method = value;
        if (word == "--height-column") arguments.height_column = value;
        if (word == "--plane") arguments.plane = value;
    }
    return arguments;
}

// A file named on the command line (on Windows: as typed, whatever the code pages).
std::filesystem::path file(const std::string& argument) { return ploskvin::platform::argument_path(argument); }

int run(const std::vector<std::string>& words) {
    if (words.empty()) return refuse("no command given");
    const std::string& command = words[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "ploskvin-prep " << PLOSKVIN_VERSION << "\n";
        return 0;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    std::string error;
    if (command == "make-grid") {
        const auto arguments = parse(rest, {"--out", "--force"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 1) return refuse("make-grid takes one SOURCE");
        return ploskvin::prep::make_grid(file(arguments->positional[0]),
                                         file(arguments->out.value_or(ploskvin::grid::file::name)), arguments->force,
                                         std::cout);
    }
    if (command == "check-grid") {
        const auto arguments = parse(rest, {"--tolerance"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.empty() || arguments->positional.size() > 2) {
            return refuse("check-grid takes GRID and an optional SOURCE");
        }
        double tolerance = ploskvin::prep::default_tolerance;
        if (arguments->tolerance) {
            const std::string& text = *arguments->tolerance;
            const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), tolerance);
            if (failed != std::errc() || end != text.data() + text.size() || !(tolerance >= 0)) {
                return refuse("--tolerance needs a number of metres, not " + text);
            }
        }
        std::optional<std::filesystem::path> source;
        if (arguments->positional.size() == 2) source = file(arguments->positional[1]);
        return ploskvin::prep::check_grid_command(file(arguments->positional[0]), source, tolerance, std::cout);
    }
    if (command == "check-points") {
        const auto arguments = parse(rest, {"--grid"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 1) return refuse("check-points takes one POINTS file");
        std::optional<std::filesystem::path> grid;
        if (arguments->grid) grid = file(*arguments->grid);
        return ploskvin::prep::check_points_command(file(arguments->positional[0]), grid, std::cout);
    }
    if (command == "convert-points") {
        const auto arguments = parse(rest, {"--force", "--plane"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 2) return refuse("convert-points takes IN and OUT");
        ploskvin::prep::exports::ReadOptions options;
        if (arguments->plane) {
            if (*arguments->plane != "d96tm") return refuse("--plane takes d96tm (D96/TM, EPSG:3794), not " + *arguments->plane);
            options.plane = ploskvin::prep::exports::PlaneSystem::d96tm;
        }
        return ploskvin::prep::convert_points_command(file(arguments->positional[0]), file(arguments->positional[1]),
                                                      arguments->force, std::cout, options);
    }
    if (command == "heights") {
        const auto arguments = parse(rest, {"--method", "--grid", "--to-ellipsoidal", "--height-column", "--plane",
                                            "--force"},
                                     error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 2) return refuse("heights takes IN and OUT");
        ploskvin::prep::HeightsOptions options;
        const std::string method = arguments->method.value_or("spline");
        if (method != "spline" && method != "bilinear") {
            return refuse("--method takes bilinear or spline, not " + method);
        }
        options.method = method == "spline" ? ploskvin::interp::Method::spline : ploskvin::interp::Method::bilinear;
        if (arguments->plane) {
            if (*arguments->plane != "d96tm") return refuse("--plane takes d96tm (D96/TM, EPSG:3794), not " + *arguments->plane);
            options.plane = ploskvin::prep::exports::PlaneSystem::d96tm;
        }
        options.to_ellipsoidal = arguments->to_ellipsoidal;
        options.height_column = arguments->height_column;
        return ploskvin::prep::heights_command(file(arguments->positional[0]), file(arguments->positional[1]),
                                               file(arguments->grid.value_or(ploskvin::grid::file::name)),
                                               options, arguments->force, std::cout);
    }
    return refuse("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit or a closed pipe then reaches the writes as a refusal with a reason.
    ploskvin::platform::ignore_broken_pipe_and_file_size_signals();
    const ploskvin::prep::ConsoleText console_text;  // messages reach a console as their letters
    try {
        return run(ploskvin::platform::program_arguments(argc, argv));
    } catch (const std::exception& error) {  // a PrepError, or what the standard library throws
        std::cout.flush();
        std::cerr << "ploskvin-prep: " << error.what() << "\n";
        return could_not_run;
    }
}
