// wrap~~: a dp value minus an integer, so that it lies in [0, 1]. Pure and
// host-free, so the unit tests call it directly.
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"
#include "../core/whole_part.h"

namespace qor {

// d minus the truncation toward zero, one less when d <= 0: positive whole
// numbers give 0.0; 0, -0 and negative whole numbers give 1.0.
//
// Below 2^31 in magnitude the integer is the 32-bit truncation. Larger
// finite values subtract their exact whole part instead (one more when
// negative), the same rule without a 32-bit integer, so they wrap into
// [0, 1] too: 3e9 + 0.5 gives 0.5, -3e9 gives 1.0. NaN gives NaN, and so do
// the infinities.
inline double wrap_unit(double d) {
    if (std::fabs(d) < 2147483648.0) {
        int32_t j = trunc_to_i32(d);
        if (d <= 0.0) j -= 1;  // d > -2^31, so j stays in range
        return d - static_cast<double>(j);
    }
    const double fraction = d - wide_whole_part(d);
    return d <= 0.0 ? fraction + 1.0 : fraction;
}

// One block of pairs: the plain per-sample loop, the reference every vector
// path is tested against. Both inputs at k are read before either output at
// k is written, so an input may share a buffer with an output.
// T is the host's sample type (float in Pd, double in Pd64).
template <class T>
inline void wrap_run(const T *in_f, const T *in_r, T *out_f, T *out_r, int n) {
    for (int k = 0; k < n; ++k) {
        const auto p = dp_split<T>(wrap_unit(dp_sum(in_f[k], in_r[k])));
        out_r[k] = p.r;
        out_f[k] = p.f;
    }
}

#if defined(__x86_64__)

// The vector loops compute, lane by lane, what wrap_unit computes in its
// 32-bit range: the pair widened and summed in double, the truncation toward
// zero (cvttpd2dq) turned back into a double, 1.0 taken off where d <= 0
// (exact: the whole number is below 2^31 in magnitude), then d minus it and
// the canonical split. A step with a lane outside the range (2^31 or more in
// magnitude, infinite or NaN) runs those samples through wrap_run instead,
// so those keep the scalar rule's bits too. A step reads all its inputs
// before it writes, and the per-sample fallback reads each input before it
// writes that sample's outputs: outputs may be exactly input buffers.

// 2 lanes of d wrapped, and whether both lie in the 32-bit range.
inline __m128d wrap_lanes_sse2(__m128d d) {
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(d));
    const __m128d below = _mm_and_pd(_mm_cmple_pd(d, _mm_setzero_pd()), _mm_set1_pd(1.0));
    return _mm_sub_pd(d, _mm_sub_pd(t, below));
}

inline __m128d wrap_in_range_sse2(__m128d d) {
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), d);
    return _mm_cmplt_pd(magnitude, _mm_set1_pd(2147483648.0));  // false for NaN
}

inline void wrap_sse2(const float *in_f, const float *in_r, float *out_f, float *out_r, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(in_f + i), b = _mm_loadu_ps(in_r + i);
        const __m128d d0 = vec::sse2::sum_lo(a, b), d1 = vec::sse2::sum_hi(a, b);
        const __m128d ok = _mm_and_pd(wrap_in_range_sse2(d0), wrap_in_range_sse2(d1));
        if (_mm_movemask_pd(ok) != 3) {
            wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, 4);
            continue;
        }
        vec::sse2::put_split4(out_f + i, out_r + i, wrap_lanes_sse2(d0), wrap_lanes_sse2(d1));
    }
    wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, n - i);
}

QOR_TARGET_AVX2 inline __m256d wrap_lanes_avx2(__m256d d) {
    const __m256d t = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(d));
    const __m256d below =
        _mm256_and_pd(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_LE_OQ), _mm256_set1_pd(1.0));
    return _mm256_sub_pd(d, _mm256_sub_pd(t, below));
}

QOR_TARGET_AVX2 inline __m256d wrap_in_range_avx2(__m256d d) {
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), d);
    return _mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ);
}

QOR_TARGET_AVX2 inline void wrap_avx2(const float *in_f, const float *in_r, float *out_f, float *out_r,
                               int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(in_f + i), b = _mm256_loadu_ps(in_r + i);
        const __m256d d0 = vec::avx2::sum_lo(a, b), d1 = vec::avx2::sum_hi(a, b);
        const __m256d ok = _mm256_and_pd(wrap_in_range_avx2(d0), wrap_in_range_avx2(d1));
        if (_mm256_movemask_pd(ok) != 15) {
            wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, 8);
            continue;
        }
        vec::avx2::put_split8(out_f + i, out_r + i, wrap_lanes_avx2(d0), wrap_lanes_avx2(d1));
    }
    if (i < n) wrap_sse2(in_f + i, in_r + i, out_f + i, out_r + i, n - i);
}

// Pd64's doubles: the same lanes, 2 (SSE2) or 4 (AVX2) samples a step, the
// split of each result (w, 0).
inline void wrap_sse2(const double *in_f, const double *in_r, double *out_f, double *out_r,
                      int n) {
    const __m128d zero = _mm_setzero_pd();
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d d = _mm_add_pd(_mm_loadu_pd(in_f + i), _mm_loadu_pd(in_r + i));
        if (_mm_movemask_pd(wrap_in_range_sse2(d)) != 3) {
            wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, 2);
            continue;
        }
        const __m128d w = wrap_lanes_sse2(d);
        _mm_storeu_pd(out_r + i, zero);
        _mm_storeu_pd(out_f + i, w);
    }
    wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, n - i);
}

