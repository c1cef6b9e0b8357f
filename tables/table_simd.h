// Vector kernels of the signal table readers tabread~~ and tabread4~~, and
// the block functions the host glue runs, which pick a vector path at run
// time (core/simd.h).
//
// Every vector kernel computes exactly what the plain loops of
// table_kernels.h compute, lane by lane and in the same order:
// - the index pair is widened to double and summed in double;
// - tabread~~: the element is trunc(x) clamped into [0, n - 1]. The vector
//   loop clamps x in double first (max with 0, which also turns NaN into 0,
//   then min with n - 1) and truncates afterwards: the same element for
//   every x, infinities and values beyond 32 bits included, and an index
//   that is inside the array before it is ever used for a load;
// - tabread4~~: x below 1 (or NaN) gives i = 1, t = +0; x from n - 2 up
//   (where the 64-bit truncation exceeds n - 3) gives i = n - 3, t = 1.0;
//   otherwise i = trunc(x), which then fits 32 bits, and t = x - (double) i.
//   The vector loop truncates x clamped into [1, n - 3], so again no index
//   outside the window range is formed, and sets t by masks;
// - the four-point formula: g, p, q in float, then m, r, y in double, in the
//   stated order, each operation the same IEEE operation as the scalar one.
//   No fused multiply-add (none is enabled, and -ffp-contract=off), no
//   reordering; the conversions round by the same MXCSR mode.
//
// Element loads: the array words are 8 bytes with the float first (the
// host's t_word on 64-bit machines). tabread4~~ loads the four words i - 1 ..
// i + 2 of a sample as one 32-byte (AVX2) or two 16-byte (SSE2) loads, all
// inside those four words, and picks the floats with shuffles; tabread~~
// loads single floats at the clamped indices (the AVX2 gather instruction
// was measured slower than plain loads on this kind of machine, see
// tabread_step8). Word types of another layout take the plain loops.
//
// Paths: on x86-64 an SSE2 loop of 4 samples per step (always there) and an
// AVX2 loop of 8 (used when the processor has it); every other machine runs
// the plain loops. In Pd64 (samples and words of one double) tabread~~ has
// SSE2 and AVX2 loops of 2 and 4 samples per step. A block's last samples that do not fill a step run
// through the narrower loop, then the plain per-sample loop.
//
// Buffers: a vector step reads all its index samples before it writes its
// outputs, which gives the per-sample results when the output is exactly an
// input buffer (or apart from it). An output that overlaps an input in any
// other way runs the plain per-sample loop, whose results depend on that
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "../core/simd.h"
#include "../core/simd_vec.h"
#include "table_kernels.h"

namespace qor {
namespace tab {

// ------------------------------------------------------------ buffers

using vec::vector_safe;

// Whether the vector loops can read elements of Word: 8 bytes, a float at
// offset 0.
template <class Word>
constexpr bool vector_word() {
    return sizeof(Word) == 2 * sizeof(float) &&
           std::is_same<std::remove_cv_t<decltype(Word::w_float)>, float>::value &&
           offsetof(Word, w_float) == 0;
}

// Pd64's words: 8 bytes, the double itself.
template <class Word>
constexpr bool vector_word64() {
    return sizeof(Word) == sizeof(double) &&
           std::is_same<std::remove_cv_t<decltype(Word::w_float)>, double>::value &&
           offsetof(Word, w_float) == 0;
}

#if defined(__x86_64__)

// ------------------------------------------------------------ SSE2

namespace x86_sse2 {

// Index pairs of 4 samples widened and summed: samples 0-1 and 2-3.
inline void sum4(const float *xf, const float *xr, __m128d &x0, __m128d &x1) {
    const __m128 f = _mm_loadu_ps(xf), r = _mm_loadu_ps(xr);
    x0 = vec::sse2::sum_lo(f, r);
    x1 = vec::sse2::sum_hi(f, r);
}

// Four 32-bit integers from the low halves of two truncations.
inline __m128i join(__m128i lo, __m128i hi) { return _mm_unpacklo_epi64(lo, hi); }

// The four (non-negative) 32-bit integers of i, taken out in two 64-bit
// moves.
inline void split4(__m128i i, int &i0, int &i1, int &i2, int &i3) {
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
    const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(i, i)));
    i0 = static_cast<int>(static_cast<uint32_t>(lo));
    i1 = static_cast<int>(lo >> 32);
    i2 = static_cast<int>(static_cast<uint32_t>(hi));
    i3 = static_cast<int>(hi >> 32);
}

// The elements of tabread~~ for 4 samples: trunc of x clamped into
// [0, last] (max returns its second operand, 0, for a NaN x).
inline __m128i tabread_index4(__m128d x0, __m128d x1, __m128d last) {
    const __m128d zero = _mm_setzero_pd();
    const __m128i i0 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x0, zero), last));
    const __m128i i1 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x1, zero), last));
    return join(i0, i1);
}

