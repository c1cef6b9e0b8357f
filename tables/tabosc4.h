// tabosc4~~: the phase of core/phase.h read as a wavetable position, index
// 1 + N * phase of an array of N + 3 points (one guard point before the
// cycle, two after, the layout tabosc4~ reads), through the four-point rule
// of tabread4~~ (table_kernels.h). Pure and host-free, so the unit tests call
// it directly.
//
// Per sample: the wrapped phase (in [0, 1]) gives x = N * phase + 1.0, formed
// in double; the output is the canonical split of the double that
// tabread4~~'s interpolation forms at x, so the float part is exactly what
// tabread4~~ sends for that index and the residual keeps the rest of the
// double. N may be any whole number from 1 up. No array, or one of fewer
// than 4 points, sends zeros; the phase runs on all the same.
#pragma once

#include <cstdint>
#include <type_traits>

#include "../core/dp.h"
#include "../core/phase.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"
#include "table_kernels.h"
#include "table_simd.h"

namespace qor {

// The index of a wrapped phase in an array of `count` >= 4 points.
inline double tabosc4_index(double phase, int32_t count) {
    return static_cast<double>(count - 3) * phase + 1.0;
}

// One block, the plain loop: returns the next block's phase. The frequency
// sample k is read before output k is written.
template <double (*Wrap)(double), class Word, class T>
inline double tabosc4_loop(const T *freq, T *out_f, T *out_r, int n, double phase, double conv,
                           const Word *words, int32_t count) {
    if (!words || count < interp4_min_points)
        return phase_loop<Wrap>(freq, n, phase, conv, [=](int k, double) {
            out_r[k] = 0;
            out_f[k] = 0;
        });
    return phase_loop<Wrap>(freq, n, phase, conv, [=](int k, double wrapped) {
        const double x = tabosc4_index(wrapped, count);
        const auto p = dp_split<T>(interp4_at_y(words, window4_i64(x, count)));
        out_r[k] = p.r;
        out_f[k] = p.f;
    });
}

template <class Word, class T>
inline double tabosc4_run(const T *freq, T *out_f, T *out_r, int n, double phase, double conv,
                          const Word *words, int32_t count) {
    return tabosc4_loop<phasor_wrap>(freq, out_f, out_r, n, phase, conv, words, count);
}

template <class Word, class T>
inline double tabosc4_scalar(const T *freq, T *out_f, T *out_r, int n, double phase, double conv,
                             const Word *words, int32_t count) {
    return tabosc4_loop<phasor_wrap_fast>(freq, out_f, out_r, n, phase, conv, words, count);
}

#if defined(__x86_64__)

// The AVX2 loop over 8-byte words holding a float first (tab::vector_word):
// the phase steps of core/phase.h, then per 4 lanes the index formed as in
// tabosc4_index and the window and interpolation of tabread4~~'s AVX2 loop
// (which clamp exactly as window4_i64 for every x, NaN included), split in
// vector lanes. A step that leaves [0, 1) walks its 8 phases one by one
// (phases8_avx2 of core/phase.h) and reads them the same way; the block's
// last samples run the plain loop. Needs count >= 4.
struct tabosc4_word {
    float w_float;
    float pad;
};

// The windows of 4 wrapped phases in an array of `count` points: the index
// N * phase + 1.0 of tabosc4_index, clamped as tabread4~~'s AVX2 loop clamps.
struct tabosc4_span4 {
    __m256d span, one, top, end;
};

QOR_TARGET_AVX2 inline tabosc4_span4 tabosc4_span4_avx2(int32_t count) {
    const __m256d n = _mm256_set1_pd(static_cast<double>(count - 3));
    return {n, _mm256_set1_pd(1.0), n, _mm256_set1_pd(static_cast<double>(count - 2))};
}

QOR_TARGET_AVX2 inline tab::x86_avx2::window4v tabosc4_window4_avx2(const tabosc4_span4 &k,
                                                                    __m256d phases) {
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(k.span, phases), k.one);
    return tab::x86_avx2::tabread4_window4(x, k.one, k.top, k.end);
}

QOR_TARGET_AVX2 inline double tabosc4_avx2(const float *freq, float *out_f, float *out_r, int n,
                                           double phase, double conv, const float *words,
                                           int32_t count) {
    const auto *w = reinterpret_cast<const tabosc4_word *>(words);
    const __m256d vconv = _mm256_set1_pd(conv);
    const tabosc4_span4 k = tabosc4_span4_avx2(count);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const phase8 s = phases8_avx2(freq + i, phase, conv, vconv);
        const __m256d y0 = tab::x86_avx2::interp4_4_y(words, tabosc4_window4_avx2(k, s.w0));
        const __m256d y1 = tab::x86_avx2::interp4_4_y(words, tabosc4_window4_avx2(k, s.w1));
        vec::avx2::put_split8(out_f + i, out_r + i, y0, y1);
    }
    return tabosc4_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv, w, count);
}

