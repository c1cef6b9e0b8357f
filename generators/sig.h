// sig~~ and snapshot~~, the bridge between dp pairs as messages and as
// signals. Pure and host-free, so the unit tests call these directly.
#pragma once

#include "../core/dp.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {

// One block of sig~~: the stored pair in every sample, as it is stored (a
// pair that is not a canonical split stays as it is). T is the host's
// sample type (float in Pd, double in Pd64).
template <class T>
inline void sig_fill(basic_dp_pair<T> p, T *out_f, T *out_r, int n) {
    for (int k = 0; k < n; ++k) {
        out_r[k] = p.r;
        out_f[k] = p.f;
    }
}

#if defined(__x86_64__)

// Pd64's doubles, 4 (AVX2) or 8 (AVX-512F) samples a step: the residual
// stored, then the float part, as the plain loop does; outputs that are one
// buffer keep the float part. The last samples run through the plain loop.
namespace x86_avx2 {
QOR_TARGET_AVX2 inline void sig_fill(dp_pair64 p, double *out_f, double *out_r, int n) {
    const __m256d f = _mm256_set1_pd(p.f), r = _mm256_set1_pd(p.r);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        _mm256_storeu_pd(out_r + k, r);
        _mm256_storeu_pd(out_f + k, f);
    }
    qor::sig_fill(p, out_f + k, out_r + k, n - k);
}
}  // namespace x86_avx2

namespace x86_avx512 {
QOR_TARGET_AVX512 inline void sig_fill(dp_pair64 p, double *out_f, double *out_r, int n) {
    const __m512d f = _mm512_set1_pd(p.f), r = _mm512_set1_pd(p.r);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        _mm512_storeu_pd(out_r + k, r);
        _mm512_storeu_pd(out_f + k, f);
    }
    if (k < n) x86_avx2::sig_fill(p, out_f + k, out_r + k, n - k);
}
}  // namespace x86_avx512

#endif  // __x86_64__

// What sig~~'s perform routine runs: in Pd the plain loop (which the
// compiler turns into vector stores); in Pd64 the wide loop of the chosen
// path where the outputs are one buffer or apart, the plain loop otherwise.
// The same samples either way.
inline void sig_fill_fast(dp_pair p, float *out_f, float *out_r, int n) {
    sig_fill(p, out_f, out_r, n);
}

inline void sig_fill_fast(dp_pair64 p, double *out_f, double *out_r, int n) {
#if defined(__x86_64__)
    using kernel = void (*)(dp_pair64, double *, double *, int);
    static constexpr simd::path_table<kernel> paths{sig_fill<double>, nullptr, x86_avx2::sig_fill,
                                                    nullptr, x86_avx512::sig_fill};
    if (vec::same_or_apart(out_f, out_r, n)) {
        paths.chosen()(p, out_f, out_r, n);
        return;
    }
#endif
    sig_fill(p, out_f, out_r, n);
}

// What snapshot~~ keeps of a block of n samples (n >= 1): the pair at its
// last sample, as the two signals carry it.
template <class T>
inline basic_dp_pair<T> snapshot_take(const T *in_f, const T *in_r, int n) {
    return {in_f[n - 1], in_r[n - 1]};
}

}  // namespace qor
