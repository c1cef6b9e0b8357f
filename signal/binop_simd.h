// Vector kernels of the signal operators +~~ -~~ *~~ /~~ max~~ min~~ and the
// kernel sets the host glue runs, one kernel per vector path (core/simd.h).
//
// Every vector kernel computes exactly what the plain loops of
// binop_kernels.h compute, lane by lane and in the same order: each float is
// widened to double, the pair summed in double, the operation done in
// double, the result rounded to float for the float part, and the residual
// (d - (double) f) rounded to float. No reordering and no contraction of a
// multiply and an add: where a loop uses a fused multiply-add, it is one
// that is exactly the plain operation, fma(x, 1, y) = x + y and
// fms(x, 1, y) = x - y (x * 1 is exact, so the one rounding is that of the
// sum). Where two NaNs meet, which of them comes out is left open, as IEEE
// 754 leaves it. The conversions round by the same MXCSR mode as the scalar
// ones, so the bits agree with and without flush-to-zero and
// denormals-are-zero. max/min compare in double and copy the winning floats
// with bit masks or blends (never min/max instructions, whose NaN and
// signed-zero rules differ).
//
// Paths: on x86-64 an SSE2 loop of 4 samples per step (always there), AVX2
// loops without and with FMA (binop_avx2_body.h) and an AVX-512F loop of 8
// samples per step, each used when the processor has it; on arm64 a NEON
// loop of 4 samples per step (always there); every other machine (32-bit
// ARM among them) runs the plain loops. A block's last samples that do not fill a step run
// through a narrower loop, then the plain per-sample loop.
//
// Buffers: a vector step reads all its inputs before it writes its outputs,
// which gives the per-sample results when an output is exactly an input
// buffer (or disjoint from it); where both outputs are one buffer, the float
// part, which the plain loop writes last, is all that is stored. Buffers that
// overlap in any other way run the plain per-sample loop, whose results
// depend on that order.
#pragma once

#include <cstdint>

#include "../core/simd.h"
#include "../core/simd_vec.h"
#include "binop_kernels.h"

namespace qor {
namespace sig {

// Kernels over samples of type T (float in Pd, double in Pd64).
template <class T>
using vv_kernel_of = void (*)(const T *, const T *, const T *, const T *, T *, T *, int);
template <class T>
using vs_kernel_of = void (*)(const T *, const T *, T, T, T *, T *, int);
using vv_kernel = vv_kernel_of<float>;
using vs_kernel = vs_kernel_of<float>;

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

// The words of binop_vec128_body.h.
using f32x4 = __m128;
using f64x2 = __m128d;
using mask4 = __m128;
using mask2 = __m128d;
inline f32x4 load4(const float *p) { return _mm_loadu_ps(p); }
inline void store4(float *p, f32x4 v) { _mm_storeu_ps(p, v); }
inline f64x2 load2(const double *p) { return _mm_loadu_pd(p); }
inline void store2(double *p, f64x2 v) { _mm_storeu_pd(p, v); }
inline f32x4 dup4(float x) { return _mm_set1_ps(x); }
inline f64x2 dup2(double x) { return _mm_set1_pd(x); }
inline f64x2 add2(f64x2 a, f64x2 b) { return _mm_add_pd(a, b); }
using vec::sse2::narrow_mask;
using vec::sse2::pick;
using vec::sse2::put_split4;
using vec::sse2::sum_hi;
using vec::sse2::sum_lo;
// Where the mask is set a, elsewhere b: bits copied unchanged.
inline f64x2 pick(mask2 m, f64x2 a, f64x2 b) {
    return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b));
}

// The loops over floats and over Pd64's doubles.
#include "binop_vec128_body.h"

}  // namespace x86_sse2

// ------------------------------------------------------------ AVX2

// Without FMA and with it: the same kernels (binop_avx2_body.h), compiled
// for each target; called only when the processor has it (core/simd.h).
namespace x86_avx2 {
#define QOR_BODY QOR_TARGET_AVX2
#define QOR_BODY_FMA 0
#include "binop_avx2_body.h"
#undef QOR_BODY_FMA
#undef QOR_BODY
}  // namespace x86_avx2

