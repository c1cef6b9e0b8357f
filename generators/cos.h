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
//   cos(2 pi w) = (1/16 - s) * R(s), s = w * w
// with R a polynomial of degree 7 in s. The factor 1/16 - s is exactly 0 at
// w = 1/4 and R(0) = 16 exactly, so 0, 1/4, 1/2, 3/4 give 1, 0, -1, 0
// exactly; every step before the polynomial is exact, so a phase and the
// same phase plus a whole number of cycles (when both are doubles) give the
// same bits. NaN and the infinities give 0.
//
// R is fitted to cos(2 pi sqrt(s)) / (1/16 - s) on [0, 1/16] (near-minimax,
// in Chebyshev form, with R0 = 16) and evaluated in Estrin's form, whose
// chain of dependent operations is half as long as Horner's:
//   s2 = s * s, s4 = s2 * s2
//   a = R0 + s * R1, b = R2 + s * R3, c = R4 + s * R5, d = R6 + s * R7
//   R = (a + s2 * b) + s4 * (c + s2 * d)
// in exactly this order, then multiplied by (1/16 - s), with no fused
// multiply-add, so every path gives the same bits. Its error over [0, 1/4]
// is under 3e-16, far below the 2^-46 (1.4e-14) the class promises; the unit
// tests measure it against a long double reference.
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "../core/phase.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {

namespace cosine {

constexpr double R0 = 16.0;
constexpr double R1 = -0x1.de9e64df22eabp+5;
constexpr double R2 = 0x1.472be1224054bp+6;
constexpr double R3 = -0x1.d4fcd82e20aecp+5;
constexpr double R4 = 0x1.9f05c98c160dap+4;
constexpr double R5 = -0x1.f3092161e793ap+2;
constexpr double R6 = 0x1.b22d8964f0ca9p+0;
constexpr double R7 = -0x1.1559283f92706p-2;

// 2^52: from here up every double is a whole number.
constexpr double whole = 4503599627370496.0;

// cos(2 pi w) for w in [0, 1/4].
inline double quarter(double w) {
    const double s = w * w;
    const double s2 = s * s, s4 = s2 * s2;
    const double a = R0 + s * R1, b = R2 + s * R3, c = R4 + s * R5, d = R6 + s * R7;
    const double r = (a + s2 * b) + s4 * (c + s2 * d);
    return (0.0625 - s) * r;
}

}  // namespace cosine

// The cosine from the fraction u in [0, 1] of a nonnegative phase (steps v
// onward of the rule above); u = 1 gives 1, as u = 0 does.
inline double cos_of_fraction(double u) {
    const double v = u > 0.5 ? 1.0 - u : u;
    const bool negate = v > 0.25;
    const double c = cosine::quarter(negate ? 0.5 - v : v);
    return negate ? -c : c;
}

// cos(2 pi x) for any double x; NaN and the infinities give 0. The fraction
// is a - floor(a), with floor(a) formed as a rounded to a whole number by
// adding and subtracting 2^52, less one where that rounded up: exact below
// 2^52, with no call into the maths library (the vector loops take the
// processor's floor, which gives the same exact value).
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
template <class T>
inline double osc_run(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phase_pair_loop<phasor_wrap, osc_of_phase<T>>(freq, out_f, out_r, n, phase, conv);
}

template <class T>
inline double osc_scalar(const T *freq, T *out_f, T *out_r, int n, double phase, double conv) {
    return phase_pair_loop<phasor_wrap_fast, osc_of_phase<T>>(freq, out_f, out_r, n, phase, conv);
}

#if defined(__x86_64__)

// ------------------------------------------------------------ AVX2

// The steps of cos_of_fraction and cos_cycles in 4 lanes. The selections
// of v and w are minima: 1 - u is below u exactly when u > 1/2, 1/2 - v below
// v exactly when v > 1/4, and where the two are equal they are the same
// double. Each arithmetic operation is the scalar one.
namespace osc_simd {
namespace x86_avx2 {

QOR_TARGET_AVX2 inline __m256d of_fraction(__m256d u) {
    using namespace cosine;
    const __m256d v = _mm256_min_pd(u, _mm256_sub_pd(_mm256_set1_pd(1.0), u));
    const __m256d negate = _mm256_cmp_pd(v, _mm256_set1_pd(0.25), _CMP_GT_OQ);
    const __m256d w = _mm256_min_pd(v, _mm256_sub_pd(_mm256_set1_pd(0.5), v));
    const __m256d s = _mm256_mul_pd(w, w);
    const __m256d s2 = _mm256_mul_pd(s, s), s4 = _mm256_mul_pd(s2, s2);
    const __m256d a = _mm256_add_pd(_mm256_set1_pd(R0), _mm256_mul_pd(s, _mm256_set1_pd(R1)));
    const __m256d b = _mm256_add_pd(_mm256_set1_pd(R2), _mm256_mul_pd(s, _mm256_set1_pd(R3)));
    const __m256d c4 = _mm256_add_pd(_mm256_set1_pd(R4), _mm256_mul_pd(s, _mm256_set1_pd(R5)));
    const __m256d d = _mm256_add_pd(_mm256_set1_pd(R6), _mm256_mul_pd(s, _mm256_set1_pd(R7)));
    const __m256d r = _mm256_add_pd(_mm256_add_pd(a, _mm256_mul_pd(s2, b)),
                                    _mm256_mul_pd(s4, _mm256_add_pd(c4, _mm256_mul_pd(s2, d))));
    const __m256d c = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(0.0625), s), r);
    return _mm256_xor_pd(c, _mm256_and_pd(negate, _mm256_set1_pd(-0.0)));
}

