// phasor~~: the double-precision phase, its wrap into [0, 1] and the block
// loop. Pure and host-free, so the unit tests call it directly.
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"
#include "whole_part.h"

namespace qor {

// The phase minus an integer: the truncation toward zero, one less when the
// phase is negative. 0 and positive whole numbers give 0.0, negative whole
// numbers give 1.0.
//
// Below 2^31 in magnitude the integer is the 32-bit truncation. Larger
// finite phases subtract their exact whole part instead (one more for
// negative phases), which is the same rule evaluated without a 32-bit
// integer, so they wrap into [0, 1] too: 2^31 + 0.5 gives 0.5, -3e9 and
// -1e20 give 1.0, 1e20 gives 0.0. NaN gives NaN, and so do the infinities.
inline double phasor_wrap(double phase) {
    if (std::fabs(phase) < 2147483648.0) {
        int32_t i = trunc_to_i32(phase);
        if (phase < 0.0) i -= 1;  // phase > -2^31, so i stays in range
        return phase - static_cast<double>(i);
    }
    const double fraction = phase - wide_whole_part(phase);
    return phase < 0.0 ? fraction + 1.0 : fraction;
}

// The same wrap with the common cases first, so that the phase's loop-carried
// dependency is one addition per sample while it stays in [0, 1): there the
// integer is 0 and the wrap is phase - 0.0, which is the phase itself (-0.0
// included: -0.0 - 0.0 is -0.0). In [1, 2) the integer is 1, and in (-1, 0)
// it is -1, subtracted as written. Everything else takes phasor_wrap.
inline double phasor_wrap_fast(double phase) {
    if (phase >= 0.0 && phase < 1.0) return phase;
    if (phase >= 1.0 && phase < 2.0) return phase - 1.0;
    if (phase < 0.0 && phase > -1.0) return phase - (-1.0);
    return phasor_wrap(phase);
}

// One block, the plain loop that every faster path is tested against: for
// each sample, read the frequency, output the wrapped phase
// as a dp pair (residual first), then advance by frequency x conv, where
// conv is the stored reciprocal of the sample rate. Returns the phase the
// next block starts from: the last wrapped phase plus the last increment,
// not wrapped again. The frequency sample k is read before output k is
// written, so freq may share a buffer with either output.
// T is the host's sample type (float in Pd, double in Pd64).
template <double (*Wrap)(double), class T>
inline double phasor_loop(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    for (int k = 0; k < n; ++k) {
        const double hz = static_cast<double>(freq[k]);
        phase = Wrap(phase);
        const auto p = dp_split<T>(phase);
        out_r[k] = p.r;
        out_f[k] = p.f;
        phase = phase + hz * conv;
    }
    return phase;
}

template <class T>
inline double phasor_run(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phasor_loop<phasor_wrap>(freq, out_f, out_r, n, phase, conv);
}

// The plain loop with the fast wrap. Portable; any buffers, as the plain
// loop.
template <class T>
inline double phasor_scalar(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phasor_loop<phasor_wrap_fast>(freq, out_f, out_r, n, phase, conv);
}

#if defined(__x86_64__)

// The vector paths take a block in steps of 8 samples. The increments
// (frequency widened to double, times conv) are formed in vector lanes; the
// phases follow one after the other as the order requires, each the one
// before plus its increment, without the wrap; then, if all 8 phases lie in
// [0, 1), where the wrap gives the phase itself, they are the wrapped phases
// and are split in vector lanes, and the phase after the step is the last
// one plus its increment, as in the plain loop. A step where any phase lies
// outside (a wrap, a negative phase, -0.0, NaN) is done again, sample by
// sample, by phasor_scalar from the phase it started with. So the phase's
// loop-carried dependency is one addition per sample; the range test and the
// split run beside it. Each lane does what the plain loop does for its
// sample, so the bits are the same. A step reads its frequencies before it
// writes, and the sample-by-sample loop reads each frequency before it writes
// that sample's outputs: an output may be exactly the frequency buffer.

// Whether both lanes lie in [0, 1): the high word of the double's bits,
// compared without sign, is below that of 1.0. Negative values (-0.0
// included), 1.0 and above, infinities and NaN all fail.
inline __m128i phasor_unit_hi_sse2(__m128d w01, __m128d w23) {
    const __m128 hi = _mm_shuffle_ps(_mm_castpd_ps(w01), _mm_castpd_ps(w23), _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i limit = _mm_set1_epi32(static_cast<int>(0x3FF00000u ^ 0x80000000u));
    return _mm_cmplt_epi32(_mm_xor_si128(_mm_castps_si128(hi), flip), limit);
}

inline double phasor_sse2(const float *freq, float *out_f, float *out_r, int n, double phase,
                          double conv) {
    const __m128d vconv = _mm_set1_pd(conv);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128 hz0 = _mm_loadu_ps(freq + i), hz1 = _mm_loadu_ps(freq + i + 4);
        const __m128d inc0 = _mm_mul_pd(_mm_cvtps_pd(hz0), vconv);
        const __m128d inc1 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(hz0, hz0)), vconv);
        const __m128d inc2 = _mm_mul_pd(_mm_cvtps_pd(hz1), vconv);
        const __m128d inc3 = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(hz1, hz1)), vconv);
        const double p0 = phase;
        const double p1 = p0 + _mm_cvtsd_f64(inc0);
        const double p2 = p1 + _mm_cvtsd_f64(_mm_unpackhi_pd(inc0, inc0));
        const double p3 = p2 + _mm_cvtsd_f64(inc1);
        const double p4 = p3 + _mm_cvtsd_f64(_mm_unpackhi_pd(inc1, inc1));
        const double p5 = p4 + _mm_cvtsd_f64(inc2);
        const double p6 = p5 + _mm_cvtsd_f64(_mm_unpackhi_pd(inc2, inc2));
        const double p7 = p6 + _mm_cvtsd_f64(inc3);
        const double p8 = p7 + _mm_cvtsd_f64(_mm_unpackhi_pd(inc3, inc3));
        const __m128d w0 = _mm_set_pd(p1, p0), w1 = _mm_set_pd(p3, p2);
        const __m128d w2 = _mm_set_pd(p5, p4), w3 = _mm_set_pd(p7, p6);
        const __m128i unit = _mm_and_si128(phasor_unit_hi_sse2(w0, w1), phasor_unit_hi_sse2(w2, w3));
        if (__builtin_expect(_mm_movemask_epi8(unit) == 0xFFFF, 1)) {
            vec::sse2::put_split4(out_f + i, out_r + i, w0, w1);
            vec::sse2::put_split4(out_f + i + 4, out_r + i + 4, w2, w3);
            phase = p8;
        } else {
            phase = phasor_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
        }
    }
    return phasor_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

