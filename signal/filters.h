// The recursive filters rpole~~ rzero~~ rzero_rev~~ lop~~ hip~~ bp~~
// biquad~~: their coefficient formulas and recursions, written in the order
// of operations of Pd 0.55's own rpole~ rzero~ rzero_rev~ lop~ hip~ bp~ and
// biquad~ (d_filter.c), with the same constants and clipping, but with the
// input pair recombined, the coefficients and the state in double and the
// output sent as the canonical split of the double result.
//
// Every block loop reads the inputs at index k before it writes the residual
// output and then the float-part output at k, so an output may be the same
// buffer as an input. The recursive loops run one recursion step per sample
// through blk::map_pairs (core/dp_block.h), which widens and splits the pairs
// a few samples at a time around it; rzero~ and rzero_rev~, which have no
// recursion, work in pieces of at most blk::chunk samples, recombined and
// split a vector at a time, having read all of a piece's inputs before they
// write its outputs. T is the host's sample type: float in Pd, double in
// Pd64, where the split of d is (d, 0) and these loops compute exactly what
// Pd64's own objects compute (bp~ and biquad~ there are compiled with
// reassociation, and agree to within rounding).
//
// The reset rule is Pd64's: where vanilla flushes its state with
// PD_BIGORSMALL, the double state is set to 0 when its exponent leaves the
// range Pd64 keeps (dp_flushed, core/dp.h), which NaN and the infinities
// always do; rpole~~ lop~~ hip~~ bp~~ at the end of each block, biquad~~ at
// every sample. rzero~~ and rzero_rev~~ keep the last input, which the next
// input replaces, and flush nothing, as vanilla.
//
// Pure and host-free: the perform routines and the unit tests call these.
#pragma once

#include <algorithm>

#include "../core/dp.h"
#include "../core/dp_block.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {
namespace filt {


// ------------------------------------------------------------ raw filters

// rpole~: y = coef * last + x, and y is the new state.
struct rpole_op {
    static constexpr bool flushes = true;
    static constexpr bool recursive = true;
    static double step(double &last, double x, double coef) {
        last = coef * last + x;
        return last;
    }
};

// rzero~: y = x - coef * last; the state is the input. vec: the same for 4
// samples, p holding the input before each.
struct rzero_op {
    static constexpr bool flushes = false;
    static constexpr bool recursive = false;
    static double step(double &last, double x, double coef) {
        const double y = x - coef * last;
        last = x;
        return y;
    }
#if defined(__x86_64__)
    QOR_TARGET_AVX2 static __m256d vec(__m256d p, __m256d x, __m256d coef) {
        return _mm256_sub_pd(x, _mm256_mul_pd(coef, p));
    }
#endif
};

// rzero_rev~: y = last - coef * x; the state is the input.
struct rzero_rev_op {
    static constexpr bool flushes = false;
    static constexpr bool recursive = false;
    static double step(double &last, double x, double coef) {
        const double y = last - coef * x;
        last = x;
        return y;
    }
#if defined(__x86_64__)
    QOR_TARGET_AVX2 static __m256d vec(__m256d p, __m256d x, __m256d coef) {
        return _mm256_sub_pd(p, _mm256_mul_pd(coef, x));
    }
#endif
};

// The zero filters have no recursion: the state is the input before, so a
// piece of the block is one vector loop; x[0] is the input before the piece.
template <class Op, class T>
inline double zero_run(const T *xf, const T *xr, const T *cf, const T *cr, T *of, T *orr, int n,
                       double last) {
    double x[blk::chunk + 1], c[blk::chunk], y[blk::chunk];
    for (int j = 0; j < n; j += blk::chunk) {
        const int m = std::min(blk::chunk, n - j);
        blk::widen(xf + j, xr + j, x + 1, m);
        blk::widen(cf + j, cr + j, c, m);
        x[0] = last;
        for (int k = 0; k < m; ++k) {
            double before = x[k];
            y[k] = Op::step(before, x[k + 1], c[k]);
        }
        last = x[m];
        blk::split(y, of + j, orr + j, m);
    }
    return last;
}

#if defined(__x86_64__)
namespace x86_avx2 {
// The same, 8 samples a step in registers: each step reads its 8 inputs
// before it writes its outputs, and keeps its last input for the next.
template <class Op>
QOR_TARGET_AVX2 inline double zero_run(const float *xf, const float *xr, const float *cf,
                                       const float *cr, float *of, float *orr, int n,
                                       double last) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 a = _mm256_loadu_ps(xf + k), b = _mm256_loadu_ps(xr + k);
        const __m256 e = _mm256_loadu_ps(cf + k), g = _mm256_loadu_ps(cr + k);
        const __m256d x0 = vec::avx2::sum_lo(a, b), x1 = vec::avx2::sum_hi(a, b);
        const __m256d c0 = vec::avx2::sum_lo(e, g), c1 = vec::avx2::sum_hi(e, g);
        // Each lane's input before: rotated one lane up, the first from before.
        const __m256d r0 = _mm256_permute4x64_pd(x0, _MM_SHUFFLE(2, 1, 0, 3));
        const __m256d r1 = _mm256_permute4x64_pd(x1, _MM_SHUFFLE(2, 1, 0, 3));
        const __m256d p0 = _mm256_blend_pd(r0, _mm256_set1_pd(last), 1);
        const __m256d p1 = _mm256_blend_pd(r1, r0, 1);
        vec::avx2::put_split8(of + k, orr + k, Op::vec(p0, x0, c0), Op::vec(p1, x1, c1));
        last = _mm256_cvtsd_f64(r1);
    }
    return qor::filt::zero_run<Op>(xf + k, xr + k, cf + k, cr + k, of + k, orr + k, n - k, last);
}
}  // namespace x86_avx2
#endif

