// The per-value rules of the library's arithmetic, selections, comparisons,
// integer division and whole and fractional parts, on recombined dp values.
// The message objects (add__ ... wrap__) and the signal operators (+~~ ...
// min~~) compute through these, so a rule such as the zero divisor, the NaN
// and tie choice of max and min or the divisor of mod__ is stated once.
// Pure and host-free.
#pragma once

#include <cmath>
#include <cstdint>

#include "dp.h"

namespace qor {

struct add_op {
    static double apply(double a, double b) { return a + b; }
};
// Left operand minus right operand.
struct sub_op {
    static double apply(double a, double b) { return a - b; }
};
struct mul_op {
    static double apply(double a, double b) { return a * b; }
};
// Left operand over right operand. A divisor that equals zero (either sign)
// gives +0 without dividing; a NaN divisor is not zero and divides.
struct div_op {
    static bool zero_divisor(double b) { return b == 0.0; }
    static double apply(double a, double b) { return zero_divisor(b) ? 0.0 : a / b; }
};

// Selections: whether the left operand wins. Ordered comparisons, so equal
// values (-0 against +0 included) and a NaN on either side choose the right
// operand.
struct max_sel {
    static bool left_wins(double a, double b) { return a > b; }
};
struct min_sel {
    static bool left_wins(double a, double b) { return a < b; }
};

// Comparisons, IEEE on the recombined doubles: a NaN on either side makes
// every test false except "not equal", and -0 equals +0.
struct eq_cmp {
    static bool test(double a, double b) { return a == b; }
};
struct ne_cmp {
    static bool test(double a, double b) { return a != b; }
};
struct gt_cmp {
    static bool test(double a, double b) { return a > b; }
};
struct lt_cmp {
    static bool test(double a, double b) { return a < b; }
};
struct ge_cmp {
    static bool test(double a, double b) { return a >= b; }
};
struct le_cmp {
    static bool test(double a, double b) { return a <= b; }
};

// Integer division as Pd's [div] and [mod] define it, on 64-bit integers:
// each operand truncated toward zero (trunc_to_i64: NaN is 0, values beyond
// the range saturate), the divisor taken by its magnitude, a divisor of 0
// counted as 1, the quotient rounded toward minus infinity and the modulus
// in [0, magnitude). Magnitudes are unsigned, so nothing overflows, the most
// negative integer included (its magnitude is 2^63).
struct floor_division {
    double quotient;
    double modulus;
};

// The magnitude of the truncated divisor, 1 for 0.
inline uint64_t divisor_magnitude(double b) {
    const int64_t n = trunc_to_i64(b);
    const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    return m == 0 ? 1 : m;
}

// u (at most 2^63) as a double rounded toward zero, so that a modulus stays
// below its divisor where a double cannot hold it exactly (beyond 2^53).
inline double u63_toward_zero(uint64_t u) {
    const double d = static_cast<double>(u);  // at most 2^63: converts back
    return static_cast<uint64_t>(d) > u ? std::nextafter(d, 0.0) : d;
}

inline floor_division floor_divide(double a, double b) {
    const uint64_t m = divisor_magnitude(b);
    const int64_t n = trunc_to_i64(a);
    if (n >= 0) {
        const uint64_t u = static_cast<uint64_t>(n);
        return {static_cast<double>(u / m), u63_toward_zero(u % m)};
    }
    const uint64_t u = 0 - static_cast<uint64_t>(n);  // the magnitude, up to 2^63
    const uint64_t q = u / m, r = u % m;
    if (r == 0) return {-static_cast<double>(q), 0.0};
    return {-static_cast<double>(q + 1), u63_toward_zero(m - r)};
}

// Left operand modulo right operand.
struct mod_op {
    static double apply(double a, double b) { return floor_divide(a, b).modulus; }
};
// Left operand divided by right operand, rounded toward minus infinity.
struct intdiv_op {
    static double apply(double a, double b) { return floor_divide(a, b).quotient; }
};

// Unary rules.
// The whole part toward zero, as a double: NaN gives 0, the infinities stay,
// and a negative fraction gives +0 (adding +0 turns -0 into +0).
struct int_part {
    static double apply(double a) { return a == a ? std::trunc(a) + 0.0 : 0.0; }
};
struct magnitude {
    static double apply(double a) { return std::fabs(a); }
};
// a - floor(a), in [0, 1): whole numbers give +0, NaN and the infinities
// NaN. A negative a so close to 0 (-2^-54 <= a < 0) that 1 + a rounds to 1
// gives the largest double below 1 instead, so the result stays below 1.
struct wrap_unit_interval {
    static double apply(double a) {
        const double w = a - std::floor(a);
        return w >= 1.0 ? 0x1.fffffffffffffp-1 : w;
    }
};

}  // namespace qor