namespace x86_avx2_fma {
#define QOR_BODY QOR_TARGET_AVX2_FMA
#define QOR_BODY_FMA 1
#include "binop_avx2_body.h"
#undef QOR_BODY_FMA
#undef QOR_BODY
}  // namespace x86_avx2_fma

// ------------------------------------------------------------ AVX-512F

// Steps of 8 samples, one register of 8 doubles each: inputs widened straight
// from memory, additions and subtractions as fused multiply-adds with a
// factor of exactly 1 (the same IEEE operation as the plain + and -), the
// zero-divisor rule as a lane mask of the division. A block's last samples
// that do not fill a step run through the AVX2 FMA loop (arithmetic) or the
// SSE2 loop (selections), then the plain loop. Only AVX-512F instructions:
// the 8-float selections blend in a 16-float register and store its lower
// half.
//
// GCC 12's AVX-512 conversion intrinsics start from an "undefined" register
// that its flow analysis takes for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace x86_avx512 {

QOR_TARGET_AVX512 inline __m512d plus(__m512d x, __m512d y) {
    return _mm512_fmadd_pd(x, _mm512_set1_pd(1.0), y);
}
QOR_TARGET_AVX512 inline __m512d minus(__m512d x, __m512d y) {
    return _mm512_fmsub_pd(x, _mm512_set1_pd(1.0), y);
}

// The pairs (f[0..7], r[0..7]) recombined.
QOR_TARGET_AVX512 inline __m512d pair8(const float *f, const float *r) {
    return plus(_mm512_cvtps_pd(_mm256_loadu_ps(f)), _mm512_cvtps_pd(_mm256_loadu_ps(r)));
}

template <class Op>
struct lanes;

template <>
struct lanes<add_op> {
    QOR_TARGET_AVX512 static __m512d vv(__m512d l, __m512d r) { return plus(l, r); }
    QOR_TARGET_AVX512 static __m512d vs(__m512d l, __m512d k) { return plus(l, k); }
};
template <>
struct lanes<sub_op> {
    QOR_TARGET_AVX512 static __m512d vv(__m512d l, __m512d r) { return minus(l, r); }
    QOR_TARGET_AVX512 static __m512d vs(__m512d l, __m512d k) { return minus(l, k); }
};
template <>
struct lanes<mul_op> {
    QOR_TARGET_AVX512 static __m512d vv(__m512d l, __m512d r) { return _mm512_mul_pd(l, r); }
    QOR_TARGET_AVX512 static __m512d vs(__m512d l, __m512d k) { return _mm512_mul_pd(l, k); }
};
// Lanes whose divisor is not equal to zero (NaN included) divide; the others
// are +0 (all bits clear).
template <>
struct lanes<div_op> {
    QOR_TARGET_AVX512 static __m512d vv(__m512d l, __m512d r) {
        const __mmask8 divides = _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_NEQ_UQ);
        return _mm512_maskz_div_pd(divides, l, r);
    }
    QOR_TARGET_AVX512 static __m512d vs(__m512d l, __m512d k) { return _mm512_mul_pd(l, k); }
};
template <>
struct lanes<max_op> {
    QOR_TARGET_AVX512 static __mmask8 left_wins(__m512d l, __m512d r) {
        return _mm512_cmp_pd_mask(l, r, _CMP_GT_OQ);
    }
};
template <>
struct lanes<min_op> {
    QOR_TARGET_AVX512 static __mmask8 left_wins(__m512d l, __m512d r) {
        return _mm512_cmp_pd_mask(l, r, _CMP_LT_OQ);
    }
};

// The canonical split of 8 doubles (see x86_avx2::put_split4).
template <bool Both>
QOR_TARGET_AVX512 inline void put_split8(float *of, float *orr, __m512d d) {
    const __m256 f = _mm512_cvtpd_ps(d);
    if constexpr (Both) {
        const __m256 e = _mm512_cvtpd_ps(minus(d, _mm512_cvtps_pd(f)));
        _mm256_storeu_ps(orr, e);
    }
    _mm256_storeu_ps(of, f);
}

