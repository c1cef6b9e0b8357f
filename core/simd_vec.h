// Vector pieces shared by every family's kernels: the buffer check that
// tells when a vector step gives the per-sample results, and on x86-64 the
// widening of dp pairs to doubles (the recombination (double) f + (double) r)
// and the canonical split of doubles back into pairs, for 4 samples (SSE2)
// and 8 samples (AVX2), and on arm64 the same for 4 samples (NEON). Each
// piece computes exactly what the scalar forms of core/dp.h compute, lane by
// lane: the conversions round by the same MXCSR (x86-64) or FPCR (arm64)
// mode as the scalar ones, so the bits agree with and without flush-to-zero.
// Pure and host-free. Which path runs is chosen in core/simd.h.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace qor {
namespace vec {

// ------------------------------------------------------------ buffers

// Whether a and b, each n samples of type T long (float, or Pd64's double),
// are the same buffer or do not meet.
template <class T>
inline bool same_or_apart(const T *a, const T *b, int n) {
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    const std::uintptr_t y = reinterpret_cast<std::uintptr_t>(b);
    const std::uintptr_t len = static_cast<std::uintptr_t>(n) * sizeof(T);
    return x == y || x + len <= y || y + len <= x;
}

// Whether a vector step, which reads all its inputs before it writes its
// outputs, gives the per-sample results for these buffers: every output is
// the same as, or apart from, every input and the other output. Forms for
// four inputs and two outputs, two inputs and two outputs, two inputs and one
// output.
template <class T>
inline bool vector_safe(const T *lf, const T *lr, const T *rf, const T *rr, const T *of,
                        const T *orr, int n) {
    return same_or_apart(of, orr, n) && same_or_apart(of, lf, n) && same_or_apart(of, lr, n) &&
           same_or_apart(of, rf, n) && same_or_apart(of, rr, n) && same_or_apart(orr, lf, n) &&
           same_or_apart(orr, lr, n) && same_or_apart(orr, rf, n) && same_or_apart(orr, rr, n);
}

template <class T>
inline bool vector_safe(const T *lf, const T *lr, const T *of, const T *orr, int n) {
    return same_or_apart(of, orr, n) && same_or_apart(of, lf, n) && same_or_apart(of, lr, n) &&
           same_or_apart(orr, lf, n) && same_or_apart(orr, lr, n);
}

template <class T>
inline bool vector_safe(const T *xf, const T *xr, const T *out, int n) {
    return same_or_apart(out, xf, n) && same_or_apart(out, xr, n);
}

#if defined(__x86_64__)

// ------------------------------------------------------------ SSE2

namespace sse2 {

// Pairs of 4 samples widened and summed: samples 0-1 and samples 2-3.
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

}  // namespace sse2

// ------------------------------------------------------------ AVX2

// Compiled for AVX2 whatever the build's target; called only when the
// processor has it (core/simd.h).
#define QOR_TARGET_AVX2 __attribute__((target("avx2")))
#define QOR_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
#define QOR_TARGET_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace avx2 {

// Pairs of 8 samples widened and summed: samples 0-3 and 4-7.
QOR_TARGET_AVX2 inline __m256d sum_lo(__m256 f, __m256 r) {
    return _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(f)),
                         _mm256_cvtps_pd(_mm256_castps256_ps128(r)));
}
QOR_TARGET_AVX2 inline __m256d sum_hi(__m256 f, __m256 r) {
    return _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)),
                         _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1)));
}

// The canonical split of 8 doubles (s0: samples 0-3, s1: samples 4-7),
// stored residual first, then float part.
QOR_TARGET_AVX2 inline void put_split8(float *of, float *orr, __m256d s0, __m256d s1) {
    const __m128 f0 = _mm256_cvtpd_ps(s0), f1 = _mm256_cvtpd_ps(s1);
    const __m128 e0 = _mm256_cvtpd_ps(_mm256_sub_pd(s0, _mm256_cvtps_pd(f0)));
    const __m128 e1 = _mm256_cvtpd_ps(_mm256_sub_pd(s1, _mm256_cvtps_pd(f1)));
    _mm256_storeu_ps(orr, _mm256_set_m128(e1, e0));
    _mm256_storeu_ps(of, _mm256_set_m128(f1, f0));
}

// Two 4-lane double masks (samples 0-3, 4-7) as one 8-lane float mask: the
// low half of each 64-bit lane, moved into sample order.
QOR_TARGET_AVX2 inline __m256 narrow_mask(__m256d m0, __m256d m1) {
    const __m256 s = _mm256_shuffle_ps(_mm256_castpd_ps(m0), _mm256_castpd_ps(m1), 0x88);
    // s holds samples 0 1 4 5 | 2 3 6 7 in 64-bit pieces 0 1 2 3.
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(s), _MM_SHUFFLE(3, 1, 2, 0)));
}

}  // namespace avx2

#endif  // __x86_64__

#if defined(__aarch64__)

// ------------------------------------------------------------ NEON (arm64)

// arm64's vector unit widens and narrows between floats and doubles two
// lanes at a time (fcvtl/fcvtl2, fcvtn/fcvtn2), by FPCR's rounding and
// flush-to-zero exactly as the scalar fcvt does.
namespace neon {

// Pairs of 4 samples widened and summed: samples 0-1 and samples 2-3.
inline float64x2_t sum_lo(float32x4_t f, float32x4_t r) {
    return vaddq_f64(vcvt_f64_f32(vget_low_f32(f)), vcvt_f64_f32(vget_low_f32(r)));
}
inline float64x2_t sum_hi(float32x4_t f, float32x4_t r) {
    return vaddq_f64(vcvt_high_f64_f32(f), vcvt_high_f64_f32(r));
}

// The canonical split of 4 doubles (s0: samples 0-1, s1: samples 2-3),
// stored residual first, then float part.
inline void put_split4(float *of, float *orr, float64x2_t s0, float64x2_t s1) {
    const float32x4_t f = vcvt_high_f32_f64(vcvt_f32_f64(s0), s1);
    const float64x2_t e0 = vsubq_f64(s0, vcvt_f64_f32(vget_low_f32(f)));
    const float64x2_t e1 = vsubq_f64(s1, vcvt_high_f64_f32(f));
    vst1q_f32(orr, vcvt_high_f32_f64(vcvt_f32_f64(e0), e1));
    vst1q_f32(of, f);
}

// Two 2-lane double masks as one 4-lane float mask (each 64-bit lane is all
// ones or all zeros, so its low half is its value).
inline uint32x4_t narrow_mask(uint64x2_t m0, uint64x2_t m1) {
    return vcombine_u32(vmovn_u64(m0), vmovn_u64(m1));
}

}  // namespace neon

#endif  // __aarch64__

}  // namespace vec
}  // namespace qor
