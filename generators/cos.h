// cos~~ and osc~~: the cosine of a phase in cycles, in double precision, and
// the block loops over it. Pure and host-free, so the unit tests call it
// directly.
//
// The cosine of x cycles, cos(2 pi x), in these steps, each exact up to the
// polynomial:
//   a = |x|                                  (even in x)
//   u = a - floor(a), 0 from 2^52 up         (the fraction, exact)
//   v = u > 1/2 ? 1 - u : u                  in [0, 1/2], exact
//   w = v > 1/4 ? 1/2 - v : v, negated then  in [0, 1/4], exact
//   w > 1/8: sin(2 pi (1/4 - w)), else cos(2 pi w), from a polynomial on
//   [0, 1/8] cycle (z below), 1/4 - w exact.
// Every step is exact, so a phase and the same phase plus a whole number of
// cycles (when both are doubles) give the same bits, and 0, 1/4, 1/2, 3/4
// give 1, 0, -1, 0 exactly: the cosine polynomial is 1 at 0 and the sine
// polynomial 0 at 0. NaN and the infinities give 0.
//
// The polynomials, in z in [0, 1/8] and s = z * z (fitted to cos(2 pi z)
// and sin(2 pi z) on that interval, near-minimax in Chebyshev form):
//   cos: 1 + s * (C0 + s * (C1 + s * (C2 + s * (C3 + s * (C4 + s * C5)))))
//   sin: z * (S0 + s * (S1 + s * (S2 + s * (S3 + s * (S4 + s * S5)))))
// evaluated in exactly this order with no fused multiply-add, so every path
// gives the same bits. Their error is at most 2.9e-16 (cosine) and 3.5e-15
// (sine) over [0, 1/8], which with the rounding of the evaluation keeps
// |result - cos(2 pi x)| well below 2^-46 (the unit tests measure it against
// a long double reference).
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "../core/phase.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {

namespace cosine {

constexpr double C0 = -0x1.3bd3cc9be45dbp+4;
constexpr double C1 = 0x1.03c1f081b4b74p+6;
constexpr double C2 = -0x1.55d3c7e10153fp+6;
constexpr double C3 = 0x1.e1f50093e4c8fp+5;
constexpr double C4 = -0x1.a6cc32d07dc98p+4;
constexpr double C5 = 0x1.f4b536b457d9ep+2;

constexpr double S0 = 0x1.921fb54442cfap+2;
constexpr double S1 = -0x1.4abbce6257a2ap+5;
constexpr double S2 = 0x1.466bc67123fa1p+6;
constexpr double S3 = -0x1.32d2c644adc0bp+6;
constexpr double S4 = 0x1.5071ce4b47930p+5;
constexpr double S5 = -0x1.dd54805f3f706p+3;

// 2^52: from here up every double is a whole number.
constexpr double whole = 4503599627370496.0;

// cos(2 pi z) and sin(2 pi z) for z in [0, 1/8], s = z * z.
inline double cos_poly(double s) {
    return 1.0 + s * (C0 + s * (C1 + s * (C2 + s * (C3 + s * (C4 + s * C5)))));
}
inline double sin_poly(double z, double s) {
    return z * (S0 + s * (S1 + s * (S2 + s * (S3 + s * (S4 + s * S5)))));
}

}  // namespace cosine

// The cosine from the fraction u in [0, 1] of a nonnegative phase (steps v
// onward of the rule above); u = 1 gives 1, as u = 0 does.
inline double cos_of_fraction(double u) {
    const double v = u > 0.5 ? 1.0 - u : u;
    const bool negate = v > 0.25;
    const double w = negate ? 0.5 - v : v;
    const bool sine = w > 0.125;
    const double z = sine ? 0.25 - w : w;
    const double s = z * z;
    const double c = sine ? cosine::sin_poly(z, s) : cosine::cos_poly(s);
    return negate ? -c : c;
}

// cos(2 pi x) for any double x; NaN and the infinities give 0. The fraction
// is a - floor(a), with floor(a) formed as a rounded to a whole number by
// adding and subtracting 2^52, less one where that rounded up: exact below
// 2^52, with no call into the maths library.
inline double cos_cycles(double x) {
    const double a = std::fabs(x);
    if (!(a < HUGE_VAL)) return 0.0;
    double u = 0.0;
    if (a < cosine::whole) {
        double t = (a + cosine::whole) - cosine::whole;
        if (t > a) t -= 1.0;
        u = a - t;
    }
    return cos_of_fraction(u);
}

// ------------------------------------------------------------ cos~~

