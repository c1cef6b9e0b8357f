// samphold~~: sample a dp signal when a dp control falls. Pure and
// host-free, so the unit tests call it directly.
#pragma once

#include "../core/dp.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {

// What a bare "reset" stores as the last control value: 1e20 as the host's
// float, so that the next control sample below it counts as a fall. In Pd the
// float nearest 1e20 (100000002004087734272 as a double); in Pd64 the double
// 1e20 itself, as Pd64's samphold~ stores.
template <class T>
constexpr T samphold_reset_default_of = static_cast<T>(1e20);
constexpr float samphold_reset_default = samphold_reset_default_of<float>;

// A fall is a strict drop of the recombined control; never with NaN.
inline bool samphold_falls(double previous, double control) { return previous > control; }

struct samphold_state {
    double last_control;  // control value of the last sample processed
    double held;          // value being held
};

// One block: the plain per-sample loop, the reference every faster path is
// tested against. The signal is read only at the samples where the control
// falls; all inputs at k are read before the outputs at k are written, so
// any input may share a buffer with an output.
// T is the host's sample type (float in Pd, double in Pd64).
template <class T>
inline void samphold_run(const T *sig_f, const T *sig_r, const T *ctl_f, const T *ctl_r,
                         T *out_f, T *out_r, int n, samphold_state &state) {
    double prev = state.last_control;
    double held = state.held;
    for (int k = 0; k < n; ++k) {
        const double c = dp_sum(ctl_f[k], ctl_r[k]);
        if (samphold_falls(prev, c)) held = dp_sum(sig_f[k], sig_r[k]);
        const auto p = dp_split<T>(held);
        out_r[k] = p.r;
        out_f[k] = p.f;
        prev = c;
    }
    state.last_control = prev;
    state.held = held;
}

// The same block loop with the split of the held value made once per fall
// instead of once per sample (it is the same double, so the same floats).
// Portable; any buffers, as the plain loop.
template <class T>
inline void samphold_scalar(const T *sig_f, const T *sig_r, const T *ctl_f, const T *ctl_r,
                            T *out_f, T *out_r, int n, samphold_state &state) {
    double prev = state.last_control;
    double held = state.held;
    auto p = dp_split<T>(held);
    for (int k = 0; k < n; ++k) {
        const double c = dp_sum(ctl_f[k], ctl_r[k]);
        if (samphold_falls(prev, c)) {
            held = dp_sum(sig_f[k], sig_r[k]);
            p = dp_split<T>(held);
        }
        out_r[k] = p.r;
        out_f[k] = p.f;
        prev = c;
    }
    state.last_control = prev;
    state.held = held;
}

#if defined(__x86_64__)

// The vector loops compare a step of controls at once, each against the one
// before it (the last of the previous step, or the stored last control, for
// the first lane): the same ordered double comparison as samphold_falls. A
// step without a fall writes the held value's split into every lane; a step
// with one runs its samples through the per-sample loop. A step reads its
// controls before it writes, and the per-sample loop reads each sample's
// inputs before it writes its outputs: outputs may be exactly input buffers.

inline void samphold_sse2(const float *sig_f, const float *sig_r, const float *ctl_f,
                          const float *ctl_r, float *out_f, float *out_r, int n,
                          samphold_state &state) {
    dp_pair p = dp_split(state.held);
    __m128 vf = _mm_set1_ps(p.f), vr = _mm_set1_ps(p.r);
    __m128d last = _mm_set1_pd(state.last_control);  // lane 1: the control before the step
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_loadu_ps(ctl_f + i), b = _mm_loadu_ps(ctl_r + i);
        const __m128d c01 = vec::sse2::sum_lo(a, b), c23 = vec::sse2::sum_hi(a, b);
        const __m128d p01 = _mm_shuffle_pd(last, c01, 1);  // control before each lane
        const __m128d p23 = _mm_shuffle_pd(c01, c23, 1);
        const __m128d falls = _mm_or_pd(_mm_cmpgt_pd(p01, c01), _mm_cmpgt_pd(p23, c23));
        if (_mm_movemask_pd(falls) != 0) {
            state.last_control = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
            samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, 4,
                            state);
            p = dp_split(state.held);
            vf = _mm_set1_ps(p.f);
            vr = _mm_set1_ps(p.r);
        } else {
            _mm_storeu_ps(out_r + i, vr);
            _mm_storeu_ps(out_f + i, vf);
        }
        last = c23;
    }
    state.last_control = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
    samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, n - i,
                    state);
}

