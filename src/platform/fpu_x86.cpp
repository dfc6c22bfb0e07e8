// The floating-point exception masks and flags of an x86 processor, shared by every
// system: both units (x87 and SSE) are set and read directly, so that the run sees the
// same flags whatever the C library offers (some have no way to name the denormal flag).
#include <xmmintrin.h>

#include "platform/platform.hpp"

namespace ploskvin::platform {

namespace {

// Exception bits, the same in the x87 status and control words and in the SSE
// control/status register (where the masks sit 7 bits higher).
constexpr unsigned invalid_bit = 0x01;
constexpr unsigned denormal_bit = 0x02;
constexpr unsigned divide_bit = 0x04;
constexpr unsigned overflow_bit = 0x08;
constexpr unsigned underflow_bit = 0x10;
constexpr unsigned all_bits = 0x3f;  // the five above and inexact
constexpr unsigned sse_mask_shift = 7;

unsigned x87_status() {
    unsigned short status = 0;
    __asm__ volatile("fnstsw %0" : "=am"(status));
    return status;
}

}  // namespace

void reset_floating_point() {
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>(control | all_bits);
    __asm__ volatile("fldcw %0" : : "m"(control));
    __asm__ volatile("fnclex");
    _mm_setcsr((_mm_getcsr() | (all_bits << sse_mask_shift)) & ~all_bits);
}

FloatingPointFlags floating_point_flags() {
    const unsigned bits = (x87_status() | _mm_getcsr()) & all_bits;
    return FloatingPointFlags{(bits & invalid_bit) != 0, (bits & denormal_bit) != 0,
                              (bits & divide_bit) != 0, (bits & overflow_bit) != 0,
                              (bits & underflow_bit) != 0};
}

}  // namespace ploskvin::platform