// One block of cos~~: out = the canonical split of cos_cycles(xf[k] + xr[k]).
// Both inputs of sample k are read before its outputs are written, residual
// first, so any buffer may be shared.
template <class T>
inline void cos_block(const T *xf, const T *xr, T *out_f, T *out_r, int n) {
    for (int k = 0; k < n; ++k) {
        const auto p = dp_split<T>(cos_cycles(dp_sum(xf[k], xr[k])));
        out_r[k] = p.r;
        out_f[k] = p.f;
    }
}

// ------------------------------------------------------------ osc~~

// osc~~ is phasor~~ followed by cos~~: the cosine of the wrapped phase as
// phasor~~ sends it, the canonical split recombined (in Pd that rounds the
// phase to the 48 or so bits of a pair; in Pd64 the pair is the phase). A
// NaN phase gives 0, as cos~~ does.
template <class T>
inline double osc_of_phase(double phase) {
    return cos_cycles(dp_sum(dp_split<T>(phase)));
}

// One block of osc~~, the plain loop: the phase rule of core/phase.h, each
// wrapped phase sent through osc_of_phase and split. Returns the next
// block's phase. The frequency sample k is read before output k is written.
template <double (*Wrap)(double), class T>
inline double osc_loop(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phase_loop<Wrap>(freq, n, phase, conv, [=](int k, double wrapped) {
        const auto p = dp_split<T>(osc_of_phase<T>(wrapped));
        out_r[k] = p.r;
        out_f[k] = p.f;
    });
}

template <class T>
inline double osc_run(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return osc_loop<phasor_wrap>(freq, out_f, out_r, n, phase, conv);
}

template <class T>
inline double osc_scalar(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return osc_loop<phasor_wrap_fast>(freq, out_f, out_r, n, phase, conv);
}

#if defined(__x86_64__)

// ------------------------------------------------------------ AVX2

// The steps of cos_of_fraction and cos_cycles in 4 lanes: each selection a
// blend of both sides (the sides are computed for every lane; the lanes not
// taking a side discard it), each arithmetic operation the scalar one.
namespace cos_avx2 {

QOR_TARGET_AVX2 inline __m256d pick(__m256d mask, __m256d yes, __m256d no) {
    return _mm256_blendv_pd(no, yes, mask);
}

QOR_TARGET_AVX2 inline __m256d of_fraction(__m256d u) {
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    const __m256d quarter = _mm256_set1_pd(0.25), eighth = _mm256_set1_pd(0.125);
    const __m256d v = pick(_mm256_cmp_pd(u, half, _CMP_GT_OQ), _mm256_sub_pd(one, u), u);
    const __m256d negate = _mm256_cmp_pd(v, quarter, _CMP_GT_OQ);
    const __m256d w = pick(negate, _mm256_sub_pd(half, v), v);
    const __m256d sine = _mm256_cmp_pd(w, eighth, _CMP_GT_OQ);
    const __m256d z = pick(sine, _mm256_sub_pd(quarter, w), w);
    const __m256d s = _mm256_mul_pd(z, z);
    using namespace cosine;
    __m256d c = _mm256_add_pd(_mm256_set1_pd(C4), _mm256_mul_pd(s, _mm256_set1_pd(C5)));
    __m256d q = _mm256_add_pd(_mm256_set1_pd(S4), _mm256_mul_pd(s, _mm256_set1_pd(S5)));
    c = _mm256_add_pd(_mm256_set1_pd(C3), _mm256_mul_pd(s, c));
    q = _mm256_add_pd(_mm256_set1_pd(S3), _mm256_mul_pd(s, q));
    c = _mm256_add_pd(_mm256_set1_pd(C2), _mm256_mul_pd(s, c));
    q = _mm256_add_pd(_mm256_set1_pd(S2), _mm256_mul_pd(s, q));
    c = _mm256_add_pd(_mm256_set1_pd(C1), _mm256_mul_pd(s, c));
    q = _mm256_add_pd(_mm256_set1_pd(S1), _mm256_mul_pd(s, q));
    c = _mm256_add_pd(_mm256_set1_pd(C0), _mm256_mul_pd(s, c));
    q = _mm256_add_pd(_mm256_set1_pd(S0), _mm256_mul_pd(s, q));
    c = _mm256_add_pd(one, _mm256_mul_pd(s, c));
    q = _mm256_mul_pd(z, q);
    const __m256d r = pick(sine, q, c);
    return _mm256_xor_pd(r, _mm256_and_pd(negate, _mm256_set1_pd(-0.0)));
}

QOR_TARGET_AVX2 inline __m256d of_cycles(__m256d x) {
    const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d whole = _mm256_set1_pd(cosine::whole);
    __m256d t = _mm256_sub_pd(_mm256_add_pd(a, whole), whole);
    t = _mm256_sub_pd(t, _mm256_and_pd(_mm256_cmp_pd(t, a, _CMP_GT_OQ), _mm256_set1_pd(1.0)));
    // Below 2^52 the fraction, from there up (and for NaN) +0.
    const __m256d u = _mm256_and_pd(_mm256_cmp_pd(a, whole, _CMP_LT_OQ), _mm256_sub_pd(a, t));
    const __m256d finite = _mm256_cmp_pd(a, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ);
    return _mm256_and_pd(finite, of_fraction(u));
}

// The canonical split of 4 doubles rounded through a pair and recombined:
// what a dp_sum(dp_split(d)) gives, lane by lane.
QOR_TARGET_AVX2 inline __m256d through_pair(__m256d d) {
    const __m128 f = _mm256_cvtpd_ps(d);
    const __m256d fd = _mm256_cvtps_pd(f);
    const __m128 r = _mm256_cvtpd_ps(_mm256_sub_pd(d, fd));
    return _mm256_add_pd(fd, _mm256_cvtps_pd(r));
}

}  // namespace cos_avx2