QOR_TARGET_AVX2 inline void samphold_avx2(const float *sig_f, const float *sig_r, const float *ctl_f,
                                   const float *ctl_r, float *out_f, float *out_r, int n,
                                   samphold_state &state) {
    dp_pair p = dp_split(state.held);
    __m256 vf = _mm256_set1_ps(p.f), vr = _mm256_set1_ps(p.r);
    // Lane 0: the control before the step; the other lanes are not used.
    __m256d before = _mm256_set1_pd(state.last_control);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(ctl_f + i), b = _mm256_loadu_ps(ctl_r + i);
        const __m256d c0 = vec::avx2::sum_lo(a, b), c1 = vec::avx2::sum_hi(a, b);
        // Each lane moved up by one: lanes 3 0 1 2.
        const __m256d r0 = _mm256_permute4x64_pd(c0, _MM_SHUFFLE(2, 1, 0, 3));
        const __m256d r1 = _mm256_permute4x64_pd(c1, _MM_SHUFFLE(2, 1, 0, 3));
        const __m256d p0 = _mm256_blend_pd(r0, before, 1);  // control before each lane
        const __m256d p1 = _mm256_blend_pd(r1, r0, 1);
        const __m256d falls = _mm256_or_pd(_mm256_cmp_pd(p0, c0, _CMP_GT_OQ),
                                           _mm256_cmp_pd(p1, c1, _CMP_GT_OQ));
        if (_mm256_movemask_pd(falls) != 0) {
            state.last_control = _mm256_cvtsd_f64(before);
            samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, 8,
                            state);
            p = dp_split(state.held);
            vf = _mm256_set1_ps(p.f);
            vr = _mm256_set1_ps(p.r);
        } else {
            _mm256_storeu_ps(out_r + i, vr);
            _mm256_storeu_ps(out_f + i, vf);
        }
        before = r1;
    }
    state.last_control = _mm256_cvtsd_f64(before);
    if (i < n)
        samphold_sse2(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, n - i,
                      state);
}

// Pd64's doubles: the same scheme, 2 (SSE2) or 4 (AVX2) controls a step;
// a held value's split is (held, 0).
inline void samphold_sse2(const double *sig_f, const double *sig_r, const double *ctl_f,
                          const double *ctl_r, double *out_f, double *out_r, int n,
                          samphold_state &state) {
    __m128d vf = _mm_set1_pd(state.held);
    const __m128d zero = _mm_setzero_pd();
    __m128d last = _mm_set1_pd(state.last_control);  // lane 1: the control before the step
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d c = _mm_add_pd(_mm_loadu_pd(ctl_f + i), _mm_loadu_pd(ctl_r + i));
        const __m128d before = _mm_shuffle_pd(last, c, 1);  // control before each lane
        if (_mm_movemask_pd(_mm_cmpgt_pd(before, c)) != 0) {
            state.last_control = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
            samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, 2,
                            state);
            vf = _mm_set1_pd(state.held);
        } else {
            _mm_storeu_pd(out_r + i, zero);
            _mm_storeu_pd(out_f + i, vf);
        }
        last = c;
    }
    state.last_control = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
    samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, n - i,
                    state);
}

QOR_TARGET_AVX2 inline void samphold_avx2(const double *sig_f, const double *sig_r,
                                          const double *ctl_f, const double *ctl_r,
                                          double *out_f, double *out_r, int n,
                                          samphold_state &state) {
    __m256d vf = _mm256_set1_pd(state.held);
    const __m256d zero = _mm256_setzero_pd();
    // Lane 0: the control before the step; the other lanes are not used.
    __m256d before = _mm256_set1_pd(state.last_control);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d c = _mm256_add_pd(_mm256_loadu_pd(ctl_f + i), _mm256_loadu_pd(ctl_r + i));
        // Each lane moved up by one: lanes 3 0 1 2.
        const __m256d r = _mm256_permute4x64_pd(c, _MM_SHUFFLE(2, 1, 0, 3));
        const __m256d p = _mm256_blend_pd(r, before, 1);  // control before each lane
        if (_mm256_movemask_pd(_mm256_cmp_pd(p, c, _CMP_GT_OQ)) != 0) {
            state.last_control = _mm256_cvtsd_f64(before);
            samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, 4,
                            state);
            vf = _mm256_set1_pd(state.held);
        } else {
            _mm256_storeu_pd(out_r + i, zero);
            _mm256_storeu_pd(out_f + i, vf);
        }
        before = r;
    }
    state.last_control = _mm256_cvtsd_f64(before);
    if (i < n)
        samphold_sse2(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, n - i,
                      state);
}

#endif  // __x86_64__

#if defined(__aarch64__)

// arm64's NEON loops: the scheme of the SSE2 ones, 4 floats or 2 doubles a
// step (vextq lines up the control before each lane, an ordered compare
// finds a fall).
inline bool any_lane(uint64x2_t m) { return (vgetq_lane_u64(m, 0) | vgetq_lane_u64(m, 1)) != 0; }