QOR_TARGET_AVX2 inline double phasor_avx2(const float *freq, float *out_f, float *out_r, int n,
                                   double phase, double conv) {
    const __m256d vconv = _mm256_set1_pd(conv);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 hz = _mm256_loadu_ps(freq + i);
        const __m256d inc0 = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(hz)), vconv);
        const __m256d inc1 = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(hz, 1)), vconv);
        const __m128d a = _mm256_castpd256_pd128(inc0), b = _mm256_extractf128_pd(inc0, 1);
        const __m128d c = _mm256_castpd256_pd128(inc1), d = _mm256_extractf128_pd(inc1, 1);
        const double p0 = phase;
        const double p1 = p0 + _mm_cvtsd_f64(a);
        const double p2 = p1 + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
        const double p3 = p2 + _mm_cvtsd_f64(b);
        const double p4 = p3 + _mm_cvtsd_f64(_mm_unpackhi_pd(b, b));
        const double p5 = p4 + _mm_cvtsd_f64(c);
        const double p6 = p5 + _mm_cvtsd_f64(_mm_unpackhi_pd(c, c));
        const double p7 = p6 + _mm_cvtsd_f64(d);
        const double p8 = p7 + _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
        const __m256d w0 = _mm256_set_pd(p3, p2, p1, p0), w1 = _mm256_set_pd(p7, p6, p5, p4);
        // Ordered comparisons: false for NaN. -0.0 passes, and is its own wrap.
        const __m256d unit = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(w0, zero, _CMP_GE_OQ), _mm256_cmp_pd(w0, one, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(w1, zero, _CMP_GE_OQ), _mm256_cmp_pd(w1, one, _CMP_LT_OQ)));
        if (__builtin_expect(_mm256_movemask_pd(unit) == 15, 1)) {
            vec::avx2::put_split8(out_f + i, out_r + i, w0, w1);
            phase = p8;
        } else {
            phase = phasor_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
        }
    }
    return phasor_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