QOR_TARGET_AVX2 inline void wrap_avx2(const double *in_f, const double *in_r, double *out_f,
                                      double *out_r, int n) {
    const __m256d zero = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d d = _mm256_add_pd(_mm256_loadu_pd(in_f + i), _mm256_loadu_pd(in_r + i));
        if (_mm256_movemask_pd(wrap_in_range_avx2(d)) != 15) {
            wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, 4);
            continue;
        }
        const __m256d w = wrap_lanes_avx2(d);
        _mm256_storeu_pd(out_r + i, zero);
        _mm256_storeu_pd(out_f + i, w);
    }
    if (i < n) wrap_sse2(in_f + i, in_r + i, out_f + i, out_r + i, n - i);
}

#endif  // __x86_64__

#if defined(__aarch64__)

// arm64's NEON loops: the same lanes as the SSE2 ones, 4 floats or 2
// doubles a step. The truncation toward zero goes through 64-bit integers
// (fcvtzs, scvtf), exact for every d the step takes (below 2^31 in
// magnitude); the range test is an absolute compare (facgt), false for NaN.
inline float64x2_t wrap_lanes_neon(float64x2_t d) {
    const float64x2_t t = vcvtq_f64_s64(vcvtq_s64_f64(d));
    const float64x2_t below = vreinterpretq_f64_u64(
        vandq_u64(vclezq_f64(d), vreinterpretq_u64_f64(vdupq_n_f64(1.0))));
    return vsubq_f64(d, vsubq_f64(t, below));
}

// Whether both lanes lie in the 32-bit range.
inline bool wrap_in_range_neon(float64x2_t d) {
    const uint64x2_t ok = vcaltq_f64(d, vdupq_n_f64(2147483648.0));
    return (vgetq_lane_u64(ok, 0) & vgetq_lane_u64(ok, 1)) != 0;
}

inline void wrap_neon(const float *in_f, const float *in_r, float *out_f, float *out_r, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const float32x4_t a = vld1q_f32(in_f + i), b = vld1q_f32(in_r + i);
        const float64x2_t d0 = vec::neon::sum_lo(a, b), d1 = vec::neon::sum_hi(a, b);
        if (!wrap_in_range_neon(d0) || !wrap_in_range_neon(d1)) {
            wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, 4);
            continue;
        }
        vec::neon::put_split4(out_f + i, out_r + i, wrap_lanes_neon(d0), wrap_lanes_neon(d1));
    }
    wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, n - i);
}

inline void wrap_neon(const double *in_f, const double *in_r, double *out_f, double *out_r,
                      int n) {
    const float64x2_t zero = vdupq_n_f64(0.0);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const float64x2_t d = vaddq_f64(vld1q_f64(in_f + i), vld1q_f64(in_r + i));
        if (!wrap_in_range_neon(d)) {
            wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, 2);
            continue;
        }
        vst1q_f64(out_r + i, zero);
        vst1q_f64(out_f + i, wrap_lanes_neon(d));
    }
    wrap_run(in_f + i, in_r + i, out_f + i, out_r + i, n - i);
}

#endif  // __aarch64__

// What the perform routine runs: the loop of the chosen path when no output
// overlaps an input or the other output other than exactly, the plain loop
// otherwise. Every path gives the same bits.
inline void wrap_fast(const float *in_f, const float *in_r, float *out_f, float *out_r, int n) {
    using kernel = void (*)(const float *, const float *, float *, float *, int);
#if defined(__x86_64__)
    static constexpr simd::path_table<kernel> paths{wrap_run<float>, wrap_sse2, wrap_avx2};
#elif defined(__aarch64__)
    static constexpr simd::path_table<kernel> paths{wrap_run<float>, wrap_neon};
#else
    static constexpr simd::path_table<kernel> paths{wrap_run<float>};
#endif
    if (n >= 4 && vec::vector_safe(in_f, in_r, out_f, out_r, n)) {
        paths.chosen()(in_f, in_r, out_f, out_r, n);
        return;
    }
    wrap_run(in_f, in_r, out_f, out_r, n);
}

// Pd64's 64-bit samples, the same way.
inline void wrap_fast(const double *in_f, const double *in_r, double *out_f, double *out_r, int n) {
    using kernel = void (*)(const double *, const double *, double *, double *, int);
#if defined(__x86_64__)
    static constexpr simd::path_table<kernel> paths{wrap_run<double>, wrap_sse2, wrap_avx2};
#elif defined(__aarch64__)
    static constexpr simd::path_table<kernel> paths{wrap_run<double>, wrap_neon};
#else
    static constexpr simd::path_table<kernel> paths{wrap_run<double>};
#endif
    if (n >= 4 && vec::vector_safe(in_f, in_r, out_f, out_r, n)) {
        paths.chosen()(in_f, in_r, out_f, out_r, n);
        return;
    }
    wrap_run(in_f, in_r, out_f, out_r, n);
}

}  // namespace qor