template <class Op, bool Both>
QOR_TARGET_AVX512 inline int arith_vv_steps(const float *lf, const float *lr, const float *rf,
                                            const float *rr, float *of, float *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8)
        put_split8<Both>(of + i, orr + i,
                         lanes<Op>::vv(pair8(lf + i, lr + i), pair8(rf + i, rr + i)));
    return i;
}

template <class Op>
QOR_TARGET_AVX512 void arith_vv(const float *lf, const float *lr, const float *rf,
                                const float *rr, float *of, float *orr, int n) {
    const int i = of == orr ? arith_vv_steps<Op, false>(lf, lr, rf, rr, of, orr, n)
                            : arith_vv_steps<Op, true>(lf, lr, rf, rr, of, orr, n);
    if (i < n) x86_avx2_fma::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op, bool Both>
QOR_TARGET_AVX512 inline int arith_vs_steps(const float *lf, const float *lr, __m512d k,
                                            float *of, float *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8)
        put_split8<Both>(of + i, orr + i, lanes<Op>::vs(pair8(lf + i, lr + i), k));
    return i;
}

template <class Op>
QOR_TARGET_AVX512 void arith_vs(const float *lf, const float *lr, float rf, float rr,
                                float *of, float *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const __m512d k = _mm512_set1_pd(Op::block_constant(r));
    const int i = of == orr ? arith_vs_steps<Op, false>(lf, lr, k, of, orr, n)
                            : arith_vs_steps<Op, true>(lf, lr, k, of, orr, n);
    // The constant again from the same pair: the same double.
    if (i < n) x86_avx2_fma::arith_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

// 8 floats where the mask is set from a, elsewhere from b, stored at p.
QOR_TARGET_AVX512 inline void store_pick8(float *p, __mmask8 m, __m256 a, __m256 b) {
    const __m512 x = _mm512_mask_blend_ps(static_cast<__mmask16>(m), _mm512_zextps256_ps512(b),
                                          _mm512_zextps256_ps512(a));
    _mm256_storeu_ps(p, _mm512_castps512_ps256(x));
}

template <class Op>
QOR_TARGET_AVX512 void select_vv(const float *lf, const float *lr, const float *rf,
                                 const float *rr, float *of, float *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __mmask8 m = lanes<Op>::left_wins(pair8(lf + i, lr + i), pair8(rf + i, rr + i));
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        const __m256 c = _mm256_loadu_ps(rf + i), d = _mm256_loadu_ps(rr + i);
        store_pick8(orr + i, m, b, d);
        store_pick8(of + i, m, a, c);
    }
    if (i < n) x86_sse2::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX512 void select_vs(const float *lf, const float *lr, float rf, float rr,
                                 float *of, float *orr, int n) {
    const __m512d r = _mm512_set1_pd(dp_sum(rf, rr));
    const __m256 c = _mm256_set1_ps(rf), d = _mm256_set1_ps(rr);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __mmask8 m = lanes<Op>::left_wins(pair8(lf + i, lr + i), r);
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        store_pick8(orr + i, m, b, d);
        store_pick8(of + i, m, a, c);
    }
    if (i < n) x86_sse2::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

}  // namespace x86_avx512

#pragma GCC diagnostic pop

// ------------------------------------------------------------ Pd64's doubles

// In Pd64 the samples are doubles and the split of a result d is (d, 0). A
// step loads the pairs of 2 (SSE2), 4 (AVX2) or 8 (AVX-512F) samples, sums
// each pair and does the operation on the lanes (the lanes<Op> of the path
// above: the same IEEE operation as the plain loop), then stores zeros to the
// residual and the result to the float part, in the plain loop's order.
// Selections copy the winning pair's two doubles by mask. The buffer rules
// are those of the float loops; a block's last samples that do not fill a
// step run through the narrower loops, then the plain loop. AVX2 has no FMA
// variant here: without conversions there is nothing for it to relieve.

// The SSE2 loops over doubles are those of binop_vec128_body.h (above).

