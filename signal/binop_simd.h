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
#include "binop_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qor {
namespace sig {

using vv_kernel = void (*)(const float *, const float *, const float *, const float *, float *,
                           float *, int);
using vs_kernel = void (*)(const float *, const float *, float, float, float *, float *, int);

// ------------------------------------------------------------ buffers

// Whether a and b, each n floats long, are the same buffer or do not meet.
inline bool same_or_apart(const float *a, const float *b, int n) {
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t len = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x == y || x + len <= y || y + len <= x;
}

// Whether a vector kernel gives the per-sample results for these buffers:
// every output is the same as, or apart from, every input and the other
// output.
inline bool vector_safe(const float *lf, const float *lr, const float *rf, const float *rr,
                        const float *of, const float *orr, int n) {
    return same_or_apart(of, orr, n) && same_or_apart(of, lf, n) && same_or_apart(of, lr, n) &&
           same_or_apart(of, rf, n) && same_or_apart(of, rr, n) && same_or_apart(orr, lf, n) &&
           same_or_apart(orr, lr, n) && same_or_apart(orr, rf, n) && same_or_apart(orr, rr, n);
}

inline bool vector_safe(const float *lf, const float *lr, const float *of, const float *orr,
                        int n) {
    return same_or_apart(of, orr, n) && same_or_apart(of, lf, n) && same_or_apart(of, lr, n) &&
           same_or_apart(orr, lf, n) && same_or_apart(orr, lr, n);
}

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

// Pairs of 4 samples widened and summed: lanes 0-1 and lanes 2-3.
inline __m128d sum_lo(__m128 f, __m128 r) { return _mm_add_pd(_mm_cvtps_pd(f), _mm_cvtps_pd(r)); }
inline __m128d sum_hi(__m128 f, __m128 r) {
    return _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(f, f)), _mm_cvtps_pd(_mm_movehl_ps(r, r)));
}

// The canonical split of 4 doubles (s0: samples 0-1, s1: samples 2-3),
// stored residual first, then float part.
inline void put_split4(float *of, float *orr, __m128d s0, __m128d s1) {
    const __m128 f0 = _mm_cvtpd_ps(s0), f1 = _mm_cvtpd_ps(s1);
    const __m128 e0 = _mm_cvtpd_ps(_mm_sub_pd(s0, _mm_cvtps_pd(f0)));
    const __m128 e1 = _mm_cvtpd_ps(_mm_sub_pd(s1, _mm_cvtps_pd(f1)));
    _mm_storeu_ps(orr, _mm_movelh_ps(e0, e1));
    _mm_storeu_ps(of, _mm_movelh_ps(f0, f1));
}

// Two 2-lane double masks as one 4-lane float mask.
inline __m128 narrow_mask(__m128d m0, __m128d m1) {
    return _mm_shuffle_ps(_mm_castpd_ps(m0), _mm_castpd_ps(m1), _MM_SHUFFLE(2, 0, 2, 0));
}

// Where the mask is set a, elsewhere b: bits copied unchanged.
inline __m128 pick(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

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

// Compiled for AVX2 whatever the build's target; called only when the
// processor has it.
#define QOR_AVX2 __attribute__((target("avx2")))

namespace x86_avx2 {

template <class Op>
struct lanes;

template <>
struct lanes<add_op> {
    QOR_AVX2 static __m256d vv(__m256d l, __m256d r) { return _mm256_add_pd(l, r); }
    QOR_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_add_pd(l, k); }
};
template <>
struct lanes<sub_op> {
    QOR_AVX2 static __m256d vv(__m256d l, __m256d r) { return _mm256_sub_pd(l, r); }
    QOR_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_sub_pd(l, k); }
};
template <>
struct lanes<mul_op> {
    QOR_AVX2 static __m256d vv(__m256d l, __m256d r) { return _mm256_mul_pd(l, r); }
    QOR_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_mul_pd(l, k); }
};
template <>
struct lanes<div_op> {
    QOR_AVX2 static __m256d vv(__m256d l, __m256d r) {
        const __m256d zero = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_EQ_OQ);
        return _mm256_andnot_pd(zero, _mm256_div_pd(l, r));
    }
    QOR_AVX2 static __m256d vs(__m256d l, __m256d k) { return _mm256_mul_pd(l, k); }
};
template <>
struct lanes<max_op> {
    QOR_AVX2 static __m256d left_wins(__m256d l, __m256d r) { return _mm256_cmp_pd(l, r, _CMP_GT_OQ); }
};
template <>
struct lanes<min_op> {
    QOR_AVX2 static __m256d left_wins(__m256d l, __m256d r) { return _mm256_cmp_pd(l, r, _CMP_LT_OQ); }
};

// Pairs of 8 samples widened and summed: samples 0-3 and 4-7.
QOR_AVX2 inline __m256d sum_lo(__m256 f, __m256 r) {
    return _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)),
                         _mm256_cvtps_pd(_mm256_castps256_ps128(r)));
}
QOR_AVX2 inline __m256d sum_hi(__m256 f, __m256 r) {
    return _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)),
                         _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1)));
}

