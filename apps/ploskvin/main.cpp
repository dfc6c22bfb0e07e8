#include "ploskvin/run.hpp"

int main() {
    // The grid store lives for the whole run.
    static ploskvin::run::RunState state;
    static ploskvin::textio::Units units;
    ploskvin::run::run(units, state);
}