namespace x86_avx2 {

QOR_TARGET_AVX2 inline __m256d pair4(const double *f, const double *r) {
    return _mm256_add_pd(_mm256_loadu_pd(f), _mm256_loadu_pd(r));
}

template <class Op>
QOR_TARGET_AVX2 void arith_vv(const double *lf, const double *lr, const double *rf,
                              const double *rr, double *of, double *orr, int n) {
    const __m256d zero = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d d = lanes<Op>::vv(pair4(lf + i, lr + i), pair4(rf + i, rr + i));
        _mm256_storeu_pd(orr + i, zero);
        _mm256_storeu_pd(of + i, d);
    }
    if (i < n) x86_sse2::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX2 void arith_vs(const double *lf, const double *lr, double rf, double rr,
                              double *of, double *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const __m256d k = _mm256_set1_pd(Op::block_constant(r)), zero = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d d = lanes<Op>::vs(pair4(lf + i, lr + i), k);
        _mm256_storeu_pd(orr + i, zero);
        _mm256_storeu_pd(of + i, d);
    }
    // The constant again from the same pair: the same double.
    if (i < n) x86_sse2::arith_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX2 void select_vv(const double *lf, const double *lr, const double *rf,
                               const double *rr, double *of, double *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d a = _mm256_loadu_pd(lf + i), b = _mm256_loadu_pd(lr + i);
        const __m256d c = _mm256_loadu_pd(rf + i), d = _mm256_loadu_pd(rr + i);
        const __m256d m = lanes<Op>::left_wins(_mm256_add_pd(a, b), _mm256_add_pd(c, d));
        _mm256_storeu_pd(orr + i, _mm256_blendv_pd(d, b, m));
        _mm256_storeu_pd(of + i, _mm256_blendv_pd(c, a, m));
    }
    if (i < n) x86_sse2::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX2 void select_vs(const double *lf, const double *lr, double rf, double rr,
                               double *of, double *orr, int n) {
    const __m256d r = _mm256_set1_pd(dp_sum(rf, rr));
    const __m256d c = _mm256_set1_pd(rf), d = _mm256_set1_pd(rr);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d a = _mm256_loadu_pd(lf + i), b = _mm256_loadu_pd(lr + i);
        const __m256d m = lanes<Op>::left_wins(_mm256_add_pd(a, b), r);
        _mm256_storeu_pd(orr + i, _mm256_blendv_pd(d, b, m));
        _mm256_storeu_pd(of + i, _mm256_blendv_pd(c, a, m));
    }
    if (i < n) x86_sse2::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

}  // namespace x86_avx2

namespace x86_avx512 {

QOR_TARGET_AVX512 inline __m512d pair8(const double *f, const double *r) {
    return _mm512_add_pd(_mm512_loadu_pd(f), _mm512_loadu_pd(r));
}

template <class Op>
QOR_TARGET_AVX512 void arith_vv(const double *lf, const double *lr, const double *rf,
                                const double *rr, double *of, double *orr, int n) {
    const __m512d zero = _mm512_setzero_pd();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d d = lanes<Op>::vv(pair8(lf + i, lr + i), pair8(rf + i, rr + i));
        _mm512_storeu_pd(orr + i, zero);
        _mm512_storeu_pd(of + i, d);
    }
    if (i < n) x86_avx2::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX512 void arith_vs(const double *lf, const double *lr, double rf, double rr,
                                double *of, double *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const __m512d k = _mm512_set1_pd(Op::block_constant(r)), zero = _mm512_setzero_pd();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d d = lanes<Op>::vs(pair8(lf + i, lr + i), k);
        _mm512_storeu_pd(orr + i, zero);
        _mm512_storeu_pd(of + i, d);
    }
    if (i < n) x86_avx2::arith_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX512 void select_vv(const double *lf, const double *lr, const double *rf,
                                 const double *rr, double *of, double *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d a = _mm512_loadu_pd(lf + i), b = _mm512_loadu_pd(lr + i);
        const __m512d c = _mm512_loadu_pd(rf + i), d = _mm512_loadu_pd(rr + i);
        const __mmask8 m = lanes<Op>::left_wins(_mm512_add_pd(a, b), _mm512_add_pd(c, d));
        _mm512_storeu_pd(orr + i, _mm512_mask_blend_pd(m, d, b));
        _mm512_storeu_pd(of + i, _mm512_mask_blend_pd(m, c, a));
    }
    if (i < n) x86_avx2::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_TARGET_AVX512 void select_vs(const double *lf, const double *lr, double rf, double rr,
                                 double *of, double *orr, int n) {
    const __m512d r = _mm512_set1_pd(dp_sum(rf, rr));
    const __m512d c = _mm512_set1_pd(rf), d = _mm512_set1_pd(rr);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d a = _mm512_loadu_pd(lf + i), b = _mm512_loadu_pd(lr + i);
        const __mmask8 m = lanes<Op>::left_wins(_mm512_add_pd(a, b), r);
        _mm512_storeu_pd(orr + i, _mm512_mask_blend_pd(m, d, b));
        _mm512_storeu_pd(of + i, _mm512_mask_blend_pd(m, c, a));
    }
    if (i < n) x86_avx2::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

}  // namespace x86_avx512