// tabread~~ over n samples (words: 8-byte words, float first; count >= 1).
inline void tabread(const float *xf, const float *xr, float *out, int n, const float *words,
                    int32_t count) {
    const __m128d last = _mm_set1_pd(static_cast<double>(count - 1));
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128d x0, x1;
        sum4(xf + k, xr + k, x0, x1);
        int i0, i1, i2, i3;
        split4(tabread_index4(x0, x1, last), i0, i1, i2, i3);
        const std::ptrdiff_t s = 2;  // floats per word
        _mm_storeu_ps(out + k, _mm_setr_ps(words[s * i0], words[s * i1], words[s * i2],
                                           words[s * i3]));
    }
    for (; k < n; ++k) {
        const double x = dp_sum(xf[k], xr[k]);
        out[k] = words[2 * static_cast<std::ptrdiff_t>(table_index(x, count))];
    }
}

// The window of tabread4~~ for 2 samples: the start element (as two 32-bit
// integers in the low half) and the fraction t.
struct window2 {
    __m128i i;
    __m128d t;
};

inline window2 tabread4_window2(__m128d x, __m128d one, __m128d top, __m128d end) {
    const __m128d low = _mm_cmpnge_pd(x, one);  // x < 1 or NaN: i = 1, t = +0
    const __m128d high = _mm_cmpge_pd(x, end);  // x >= n - 2: i = n - 3, t = 1
    // max gives its second operand, 1, for a NaN x.
    const __m128i i = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, one), top));
    __m128d t = _mm_sub_pd(x, _mm_cvtepi32_pd(i));
    t = _mm_or_pd(_mm_and_pd(high, one), _mm_andnot_pd(high, t));
    t = _mm_andnot_pd(low, t);
    return {i, t};
}

