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
#include <utility>
#include <vector>

#include "grid/grid_file.hpp"
#include "ploskvin-prep/check_grid.hpp"
#include "ploskvin-prep/check_points.hpp"
#include "ploskvin-prep/console_text.hpp"
#include "ploskvin-prep/convert_points.hpp"
#include "ploskvin-prep/files.hpp"
#include "ploskvin-prep/heights.hpp"
#include "ploskvin-prep/make_grid.hpp"
#include "ploskvin-prep/messages.hpp"
#include "platform/platform.hpp"

namespace {

// Turns a command line into one call of a command function, and the outcome into the process's
// exit status. `main` fetches the words; `run` first takes `--lang` out of them, so that later
// messages are in the chosen language, then picks the command by the first word left, and `parse`
// splits the rest into positional words and the options that command lists. `run` checks the
// values before the command function is called, and wrong usage ends in `refuse`. Exceptions end
// in `main`, which last of all asks whether the output could be written.
constexpr int could_not_run = 2;

using ploskvin::prep::Message;
using ploskvin::prep::say;

// Gives back the status so that a caller can say and return in one statement. The reason goes to
// the error stream, which keeps it out of a report redirected from standard output.
int refuse(const std::string& reason) {
    std::cerr << say(Message::refused, {{"reason", reason}}) << "\n";
    return could_not_run;
}

// The arguments after the command: positional ones, and options with their values.
struct Arguments {
    // In the order given. `parse` accepts any number of them, so each command has to check the
    // count before it indexes.
    std::vector<std::string> positional;
    // Here and below an empty optional means the option was not given, which differs from an
    // option given with an empty value.
    std::optional<std::string> out;
    std::optional<std::string> grid;
    std::optional<std::string> tolerance;
    std::optional<std::string> method;
    std::optional<std::string> height_column;
    std::optional<std::string> plane;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> quasigeoid;
    std::optional<std::string> offsets;
    bool force = false;
    bool to_ellipsoidal = false;
};

// `options` holds the names this command takes, dashes included. A name that only another command
// takes is refused as unknown, for example `check-grid --force`. On failure the result is empty
// and `error` holds the message; on success `error` is left alone. An option given twice keeps its
// last value.
std::optional<Arguments> parse(const std::vector<std::string>& words, std::vector<std::string_view> options,
                               std::string& error) {
    Arguments arguments;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        // Two leading dashes make an option, so "-5" is positional. A bare "--" does not end the
        // options: it is looked up like the others and refused.
        if (word.rfind("--", 0) != 0) {
            arguments.positional.push_back(word);
            continue;
        }
        // Flags are settled before the code that takes a value, or `--force IN OUT` would swallow
        // IN as the value of `--force`.
        const bool flag = word == "--force" || word == "--to-ellipsoidal";
        if (flag && std::find(options.begin(), options.end(), word) != options.end()) {
            (word == "--force" ? arguments.force : arguments.to_ellipsoidal) = true;
            continue;
        }
        bool known = false;
        for (const std::string_view option : options) known = known || word == option;
        if (!known) {
            error = say(Message::unknown_option, {{"option", word}});
            return std::nullopt;
        }
        if (k + 1 == words.size()) {
            error = say(Message::option_needs_value, {{"option", word}});
            return std::nullopt;
        }
        // The value is taken as it stands, even when it begins with dashes: `--out --force` sets
        // `out` to "--force" and leaves `force` false. The check above guarantees that there is a
        // next word.
        const std::string& value = words[++k];
        // A new option with a value needs a line here as well as its name in the command's list;
        // with the name alone, its value would be accepted and dropped.
        if (word == "--out") arguments.out = value;
        if (word == "--grid") arguments.grid = value;
        if (word == "--tolerance") arguments.tolerance = value;
        if (word == "--method") arguments.method = value;
        if (word == "--height-column") arguments.height_column = value;
        if (word == "--plane") arguments.plane = value;
        if (word == "--from") arguments.from = value;
        if (word == "--to") arguments.to = value;
        if (word == "--quasigeoid") arguments.quasigeoid = value;
        if (word == "--svs2000-offsets") arguments.offsets = value;
    }
    return arguments;
}

// A file named on the command line (on Windows: as typed, whatever the code pages).
std::filesystem::path file(const std::string& argument) { return ploskvin::platform::argument_path(argument); }

