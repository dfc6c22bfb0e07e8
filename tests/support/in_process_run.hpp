// A whole run of the program made inside the caller's own process (a test, a fuzz target):
// the console and the error stream are given, and the run names its files relative to the
// working folder, as the program does.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>

#include "platform/platform.hpp"
#include "ploskvin/run.hpp"
#include "textio/units.hpp"

namespace ploskvin::testing {

// A file opened for writing, created when missing (an existing file keeps its bytes);
// std::runtime_error when the system refuses.
inline platform::Handle created_for_writing(const std::filesystem::path& path) {
    const platform::OpenResult opened = platform::open_file(path.string(), platform::OpenMode::write_only, true);
    if (!opened.handle.valid()) throw std::runtime_error("cannot create " + path.string());
    return opened.handle;
}

// Runs the program in `folder` with `answers` typed at the console, its console output and
// error stream going to the given open files (not closed here). Returns the exit status; the
// working folder is as it was before.
inline int run_in_folder(const std::filesystem::path& folder, std::span<const char> answers,
                         platform::Handle console, platform::Handle errors) {
    struct WorkingFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit WorkingFolder(const std::filesystem::path& path) { std::filesystem::current_path(path); }
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } in_folder(folder);
    textio::Units units(textio::GivenConsole{answers, console, errors});
    // Fresh, as a program's: items a read leaves without a value keep what the store held.
    const auto state = std::make_unique<run::RunState>();
    return run::run(units, *state);
}

}  // namespace ploskvin::testing
