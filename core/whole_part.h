// The whole number that the phase wrap and wrap~~ subtract from values too large
// for their 32-bit rule. Pure and host-free.
#pragma once

#include <cmath>

#include "dp.h"

namespace qor {

// x truncated toward zero, as a double, for any x: exact through the 64-bit
// truncation below 2^63 in magnitude; beyond that every double is already a
// whole number and is its own whole part (infinities and NaN stay as they
// are, so x minus its whole part is NaN for them).
inline double wide_whole_part(double x) {
    return std::fabs(x) < 9223372036854775808.0 ? static_cast<double>(trunc_to_i64(x)) : x;
}

}  // namespace qor
