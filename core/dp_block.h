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

// Runs a per-sample computation over pair signals into a pair signal:
// y = step(x) (map_pairs) or y = step(x, c) (map_pairs2), with x and c the
// recombined input pairs, step called once per sample in sample order (it
// may keep a recursion's state), and the split of y written residual first.
// In Pd the pairs are widened and split 4 samples a step with SSE2 (except
// under QOR_DP_SIMD=scalar), all 4 samples' inputs read before their outputs
// are written; the same bits as the plain loop, whose order it keeps per
// sample.
template <class T, class Step>
inline void map_pairs_plain(const T *xf, const T *xr, T *of, T *orr, int n, Step &step) {
    for (int k = 0; k < n; ++k) {
        const double y = step(dp_sum(xf[k], xr[k]));
        const T f = dp_float_part<T>(y);
        orr[k] = dp_residual(y, f);
        of[k] = f;
    }
}

template <class T, class Step>
inline void map_pairs2_plain(const T *xf, const T *xr, const T *cf, const T *cr, T *of, T *orr,
                             int n, Step &step) {
    for (int k = 0; k < n; ++k) {
        const double y = step(dp_sum(xf[k], xr[k]), dp_sum(cf[k], cr[k]));
        const T f = dp_float_part<T>(y);
        orr[k] = dp_residual(y, f);
        of[k] = f;
    }
}

template <class Step>
inline void map_pairs(const float *xf, const float *xr, float *of, float *orr, int n, Step step) {
    int k = 0;
#if defined(__x86_64__)
    if (simd::current() != simd::path::scalar) {
        for (; k + 4 <= n; k += 4) {
            const __m128 a = _mm_loadu_ps(xf + k), b = _mm_loadu_ps(xr + k);
            const __m128d x01 = vec::sse2::sum_lo(a, b), x23 = vec::sse2::sum_hi(a, b);
            const double y0 = step(_mm_cvtsd_f64(x01));
            const double y1 = step(_mm_cvtsd_f64(_mm_unpackhi_pd(x01, x01)));
            const double y2 = step(_mm_cvtsd_f64(x23));
            const double y3 = step(_mm_cvtsd_f64(_mm_unpackhi_pd(x23, x23)));
            vec::sse2::put_split4(of + k, orr + k, _mm_set_pd(y1, y0), _mm_set_pd(y3, y2));
        }
    }
#endif
    map_pairs_plain(xf + k, xr + k, of + k, orr + k, n - k, step);
}

template <class Step>
inline void map_pairs2(const float *xf, const float *xr, const float *cf, const float *cr,
                       float *of, float *orr, int n, Step step) {
    int k = 0;
#if defined(__x86_64__)
    if (simd::current() != simd::path::scalar) {
        for (; k + 4 <= n; k += 4) {
            const __m128 a = _mm_loadu_ps(xf + k), b = _mm_loadu_ps(xr + k);
            const __m128 e = _mm_loadu_ps(cf + k), g = _mm_loadu_ps(cr + k);
            const __m128d x01 = vec::sse2::sum_lo(a, b), x23 = vec::sse2::sum_hi(a, b);
            const __m128d c01 = vec::sse2::sum_lo(e, g), c23 = vec::sse2::sum_hi(e, g);
            const double y0 = step(_mm_cvtsd_f64(x01), _mm_cvtsd_f64(c01));
            const double y1 = step(_mm_cvtsd_f64(_mm_unpackhi_pd(x01, x01)),
                                   _mm_cvtsd_f64(_mm_unpackhi_pd(c01, c01)));
            const double y2 = step(_mm_cvtsd_f64(x23), _mm_cvtsd_f64(c23));
            const double y3 = step(_mm_cvtsd_f64(_mm_unpackhi_pd(x23, x23)),
                                   _mm_cvtsd_f64(_mm_unpackhi_pd(c23, c23)));
            vec::sse2::put_split4(of + k, orr + k, _mm_set_pd(y1, y0), _mm_set_pd(y3, y2));
        }
    }
#endif
    map_pairs2_plain(xf + k, xr + k, cf + k, cr + k, of + k, orr + k, n - k, step);
}

template <class Step>
inline void map_pairs(const double *xf, const double *xr, double *of, double *orr, int n,
                      Step step) {
    map_pairs_plain(xf, xr, of, orr, n, step);
}

template <class Step>
inline void map_pairs2(const double *xf, const double *xr, const double *cf, const double *cr,
                       double *of, double *orr, int n, Step step) {
    map_pairs2_plain(xf, xr, cf, cr, of, orr, n, step);
}

}  // namespace blk
}  // namespace qor
