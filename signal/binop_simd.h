// Vector kernels of the signal operators +~~ -~~ *~~ /~~ max~~ min~~ and the
// kernel sets the host glue runs, which pick a vector path at run time.
//
// Every vector kernel computes exactly what the plain loops of
// binop_kernels.h compute, lane by lane and in the same order: each float is
// widened to double, the pair summed in double, the operation done in
// double, the result rounded to float for the float part, and the residual
// (d - (double) f) rounded to float. No fused multiply-add, no reordering;
// the conversions round by the same MXCSR mode as the scalar ones, so the
// bits agree with and without flush-to-zero. max/min compare in double and
// copy the winning floats with bit masks (never min/max instructions, whose
// NaN and signed-zero rules differ).
//
// Paths: on x86-64 an SSE2 loop of 4 samples per step (always there) and an
// AVX2 loop of 8 (used when the processor has it, see core/simd.h); every
// other machine runs the plain loops. A block's last samples that do not
// fill a step run through the narrower loop, then the plain per-sample loop.
//
// Buffers: a vector step reads all its inputs before it writes its outputs,
// which gives the per-sample results when an output is exactly an input
// buffer (or disjoint from it). Buffers that overlap in any other way run
// the plain per-sample loop, whose results depend on that order.
#pragma once

#include <cstdint>

#include "../core/simd.h"
#include "../core/simd_vec.h"
#include "binop_kernels.h"

namespace qor {
namespace sig {

using vv_kernel = void (*)(const float *, const float *, const float *, const float *, float *,
                           float *, int);
using vs_kernel = void (*)(const float *, const float *, float, float, float *, float *, int);

using vec::same_or_apart;
using vec::vector_safe;

#if defined(__x86_64__)

// ------------------------------------------------------------ SSE2

namespace x86_sse2 {

// The operation on two lanes of doubles: l op r, and l op k for the
// constant k = Op::block_constant(R).
template <class Op>
struct lanes;

template <>
struct lanes<add_op> {
    static __m128d vv(__m128d l, __m128d r) { return _mm_add_pd(l, r); }
    static __m128d vs(__m128d l, __m128d k) { return _mm_add_pd(l, k); }
};
template <>
struct lanes<sub_op> {
    static __m128d vv(__m128d l, __m128d r) { return _mm_sub_pd(l, r); }
    static __m128d vs(__m128d l, __m128d k) { return _mm_sub_pd(l, k); }
};
template <>
struct lanes<mul_op> {
    static __m128d vv(__m128d l, __m128d r) { return _mm_mul_pd(l, r); }
    static __m128d vs(__m128d l, __m128d k) { return _mm_mul_pd(l, k); }
};
// The quotient where the divisor is not zero, +0 (all bits clear) where it
// compares equal to zero; a NaN divisor is not equal and divides.
template <>
struct lanes<div_op> {
    static __m128d vv(__m128d l, __m128d r) {
        const __m128d zero = _mm_cmpeq_pd(r, _mm_setzero_pd());
        return _mm_andnot_pd(zero, _mm_div_pd(l, r));
    }
    static __m128d vs(__m128d l, __m128d k) { return _mm_mul_pd(l, k); }
};
// Selection masks: all ones in a lane where the left pair wins. Ordered
// compares: false when either side is NaN.
template <>
struct lanes<max_op> {
    static __m128d left_wins(__m128d l, __m128d r) { return _mm_cmpgt_pd(l, r); }
};
template <>
struct lanes<min_op> {
    static __m128d left_wins(__m128d l, __m128d r) { return _mm_cmplt_pd(l, r); }
};

using vec::sse2::narrow_mask;
using vec::sse2::pick;
using vec::sse2::put_split4;
using vec::sse2::sum_hi;
using vec::sse2::sum_lo;

template <class Op>
void arith_vv(const float *lf, const float *lr, const float *rf, const float *rr, float *of,
              float *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(lf + i), b = _mm_loadu_ps(lr + i);
        const __m128 c = _mm_loadu_ps(rf + i), d = _mm_loadu_ps(rr + i);
        const __m128d s0 = lanes<Op>::vv(sum_lo(a, b), sum_lo(c, d));
        const __m128d s1 = lanes<Op>::vv(sum_hi(a, b), sum_hi(c, d));
        put_split4(of + i, orr + i, s0, s1);
    }
    sig::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
void arith_vs(const float *lf, const float *lr, float rf, float rr, float *of, float *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const double k1 = Op::block_constant(r);
    const __m128d k = _mm_set1_pd(k1);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(lf + i), b = _mm_loadu_ps(lr + i);
        put_split4(of + i, orr + i, lanes<Op>::vs(sum_lo(a, b), k), lanes<Op>::vs(sum_hi(a, b), k));
    }
    for (; i < n; ++i) put_split(of, orr, i, Op::vs(dp_sum(lf[i], lr[i]), k1));
}

template <class Op>
void select_vv(const float *lf, const float *lr, const float *rf, const float *rr, float *of,
               float *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(lf + i), b = _mm_loadu_ps(lr + i);
        const __m128 c = _mm_loadu_ps(rf + i), d = _mm_loadu_ps(rr + i);
        const __m128 m = narrow_mask(lanes<Op>::left_wins(sum_lo(a, b), sum_lo(c, d)),
                                     lanes<Op>::left_wins(sum_hi(a, b), sum_hi(c, d)));
        _mm_storeu_ps(orr + i, pick(m, b, d));
        _mm_storeu_ps(of + i, pick(m, a, c));
    }
    sig::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
void select_vs(const float *lf, const float *lr, float rf, float rr, float *of, float *orr,
               int n) {
    const __m128d r = _mm_set1_pd(dp_sum(rf, rr));
    const __m128 c = _mm_set1_ps(rf), d = _mm_set1_ps(rr);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(lf + i), b = _mm_loadu_ps(lr + i);
        const __m128 m = narrow_mask(lanes<Op>::left_wins(sum_lo(a, b), r),
                                     lanes<Op>::left_wins(sum_hi(a, b), r));
        _mm_storeu_ps(orr + i, pick(m, b, d));
        _mm_storeu_ps(of + i, pick(m, a, c));
    }
    sig::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

}  // namespace x86_sse2

// ------------------------------------------------------------ AVX2


namespace x86_avx2 {

template <class Op>
struct lanes;

template <>
struct lanes<add_op> {
    QOR_TARGET_AVX2 static __m256d vv(__m256d l, __m256d r) { return _mm256_add_pd(l, r); }
    QOR_TARGET_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_add_pd(l, k); }
};
template <>
struct lanes<sub_op> {
    QOR_TARGET_AVX2 static __m256d vv(__m256d l, __m256d r) { return _mm256_sub_pd(l, r); }
    QOR_TARGET_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_sub_pd(l, k); }
};
template <>
struct lanes<mul_op> {
    QOR_TARGET_AVX2 static __m256d vv(__m256d l, __m256d r) { return _mm256_mul_pd(l, r); }
    QOR_TARGET_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_mul_pd(l, k); }
};
template <>
struct lanes<div_op> {
    QOR_TARGET_AVX2 static __m256d vv(__m256d l, __m256d r) {
        const __m256d zero = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_EQ_OQ);
        return _mm256_andnot_pd(zero, _mm256_div_pd(l, r));
    }
    QOR_TARGET_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_mul_pd(l, k); }
};
template <>
struct lanes<max_op> {
    QOR_TARGET_AVX2 static __m256d left_wins(__m256d l, __m256d r) { return _mm256_cmp_pd(l, r, _CMP_GT_OQ); }
};
template <>
struct lanes<min_op> {
    QOR_TARGET_AVX2 static __m256d left_wins(__m256d l, __m256d r) { return _mm256_cmp_pd(l, r, _CMP_LT_OQ); }
};