#endif  // __x86_64__

#if defined(__aarch64__)

// ------------------------------------------------------------ NEON (arm64)

// Steps of 4 floats (two 2-lane double registers per pair) or 2 doubles
// (Pd64), the same lane operations as the SSE2 loops: add, subtract,
// multiply and divide of doubles, the zero-divisor rule as a lane mask
// cleared from the quotient, selections by ordered compares (false on NaN)
// and a bitwise select of the winning floats. A block's last samples that do
// not fill a step run through the plain loop.
namespace arm_neon {

template <class Op>
struct lanes;

template <>
struct lanes<add_op> {
    static float64x2_t vv(float64x2_t l, float64x2_t r) { return vaddq_f64(l, r); }
    static float64x2_t vs(float64x2_t l, float64x2_t k) { return vaddq_f64(l, k); }
};
template <>
struct lanes<sub_op> {
    static float64x2_t vv(float64x2_t l, float64x2_t r) { return vsubq_f64(l, r); }
    static float64x2_t vs(float64x2_t l, float64x2_t k) { return vsubq_f64(l, k); }
};
template <>
struct lanes<mul_op> {
    static float64x2_t vv(float64x2_t l, float64x2_t r) { return vmulq_f64(l, r); }
    static float64x2_t vs(float64x2_t l, float64x2_t k) { return vmulq_f64(l, k); }
};
// The quotient where the divisor is not zero, +0 (all bits clear) where it
// compares equal to zero; a NaN divisor is not equal and divides.
template <>
struct lanes<div_op> {
    static float64x2_t vv(float64x2_t l, float64x2_t r) {
        const uint64x2_t zero = vceqzq_f64(r);
        return vreinterpretq_f64_u64(vbicq_u64(vreinterpretq_u64_f64(vdivq_f64(l, r)), zero));
    }
    static float64x2_t vs(float64x2_t l, float64x2_t k) { return vmulq_f64(l, k); }
};
template <>
struct lanes<max_op> {
    static uint64x2_t left_wins(float64x2_t l, float64x2_t r) { return vcgtq_f64(l, r); }
};
template <>
struct lanes<min_op> {
    static uint64x2_t left_wins(float64x2_t l, float64x2_t r) { return vcltq_f64(l, r); }
};

// The words of binop_vec128_body.h.
using f32x4 = float32x4_t;
using f64x2 = float64x2_t;
using mask4 = uint32x4_t;
using mask2 = uint64x2_t;
inline f32x4 load4(const float *p) { return vld1q_f32(p); }
inline void store4(float *p, f32x4 v) { vst1q_f32(p, v); }
inline f64x2 load2(const double *p) { return vld1q_f64(p); }
inline void store2(double *p, f64x2 v) { vst1q_f64(p, v); }
inline f32x4 dup4(float x) { return vdupq_n_f32(x); }
inline f64x2 dup2(double x) { return vdupq_n_f64(x); }
inline f64x2 add2(f64x2 a, f64x2 b) { return vaddq_f64(a, b); }
using vec::neon::narrow_mask;
using vec::neon::put_split4;
using vec::neon::sum_hi;
using vec::neon::sum_lo;
// Where the mask is set a, elsewhere b: bits copied unchanged.
inline f32x4 pick(mask4 m, f32x4 a, f32x4 b) { return vbslq_f32(m, a, b); }
inline f64x2 pick(mask2 m, f64x2 a, f64x2 b) { return vbslq_f64(m, a, b); }

// The loops over floats and over Pd64's doubles.
#include "binop_vec128_body.h"

}  // namespace arm_neon

