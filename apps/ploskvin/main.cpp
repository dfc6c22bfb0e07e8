#include "ploskvin/run.hpp"

int main() {
    // The grid store lives for the whole run.
    static ploskvin::run::RunState state;
    static ploskvin::textio::Units units;
    // The run's exit status is the program's: the library never ends the process itself.
    return ploskvin::run::run(units, state);
}