// Pd64's words of one double: the same steps, the four words of each lane
// loaded as one vector and transposed, the four-point formula in double (the
// element type) in the stated order, the residual 0 stored first.
QOR_TARGET_AVX2 inline __m256d tabosc4_interp64_avx2(const double *words, __m128i at, __m256d t) {
    int i0, i1, i2, i3;
    tab::x86_sse2::split4(at, i0, i1, i2, i3);
    const __m256d v0 = _mm256_loadu_pd(words + i0 - 1), v1 = _mm256_loadu_pd(words + i1 - 1);
    const __m256d v2 = _mm256_loadu_pd(words + i2 - 1), v3 = _mm256_loadu_pd(words + i3 - 1);
    const __m256d lo01 = _mm256_unpacklo_pd(v0, v1), hi01 = _mm256_unpackhi_pd(v0, v1);
    const __m256d lo23 = _mm256_unpacklo_pd(v2, v3), hi23 = _mm256_unpackhi_pd(v2, v3);
    const __m256d a = _mm256_permute2f128_pd(lo01, lo23, 0x20);
    const __m256d b = _mm256_permute2f128_pd(hi01, hi23, 0x20);
    const __m256d c = _mm256_permute2f128_pd(lo01, lo23, 0x31);
    const __m256d e = _mm256_permute2f128_pd(hi01, hi23, 0x31);
    const __m256d three = _mm256_set1_pd(3.0);
    const __m256d g = _mm256_sub_pd(c, b);
    const __m256d p = _mm256_sub_pd(_mm256_sub_pd(e, a), _mm256_mul_pd(three, g));
    const __m256d q = _mm256_sub_pd(_mm256_add_pd(_mm256_add_pd(a, a), e), _mm256_mul_pd(three, b));
    const __m256d m = _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), t), _mm256_set1_pd(interp4_k));
    const __m256d r = _mm256_mul_pd(_mm256_add_pd(q, _mm256_mul_pd(p, t)), m);
    return _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(g, r), t), b);
}

struct tabosc4_word64 {
    double w_float;
};

QOR_TARGET_AVX2 inline double tabosc4_64_avx2(const double *freq, double *out_f, double *out_r,
                                              int n, double phase, double conv,
                                              const double *words, int32_t count) {
    const auto *w = reinterpret_cast<const tabosc4_word64 *>(words);
    const __m256d vconv = _mm256_set1_pd(conv);
    const tabosc4_span4 k = tabosc4_span4_avx2(count);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const phase8 s = phases8_avx2(freq + i, phase, conv, vconv);
        const tab::x86_avx2::window4v k0 = tabosc4_window4_avx2(k, s.w0);
        const tab::x86_avx2::window4v k1 = tabosc4_window4_avx2(k, s.w1);
        const __m256d y0 = tabosc4_interp64_avx2(words, k0.i, k0.t);
        const __m256d y1 = tabosc4_interp64_avx2(words, k1.i, k1.t);
        _mm256_storeu_pd(out_r + i, _mm256_setzero_pd());
        _mm256_storeu_pd(out_r + i + 4, _mm256_setzero_pd());
        _mm256_storeu_pd(out_f + i, y0);
        _mm256_storeu_pd(out_f + i + 4, y1);
    }
    return tabosc4_scalar(freq + i, out_f + i, out_r + i, n - i, phase, conv, w, count);
}

using tabosc4_kernel64 = double (*)(const double *, double *, double *, int, double, double,
                                    const double *, int32_t);
inline constexpr simd::path_table<tabosc4_kernel64> tabosc4_paths64{nullptr, nullptr,
                                                                    tabosc4_64_avx2};

using tabosc4_kernel = double (*)(const float *, float *, float *, int, double, double,
                                  const float *, int32_t);
// The plain entries are empty: the plain loop takes the host's words.
inline constexpr simd::path_table<tabosc4_kernel> tabosc4_paths{nullptr, nullptr, tabosc4_avx2};

// The kernel table of a sample type.
inline const simd::path_table<tabosc4_kernel> &tabosc4_table(const float *) { return tabosc4_paths; }
inline const simd::path_table<tabosc4_kernel64> &tabosc4_table(const double *) {
    return tabosc4_paths64;
}

#endif  // __x86_64__

// What the perform routine runs, for Pd's floats or Pd64's doubles (T): the
// AVX2 loop where the processor has it, the words are of its layout (a float
// first in 8 bytes, or one double) and the buffers allow (each output the
// same as or apart from the frequency and the other output), the plain loop
// otherwise. Every path gives the same bits and the same next phase.
template <class T, class Word>
inline double tabosc4_fast(const T *freq, T *out_f, T *out_r, int n, double phase, double conv,
                           const Word *words, int32_t count) {
#if defined(__x86_64__)
    constexpr bool floats = std::is_same<T, float>::value;
    if constexpr (floats ? tab::vector_word<Word>() : tab::vector_word64<Word>()) {
        if (words && count >= interp4_min_points && n >= 8 && vec::same_or_apart(out_f, out_r, n) &&
            vec::same_or_apart(freq, out_f, n) && vec::same_or_apart(freq, out_r, n)) {
            const auto k = tabosc4_table(freq).chosen();
            if (k) return k(freq, out_f, out_r, n, phase, conv, reinterpret_cast<const T *>(words), count);
        }
    }
#endif
    return tabosc4_scalar(freq, out_f, out_r, n, phase, conv, words, count);
}

}  // namespace qor