template <class Op>
inline double zero_fast(const float *xf, const float *xr, const float *cf, const float *cr,
                        float *of, float *orr, int n, double last) {
#if defined(__x86_64__)
    using kernel = double (*)(const float *, const float *, const float *, const float *, float *,
                              float *, int, double);
    static constexpr simd::path_table<kernel> paths{zero_run<Op, float>, nullptr,
                                                    x86_avx2::zero_run<Op>};
    return paths.chosen()(xf, xr, cf, cr, of, orr, n, last);
#else
    return zero_run<Op, float>(xf, xr, cf, cr, of, orr, n, last);
#endif
}

template <class Op>
inline double zero_fast(const double *xf, const double *xr, const double *cf, const double *cr,
                        double *of, double *orr, int n, double last) {
    return zero_run<Op, double>(xf, xr, cf, cr, of, orr, n, last);
}

// One block of a raw filter: the input pair (xf, xr) and the coefficient
// pair (cf, cr), both signals. Returns the state for the next block.
template <class Op, class T>
inline double raw_run(const T *xf, const T *xr, const T *cf, const T *cr, T *of, T *orr, int n,
                      double last) {
    if constexpr (Op::recursive) {
        blk::map_pairs2(xf, xr, cf, cr, of, orr, n,
                        [&last](double x, double coef) { return Op::step(last, x, coef); });
    } else {
        last = zero_fast<Op>(xf, xr, cf, cr, of, orr, n, last);
    }
    return Op::flushes ? dp_flushed(last) : last;
}

// ------------------------------------------------------------ lop~

// Hz to lop~'s coefficient: (2 * 3.14159) / sample rate, computed once per
// DSP chain.
inline double lop_conversion(double sr) { return (2 * 3.14159) / sr; }

// The coefficient of a cutoff in Hz, clipped to [0, 1] (NaN stays NaN).
inline double lop_coefficient(double hz, double conversion) {
    double coef = hz * conversion;
    if (coef > 1)
        coef = 1;
    else if (coef < 0)
        coef = 0;
    return coef;
}

// One block of lop~: the cutoff as a signal of Hz, one coefficient per
// sample; y = coef * x + (1 - coef) * last.
// The coefficient is computed again only where the cutoff's sample differs
// from the one before (as bits: the same cutoff gives the same coefficient).
template <class T>
inline double lop_run(const T *xf, const T *xr, const T *hz, T *of, T *orr, int n, double last,
                      double conversion) {
    if (n <= 0) return dp_flushed(last);
    T h = hz[0];
    double coef = lop_coefficient(static_cast<double>(h), conversion);
    int k = 0;
    blk::map_pairs(xf, xr, of, orr, n, [&](double x) {
        if (!dp_same_bits(hz[k], h)) {
            h = hz[k];
            coef = lop_coefficient(static_cast<double>(h), conversion);
        }
        ++k;
        last = coef * x + (1.0 - coef) * last;
        return last;
    });
    return dp_flushed(last);
}

// ------------------------------------------------------------ hip~

// The cutoff hip~ keeps: below 0 is 0 (NaN stays NaN).
inline double hip_cutoff(double hz) { return hz < 0 ? 0 : hz; }

// Its coefficient at a sample rate, clipped to [0, 1] (NaN stays NaN).
inline double hip_coefficient(double hz, double sr) {
    double coef = 1 - hz * (2 * 3.14159) / sr;
    if (coef < 0)
        coef = 0;
    else if (coef > 1)
        coef = 1;
    return coef;
}

