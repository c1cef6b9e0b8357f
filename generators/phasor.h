// phasor~~: the block loop over the phase of core/phase.h, each wrapped
// phase sent as a dp pair. Pure and host-free, so the unit tests call it
// directly.
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "../core/phase.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {

inline double phase_itself(double phase) { return phase; }

// One block, the plain loop that every faster path is tested against: for
// each sample, read the frequency, output the wrapped phase as a dp pair
// (residual first), then advance by frequency x conv, where conv is the
// stored reciprocal of the sample rate (phase_pair_loop of core/phase.h).
// Returns the phase the next block starts from: the last wrapped phase plus
// the last increment, not wrapped again. The frequency sample k is read
// before output k is written, so freq may share a buffer with either output.
// T is the host's sample type (float in Pd, double in Pd64).
template <class T>
inline double phasor_run(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phase_pair_loop<phasor_wrap, phase_itself>(freq, out_f, out_r, n, phase, conv);
}

// The plain loop with the fast wrap. Portable; any buffers, as the plain
// loop.
template <class T>
inline double phasor_scalar(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phase_pair_loop<phasor_wrap_fast, phase_itself>(freq, out_f, out_r, n, phase, conv);
}

// The 128-bit vector steps, written once over an instruction set's words
// W (SSE2 on x86-64, NEON on arm64): W::V the 2-lane double, W::step the 8
// phases of a step of core/phase.h, W::put the split of 4 of them into
// float parts and residuals. A step that leaves [0, 1) is done again by
// phasor_scalar. A step reads its frequencies before it writes, and the
// sample-by-sample loop reads each frequency before it writes that sample's
// outputs: an output may be exactly the frequency buffer.
template <class W>
inline double phasor_steps128(const float *freq, float *out_f, float *out_r, int n, double phase,
                              double conv) {
    const typename W::V vconv = W::splat(conv);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        typename W::V w[4];
        if (W::step(freq + i, phase, vconv, w)) {
            W::put(out_f + i, out_r + i, w[0], w[1]);
            W::put(out_f + i + 4, out_r + i + 4, w[2], w[3]);
        } else {
            phase = phasor_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
        }
    }
    return phasor_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

#if defined(__x86_64__)

struct phasor_sse2_words {
    using V = __m128d;
    static V splat(double d) { return _mm_set1_pd(d); }
    static bool step(const float *freq, double &phase, V vconv, V w[4]) {
        return phase_step8_sse2(freq, phase, vconv, w);
    }
    static void put(float *of, float *orr, V a, V b) { vec::sse2::put_split4(of, orr, a, b); }
};

inline double phasor_sse2(const float *freq, float *out_f, float *out_r, int n, double phase,
                          double conv) {
    return phasor_steps128<phasor_sse2_words>(freq, out_f, out_r, n, phase, conv);
}

QOR_TARGET_AVX2 inline double phasor_avx2(const float *freq, float *out_f, float *out_r, int n,
                                   double phase, double conv) {
    const __m256d vconv = _mm256_set1_pd(conv);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256d w0, w1;
        if (phase_step8_avx2(freq + i, phase, vconv, w0, w1))
            vec::avx2::put_split8(out_f + i, out_r + i, w0, w1);
        else
            phase = phasor_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
    }
    return phasor_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

// Pd64's doubles: the phases of each step are the pair's float parts, the
// residuals 0 (stored first).
QOR_TARGET_AVX2 inline double phasor64_avx2(const double *freq, double *out_f, double *out_r,
                                            int n, double phase, double conv) {
    const __m256d vconv = _mm256_set1_pd(conv);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256d w0, w1;
        if (phase_step8_avx2(freq + i, phase, vconv, w0, w1)) {
            _mm256_storeu_pd(out_r + i, _mm256_setzero_pd());
            _mm256_storeu_pd(out_r + i + 4, _mm256_setzero_pd());
            _mm256_storeu_pd(out_f + i, w0);
            _mm256_storeu_pd(out_f + i + 4, w1);
        } else {
            phase = phasor_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
        }
    }
    return phasor_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

#endif  // __x86_64__

#if defined(__aarch64__)

struct phasor_neon_words {
    using V = float64x2_t;
    static V splat(double d) { return vdupq_n_f64(d); }
    static bool step(const float *freq, double &phase, V vconv, V w[4]) {
        return phase_step8_neon(freq, phase, vconv, w);
    }
    static void put(float *of, float *orr, V a, V b) { vec::neon::put_split4(of, orr, a, b); }
};

inline double phasor_neon(const float *freq, float *out_f, float *out_r, int n, double phase,
                          double conv) {
    return phasor_steps128<phasor_neon_words>(freq, out_f, out_r, n, phase, conv);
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

// Pd64's 64-bit samples, whose split is the phase itself and a zero
// residual: the AVX2 steps under the same buffer rule, else the plain loop
// with the fast wrap.
inline double phasor_fast(const double *freq, double *out_f, double *out_r, int n, double phase,
                          double conv) {
#if defined(__x86_64__)
    using kernel = double (*)(const double *, double *, double *, int, double, double);
    static constexpr simd::path_table<kernel> paths{phasor_scalar<double>, nullptr, phasor64_avx2};
    if (n >= 8 && vec::same_or_apart(out_f, out_r, n) && vec::same_or_apart(freq, out_f, n) &&
        vec::same_or_apart(freq, out_r, n))
        return paths.chosen()(freq, out_f, out_r, n, phase, conv);
#endif
    return phasor_scalar(freq, out_f, out_r, n, phase, conv);
}

}  // namespace qor