QOR_TARGET_AVX2 inline __m256d of_cycles(__m256d x) {
    const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    // From 2^52 up the floor is a itself and the fraction 0, as in the
    // scalar rule; infinities and NaN are cleared below.
    const __m256d u = _mm256_sub_pd(a, _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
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

}  // namespace x86_avx2
}  // namespace osc_simd

// cos~~ in steps of 8 samples; the rest through the plain loop.
QOR_TARGET_AVX2 inline void cos_block_avx2(const float *xf, const float *xr, float *out_f,
                                           float *out_r, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 f = _mm256_loadu_ps(xf + k), r = _mm256_loadu_ps(xr + k);
        const __m256d c0 = osc_simd::x86_avx2::of_cycles(vec::avx2::sum_lo(f, r));
        const __m256d c1 = osc_simd::x86_avx2::of_cycles(vec::avx2::sum_hi(f, r));
        vec::avx2::put_split8(out_f + k, out_r + k, c0, c1);
    }
    cos_block(xf + k, xr + k, out_f + k, out_r + k, n - k);
}

// cos~~ over Pd64's doubles, 4 samples a step: the pair summed, the cosine,
// the residual 0 stored first, then the float part.
QOR_TARGET_AVX2 inline void cos_block64_avx2(const double *xf, const double *xr, double *out_f,
                                             double *out_r, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d c =
            osc_simd::x86_avx2::of_cycles(_mm256_add_pd(_mm256_loadu_pd(xf + k), _mm256_loadu_pd(xr + k)));
        _mm256_storeu_pd(out_r + k, _mm256_setzero_pd());
        _mm256_storeu_pd(out_f + k, c);
    }
    cos_block(xf + k, xr + k, out_f + k, out_r + k, n - k);
}

// osc~~ in the phase steps of core/phase.h. A phase in [0, 1) gives a
// recombined pair in [0, 1] (-0.0 included), whose fraction in cos_cycles is
// itself (1 has the fraction 0, with the same cosine), so these steps start
// at of_fraction. A step that leaves [0, 1) walks its 8 phases one by one
// (phase_walk, the wrap of the plain loop) and takes the whole of_cycles,
// which is cos_cycles lane by lane; the last samples of the block run
// through the plain loop. The phases of each step are formed before the
// cosines of the step before it, so that the phase's chain of additions
// runs ahead of the cosine work instead of waiting behind it (phases8_avx2
// of core/phase.h). A step's outputs are written after the next step has
// read its frequencies: an output may be exactly the frequency buffer.
QOR_TARGET_AVX2 inline void osc_put_avx2(float *out_f, float *out_r, const phase8 &s) {
    namespace v = osc_simd::x86_avx2;
    const __m256d x0 = v::through_pair(s.w0), x1 = v::through_pair(s.w1);
    if (s.unit)
        vec::avx2::put_split8(out_f, out_r, v::of_fraction(x0), v::of_fraction(x1));
    else
        vec::avx2::put_split8(out_f, out_r, v::of_cycles(x0), v::of_cycles(x1));
}