using vec::avx2::narrow_mask;
using vec::avx2::put_split8;
using vec::avx2::sum_hi;
using vec::avx2::sum_lo;

template <class Op>
QOR_TARGET_AVX2 void arith_vv(const float *lf, const float *lr, const float *rf, const float *rr,
                       float *of, float *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        const __m256 c = _mm256_loadu_ps(rf + i), d = _mm256_loadu_ps(rr + i);
        const __m256d s0 = lanes<Op>::vv(sum_lo(a, b), sum_lo(c, d));
        const __m256d s1 = lanes<Op>::vv(sum_hi(a, b), sum_hi(c, d));
        put_split8(of + i, orr + i, s0, s1);
    }
    if (i < n) x86_sse2::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX2 void arith_vs(const float *lf, const float *lr, float rf, float rr, float *of,
                       float *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const __m256d k = _mm256_set1_pd(Op::block_constant(r));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        put_split8(of + i, orr + i, lanes<Op>::vs(sum_lo(a, b), k), lanes<Op>::vs(sum_hi(a, b), k));
    }
    // The constant again from the same pair: the same double.
    if (i < n) x86_sse2::arith_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX2 void select_vv(const float *lf, const float *lr, const float *rf, const float *rr,
                        float *of, float *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        const __m256 c = _mm256_loadu_ps(rf + i), d = _mm256_loadu_ps(rr + i);
        const __m256 m = narrow_mask(lanes<Op>::left_wins(sum_lo(a, b), sum_lo(c, d)),
                                     lanes<Op>::left_wins(sum_hi(a, b), sum_hi(c, d)));
        _mm256_storeu_ps(orr + i, _mm256_blendv_ps(d, b, m));
        _mm256_storeu_ps(of + i, _mm256_blendv_ps(c, a, m));
    }
    if (i < n) x86_sse2::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX2 void select_vs(const float *lf, const float *lr, float rf, float rr, float *of,
                        float *orr, int n) {
    const __m256d r = _mm256_set1_pd(dp_sum(rf, rr));
    const __m256 c = _mm256_set1_ps(rf), d = _mm256_set1_ps(rr);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        const __m256 m = narrow_mask(lanes<Op>::left_wins(sum_lo(a, b), r),
                                     lanes<Op>::left_wins(sum_hi(a, b), r));
        _mm256_storeu_ps(orr + i, _mm256_blendv_ps(d, b, m));
        _mm256_storeu_ps(of + i, _mm256_blendv_ps(c, a, m));
    }
    if (i < n) x86_sse2::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

}  // namespace x86_avx2