#endif  // __x86_64__

#if defined(__aarch64__)

// arm64's NEON steps: the scheme of the x86-64 ones, 8 samples a step, the
// increments and the split in 2-lane doubles, the phases one after the other.
inline double phasor_neon(const float *freq, float *out_f, float *out_r, int n, double phase,
                          double conv) {
    const float64x2_t vconv = vdupq_n_f64(conv), one = vdupq_n_f64(1.0);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const float32x4_t hz0 = vld1q_f32(freq + i), hz1 = vld1q_f32(freq + i + 4);
        const float64x2_t inc0 = vmulq_f64(vcvt_f64_f32(vget_low_f32(hz0)), vconv);
        const float64x2_t inc1 = vmulq_f64(vcvt_high_f64_f32(hz0), vconv);
        const float64x2_t inc2 = vmulq_f64(vcvt_f64_f32(vget_low_f32(hz1)), vconv);
        const float64x2_t inc3 = vmulq_f64(vcvt_high_f64_f32(hz1), vconv);
        const double p0 = phase;
        const double p1 = p0 + vgetq_lane_f64(inc0, 0);
        const double p2 = p1 + vgetq_lane_f64(inc0, 1);
        const double p3 = p2 + vgetq_lane_f64(inc1, 0);
        const double p4 = p3 + vgetq_lane_f64(inc1, 1);
        const double p5 = p4 + vgetq_lane_f64(inc2, 0);
        const double p6 = p5 + vgetq_lane_f64(inc2, 1);
        const double p7 = p6 + vgetq_lane_f64(inc3, 0);
        const double p8 = p7 + vgetq_lane_f64(inc3, 1);
        const float64x2_t w0 = vcombine_f64(vdup_n_f64(p0), vdup_n_f64(p1));
        const float64x2_t w1 = vcombine_f64(vdup_n_f64(p2), vdup_n_f64(p3));
        const float64x2_t w2 = vcombine_f64(vdup_n_f64(p4), vdup_n_f64(p5));
        const float64x2_t w3 = vcombine_f64(vdup_n_f64(p6), vdup_n_f64(p7));
        // Ordered comparisons: false for NaN. -0.0 passes, and is its own wrap.
        auto unit = [one](float64x2_t w) { return vandq_u64(vcgezq_f64(w), vcltq_f64(w, one)); };
        const uint64x2_t all = vandq_u64(vandq_u64(unit(w0), unit(w1)), vandq_u64(unit(w2), unit(w3)));
        if (__builtin_expect((vgetq_lane_u64(all, 0) & vgetq_lane_u64(all, 1)) != 0, 1)) {
            vec::neon::put_split4(out_f + i, out_r + i, w0, w1);
            vec::neon::put_split4(out_f + i + 4, out_r + i + 4, w2, w3);
            phase = p8;
        } else {
            phase = phasor_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
        }
    }
    return phasor_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

#endif  // __aarch64__

// What the perform routine runs: the steps of the chosen path when no
// output overlaps the frequency buffer or the other output other than
// exactly, the per-sample loop with the fast wrap otherwise. Every path gives
// the same bits and the same next phase.
inline double phasor_fast(const float *freq, float *out_f, float *out_r, int n, double phase,
                          double conv) {
    using kernel = double (*)(const float *, float *, float *, int, double, double);
#if defined(__x86_64__)
    static constexpr simd::path_table<kernel> paths{phasor_scalar, phasor_sse2, phasor_avx2};
#elif defined(__aarch64__)
    static constexpr simd::path_table<kernel> paths{phasor_scalar, phasor_neon};
#else
    static constexpr simd::path_table<kernel> paths{phasor_scalar};
#endif
    if (n >= 8 && vec::same_or_apart(out_f, out_r, n) && vec::same_or_apart(freq, out_f, n) &&
        vec::same_or_apart(freq, out_r, n))
        return paths.chosen()(freq, out_f, out_r, n, phase, conv);
    return phasor_scalar(freq, out_f, out_r, n, phase, conv);
}

// Pd64's 64-bit samples: the plain loop with the fast wrap, whose split is
// the phase itself and a zero residual.
inline double phasor_fast(const double *freq, double *out_f, double *out_r, int n, double phase,
                          double conv) {
    return phasor_scalar(freq, out_f, out_r, n, phase, conv);
}

}  // namespace qor