// The steps over a block, each step's outputs written by Put, for samples
// of type T.
template <class T, void (*Put)(T *, T *, const phase8 &)>
QOR_TARGET_AVX2 inline double osc_steps_avx2(const T *freq, T *out_f, T *out_r, int n,
                                             double phase, double conv) {
    const __m256d vconv = _mm256_set1_pd(conv);
    int i = 0;
    if (n >= 8) {
        phase8 s = phases8_avx2(freq, phase, conv, vconv);
        for (; i + 16 <= n; i += 8) {
            const phase8 next = phases8_avx2(freq + i + 8, phase, conv, vconv);
            Put(out_f + i, out_r + i, s);
            s = next;
        }
        Put(out_f + i, out_r + i, s);
        i += 8;
    }
    return osc_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

QOR_TARGET_AVX2 inline double osc_avx2(const float *freq, float *out_f, float *out_r, int n,
                                       double phase, double conv) {
    return osc_steps_avx2<float, osc_put_avx2>(freq, out_f, out_r, n, phase, conv);
}

// osc~~ over Pd64's doubles: the same steps, where the pair of a phase is the
// phase itself (its recombination, phase + 0, differs only for -0.0, whose
// cosine is that of +0.0), the residual 0 stored first.
QOR_TARGET_AVX2 inline void osc_put64_avx2(double *out_f, double *out_r, const phase8 &s) {
    namespace v = osc_simd::x86_avx2;
    const __m256d c0 = s.unit ? v::of_fraction(s.w0) : v::of_cycles(s.w0);
    const __m256d c1 = s.unit ? v::of_fraction(s.w1) : v::of_cycles(s.w1);
    _mm256_storeu_pd(out_r, _mm256_setzero_pd());
    _mm256_storeu_pd(out_r + 4, _mm256_setzero_pd());
    _mm256_storeu_pd(out_f, c0);
    _mm256_storeu_pd(out_f + 4, c1);
}

QOR_TARGET_AVX2 inline double osc64_avx2(const double *freq, double *out_f, double *out_r, int n,
                                         double phase, double conv) {
    return osc_steps_avx2<double, osc_put64_avx2>(freq, out_f, out_r, n, phase, conv);
}

// ------------------------------------------------------------ AVX-512

// The same steps in 8 lanes: the negation where the mask is set flips the
// sign bit, as the scalar -c does.
//
// GCC 12's AVX-512 conversion and widening intrinsics start from an
// "undefined" register that its flow analysis takes for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace osc_simd {
namespace x86_avx512 {

QOR_TARGET_AVX512 inline __m512d of_fraction(__m512d u) {
    using namespace cosine;
    const __m512d v = _mm512_min_pd(u, _mm512_sub_pd(_mm512_set1_pd(1.0), u));
    const __mmask8 negate = _mm512_cmp_pd_mask(v, _mm512_set1_pd(0.25), _CMP_GT_OQ);
    const __m512d w = _mm512_min_pd(v, _mm512_sub_pd(_mm512_set1_pd(0.5), v));
    const __m512d s = _mm512_mul_pd(w, w);
    const __m512d s2 = _mm512_mul_pd(s, s), s4 = _mm512_mul_pd(s2, s2);
    const __m512d a = _mm512_add_pd(_mm512_set1_pd(R0), _mm512_mul_pd(s, _mm512_set1_pd(R1)));
    const __m512d b = _mm512_add_pd(_mm512_set1_pd(R2), _mm512_mul_pd(s, _mm512_set1_pd(R3)));
    const __m512d c4 = _mm512_add_pd(_mm512_set1_pd(R4), _mm512_mul_pd(s, _mm512_set1_pd(R5)));
    const __m512d d = _mm512_add_pd(_mm512_set1_pd(R6), _mm512_mul_pd(s, _mm512_set1_pd(R7)));
    const __m512d r = _mm512_add_pd(_mm512_add_pd(a, _mm512_mul_pd(s2, b)),
                                    _mm512_mul_pd(s4, _mm512_add_pd(c4, _mm512_mul_pd(s2, d))));
    const __m512i c = _mm512_castpd_si512(_mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(0.0625), s), r));
    const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
    return _mm512_castsi512_pd(_mm512_mask_xor_epi64(c, negate, c, sign));
}

QOR_TARGET_AVX512 inline __m512d of_cycles(__m512d x) {
    const __m512d a = _mm512_abs_pd(x);
    const __m512d u =
        _mm512_sub_pd(a, _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __mmask8 finite = _mm512_cmp_pd_mask(a, _mm512_set1_pd(HUGE_VAL), _CMP_LT_OQ);
    return _mm512_maskz_mov_pd(finite, of_fraction(u));
}

QOR_TARGET_AVX512 inline __m512d pair8(const float *f, const float *r) {
    return _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(f)), _mm512_cvtps_pd(_mm256_loadu_ps(r)));
}

// The canonical split of 8 doubles, stored residual first.
QOR_TARGET_AVX512 inline void put_split8(float *of, float *orr, __m512d d) {
    const __m256 f = _mm512_cvtpd_ps(d);
    _mm256_storeu_ps(orr, _mm512_cvtpd_ps(_mm512_sub_pd(d, _mm512_cvtps_pd(f))));
    _mm256_storeu_ps(of, f);
}

QOR_TARGET_AVX512 inline __m512d through_pair(__m512d d) {
    const __m512d fd = _mm512_cvtps_pd(_mm512_cvtpd_ps(d));
    return _mm512_add_pd(fd, _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_sub_pd(d, fd))));
}

