// The double-precision phase of phasor~~, osc~~ and tabosc4~~: its wrap into
// [0, 1], the per-sample loop that accumulates it, and the vector step that
// forms 8 phases at a time. Each class maps the wrapped phase to its own
// output; the phase itself follows one rule. Pure and host-free.
#pragma once

#include <cmath>
#include <cstdint>

#include "dp.h"
#include "simd_vec.h"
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

// One block of the phase rule: for each sample, read the frequency, wrap the
// phase, hand the wrapped phase to put(k, phase) (which writes output k),
// then advance by frequency x conv, where conv is the stored reciprocal of
// the sample rate. Returns the phase the next block starts from: the last
// wrapped phase plus the last increment, not wrapped again. The frequency
// sample k is read before put writes output k, so the frequency buffer may
// be an output buffer. T is the host's sample type (float in Pd, double in
// Pd64).
template <double (*Wrap)(double), class T, class Put>
inline double phase_loop(const T *freq, int n, double phase, double conv, Put &&put) {
    for (int k = 0; k < n; ++k) {
        const double hz = static_cast<double>(freq[k]);
        phase = Wrap(phase);
        put(k, phase);
        phase = phase + hz * conv;
    }
    return phase;
}

// One block of a class whose output is Map of the wrapped phase, sent as its
// canonical split (residual first): the phase rule above, output k written
// after frequency k is read. Returns the next block's phase.
template <double (*Wrap)(double), double (*Map)(double), class T>
inline double phase_pair_loop(const T *freq, T *out_f, T *out_r, int n, double phase,
                              double conv) {
    return phase_loop<Wrap>(freq, n, phase, conv, [=](int k, double wrapped) {
        const auto p = dp_split<T>(Map(wrapped));
        out_r[k] = p.r;
        out_f[k] = p.f;
    });
}

// The wrapped phases of n samples into out (out[k] the phase sample k is
// made from), as phase_loop forms them; returns the next phase.
template <class T>
inline double phase_walk(const T *freq, int n, double phase, double conv, double *out) {
    return phase_loop<phasor_wrap_fast>(freq, n, phase, conv, [=](int k, double w) { out[k] = w; });
}

#if defined(__x86_64__)

// The vector paths take a block in steps of 8 samples. The increments
// (frequency widened to double, times conv) are formed in vector lanes; the
// phases follow one after the other as the order requires, each the one
// before plus its increment, without the wrap; then, if all 8 phases lie in
// [0, 1), where the wrap gives the phase itself, they are the wrapped phases
// of the 8 samples, and the phase after the step is the last one plus its
// increment, as in the plain loop. A step where any phase lies outside (a
// wrap, a negative phase, NaN) is done again by the caller, sample by
// sample, from the phase it started with. So the phase's loop-carried
// dependency is one addition per sample; the range test and the output run
// beside it. Each lane does what the plain loop does for its sample, so the
// bits are the same. A step reads its 8 frequencies before anything is
// written.

// Whether both lanes lie in [0, 1): the high word of the double's bits,
// compared without sign, is below that of 1.0. Negative values (-0.0
// included), 1.0 and above, infinities and NaN all fail.
inline __m128i phase_unit_hi_sse2(__m128d w01, __m128d w23) {
    const __m128 hi = _mm_shuffle_ps(_mm_castpd_ps(w01), _mm_castpd_ps(w23), _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i limit = _mm_set1_epi32(static_cast<int>(0x3FF00000u ^ 0x80000000u));
    return _mm_cmplt_epi32(_mm_xor_si128(_mm_castps_si128(hi), flip), limit);
}

// The 8 phases of a step from freq[0..7] (w[0]: samples 0-1, ... w[3]:
// samples 6-7). True, with phase advanced past the step, when all lie in
// [0, 1); false, with phase unchanged, otherwise.
inline bool phase_step8_sse2(const float *freq, double &phase, __m128d vconv, __m128d w[4]) {
    const __m128 hz0 = _mm_loadu_ps(freq), hz1 = _mm_loadu_ps(freq + 4);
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
    w[0] = _mm_set_pd(p1, p0);
    w[1] = _mm_set_pd(p3, p2);
    w[2] = _mm_set_pd(p5, p4);
    w[3] = _mm_set_pd(p7, p6);
    const __m128i unit = _mm_and_si128(phase_unit_hi_sse2(w[0], w[1]), phase_unit_hi_sse2(w[2], w[3]));
    if (__builtin_expect(_mm_movemask_epi8(unit) == 0xFFFF, 1)) {
        phase = p8;
        return true;
    }
    return false;
}

// The same step in AVX2 lanes (w0: samples 0-3, w1: samples 4-7), from the
// increments of the 8 samples. Here -0.0 passes the range test: it is its
// own wrap.
QOR_TARGET_AVX2 inline bool phase_chain8_avx2(double &phase, __m256d inc0, __m256d inc1,
                                              __m256d &w0, __m256d &w1) {
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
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
    w0 = _mm256_set_pd(p3, p2, p1, p0);
    w1 = _mm256_set_pd(p7, p6, p5, p4);
    // Ordered comparisons: false for NaN.
    const __m256d unit = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(w0, zero, _CMP_GE_OQ), _mm256_cmp_pd(w0, one, _CMP_LT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(w1, zero, _CMP_GE_OQ), _mm256_cmp_pd(w1, one, _CMP_LT_OQ)));
    if (__builtin_expect(_mm256_movemask_pd(unit) == 15, 1)) {
        phase = p8;
        return true;
    }
    return false;
}