// The four words e - 1 .. e + 2 of each of 4 samples, as the floats a, b, c,
// e of the four samples.
inline void window_floats4(const float *words, int i0, int i1, int i2, int i3, __m128 &a,
                           __m128 &b, __m128 &c, __m128 &e) {
    const std::ptrdiff_t s = 2;  // floats per word
    const float *p0 = words + s * (i0 - 1), *p1 = words + s * (i1 - 1);
    const float *p2 = words + s * (i2 - 1), *p3 = words + s * (i3 - 1);
    // Each load holds [w, pad, w + 1, pad].
    const __m128 ab01 = _mm_shuffle_ps(_mm_loadu_ps(p0), _mm_loadu_ps(p1), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 ab23 = _mm_shuffle_ps(_mm_loadu_ps(p2), _mm_loadu_ps(p3), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 ce01 =
        _mm_shuffle_ps(_mm_loadu_ps(p0 + 2 * s), _mm_loadu_ps(p1 + 2 * s), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 ce23 =
        _mm_shuffle_ps(_mm_loadu_ps(p2 + 2 * s), _mm_loadu_ps(p3 + 2 * s), _MM_SHUFFLE(2, 0, 2, 0));
    // ab01 = [a0 b0 a1 b1], ab23 = [a2 b2 a3 b3], likewise for c, e.
    a = _mm_shuffle_ps(ab01, ab23, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm_shuffle_ps(ab01, ab23, _MM_SHUFFLE(3, 1, 3, 1));
    c = _mm_shuffle_ps(ce01, ce23, _MM_SHUFFLE(2, 0, 2, 0));
    e = _mm_shuffle_ps(ce01, ce23, _MM_SHUFFLE(3, 1, 3, 1));
}

// The double part of the four-point formula for 2 lanes.
inline __m128d interp4_tail(__m128d g, __m128d p, __m128d q, __m128d b, __m128d t) {
    const __m128d m = _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), t), _mm_set1_pd(interp4_k));
    const __m128d r = _mm_mul_pd(_mm_add_pd(q, _mm_mul_pd(p, t)), m);
    return _mm_add_pd(_mm_mul_pd(_mm_add_pd(g, r), t), b);
}

// tabread4~~ over n samples (words: 8-byte words, float first; count >= 4).
inline void tabread4(const float *xf, const float *xr, float *out, int n, const float *words,
                     int32_t count) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d top = _mm_set1_pd(static_cast<double>(count - 3));
    const __m128d end = _mm_set1_pd(static_cast<double>(count - 2));
    const __m128 three = _mm_set1_ps(3.0f);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128d x0, x1;
        sum4(xf + k, xr + k, x0, x1);
        const window2 w0 = tabread4_window2(x0, one, top, end);
        const window2 w1 = tabread4_window2(x1, one, top, end);
        int i0, i1, i2, i3;
        split4(join(w0.i, w1.i), i0, i1, i2, i3);
        __m128 a, b, c, e;
        window_floats4(words, i0, i1, i2, i3, a, b, c, e);
        const __m128 g = _mm_sub_ps(c, b);
        const __m128 p = _mm_sub_ps(_mm_sub_ps(e, a), _mm_mul_ps(three, g));
        const __m128 q = _mm_sub_ps(_mm_add_ps(_mm_add_ps(a, a), e), _mm_mul_ps(three, b));
        const __m128d y0 = interp4_tail(_mm_cvtps_pd(g), _mm_cvtps_pd(p), _mm_cvtps_pd(q),
                                        _mm_cvtps_pd(b), w0.t);
        const __m128d y1 =
            interp4_tail(_mm_cvtps_pd(_mm_movehl_ps(g, g)), _mm_cvtps_pd(_mm_movehl_ps(p, p)),
                         _mm_cvtps_pd(_mm_movehl_ps(q, q)), _mm_cvtps_pd(_mm_movehl_ps(b, b)), w1.t);
        _mm_storeu_ps(out + k, _mm_movelh_ps(_mm_cvtpd_ps(y0), _mm_cvtpd_ps(y1)));
    }
    for (; k < n; ++k) {
        const double x = dp_sum(xf[k], xr[k]);
        const window4 w = window4_i64(x, count);
        const float *el = words + 2 * w.i;
        out[k] = interp4(el[-2], el[0], el[2], el[4], w.t);
    }
}

}  // namespace x86_sse2

// ------------------------------------------------------------ AVX2

namespace x86_avx2 {

QOR_TARGET_AVX2 inline void sum8(const float *xf, const float *xr, __m256d &x0, __m256d &x1) {
    const __m256 f = _mm256_loadu_ps(xf), r = _mm256_loadu_ps(xr);
    x0 = vec::avx2::sum_lo(f, r);
    x1 = vec::avx2::sum_hi(f, r);
}

// One step of 8 samples of tabread~~. The indices are clamped before any
// load. Plain loads of the 8 floats: on the processors measured (AMD Zen 3)
// they beat the gather instruction, which the alternative below uses.
template <bool Gather>
QOR_TARGET_AVX2 inline void tabread_step8(const float *xf, const float *xr, float *out,
                                   const float *words, __m256d last) {
    __m256d x0, x1;
    sum8(xf, xr, x0, x1);
    const __m256d zero = _mm256_setzero_pd();
    // max returns its second operand, 0, for a NaN x.
    const __m128i i0 = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x0, zero), last));
    const __m128i i1 = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x1, zero), last));
    if constexpr (Gather) {
        const __m256i i = _mm256_set_m128i(i1, i0);
        _mm256_storeu_ps(out, _mm256_i32gather_ps(words, i, 8));
    } else {
        const std::ptrdiff_t s = 2;  // floats per word
        int j0, j1, j2, j3, j4, j5, j6, j7;
        x86_sse2::split4(i0, j0, j1, j2, j3);
        x86_sse2::split4(i1, j4, j5, j6, j7);
        const __m128 lo = _mm_setr_ps(words[s * j0], words[s * j1], words[s * j2], words[s * j3]);
        const __m128 hi = _mm_setr_ps(words[s * j4], words[s * j5], words[s * j6], words[s * j7]);
        _mm256_storeu_ps(out, _mm256_set_m128(hi, lo));
    }
}