// cos~~ in steps of 8 samples; the rest through the plain loop.
QOR_TARGET_AVX2 inline void cos_block_avx2(const float *xf, const float *xr, float *out_f,
                                           float *out_r, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 f = _mm256_loadu_ps(xf + k), r = _mm256_loadu_ps(xr + k);
        const __m256d c0 = cos_avx2::of_cycles(vec::avx2::sum_lo(f, r));
        const __m256d c1 = cos_avx2::of_cycles(vec::avx2::sum_hi(f, r));
        vec::avx2::put_split8(out_f + k, out_r + k, c0, c1);
    }
    cos_block(xf + k, xr + k, out_f + k, out_r + k, n - k);
}

// osc~~ in the phase steps of core/phase.h; a step that leaves [0, 1) and
// the rest of the block run through the plain loop. A phase in [0, 1) gives
// a recombined pair in [0, 1] (-0.0 included), whose fraction in cos_cycles
// is itself (1 has the fraction 0, with the same cosine), so the steps start
// at of_fraction.
QOR_TARGET_AVX2 inline double osc_avx2(const float *freq, float *out_f, float *out_r, int n,
                                       double phase, double conv) {
    const __m256d vconv = _mm256_set1_pd(conv);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256d w0, w1;
        if (phase_step8_avx2(freq + i, phase, vconv, w0, w1)) {
            const __m256d c0 = cos_avx2::of_fraction(cos_avx2::through_pair(w0));
            const __m256d c1 = cos_avx2::of_fraction(cos_avx2::through_pair(w1));
            vec::avx2::put_split8(out_f + i, out_r + i, c0, c1);
        } else {
            phase = osc_scalar(freq + i, out_f + i, out_r + i, 8, phase, conv);
        }
    }
    return osc_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

#endif  // __x86_64__

// What the perform routines run: the AVX2 steps where the processor has them
// and the buffers allow (each output the same as or apart from each input
// and the other output), the plain loop otherwise. Every path gives the same
// bits.
inline void cos_block_fast(const float *xf, const float *xr, float *out_f, float *out_r, int n) {
#if defined(__x86_64__)
    using kernel = void (*)(const float *, const float *, float *, float *, int);
    static constexpr simd::path_table<kernel> paths{cos_block<float>, nullptr, cos_block_avx2};
    if (n >= 8 && vec::vector_safe(xf, xr, out_f, out_r, n)) {
        paths.chosen()(xf, xr, out_f, out_r, n);
        return;
    }
#endif
    cos_block(xf, xr, out_f, out_r, n);
}

inline double osc_fast(const float *freq, float *out_f, float *out_r, int n, double phase,
                       double conv) {
#if defined(__x86_64__)
    using kernel = double (*)(const float *, float *, float *, int, double, double);
    static constexpr simd::path_table<kernel> paths{osc_scalar<float>, nullptr, osc_avx2};
    if (n >= 8 && vec::same_or_apart(out_f, out_r, n) && vec::same_or_apart(freq, out_f, n) &&
        vec::same_or_apart(freq, out_r, n))
        return paths.chosen()(freq, out_f, out_r, n, phase, conv);
#endif
    return osc_scalar(freq, out_f, out_r, n, phase, conv);
}

// Pd64's 64-bit samples: the plain loops.
inline void cos_block_fast(const double *xf, const double *xr, double *out_f, double *out_r,
                           int n) {
    cos_block(xf, xr, out_f, out_r, n);
}

inline double osc_fast(const double *freq, double *out_f, double *out_r, int n, double phase,
                       double conv) {
    return osc_scalar(freq, out_f, out_r, n, phase, conv);
}

}  // namespace qor
