// Double-precision pairs: the split of a double into a float part and a
// residual, their recombination, and the defined truncations from double to
// integer that every family uses. Pure and host-free: the perform routines
// and the unit tests include this header directly.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qor {

// A dp pair as it travels through a patch: two 32-bit floats whose sum,
// formed in double precision, is the value.
struct dp_pair {
    float f;  // float part
    float r;  // residual
};

// d rounded to single precision (round to nearest, ties to even).
inline float dp_float_part(double d) { return static_cast<float>(d); }

// (d - f) formed in double (exact for f = d rounded), rounded to single.
inline float dp_residual(double d, float f) {
    return static_cast<float>(d - static_cast<double>(f));
}

// (double) f + (double) r, added in double and not rounded back.
inline double dp_sum(float f, float r) {
    return static_cast<double>(f) + static_cast<double>(r);
}

inline double dp_sum(dp_pair p) { return dp_sum(p.f, p.r); }

// The canonical split of d.
inline dp_pair dp_split(double d) {
    const float f = dp_float_part(d);
    return {f, dp_residual(d, f)};
}

// Truncation toward zero that is defined for every double: values beyond the
// integer range saturate at its ends and NaN gives 0. A plain cast is
// undefined behaviour in C++ for both, and on x86-64 yields INT_MIN.
inline int32_t trunc_to_i32(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

inline int64_t trunc_to_i64(double d) {
    if (!(d == d)) return 0;
    // 2^63 is the first double that does not fit; -2^63 itself fits.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace qor
