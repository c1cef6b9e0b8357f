// Per-sample kernels of the signal operators +~~ -~~ *~~ /~~ max~~ min~~.
//
// Every kernel works on dp pairs held as separate sample arrays (float part
// and residual of the left operand, of the right operand, of the result) and
// a sample count n. The sample type T is the host's: float in Pd, double in
// Pd64, where the canonical split of a result d is (d, 0). Pure and host-free: the perform routines and the unit
// tests call them directly.
//
// Order of reads and writes, in every kernel: at each index every input at
// that index is read before the residual output and then the float-part
// output at that index are written, and the next index is taken only after
// both writes. An output array may therefore be the same array as an input.
//
// Edge results:
//   - arithmetic results are sent as their canonical split; beyond the float
//     range that gives the split of the double (+-inf with -+inf or NaN);
//   - a divisor that compares equal to zero (+0 or -0, or a pair whose
//     members cancel, such as (1, -1)) gives the quotient +0; a NaN divisor
//     is not zero and gives NaN; an infinite divisor gives a signed zero;
//   - with a constant divisor the quotient is the product with the double
//     reciprocal 1 / R, computed once per block, so its last bit can differ
//     from a true division; a zero constant divisor fills the whole block
//     with +0 without reading the inputs;
//   - max/min copy the winning input pair bit for bit (no re-split, so a
//     pair that is not canonical passes unchanged); equal values, -0 against
//     +0, and a NaN on either side choose the right pair.
#pragma once

#include "../core/dp.h"
#include "../core/ops.h"