// The language of the messages: `--lang sl|en` anywhere among the words (taken out of
// them), else the system's. Empty when all is well, else what --lang was given in vain.
std::optional<std::string> choose_language(std::vector<std::string>& words) {
    std::optional<std::string> asked;
    // `erase` gives the word after the removed ones, so only the branch that keeps a word steps
    // forward. With several `--lang` the last one counts.
    for (auto word = words.begin(); word != words.end();) {
        if (*word != "--lang") {
            ++word;
            continue;
        }
        if (word + 1 == words.end()) {
            // Set, though empty, so that a `--lang` at the very end is not taken for no `--lang`
            // at all.
            asked = "";
            word = words.erase(word);
            continue;
        }
        // Copied before the erase, which moves the later words over this one. As this runs before
        // `parse`, `--lang` is taken out even where it follows another option: `--out --lang sl`
        // leaves `--out` without a value.
        asked = *(word + 1);
        word = words.erase(word, word + 2);
    }
    const std::string system_locale = ploskvin::platform::user_locale();
    const auto language = ploskvin::prep::chosen_language(asked, system_locale);
    // A language we have no catalog for is refused in the system's.
    ploskvin::prep::speak(language.value_or(ploskvin::prep::language_of_locale(system_locale)));
    // With no `--lang` given, `asked` is empty too, so only a language that was asked for can be
    // reported as wrong.
    return language ? std::nullopt : asked;
}

