#include "platform/platform.hpp"
#include "ploskvin/run.hpp"

int main() {
    // The process is the program's to set up, before the units take the standard streams: a
    // missing stream goes to the null device (so no file of the run takes its place), and a
    // closed pipe or the file-size limit comes back as a refused write, not a signal.
    ploskvin::platform::open_missing_standard_streams();
    ploskvin::platform::ignore_broken_pipe_and_file_size_signals();
    // The grid store lives for the whole run.
    static ploskvin::run::RunState state;
    static ploskvin::textio::Units units;
    // The run's exit status is the program's: the library never ends the process itself.
    return ploskvin::run::run(units, state);
}