inline void samphold_neon(const float *sig_f, const float *sig_r, const float *ctl_f,
                          const float *ctl_r, float *out_f, float *out_r, int n,
                          samphold_state &state) {
    dp_pair p = dp_split(state.held);
    float32x4_t vf = vdupq_n_f32(p.f), vr = vdupq_n_f32(p.r);
    float64x2_t last = vdupq_n_f64(state.last_control);  // lane 1: the control before the step
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const float32x4_t a = vld1q_f32(ctl_f + i), b = vld1q_f32(ctl_r + i);
        const float64x2_t c01 = vec::neon::sum_lo(a, b), c23 = vec::neon::sum_hi(a, b);
        const float64x2_t p01 = vextq_f64(last, c01, 1);  // control before each lane
        const float64x2_t p23 = vextq_f64(c01, c23, 1);
        if (any_lane(vorrq_u64(vcgtq_f64(p01, c01), vcgtq_f64(p23, c23)))) {
            state.last_control = vgetq_lane_f64(last, 1);
            samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, 4,
                            state);
            p = dp_split(state.held);
            vf = vdupq_n_f32(p.f);
            vr = vdupq_n_f32(p.r);
        } else {
            vst1q_f32(out_r + i, vr);
            vst1q_f32(out_f + i, vf);
        }
        last = c23;
    }
    state.last_control = vgetq_lane_f64(last, 1);
    samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, n - i,
                    state);
}

inline void samphold_neon(const double *sig_f, const double *sig_r, const double *ctl_f,
                          const double *ctl_r, double *out_f, double *out_r, int n,
                          samphold_state &state) {
    float64x2_t vf = vdupq_n_f64(state.held);
    const float64x2_t zero = vdupq_n_f64(0.0);
    float64x2_t last = vdupq_n_f64(state.last_control);  // lane 1: the control before the step
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const float64x2_t c = vaddq_f64(vld1q_f64(ctl_f + i), vld1q_f64(ctl_r + i));
        const float64x2_t before = vextq_f64(last, c, 1);  // control before each lane
        if (any_lane(vcgtq_f64(before, c))) {
            state.last_control = vgetq_lane_f64(last, 1);
            samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, 2,
                            state);
            vf = vdupq_n_f64(state.held);
        } else {
            vst1q_f64(out_r + i, zero);
            vst1q_f64(out_f + i, vf);
        }
        last = c;
    }
    state.last_control = vgetq_lane_f64(last, 1);
    samphold_scalar(sig_f + i, sig_r + i, ctl_f + i, ctl_r + i, out_f + i, out_r + i, n - i,
                    state);
}

#endif  // __aarch64__

// What the perform routine runs: the loop of the chosen path when no output
// overlaps an input or the other output other than exactly, the per-sample
// loop otherwise. Every path gives the same bits and the same state.
inline void samphold_fast(const float *sig_f, const float *sig_r, const float *ctl_f,
                          const float *ctl_r, float *out_f, float *out_r, int n,
                          samphold_state &state) {
    using kernel = void (*)(const float *, const float *, const float *, const float *, float *,
                            float *, int, samphold_state &);
#if defined(__x86_64__)
    static constexpr simd::path_table<kernel> paths{samphold_scalar<float>, samphold_sse2,
                                                    samphold_avx2};
#elif defined(__aarch64__)
    static constexpr simd::path_table<kernel> paths{samphold_scalar<float>, samphold_neon};
#else
    static constexpr simd::path_table<kernel> paths{samphold_scalar<float>};
#endif
    if (n >= 4 && vec::vector_safe(sig_f, sig_r, ctl_f, ctl_r, out_f, out_r, n)) {
        paths.chosen()(sig_f, sig_r, ctl_f, ctl_r, out_f, out_r, n, state);
        return;
    }
    samphold_scalar(sig_f, sig_r, ctl_f, ctl_r, out_f, out_r, n, state);
}

// Pd64's 64-bit samples, the same way.
inline void samphold_fast(const double *sig_f, const double *sig_r, const double *ctl_f,
                          const double *ctl_r, double *out_f, double *out_r, int n,
                          samphold_state &state) {
    using kernel = void (*)(const double *, const double *, const double *, const double *,
                            double *, double *, int, samphold_state &);
#if defined(__x86_64__)
    static constexpr simd::path_table<kernel> paths{samphold_scalar<double>, samphold_sse2,
                                                    samphold_avx2};
#elif defined(__aarch64__)
    static constexpr simd::path_table<kernel> paths{samphold_scalar<double>, samphold_neon};
#else
    static constexpr simd::path_table<kernel> paths{samphold_scalar<double>};
#endif
    if (n >= 4 && vec::vector_safe(sig_f, sig_r, ctl_f, ctl_r, out_f, out_r, n)) {
        paths.chosen()(sig_f, sig_r, ctl_f, ctl_r, out_f, out_r, n, state);
        return;
    }
    samphold_scalar(sig_f, sig_r, ctl_f, ctl_r, out_f, out_r, n, state);
}

}  // namespace qor
