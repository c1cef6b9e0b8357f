// The per-value rules of the library's arithmetic and selections, on
// recombined dp values. The message objects (add__ ... min__) and the signal
// operators (+~~ ... min~~) both compute through these, so a rule such as the
// zero divisor or the NaN and tie choice of max and min is stated once.
// Pure and host-free.
#pragma once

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

}  // namespace qor