#endif  // __aarch64__

// The kernels of each path over samples of type T, with the plain loops (or
// their unrolled twins, Unrolled) in front: Pd's floats here, Pd64's doubles
// in the specialisations below.
template <class Op, bool Unrolled, class T = float>
struct arith_paths {
    using sample = float;
    static constexpr vv_kernel plain_vv = Unrolled ? arith_vv8<Op, float> : arith_vv<Op, float>;
    static constexpr vs_kernel plain_vs = Unrolled ? arith_vs8<Op, float> : arith_vs<Op, float>;
#if defined(__x86_64__)
    static constexpr simd::path_table<vv_kernel> vv{
        plain_vv, x86_sse2::arith_vv<Op>, x86_avx2::arith_vv<Op>, x86_avx2_fma::arith_vv<Op>,
        x86_avx512::arith_vv<Op>};
    static constexpr simd::path_table<vs_kernel> vs{
        plain_vs, x86_sse2::arith_vs<Op>, x86_avx2::arith_vs<Op>, x86_avx2_fma::arith_vs<Op>,
        x86_avx512::arith_vs<Op>};
#elif defined(__aarch64__)
    static constexpr simd::path_table<vv_kernel> vv{plain_vv, arm_neon::arith_vv<Op>};
    static constexpr simd::path_table<vs_kernel> vs{plain_vs, arm_neon::arith_vs<Op>};
#else
    static constexpr simd::path_table<vv_kernel> vv{plain_vv};
    static constexpr simd::path_table<vs_kernel> vs{plain_vs};
#endif
};

template <class Op, class T = float>
struct select_paths {
    using sample = float;
    static constexpr vv_kernel plain_vv = select_vv<Op, float>;
    static constexpr vs_kernel plain_vs = select_vs<Op, float>;
#if defined(__x86_64__)
    static constexpr simd::path_table<vv_kernel> vv{
        plain_vv, x86_sse2::select_vv<Op>, x86_avx2::select_vv<Op>, x86_avx2_fma::select_vv<Op>,
        x86_avx512::select_vv<Op>};
    static constexpr simd::path_table<vs_kernel> vs{
        plain_vs, x86_sse2::select_vs<Op>, x86_avx2::select_vs<Op>, x86_avx2_fma::select_vs<Op>,
        x86_avx512::select_vs<Op>};
#elif defined(__aarch64__)
    static constexpr simd::path_table<vv_kernel> vv{plain_vv, arm_neon::select_vv<Op>};
    static constexpr simd::path_table<vs_kernel> vs{plain_vs, arm_neon::select_vs<Op>};
#else
    static constexpr simd::path_table<vv_kernel> vv{plain_vv};
    static constexpr simd::path_table<vs_kernel> vs{plain_vs};
#endif
};

// Pd64: the loops over doubles (the AVX2 one on both AVX2 paths).
template <class Op, bool Unrolled>
struct arith_paths<Op, Unrolled, double> {
    using sample = double;
    using vv_t = vv_kernel_of<double>;
    using vs_t = vs_kernel_of<double>;
    static constexpr vv_t plain_vv = Unrolled ? arith_vv8<Op, double> : arith_vv<Op, double>;
    static constexpr vs_t plain_vs = Unrolled ? arith_vs8<Op, double> : arith_vs<Op, double>;
#if defined(__x86_64__)
    static constexpr simd::path_table<vv_t> vv{plain_vv, x86_sse2::arith_vv<Op>,
                                               x86_avx2::arith_vv<Op>, nullptr,
                                               x86_avx512::arith_vv<Op>};
    static constexpr simd::path_table<vs_t> vs{plain_vs, x86_sse2::arith_vs<Op>,
                                               x86_avx2::arith_vs<Op>, nullptr,
                                               x86_avx512::arith_vs<Op>};
#elif defined(__aarch64__)
    static constexpr simd::path_table<vv_t> vv{plain_vv, arm_neon::arith_vv<Op>};
    static constexpr simd::path_table<vs_t> vs{plain_vs, arm_neon::arith_vs<Op>};
#else
    static constexpr simd::path_table<vv_t> vv{plain_vv};
    static constexpr simd::path_table<vs_t> vs{plain_vs};
#endif
};