int run(std::vector<std::string> words) {
    // Comes before the command is read, so that `--lang sl heights` has "heights" as its first
    // word.
    if (const auto wrong = choose_language(words)) return refuse(say(Message::unknown_language, {{"language", *wrong}}));
    if (words.empty()) return refuse(say(Message::no_command));
    const std::string& command = words[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << say(Message::usage) << "\n";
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
        if (arguments->positional.size() != 1) return refuse(say(Message::make_grid_arguments));
        // Without `--out` the file gets the same name that `heights` uses when `--grid` is absent,
        // so the two commands work together by default.
        return ploskvin::prep::make_grid(file(arguments->positional[0]),
                                         file(arguments->out.value_or(ploskvin::grid::file::name)), arguments->force,
                                         std::cout);
    }
    if (command == "check-grid") {
        const auto arguments = parse(rest, {"--tolerance"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.empty() || arguments->positional.size() > 2) {
            return refuse(say(Message::check_grid_arguments));
        }
        double tolerance = ploskvin::prep::default_tolerance;
        if (arguments->tolerance) {
            const std::string& text = *arguments->tolerance;
            const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), tolerance);
            // The whole text must be a number: "0.01m" and "0,01" stop early and leave `end` short
            // of the text's end. The negated comparison also refuses NaN, which `tolerance < 0`
            // would let through.
            if (failed != std::errc() || end != text.data() + text.size() || !(tolerance >= 0)) {
                return refuse(say(Message::tolerance_not_metres, {{"text", text}}));
            }
        }
        std::optional<std::filesystem::path> source;
        if (arguments->positional.size() == 2) source = file(arguments->positional[1]);
        return ploskvin::prep::check_grid_command(file(arguments->positional[0]), source, tolerance, std::cout);
    }
    if (command == "check-points") {
        const auto arguments = parse(rest, {"--grid"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 1) return refuse(say(Message::check_points_arguments));
        // Stays empty without `--grid`; no default name is filled in here, unlike in `heights`.
        std::optional<std::filesystem::path> grid;
        if (arguments->grid) grid = file(*arguments->grid);
        return ploskvin::prep::check_points_command(file(arguments->positional[0]), grid, std::cout);
    }
    if (command == "convert-points") {
        const auto arguments = parse(rest, {"--force", "--plane"}, error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 2) return refuse(say(Message::convert_points_arguments));
        ploskvin::prep::exports::ReadOptions options;
        if (arguments->plane) {
            if (*arguments->plane != "d96tm") return refuse(say(Message::plane_unknown, {{"plane", *arguments->plane}}));
            options.plane = ploskvin::prep::exports::PlaneSystem::d96tm;
        }
        return ploskvin::prep::convert_points_command(file(arguments->positional[0]), file(arguments->positional[1]),
                                                      arguments->force, std::cout, options);
    }
    if (command == "heights") {
        const auto arguments = parse(rest, {"--method", "--grid", "--to-ellipsoidal", "--height-column", "--plane",
                                            "--force", "--from", "--to", "--quasigeoid", "--svs2000-offsets"},
                                     error);
        if (!arguments) return refuse(error);
        if (arguments->positional.size() != 2) return refuse(say(Message::heights_arguments));
        ploskvin::prep::HeightsOptions options;
        if (const auto& method = arguments->method) {
            if (*method != "spline" && *method != "bilinear") {
                return refuse(say(Message::method_unknown, {{"method", *method}}));
            }
            // Whatever is not "spline" becomes bilinear here, so this relies on the check above; a
            // further method needs both places changed.
            options.method = *method == "spline" ? ploskvin::interp::Method::spline : ploskvin::interp::Method::bilinear;
        }
        if (arguments->plane) {
            if (*arguments->plane != "d96tm") return refuse(say(Message::plane_unknown, {{"plane", *arguments->plane}}));
            options.plane = ploskvin::prep::exports::PlaneSystem::d96tm;
        }
        // --from and --to name height systems; --to-ellipsoidal is --to h.
        for (const auto& [option, given] : {std::pair{"--from", arguments->from}, std::pair{"--to", arguments->to}}) {
            // Both names are checked before either is used, which is what allows the `*` on the
            // result for `--to` below.
            if (given && !ploskvin::prep::height_system_named(*given)) {
                return refuse(say(Message::heights_system_unknown, {{"option", option}, {"system", *given}}));
            }
        }
        if (arguments->from) options.from = ploskvin::prep::height_system_named(*arguments->from);
        if (arguments->to) options.to = *ploskvin::prep::height_system_named(*arguments->to);
        if (arguments->to_ellipsoidal) {
            // `options.to` starts as svs2010, so `arguments->to` is tested as well; otherwise
            // `--to-ellipsoidal` alone would be refused. Given together with a `--to` that names
            // the ellipsoidal system, the two agree and pass.
            if (arguments->to && options.to != ploskvin::prep::HeightSystem::ellipsoidal) {
                return refuse(say(Message::heights_to_ellipsoidal_and_to, {{"to", *arguments->to}}));
            }
            options.to = ploskvin::prep::HeightSystem::ellipsoidal;
        }
        options.height_column = arguments->height_column;
        ploskvin::prep::HeightsFiles files;
        files.grid = file(arguments->grid.value_or(ploskvin::grid::file::name));
        if (arguments->quasigeoid) files.quasigeoid = file(*arguments->quasigeoid);
        if (arguments->offsets) files.offsets = file(*arguments->offsets);
        // `files.grid` has a path even when none was typed, so this records whether the user asked
        // for the program's grid, by naming it or by choosing a method for it.
        files.grid_options_given = arguments->grid.has_value() || arguments->method.has_value();
        return ploskvin::prep::heights_command(file(arguments->positional[0]), file(arguments->positional[1]), files,
                                               options, arguments->force, std::cout);
    }
    return refuse(say(Message::unknown_command, {{"command", command}}));
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit or a closed pipe then reaches the writes as a refusal with a reason.
    ploskvin::platform::ignore_broken_pipe_and_file_size_signals();
    // Declared outside the `try` so that it outlives `run`: the messages in the handler and the
    // check of the output below still need it.
    ploskvin::prep::ConsoleText console_text;  // messages reach a console as their letters
    // Stays at this value when `run` throws, since the assignment is then never reached.
    int status = could_not_run;
    try {
        status = run(ploskvin::platform::program_arguments(argc, argv));
    } catch (const ploskvin::prep::ReportUndelivered&) {
        // Said below, with the system's reason.
    } catch (const std::exception& error) {  // a PrepError, or what the standard library throws
        // Puts out what the report holds so far, so that the error follows it where both streams
        // go to one place.
        std::cout.flush();
        std::cerr << say(Message::could_not_run, {{"reason", error.what()}}) << "\n";
    }
    if (const ploskvin::platform::Error error = console_text.output_error()) {
        const std::string reason = ploskvin::platform::error_text(error);
        // The file is made and stays: a run whose status is 2 has changed no file.
        if (status != could_not_run && ploskvin::prep::report_failed_after_commit(std::cout)) {
            std::cerr << say(Message::could_not_run, {{"reason", say(Message::output_failed_after_write,
                                                                     {{"reason", reason}})}})
                      << "\n";
            return status;
        }
        std::cerr << say(Message::could_not_run, {{"reason", say(Message::output_failed, {{"reason", reason}})}})
                  << "\n";
        // Replaces the status `run` gave: a check that found no problems but whose report was lost
        // ends with 2, not 0.
        return could_not_run;
    }
    return status;
}