#endif  // __x86_64__

// ------------------------------------------------------------ dispatch

// Runs the kernel of the chosen path (Paths::vv or Paths::vs, a
// simd::path_table) when the buffers allow a vector step, and Paths::plain_vv
// or plain_vs (the per-sample loop or its unrolled twin) otherwise.
template <class Paths>
void run_vv(const float *lf, const float *lr, const float *rf, const float *rr, float *of,
            float *orr, int n) {
    if (n >= 4 && vector_safe(lf, lr, rf, rr, of, orr, n))
        Paths::vv.chosen()(lf, lr, rf, rr, of, orr, n);
    else
        Paths::plain_vv(lf, lr, rf, rr, of, orr, n);
}

template <class Paths>
void run_vs(const float *lf, const float *lr, float rf, float rr, float *of, float *orr, int n) {
    if (n >= 4 && vector_safe(lf, lr, of, orr, n))
        Paths::vs.chosen()(lf, lr, rf, rr, of, orr, n);
    else
        Paths::plain_vs(lf, lr, rf, rr, of, orr, n);
}

// The kernels of each path, with the plain loops (or their unrolled twins,
// Unrolled) in front.
#if defined(__x86_64__)
template <class Op, bool Unrolled>
struct arith_paths {
    static constexpr vv_kernel plain_vv = Unrolled ? arith_vv8<Op> : arith_vv<Op>;
    static constexpr vs_kernel plain_vs = Unrolled ? arith_vs8<Op> : arith_vs<Op>;
    static constexpr simd::path_table<vv_kernel> vv{plain_vv, x86_sse2::arith_vv<Op>,
                                                    x86_avx2::arith_vv<Op>};
    static constexpr simd::path_table<vs_kernel> vs{plain_vs, x86_sse2::arith_vs<Op>,
                                                    x86_avx2::arith_vs<Op>};
};

template <class Op>
struct select_paths {
    static constexpr vv_kernel plain_vv = select_vv<Op>;
    static constexpr vs_kernel plain_vs = select_vs<Op>;
    static constexpr simd::path_table<vv_kernel> vv{plain_vv, x86_sse2::select_vv<Op>,
                                                    x86_avx2::select_vv<Op>};
    static constexpr simd::path_table<vs_kernel> vs{plain_vs, x86_sse2::select_vs<Op>,
                                                    x86_avx2::select_vs<Op>};
};

// ------------------------------------------------------------ kernel sets

// What the host glue runs: the interface of arith<Op> and selection<Op>
// (binop_kernels.h), with the vector paths in front of their loops. vv8 and
// vs8 fall back on the unrolled loops, vv and vs on the plain ones; all give
// the same bits.
template <class Op>
struct fast_arith {
    static constexpr bool unrolled = true;
    static constexpr vv_kernel vv = run_vv<arith_paths<Op, false>>;
    static constexpr vv_kernel vv8 = run_vv<arith_paths<Op, true>>;
    static constexpr vs_kernel vs = run_vs<arith_paths<Op, false>>;
    static constexpr vs_kernel vs8 = run_vs<arith_paths<Op, true>>;
};

template <class Op>
struct fast_selection {
    static constexpr bool unrolled = false;
    static constexpr vv_kernel vv = run_vv<select_paths<Op>>;
    static constexpr vs_kernel vs = run_vs<select_paths<Op>>;
};
#else
template <class Op>
struct fast_arith : arith<Op> {};
template <class Op>
struct fast_selection : selection<Op> {};
#endif

}  // namespace sig
}  // namespace qor
