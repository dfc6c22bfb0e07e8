// The floating-point exception flags through the C library, for processors other than
// x86: they have no denormal-operand flag, so the note never names it.
#include <cfenv>

#include "platform/platform.hpp"

namespace ploskvin::platform {

void reset_floating_point() {
    std::feclearexcept(FE_ALL_EXCEPT);
}

FloatingPointFlags floating_point_flags() {
    return FloatingPointFlags{std::fetestexcept(FE_INVALID) != 0, false,
                              std::fetestexcept(FE_DIVBYZERO) != 0,
                              std::fetestexcept(FE_OVERFLOW) != 0,
                              std::fetestexcept(FE_UNDERFLOW) != 0};
}

}  // namespace ploskvin::platform