template <bool Gather = false>
QOR_TARGET_AVX2 void tabread(const float *xf, const float *xr, float *out, int n, const float *words,
                      int32_t count) {
    const __m256d last = _mm256_set1_pd(static_cast<double>(count - 1));
    int k = 0;
    for (; k + 8 <= n; k += 8) tabread_step8<Gather>(xf + k, xr + k, out + k, words, last);
    if (k < n) x86_sse2::tabread(xf + k, xr + k, out + k, n - k, words, count);
}

struct window4v {
    __m128i i;
    __m256d t;
};

// The window of tabread4~~ for 4 samples (see x86_sse2::tabread4_window2).
QOR_TARGET_AVX2 inline window4v tabread4_window4(__m256d x, __m256d one, __m256d top, __m256d end) {
    const __m256d low = _mm256_cmp_pd(x, one, _CMP_NGE_UQ);
    const __m256d high = _mm256_cmp_pd(x, end, _CMP_GE_OQ);
    const __m128i i = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x, one), top));
    __m256d t = _mm256_sub_pd(x, _mm256_cvtepi32_pd(i));
    t = _mm256_blendv_pd(t, one, high);
    t = _mm256_andnot_pd(low, t);
    return {i, t};
}

// The four-point value of 4 samples at window w, as doubles before their
// rounding to float.
QOR_TARGET_AVX2 inline __m256d interp4_4_y(const float *words, window4v w) {
    const std::ptrdiff_t s = 2;  // floats per word
    int i0, i1, i2, i3;
    x86_sse2::split4(w.i, i0, i1, i2, i3);
    // Each load holds words e - 1 .. e + 2: [a pad b pad | c pad e pad].
    const __m256 v0 = _mm256_loadu_ps(words + s * (i0 - 1));
    const __m256 v1 = _mm256_loadu_ps(words + s * (i1 - 1));
    const __m256 v2 = _mm256_loadu_ps(words + s * (i2 - 1));
    const __m256 v3 = _mm256_loadu_ps(words + s * (i3 - 1));
    // [a0 b0 a1 b1 | c0 e0 c1 e1] and [a2 b2 a3 b3 | c2 e2 c3 e3]
    const __m256 t01 = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 t23 = _mm256_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 ac = _mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(2, 0, 2, 0));  // [a | c]
    const __m256 be = _mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 1, 3, 1));  // [b | e]
    const __m128 a = _mm256_castps256_ps128(ac), c = _mm256_extractf128_ps(ac, 1);
    const __m128 b = _mm256_castps256_ps128(be), e = _mm256_extractf128_ps(be, 1);
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 g = _mm_sub_ps(c, b);
    const __m128 p = _mm_sub_ps(_mm_sub_ps(e, a), _mm_mul_ps(three, g));
    const __m128 q = _mm_sub_ps(_mm_add_ps(_mm_add_ps(a, a), e), _mm_mul_ps(three, b));
    const __m256d t = w.t;
    const __m256d m =
        _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), t), _mm256_set1_pd(interp4_k));
    const __m256d r =
        _mm256_mul_pd(_mm256_add_pd(_mm256_cvtps_pd(q), _mm256_mul_pd(_mm256_cvtps_pd(p), t)), m);
    return _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtps_pd(g), r), t),
                         _mm256_cvtps_pd(b));
}

// The same rounded to float.
QOR_TARGET_AVX2 inline __m128 interp4_4(const float *words, window4v w) {
    return _mm256_cvtpd_ps(interp4_4_y(words, w));
}

QOR_TARGET_AVX2 inline void tabread4(const float *xf, const float *xr, float *out, int n, const float *words,
                       int32_t count) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d top = _mm256_set1_pd(static_cast<double>(count - 3));
    const __m256d end = _mm256_set1_pd(static_cast<double>(count - 2));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256d x0, x1;
        sum8(xf + k, xr + k, x0, x1);
        const window4v w0 = tabread4_window4(x0, one, top, end);
        const window4v w1 = tabread4_window4(x1, one, top, end);
        const __m128 y0 = interp4_4(words, w0), y1 = interp4_4(words, w1);
        _mm256_storeu_ps(out + k, _mm256_set_m128(y1, y0));
    }
    if (k < n) x86_sse2::tabread4(xf + k, xr + k, out + k, n - k, words, count);
}

}  // namespace x86_avx2