QOR_AVX2 inline void put_split8(float *of, float *orr, __m256d s0, __m256d s1) {
    const __m128 f0 = _mm256_cvtpd_ps(s0), f1 = _mm256_cvtpd_ps(s1);
    const __m128 e0 = _mm256_cvtpd_ps(_mm256_sub_pd(s0, _mm256_cvtps_pd(f0)));
    const __m128 e1 = _mm256_cvtpd_ps(_mm256_sub_pd(s1, _mm256_cvtps_pd(f1)));
    _mm256_storeu_ps(orr, _mm256_set_m128(e1, e0));
    _mm256_storeu_ps(of, _mm256_set_m128(f1, f0));
}

// Two 4-lane double masks (samples 0-3, 4-7) as one 8-lane float mask: the
// low half of each 64-bit lane, moved into sample order.
QOR_AVX2 inline __m256 narrow_mask(__m256d m0, __m256d m1) {
    const __m256 s = _mm256_shuffle_ps(_mm256_castpd_ps(m0), _mm256_castpd_ps(m1), 0x88);
    // s holds samples 0 1 4 5 | 2 3 6 7 in 64-bit pieces 0 1 2 3.
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(s), _MM_SHUFFLE(3, 1, 2, 0)));
}

template <class Op>
QOR_AVX2 void arith_vv(const float *lf, const float *lr, const float *rf, const float *rr,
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
QOR_AVX2 void arith_vs(const float *lf, const float *lr, float rf, float rr, float *of,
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
QOR_AVX2 void select_vv(const float *lf, const float *lr, const float *rf, const float *rr,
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
QOR_AVX2 void select_vs(const float *lf, const float *lr, float rf, float rr, float *of,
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

#undef QOR_AVX2

#endif  // __x86_64__

// ------------------------------------------------------------ dispatch

// Runs the vector kernel of the chosen path when the buffers allow it, and
// `plain` (the per-sample loop or its unrolled twin) otherwise.
template <vv_kernel Avx2, vv_kernel Sse2, vv_kernel Plain>
void run_vv(const float *lf, const float *lr, const float *rf, const float *rr, float *of,
            float *orr, int n) {
#if defined(__x86_64__)
    if (n >= 4 && vector_safe(lf, lr, rf, rr, of, orr, n)) {
        switch (simd::current()) {
            case simd::path::avx2: Avx2(lf, lr, rf, rr, of, orr, n); return;
            case simd::path::sse2: Sse2(lf, lr, rf, rr, of, orr, n); return;
            case simd::path::scalar: break;
        }
    }
#endif
    Plain(lf, lr, rf, rr, of, orr, n);
}

template <vs_kernel Avx2, vs_kernel Sse2, vs_kernel Plain>
void run_vs(const float *lf, const float *lr, float rf, float rr, float *of, float *orr, int n) {
#if defined(__x86_64__)
    if (n >= 4 && vector_safe(lf, lr, of, orr, n)) {
        switch (simd::current()) {
            case simd::path::avx2: Avx2(lf, lr, rf, rr, of, orr, n); return;
            case simd::path::sse2: Sse2(lf, lr, rf, rr, of, orr, n); return;
            case simd::path::scalar: break;
        }
    }
#endif
    Plain(lf, lr, rf, rr, of, orr, n);
}

// ------------------------------------------------------------ kernel sets

// What the host glue runs: the interface of arith<Op> and selection<Op>
// (binop_kernels.h), with the vector paths in front of their loops. vv8 and
// vs8 fall back on the unrolled loops, vv and vs on the plain ones; all give
// the same bits.
#if defined(__x86_64__)
template <class Op>
struct fast_arith {
    static constexpr bool unrolled = true;
    static constexpr vv_kernel vv = run_vv<x86_avx2::arith_vv<Op>, x86_sse2::arith_vv<Op>, arith_vv<Op>>;
    static constexpr vv_kernel vv8 = run_vv<x86_avx2::arith_vv<Op>, x86_sse2::arith_vv<Op>, arith_vv8<Op>>;
    static constexpr vs_kernel vs = run_vs<x86_avx2::arith_vs<Op>, x86_sse2::arith_vs<Op>, arith_vs<Op>>;
    static constexpr vs_kernel vs8 = run_vs<x86_avx2::arith_vs<Op>, x86_sse2::arith_vs<Op>, arith_vs8<Op>>;
};

template <class Op>
struct fast_selection {
    static constexpr bool unrolled = false;
    static constexpr vv_kernel vv = run_vv<x86_avx2::select_vv<Op>, x86_sse2::select_vv<Op>, select_vv<Op>>;
    static constexpr vs_kernel vs = run_vs<x86_avx2::select_vs<Op>, x86_sse2::select_vs<Op>, select_vs<Op>>;
};
#else
template <class Op>
struct fast_arith : arith<Op> {};
template <class Op>
struct fast_selection : selection<Op> {};
#endif

}  // namespace sig
}  // namespace qor