// The step from 8 float frequencies (Pd) or 8 double ones (Pd64).
QOR_TARGET_AVX2 inline bool phase_step8_avx2(const float *freq, double &phase, __m256d vconv,
                                             __m256d &w0, __m256d &w1) {
    const __m256 hz = _mm256_loadu_ps(freq);
    const __m256d inc0 = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(hz)), vconv);
    const __m256d inc1 = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(hz, 1)), vconv);
    return phase_chain8_avx2(phase, inc0, inc1, w0, w1);
}

QOR_TARGET_AVX2 inline bool phase_step8_avx2(const double *freq, double &phase, __m256d vconv,
                                             __m256d &w0, __m256d &w1) {
    const __m256d inc0 = _mm256_mul_pd(_mm256_loadu_pd(freq), vconv);
    const __m256d inc1 = _mm256_mul_pd(_mm256_loadu_pd(freq + 4), vconv);
    return phase_chain8_avx2(phase, inc0, inc1, w0, w1);
}

// The 8 phases of a step: from phase_step8_avx2 where all lie in [0, 1)
// (unit), else walked one by one with the plain loop's wrap (phase_walk).
// Either way phase becomes the next step's.
struct phase8 {
    __m256d w0, w1;  // samples 0-3, 4-7
    bool unit;       // all 8 in [0, 1): each is its own wrap
};

template <class T>
QOR_TARGET_AVX2 inline phase8 phases8_avx2(const T *freq, double &phase, double conv,
                                           __m256d vconv) {
    phase8 s;
    s.unit = phase_step8_avx2(freq, phase, vconv, s.w0, s.w1);
    if (!s.unit) {
        alignas(32) double w[8];
        phase = phase_walk(freq, 8, phase, conv, w);
        s.w0 = _mm256_load_pd(w);
        s.w1 = _mm256_load_pd(w + 4);
    }
    return s;
}

#endif  // __x86_64__

#if defined(__aarch64__)

// arm64's NEON step: the scheme of phase_step8_sse2, the increments in
// 2-lane doubles (w[0]: samples 0-1, ... w[3]: samples 6-7), the phases one
// after the other. The range test is two ordered comparisons, false for NaN;
// -0.0 passes, and is its own wrap. True, with phase advanced past the step,
// when all 8 lie in [0, 1); false, with phase unchanged, otherwise.
inline bool phase_step8_neon(const float *freq, double &phase, float64x2_t vconv, float64x2_t w[4]) {
    const float32x4_t hz0 = vld1q_f32(freq), hz1 = vld1q_f32(freq + 4);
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
    w[0] = vcombine_f64(vdup_n_f64(p0), vdup_n_f64(p1));
    w[1] = vcombine_f64(vdup_n_f64(p2), vdup_n_f64(p3));
    w[2] = vcombine_f64(vdup_n_f64(p4), vdup_n_f64(p5));
    w[3] = vcombine_f64(vdup_n_f64(p6), vdup_n_f64(p7));
    const float64x2_t one = vdupq_n_f64(1.0);
    auto unit = [one](float64x2_t v) { return vandq_u64(vcgezq_f64(v), vcltq_f64(v, one)); };
    const uint64x2_t all = vandq_u64(vandq_u64(unit(w[0]), unit(w[1])), vandq_u64(unit(w[2]), unit(w[3])));
    if (__builtin_expect((vgetq_lane_u64(all, 0) & vgetq_lane_u64(all, 1)) != 0, 1)) {
        phase = p8;
        return true;
    }
    return false;
}

#endif  // __aarch64__

}  // namespace qor