#endif  // __x86_64__

#if defined(__aarch64__)

// ------------------------------------------------------------ NEON (arm64)

// tabread~~ on arm64, 4 floats or 2 doubles a step: the index pairs widened
// and summed as in the SSE2 loop, clamped into [0, last] (fmaxnm gives 0 for
// a NaN index, as SSE2's max does), truncated through 64-bit integers
// (exact there), and the elements loaded one by one after the step's
// inputs are read.
namespace arm_neon {

inline int64x2_t tabread_index2(float64x2_t x, float64x2_t last) {
    return vcvtq_s64_f64(vminq_f64(vmaxnmq_f64(x, vdupq_n_f64(0.0)), last));
}

inline void tabread(const float *xf, const float *xr, float *out, int n, const float *words,
                    int32_t count) {
    const float64x2_t last = vdupq_n_f64(static_cast<double>(count - 1));
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const float32x4_t f = vld1q_f32(xf + k), r = vld1q_f32(xr + k);
        const int64x2_t i01 = tabread_index2(vec::neon::sum_lo(f, r), last);
        const int64x2_t i23 = tabread_index2(vec::neon::sum_hi(f, r), last);
        const std::ptrdiff_t s = 2;  // floats per word
        const float e0 = words[s * vgetq_lane_s64(i01, 0)], e1 = words[s * vgetq_lane_s64(i01, 1)];
        const float e2 = words[s * vgetq_lane_s64(i23, 0)], e3 = words[s * vgetq_lane_s64(i23, 1)];
        out[k] = e0;
        out[k + 1] = e1;
        out[k + 2] = e2;
        out[k + 3] = e3;
    }
    for (; k < n; ++k) {
        const double x = dp_sum(xf[k], xr[k]);
        out[k] = words[2 * static_cast<std::ptrdiff_t>(table_index(x, count))];
    }
}

inline void tabread(const double *xf, const double *xr, double *out, int n, const double *words,
                    int32_t count) {
    const float64x2_t last = vdupq_n_f64(static_cast<double>(count - 1));
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const float64x2_t x = vaddq_f64(vld1q_f64(xf + k), vld1q_f64(xr + k));
        const int64x2_t i = tabread_index2(x, last);
        const double a = words[vgetq_lane_s64(i, 0)], b = words[vgetq_lane_s64(i, 1)];
        out[k] = a;
        out[k + 1] = b;
    }
    for (; k < n; ++k) out[k] = words[table_index(dp_sum(xf[k], xr[k]), count)];
}

}  // namespace arm_neon

using reader_kernel64 = void (*)(const double *, const double *, double *, int, const double *,
                                 int32_t);
using reader_kernel = void (*)(const float *, const float *, float *, int, const float *, int32_t);
inline constexpr simd::path_table<reader_kernel64> tabread64_paths{nullptr, arm_neon::tabread};
inline constexpr simd::path_table<reader_kernel> tabread_paths{nullptr, arm_neon::tabread};
inline constexpr simd::path_table<reader_kernel> tabread4_paths{nullptr};

#endif  // __aarch64__

// ------------------------------------------------------------ dispatch

#if defined(__x86_64__)

// ------------------------------------------------------------ Pd64's doubles

// tabread~~ over Pd64's doubles: the index pairs of 2 (SSE2) or 4 (AVX2)
// samples summed, clamped and truncated as in the float loops, and the
// elements (words of one double) loaded one by one.
namespace x86_sse2 {

inline void tabread(const double *xf, const double *xr, double *out, int n, const double *words,
                    int32_t count) {
    const __m128d last = _mm_set1_pd(static_cast<double>(count - 1)), zero = _mm_setzero_pd();
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        const __m128d x = _mm_add_pd(_mm_loadu_pd(xf + k), _mm_loadu_pd(xr + k));
        // max returns its second operand, 0, for a NaN x.
        const __m128i i = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, zero), last));
        const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
        const double a = words[static_cast<uint32_t>(both)];
        const double b = words[static_cast<uint32_t>(both >> 32)];
        _mm_storeu_pd(out + k, _mm_setr_pd(a, b));
    }
    for (; k < n; ++k) out[k] = words[table_index(dp_sum(xf[k], xr[k]), count)];
}

}  // namespace x86_sse2

