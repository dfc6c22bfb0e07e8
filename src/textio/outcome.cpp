/*
 * Turns a read's outcome into one diagnostic line: the status decides first, and the fault and
 * item count only for a failure.
 */
#include "textio/outcome.hpp"

namespace ploskvin::textio {

std::string Outcome::reason() const {
    if (status == Status::done) return {};
    if (status == Status::end_of_file) return "End of file";
    const std::string number = std::to_string(item);
    // With no default label, a compiler that checks enum switches can point out a fault added
    // without its text.
    switch (fault) {
        case ReadFault::bad_number: return "Bad real number in item " + number + " of list input";
        // This text leaves out the item; a caller that needs it reads `item`.
        case ReadFault::no_digits: return "Error during floating point read";
        case ReadFault::zero_repeat: return "Zero repeat count in item " + number + " of list input";
        case ReadFault::repeat_overflow: return "Repeat count overflow in item " + number + " of list input";
        case ReadFault::bad_text_end: return "Invalid string input in item " + number;
        case ReadFault::text_for_real: return "Read type CHARACTER where REAL was expected for item " + number;
        case ReadFault::real_for_text: return "Read type REAL where CHARACTER was expected for item " + number;
        case ReadFault::none: break;
    }
    return "Error during list input";  // a failure always names its fault
}

}  // namespace ploskvin::textio
