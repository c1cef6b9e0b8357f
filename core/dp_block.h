// Blocks of dp pairs to and from doubles: the recombination of a pair
// signal into a buffer of doubles, and the canonical split of a buffer of
// doubles into a pair signal, for kernels that compute a block in double
// between the two (the recursive filters). Each gives exactly what the
// per-sample forms of core/dp.h give, on every vector path (the conversions
// round by the same MXCSR mode as the scalar ones); the path is chosen in
// core/simd.h. Pure and host-free.
#pragma once

#include "dp.h"
#include "simd.h"
#include "simd_vec.h"

namespace qor {
namespace blk {

// The longest block the callers keep in doubles at once (on the stack).
constexpr int chunk = 64;

// out[k] = dp_sum(f[k], r[k]) for k < n.
template <class T>
inline void widen_plain(const T *f, const T *r, double *out, int n) {
    for (int k = 0; k < n; ++k) out[k] = dp_sum(f[k], r[k]);
}

// The split of y[k] into (of[k], orr[k]) for k < n, residual first.
template <class T>
inline void split_plain(const double *y, T *of, T *orr, int n) {
    for (int k = 0; k < n; ++k) {
        const T f = dp_float_part<T>(y[k]);
        orr[k] = dp_residual(y[k], f);
        of[k] = f;
    }
}

#if defined(__x86_64__)

namespace sse2 {
inline void widen(const float *f, const float *r, double *out, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 a = _mm_loadu_ps(f + k), b = _mm_loadu_ps(r + k);
        _mm_storeu_pd(out + k, vec::sse2::sum_lo(a, b));
        _mm_storeu_pd(out + k + 2, vec::sse2::sum_hi(a, b));
    }
    widen_plain(f + k, r + k, out + k, n - k);
}
inline void split(const double *y, float *of, float *orr, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4)
        vec::sse2::put_split4(of + k, orr + k, _mm_loadu_pd(y + k), _mm_loadu_pd(y + k + 2));
    split_plain(y + k, of + k, orr + k, n - k);
}
}  // namespace sse2

namespace x86_avx2 {
QOR_TARGET_AVX2 inline void widen(const float *f, const float *r, double *out, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 a = _mm256_loadu_ps(f + k), b = _mm256_loadu_ps(r + k);
        _mm256_storeu_pd(out + k, vec::avx2::sum_lo(a, b));
        _mm256_storeu_pd(out + k + 4, vec::avx2::sum_hi(a, b));
    }
    sse2::widen(f + k, r + k, out + k, n - k);
}
QOR_TARGET_AVX2 inline void split(const double *y, float *of, float *orr, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8)
        vec::avx2::put_split8(of + k, orr + k, _mm256_loadu_pd(y + k), _mm256_loadu_pd(y + k + 4));
    sse2::split(y + k, of + k, orr + k, n - k);
}
}  // namespace x86_avx2

#endif  // __x86_64__

// What the kernels call: in Pd the loop of the chosen path, in Pd64 (whose
// pair is the double and 0) the plain loops.
inline void widen(const float *f, const float *r, double *out, int n) {
#if defined(__x86_64__)
    using kernel = void (*)(const float *, const float *, double *, int);
    static constexpr simd::path_table<kernel> paths{widen_plain<float>, sse2::widen, x86_avx2::widen};
    paths.chosen()(f, r, out, n);
#else
    widen_plain(f, r, out, n);
#endif
}
inline void widen(const double *f, const double *r, double *out, int n) {
    widen_plain(f, r, out, n);
}

inline void split(const double *y, float *of, float *orr, int n) {
#if defined(__x86_64__)
    using kernel = void (*)(const double *, float *, float *, int);
    static constexpr simd::path_table<kernel> paths{split_plain<float>, sse2::split, x86_avx2::split};
    paths.chosen()(y, of, orr, n);
#else
    split_plain(y, of, orr, n);
#endif
}
inline void split(const double *y, double *of, double *orr, int n) { split_plain(y, of, orr, n); }

}  // namespace blk
}  // namespace qor
