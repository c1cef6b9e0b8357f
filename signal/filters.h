// The recursive filters rpole~~ rzero~~ rzero_rev~~ lop~~ hip~~ bp~~
// biquad~~: their coefficient formulas and recursions, written in the order
// of operations of Pd 0.55's own rpole~ rzero~ rzero_rev~ lop~ hip~ bp~ and
// biquad~ (d_filter.c), with the same constants and clipping, but with the
// input pair recombined, the coefficients and the state in double and the
// output sent as the canonical split of the double result.
//
// Every block loop works through the block in pieces of at most blk::chunk
// samples (core/dp_block.h): it recombines a piece's input pairs into
// doubles, runs the recursion over them and writes the piece's outputs,
// residual then float part, only after it has read all of its inputs, so an
// output may be the same buffer as an input. The recursion runs alone over
// doubles, with the conversions done a vector at a time around it. T is the host's sample type: float in Pd, double in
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

namespace qor {
namespace filt {

// ------------------------------------------------------------ raw filters

// rpole~: y = coef * last + x, and y is the new state.
struct rpole_op {
    static constexpr bool flushes = true;
    static double step(double &last, double x, double coef) {
        last = coef * last + x;
        return last;
    }
};

// rzero~: y = x - coef * last; the state is the input.
struct rzero_op {
    static constexpr bool flushes = false;
    static double step(double &last, double x, double coef) {
        const double y = x - coef * last;
        last = x;
        return y;
    }
};

// rzero_rev~: y = last - coef * x; the state is the input.
struct rzero_rev_op {
    static constexpr bool flushes = false;
    static double step(double &last, double x, double coef) {
        const double y = last - coef * x;
        last = x;
        return y;
    }
};

// One block of a raw filter: the input pair (xf, xr) and the coefficient
// pair (cf, cr), both signals. Returns the state for the next block.
template <class Op, class T>
inline double raw_run(const T *xf, const T *xr, const T *cf, const T *cr, T *of, T *orr, int n,
                      double last) {
    double x[blk::chunk], c[blk::chunk], y[blk::chunk];
    for (int j = 0; j < n; j += blk::chunk) {
        const int m = std::min(blk::chunk, n - j);
        blk::widen(xf + j, xr + j, x, m);
        blk::widen(cf + j, cr + j, c, m);
        for (int k = 0; k < m; ++k) y[k] = Op::step(last, x[k], c[k]);
        blk::split(y, of + j, orr + j, m);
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
// (coef * x and 1 - coef are formed ahead of the recursion, which adds the
// same products in the same order.)
template <class T>
inline double lop_run(const T *xf, const T *xr, const T *hz, T *of, T *orr, int n, double last,
                      double conversion) {
    double a[blk::chunk], b[blk::chunk], y[blk::chunk];
    for (int j = 0; j < n; j += blk::chunk) {
        const int m = std::min(blk::chunk, n - j);
        blk::widen(xf + j, xr + j, a, m);
        for (int k = 0; k < m; ++k) {
            const double coef = lop_coefficient(static_cast<double>(hz[j + k]), conversion);
            a[k] = coef * a[k];
            b[k] = 1.0 - coef;
        }
        for (int k = 0; k < m; ++k) y[k] = last = a[k] + b[k] * last;
        blk::split(y, of + j, orr + j, m);
    }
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
    double x[blk::chunk], w[blk::chunk + 1];
    const bool filters = coef < 1;
    const double normal = 0.5 * (1 + coef);
    for (int j = 0; j < n; j += blk::chunk) {
        const int m = std::min(blk::chunk, n - j);
        blk::widen(xf + j, xr + j, x, m);
        if (filters) {
            w[0] = last;  // w[k + 1] is the sum at sample k
            for (int k = 0; k < m; ++k) w[k + 1] = last = x[k] + coef * last;
            for (int k = 0; k < m; ++k) x[k] = normal * (w[k + 1] - w[k]);
        }
        blk::split(x, of + j, orr + j, m);
    }
    return filters ? dp_flushed(last) : 0;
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
    double x[blk::chunk];
    for (int j = 0; j < n; j += blk::chunk) {
        const int m = std::min(blk::chunk, n - j);
        blk::widen(xf + j, xr + j, x, m);
        for (int k = 0; k < m; ++k) {
            const double w = x[k] + c.coef1 * last + c.coef2 * prev;
            prev = last;
            x[k] = last = w;
        }
        for (int k = 0; k < m; ++k) x[k] = c.gain * x[k];
        blk::split(x, of + j, orr + j, m);
    }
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
    double x[blk::chunk], w[blk::chunk + 2];
    for (int j = 0; j < n; j += blk::chunk) {
        const int m = std::min(blk::chunk, n - j);
        blk::widen(xf + j, xr + j, x, m);
        w[0] = prev;  // w[k + 2] is the sum at sample k
        w[1] = last;
        for (int k = 0; k < m; ++k) {
            double v = x[k] + c.fb1 * last + c.fb2 * prev;
            if (dp_big_or_small(v)) v = 0;
            prev = last;
            w[k + 2] = last = v;
        }
        for (int k = 0; k < m; ++k) x[k] = c.ff1 * w[k + 2] + c.ff2 * w[k + 1] + c.ff3 * w[k];
        blk::split(x, of + j, orr + j, m);
    }
    s.last = last;
    s.prev = prev;
}

}  // namespace filt
}  // namespace qor