// The AVX-512 loops.
QOR_TARGET_AVX512 inline void cos_block(const float *xf, const float *xr, float *out_f,
                                        float *out_r, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8)
        put_split8(out_f + k, out_r + k, of_cycles(pair8(xf + k, xr + k)));
    qor::cos_block(xf + k, xr + k, out_f + k, out_r + k, n - k);
}

// cos~~ over Pd64's doubles, 8 samples a step.
QOR_TARGET_AVX512 inline void cos_block64(const double *xf, const double *xr, double *out_f,
                                          double *out_r, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d c = of_cycles(_mm512_add_pd(_mm512_loadu_pd(xf + k), _mm512_loadu_pd(xr + k)));
        _mm512_storeu_pd(out_r + k, _mm512_setzero_pd());
        _mm512_storeu_pd(out_f + k, c);
    }
    qor::cos_block(xf + k, xr + k, out_f + k, out_r + k, n - k);
}

// osc~~ as osc_avx2, the 8 phases of a step (formed in AVX2 lanes) taken
// into one register.
QOR_TARGET_AVX512 inline void osc_put_avx512(float *out_f, float *out_r, const phase8 &s) {
    const __m512d x =
        through_pair(_mm512_insertf64x4(_mm512_castpd256_pd512(s.w0), s.w1, 1));
    put_split8(out_f, out_r,
                           s.unit ? of_fraction(x) : of_cycles(x));
}

QOR_TARGET_AVX512 inline double osc(const float *freq, float *out_f, float *out_r, int n,
                                           double phase, double conv) {
    const __m256d vconv = _mm256_set1_pd(conv);
    int i = 0;
    if (n >= 8) {
        phase8 s = phases8_avx2(freq, phase, conv, vconv);
        for (; i + 16 <= n; i += 8) {
            const phase8 next = phases8_avx2(freq + i + 8, phase, conv, vconv);
            osc_put_avx512(out_f + i, out_r + i, s);
            s = next;
        }
        osc_put_avx512(out_f + i, out_r + i, s);
        i += 8;
    }
    return osc_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv);
}

}  // namespace x86_avx512
}  // namespace osc_simd

#pragma GCC diagnostic pop

#endif  // __x86_64__

// What the perform routines run: the AVX2 or AVX-512 steps where the processor
// has them
// and the buffers allow (each output the same as or apart from each input
// and the other output), the plain loop otherwise. Every path gives the same
// bits.
inline void cos_block_fast(const float *xf, const float *xr, float *out_f, float *out_r, int n) {
#if defined(__x86_64__)
    using kernel = void (*)(const float *, const float *, float *, float *, int);
    static constexpr simd::path_table<kernel> paths{cos_block<float>, nullptr, cos_block_avx2,
                                                    nullptr, osc_simd::x86_avx512::cos_block};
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
    static constexpr simd::path_table<kernel> paths{osc_scalar<float>, nullptr, osc_avx2, nullptr,
                                                    osc_simd::x86_avx512::osc};
    if (n >= 8 && vec::same_or_apart(out_f, out_r, n) && vec::same_or_apart(freq, out_f, n) &&
        vec::same_or_apart(freq, out_r, n))
        return paths.chosen()(freq, out_f, out_r, n, phase, conv);
#endif
    return osc_scalar(freq, out_f, out_r, n, phase, conv);
}

// Pd64's 64-bit samples: cos~~ on the AVX2 and AVX-512 loops over doubles,
// osc~~ on the AVX2 one (the same buffer rules).
inline void cos_block_fast(const double *xf, const double *xr, double *out_f, double *out_r,
                           int n) {
#if defined(__x86_64__)
    using kernel = void (*)(const double *, const double *, double *, double *, int);
    static constexpr simd::path_table<kernel> paths{cos_block<double>, nullptr, cos_block64_avx2,
                                                    nullptr, osc_simd::x86_avx512::cos_block64};
    if (n >= 4 && vec::vector_safe(xf, xr, out_f, out_r, n)) {
        paths.chosen()(xf, xr, out_f, out_r, n);
        return;
    }
#endif
    cos_block(xf, xr, out_f, out_r, n);
}

inline double osc_fast(const double *freq, double *out_f, double *out_r, int n, double phase,
                       double conv) {
#if defined(__x86_64__)
    using kernel = double (*)(const double *, double *, double *, int, double, double);
    static constexpr simd::path_table<kernel> paths{osc_scalar<double>, nullptr, osc64_avx2};
    if (n >= 8 && vec::same_or_apart(out_f, out_r, n) && vec::same_or_apart(freq, out_f, n) &&
        vec::same_or_apart(freq, out_r, n))
        return paths.chosen()(freq, out_f, out_r, n, phase, conv);
#endif
    return osc_scalar(freq, out_f, out_r, n, phase, conv);
}

}  // namespace qor