// One block of hip~: below 1 (Pd 0.44 and later), w = x + coef * last and
// y = (0.5 * (1 + coef)) * (w - last); otherwise (1, or NaN) the input passes
// and the state is 0.
template <class T>
inline double hip_run(const T *xf, const T *xr, T *of, T *orr, int n, double last, double coef) {
    if (coef < 1) {
        const double normal = 0.5 * (1 + coef);
        blk::map_pairs(xf, xr, of, orr, n, [&](double x) {
            const double w = x + coef * last;
            const double y = normal * (w - last);
            last = w;
            return y;
        });
        return dp_flushed(last);
    }
    blk::map_pairs(xf, xr, of, orr, n, [](double x) { return x; });
    return 0;
}

// ------------------------------------------------------------ bp~

struct bp_coefs {
    double coef1 = 0, coef2 = 0, gain = 0;
};

// bp~'s cosine: its Taylor polynomial on [-pi/2, pi/2] (the bounds and
// constants as bp~ writes them, single-precision literals), 0 outside.
inline double bp_qcos(double f) {
    if (f >= -(0.5f * 3.14159f) && f <= 0.5f * 3.14159f) {
        const double g = f * f;
        return ((g * g * g * (-1.0f / 720.0f) + g * g * (1.0f / 24.0f)) - g * 0.5) + 1;
    }
    return 0;
}

// The centre frequency and q bp~ keeps: below 0.001 Hz (not NaN) is 10, a q
// below 0 is 0.
inline double bp_frequency(double f) { return f < 0.001 ? 10 : f; }
inline double bp_q(double q) { return q < 0 ? 0 : q; }

// The coefficients of a kept frequency and q at a sample rate.
inline bp_coefs bp_coefficients(double f, double q, double sr) {
    const double omega = f * (2.0f * 3.14159f) / sr;
    double oneminusr = q < 0.001 ? 1.0f : omega / q;
    if (oneminusr > 1.0f) oneminusr = 1.0f;
    const double r = 1.0f - oneminusr;
    bp_coefs c;
    c.coef1 = 2.0f * bp_qcos(omega) * r;
    c.coef2 = -r * r;
    c.gain = 2 * oneminusr * (oneminusr + r * omega);
    return c;
}

struct state2 {
    double last = 0, prev = 0;
};

// One block of bp~: w = x + coef1 * last + coef2 * prev, y = gain * w.
template <class T>
inline void bp_run(const T *xf, const T *xr, T *of, T *orr, int n, state2 &s, const bp_coefs &c) {
    double last = s.last, prev = s.prev;
    blk::map_pairs(xf, xr, of, orr, n, [&](double x) {
        const double w = x + c.coef1 * last + c.coef2 * prev;
        prev = last;
        last = w;
        return c.gain * w;
    });
    s.last = dp_flushed(last);
    s.prev = dp_flushed(prev);
}

// ------------------------------------------------------------ biquad~

struct biquad_coefs {
    double fb1 = 0, fb2 = 0, ff1 = 0, ff2 = 0, ff3 = 0;
};

// biquad~'s stability check: coefficients whose poles may lie outside the
// unit circle (and any NaN among fb1 and fb2) are all set to 0.
inline biquad_coefs biquad_checked(biquad_coefs c) {
    const double discriminant = c.fb1 * c.fb1 + 4 * c.fb2;
    if (discriminant < 0) {
        // complex poles, conjugates: their product -fb2 is at most 1
        if (c.fb2 >= -1.0f) return c;
    } else if (c.fb1 <= 2.0f && c.fb1 >= -2.0f && 1.0f - c.fb1 - c.fb2 >= 0 &&
               1.0f + c.fb1 - c.fb2 >= 0) {
        // real poles, both in [-1, 1]
        return c;
    }
    return biquad_coefs{};
}

// One block of biquad~: w = x + fb1 * last + fb2 * prev, reset to 0 at once
// where Pd64 would reset it, and y = ff1 * w + ff2 * last + ff3 * prev.
template <class T>
inline void biquad_run(const T *xf, const T *xr, T *of, T *orr, int n, state2 &s,
                       const biquad_coefs &c) {
    double last = s.last, prev = s.prev;
    blk::map_pairs(xf, xr, of, orr, n, [&](double x) {
        double w = x + c.fb1 * last + c.fb2 * prev;
        if (dp_big_or_small(w)) w = 0;
        const double y = c.ff1 * w + c.ff2 * last + c.ff3 * prev;
        prev = last;
        last = w;
        return y;
    });
    s.last = last;
    s.prev = prev;
}

}  // namespace filt
}  // namespace qor
