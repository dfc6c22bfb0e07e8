// ploskvin-prep run as a user runs it: a command line in a folder, its output streams and
// its exit status.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "run_harness.hpp"

namespace ploskvin::testing {

struct PrepRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `ploskvin-prep ARGUMENTS` in `dir`. `locale` (Linux only), when given, is the whole
// of the run's locale variables ("LANG=sl_SI.UTF-8"): the tests' own are taken away first.
inline PrepRun run_prep(const WorkDir& dir, const std::string& arguments, const std::string& locale = "") {
#ifdef _WIN32
    // cmd changes the drive only with /d; the build's Linux path is reached through Z: under Wine.
    const std::string change_directory = "cd /d \"";
    const std::string program = host_path(PLOSKVIN_PREP_BINARY).make_preferred().string();
    const std::string environment;
    (void)locale;
#else
    const std::string change_directory = "cd \"";
    const std::string program = PLOSKVIN_PREP_BINARY;
    const std::string environment = locale.empty() ? "" : "env -u LC_ALL -u LC_MESSAGES -u LANG " + locale + " ";
#endif
    const std::string command = change_directory + dir.path().string() + "\" && " + environment + "\"" + program +
                                "\" " + arguments + " >prep.out 2>prep.err";
#ifdef _WIN32
    // The command line as typed, letters beyond ASCII included: the narrow form would pass
    // through the ANSI code page, the wide one reaches cmd unchanged.
    const std::u8string typed(command.begin(), command.end());
    const int raw = _wsystem(std::filesystem::path(typed).wstring().c_str());
#else
    const int raw = std::system(command.c_str());
#endif
    PrepRun run;
#ifdef _WIN32
    run.status = raw;
#else
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    run.out = dir.get("prep.out");
    run.err = dir.get("prep.err");
    return run;
}

// A whole output kept in tests/prep/golden/, as the program writes it on Linux.
inline std::string golden_output(const std::string& name) {
    return read_file(host_path(PLOSKVIN_TESTS_DIR) / "prep" / "golden" / name);
}

// What a run wrote to standard output or error with the line ends it has on Linux: the two are
// text streams, which end their lines with CR LF on Windows.
inline std::string with_linux_line_ends(std::string text) {
#ifdef _WIN32
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
#endif
    return text;
}

}  // namespace ploskvin::testing