namespace x86_avx2 {

QOR_TARGET_AVX2 inline void tabread(const double *xf, const double *xr, double *out, int n,
                                    const double *words, int32_t count) {
    const __m256d last = _mm256_set1_pd(static_cast<double>(count - 1));
    const __m256d zero = _mm256_setzero_pd();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d x = _mm256_add_pd(_mm256_loadu_pd(xf + k), _mm256_loadu_pd(xr + k));
        const __m128i i = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x, zero), last));
        int j0, j1, j2, j3;
        x86_sse2::split4(i, j0, j1, j2, j3);
        const __m128d lo = _mm_setr_pd(words[j0], words[j1]);
        const __m128d hi = _mm_setr_pd(words[j2], words[j3]);
        _mm256_storeu_pd(out + k, _mm256_set_m128d(hi, lo));
    }
    if (k < n) x86_sse2::tabread(xf + k, xr + k, out + k, n - k, words, count);
}

}  // namespace x86_avx2

using reader_kernel64 = void (*)(const double *, const double *, double *, int, const double *,
                                 int32_t);
inline constexpr simd::path_table<reader_kernel64> tabread64_paths{nullptr, x86_sse2::tabread,
                                                                  x86_avx2::tabread};

using reader_kernel = void (*)(const float *, const float *, float *, int, const float *, int32_t);
inline constexpr simd::path_table<reader_kernel> tabread_paths{nullptr, x86_sse2::tabread,
                                                              x86_avx2::tabread<false>};
inline constexpr simd::path_table<reader_kernel> tabread4_paths{nullptr, x86_sse2::tabread4,
                                                               x86_avx2::tabread4};
#endif

// tabread~~ over one block, as qor::tabread_block, on the chosen path (the
// tables' scalar entries are empty: the plain loop takes the host's words).
template <class Word>
void tabread_block_fast(const float *xf, const float *xr, float *out, int n, const Word *words,
                        int32_t count) {
#if defined(__x86_64__) || defined(__aarch64__)
    if constexpr (vector_word<Word>()) {
        if (words && count >= 1 && n >= 4 && vector_safe(xf, xr, out, n)) {
            if (const reader_kernel k = tabread_paths.chosen()) {
                k(xf, xr, out, n, reinterpret_cast<const float *>(words), count);
                return;
            }
        }
    }
#endif
    tabread_block(xf, xr, out, n, words, count);
}

// tabread4~~ over one block, as qor::tabread4_block, on the chosen path.
template <class Word>
void tabread4_block_fast(const float *xf, const float *xr, float *out, int n, const Word *words,
                         int32_t count) {
#if defined(__x86_64__)
    if constexpr (vector_word<Word>()) {
        if (words && count >= interp4_min_points && n >= 4 && vector_safe(xf, xr, out, n)) {
            if (const reader_kernel k = tabread4_paths.chosen()) {
                k(xf, xr, out, n, reinterpret_cast<const float *>(words), count);
                return;
            }
        }
    }
#endif
    tabread4_block(xf, xr, out, n, words, count);
}

// Pd64's 64-bit samples: tabread~~ on the chosen path, tabread4~~ on its
// plain loop (measured as fast as Pd64's own tabread4~).
template <class Word>
void tabread_block_fast(const double *xf, const double *xr, double *out, int n, const Word *words,
                        int32_t count) {
#if defined(__x86_64__) || defined(__aarch64__)
    if constexpr (vector_word64<Word>()) {
        if (words && count >= 1 && n >= 4 && vector_safe(xf, xr, out, n)) {
            if (const reader_kernel64 k = tabread64_paths.chosen()) {
                k(xf, xr, out, n, reinterpret_cast<const double *>(words), count);
                return;
            }
        }
    }
#endif
    tabread_block(xf, xr, out, n, words, count);
}

template <class Word>
void tabread4_block_fast(const double *xf, const double *xr, double *out, int n,
                         const Word *words, int32_t count) {
    tabread4_block(xf, xr, out, n, words, count);
}

}  // namespace tab
}  // namespace qor
