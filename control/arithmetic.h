// The four message-domain arithmetic operations on recombined dp values.
#pragma once

namespace qor {

struct add_op {
    static double apply(double a, double b) { return a + b; }
};
struct sub_op {
    static double apply(double a, double b) { return a - b; }
};
struct mul_op {
    static double apply(double a, double b) { return a * b; }
};
// A divisor that equals zero (either sign) gives 0 without dividing; a NaN
// divisor is not zero and divides.
struct div_op {
    static double apply(double a, double b) { return b == 0.0 ? 0.0 : a / b; }
};

}  // namespace qor