namespace qor {
namespace sig {

// ------------------------------------------------------------ operations

// Arithmetic operations, each on the per-value rule of core/ops.h. vv: the
// result at index i from four input arrays. For a constant right pair R:
// zero_block(R) tells whether the whole block is +0, block_constant(R) is
// computed once per block, vs(L, k) per sample.
template <class Rule>
struct arith_op {
    template <class T>
    static double vv(const T *lf, const T *lr, const T *rf, const T *rr, int i) {
        const double l = dp_sum(lf[i], lr[i]);
        const double r = dp_sum(rf[i], rr[i]);
        return Rule::apply(l, r);
    }
    static bool zero_block(double) { return false; }
    static double block_constant(double r) { return r; }
    static double vs(double l, double k) { return Rule::apply(l, k); }
};

struct add_op : arith_op<qor::add_op> {};
struct sub_op : arith_op<qor::sub_op> {};  // left minus right
struct mul_op : arith_op<qor::mul_op> {};

// Left operand (dividend) over right operand (divisor), with the zero-divisor
// rule of qor::div_op. By a constant divisor: the product with its double
// reciprocal, and a zero constant makes the whole block +0.
struct div_op : arith_op<qor::div_op> {
    static bool zero_block(double r) { return qor::div_op::zero_divisor(r); }
    static double block_constant(double r) { return 1.0 / r; }
    static double vs(double l, double k) { return qor::mul_op::apply(l, k); }
};

// Selections: whether the left pair wins against the right one.
struct max_op : qor::max_sel {};
struct min_op : qor::min_sel {};

// ------------------------------------------------------------ arithmetic

// Writes the canonical split of d at index i: residual first, then float part.
template <class T>
inline void put_split(T *of, T *orr, int i, double d) {
    const T f = dp_float_part<T>(d);
    const T e = dp_residual(d, f);
    orr[i] = e;
    of[i] = f;
}

// Signal by signal, one sample per step: the reference loop.
template <class Op, class T>
void arith_vv(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
    for (int i = 0; i < n; ++i) put_split(of, orr, i, Op::vv(lf, lr, rf, rr, i));
}

// Signal by signal, 8 samples per pass at offsets 0 to 7 in ascending order,
// each sample read and written in the order of arith_vv; a tail shorter than
// 8 is run by the plain loop, so every n is safe. Same bits as arith_vv.
template <class Op, class T>
void arith_vv8(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8, lf += 8, lr += 8, rf += 8, rr += 8, of += 8, orr += 8) {
        put_split(of, orr, 0, Op::vv(lf, lr, rf, rr, 0));
        put_split(of, orr, 1, Op::vv(lf, lr, rf, rr, 1));
        put_split(of, orr, 2, Op::vv(lf, lr, rf, rr, 2));
        put_split(of, orr, 3, Op::vv(lf, lr, rf, rr, 3));
        put_split(of, orr, 4, Op::vv(lf, lr, rf, rr, 4));
        put_split(of, orr, 5, Op::vv(lf, lr, rf, rr, 5));
        put_split(of, orr, 6, Op::vv(lf, lr, rf, rr, 6));
        put_split(of, orr, 7, Op::vv(lf, lr, rf, rr, 7));
    }
    arith_vv<Op>(lf, lr, rf, rr, of, orr, n - i);
}

// Fills both outputs with +0.
template <class T>
inline void fill_zero(T *of, T *orr, int n) {
    for (int i = 0; i < n; ++i) {
        orr[i] = 0;
        of[i] = 0;
    }
}

// Signal by the constant pair (rf, rr), combined once per call.
template <class Op, class T>
void arith_vs(const T *lf, const T *lr, dp_nondeduced<T> rf, dp_nondeduced<T> rr, T *of, T *orr,
              int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const double k = Op::block_constant(r);
    for (int i = 0; i < n; ++i) put_split(of, orr, i, Op::vs(dp_sum(lf[i], lr[i]), k));
}

// The unrolled twin of arith_vs; same bits, every n safe.
template <class Op, class T>
void arith_vs8(const T *lf, const T *lr, dp_nondeduced<T> rf, dp_nondeduced<T> rr, T *of, T *orr,
               int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const double k = Op::block_constant(r);
    int i = 0;
    for (; i + 8 <= n; i += 8, lf += 8, lr += 8, of += 8, orr += 8) {
        put_split(of, orr, 0, Op::vs(dp_sum(lf[0], lr[0]), k));
        put_split(of, orr, 1, Op::vs(dp_sum(lf[1], lr[1]), k));
        put_split(of, orr, 2, Op::vs(dp_sum(lf[2], lr[2]), k));
        put_split(of, orr, 3, Op::vs(dp_sum(lf[3], lr[3]), k));
        put_split(of, orr, 4, Op::vs(dp_sum(lf[4], lr[4]), k));
        put_split(of, orr, 5, Op::vs(dp_sum(lf[5], lr[5]), k));
        put_split(of, orr, 6, Op::vs(dp_sum(lf[6], lr[6]), k));
        put_split(of, orr, 7, Op::vs(dp_sum(lf[7], lr[7]), k));
    }
    for (; i < n; ++i, ++lf, ++lr, ++of, ++orr)
        put_split(of, orr, 0, Op::vs(dp_sum(lf[0], lr[0]), k));
}

// ------------------------------------------------------------ selection

// Signal by signal: the winning input pair, copied unchanged.
template <class Op, class T>
void select_vv(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
    for (int i = 0; i < n; ++i) {
        const T a = lf[i], b = lr[i], c = rf[i], d = rr[i];
        const bool left = Op::left_wins(dp_sum(a, b), dp_sum(c, d));
        orr[i] = left ? b : d;
        of[i] = left ? a : c;
    }
}

// Signal against the constant pair (rf, rr), combined once per call.
template <class Op, class T>
void select_vs(const T *lf, const T *lr, dp_nondeduced<T> rf, dp_nondeduced<T> rr, T *of, T *orr,
               int n) {
    const double r = dp_sum(rf, rr);
    for (int i = 0; i < n; ++i) {
        const T a = lf[i], b = lr[i];
        const bool left = Op::left_wins(dp_sum(a, b), r);
        orr[i] = left ? b : rr;
        of[i] = left ? a : rf;
    }
}

// ------------------------------------------------------------ kernel sets

// What the host glue runs for one operator: the signal-by-signal and the
// signal-by-constant kernels over samples of type T, and whether there are
// unrolled twins.
template <class Op, class T = float>
struct arith {
    static constexpr bool unrolled = true;
    static void vv(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
        arith_vv<Op>(lf, lr, rf, rr, of, orr, n);
    }
    static void vv8(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
        arith_vv8<Op>(lf, lr, rf, rr, of, orr, n);
    }
    static void vs(const T *lf, const T *lr, T rf, T rr, T *of, T *orr, int n) {
        arith_vs<Op, T>(lf, lr, rf, rr, of, orr, n);
    }
    static void vs8(const T *lf, const T *lr, T rf, T rr, T *of, T *orr, int n) {
        arith_vs8<Op, T>(lf, lr, rf, rr, of, orr, n);
    }
};

template <class Op, class T = float>
struct selection {
    static constexpr bool unrolled = false;
    static void vv(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
        select_vv<Op>(lf, lr, rf, rr, of, orr, n);
    }
    static void vs(const T *lf, const T *lr, T rf, T rr, T *of, T *orr, int n) {
        select_vs<Op, T>(lf, lr, rf, rr, of, orr, n);
    }
};

}  // namespace sig
}  // namespace qor