template <class Op>
struct select_paths<Op, double> {
    using sample = double;
    using vv_t = vv_kernel_of<double>;
    using vs_t = vs_kernel_of<double>;
    static constexpr vv_t plain_vv = select_vv<Op, double>;
    static constexpr vs_t plain_vs = select_vs<Op, double>;
#if defined(__x86_64__)
    static constexpr simd::path_table<vv_t> vv{plain_vv, x86_sse2::select_vv<Op>,
                                               x86_avx2::select_vv<Op>, nullptr,
                                               x86_avx512::select_vv<Op>};
    static constexpr simd::path_table<vs_t> vs{plain_vs, x86_sse2::select_vs<Op>,
                                               x86_avx2::select_vs<Op>, nullptr,
                                               x86_avx512::select_vs<Op>};
#elif defined(__aarch64__)
    static constexpr simd::path_table<vv_t> vv{plain_vv, arm_neon::select_vv<Op>};
    static constexpr simd::path_table<vs_t> vs{plain_vs, arm_neon::select_vs<Op>};
#else
    static constexpr simd::path_table<vv_t> vv{plain_vv};
    static constexpr simd::path_table<vs_t> vs{plain_vs};
#endif
};

// The path whose kernel gives the per-sample results for these buffers: the
// chosen one where a vector step may run, the plain loops otherwise. The host
// glue asks once per DSP chain (the buffers stay until the chain is rebuilt).
template <class T>
inline simd::path path_for(const T *lf, const T *lr, const T *rf, const T *rr, const T *of,
                           const T *orr, int n) {
    return n >= 4 && vector_safe(lf, lr, rf, rr, of, orr, n) ? simd::current()
                                                             : simd::path::scalar;
}

template <class T>
inline simd::path path_for(const T *lf, const T *lr, const T *of, const T *orr, int n) {
    return n >= 4 && vector_safe(lf, lr, of, orr, n) ? simd::current() : simd::path::scalar;
}

// ------------------------------------------------------------ kernel sets

// The kernel sets: paths (and paths8, whose plain loops are the unrolled
// twins, for block sizes that are multiples of 8) for the host glue, which
// picks the kernel once per DSP chain; and the interface of arith<Op> and
// selection<Op> (binop_kernels.h) with the choice made on every call, for
// callers that do not keep buffers. All give the same bits.
template <class Paths, class T = typename Paths::sample>
void run_vv(const T *lf, const T *lr, const T *rf, const T *rr, T *of, T *orr, int n) {
    Paths::vv.at(path_for(lf, lr, rf, rr, of, orr, n))(lf, lr, rf, rr, of, orr, n);
}

template <class Paths, class T = typename Paths::sample>
void run_vs(const T *lf, const T *lr, T rf, T rr, T *of, T *orr, int n) {
    Paths::vs.at(path_for(lf, lr, of, orr, n))(lf, lr, rf, rr, of, orr, n);
}

template <class Op, class T = float>
struct fast_arith {
    using paths = arith_paths<Op, false, T>;
    using paths8 = arith_paths<Op, true, T>;
    static constexpr bool unrolled = true;
    static constexpr vv_kernel_of<T> vv = run_vv<paths>;
    static constexpr vv_kernel_of<T> vv8 = run_vv<paths8>;
    static constexpr vs_kernel_of<T> vs = run_vs<paths>;
    static constexpr vs_kernel_of<T> vs8 = run_vs<paths8>;
};

template <class Op, class T = float>
struct fast_selection {
    using paths = select_paths<Op, T>;
    using paths8 = select_paths<Op, T>;
    static constexpr bool unrolled = false;
    static constexpr vv_kernel_of<T> vv = run_vv<paths>;
    static constexpr vs_kernel_of<T> vs = run_vs<paths>;
};

}  // namespace sig
}  // namespace qor
