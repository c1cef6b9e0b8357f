// Delay lines with dp delay times: the ring shared by delwrite~~ and its
// readers, its sizing, the writer's input filter, and the per-block work of
// delwrite~~, delread~~ and vd~~ as pure functions over (inputs, outputs, n,
// ring). Host-free: the perform routines and the unit tests call these.
#pragma once

#include <cstdint>
#include <cstring>

#include "../core/dp.h"
#include "../core/simd.h"
#include "../core/simd_vec.h"

namespace qor {

// The ring: `samples` holds `length` + 4 samples of the host's type T
// (float in Pd, double in Pd64). Elements 0..3 are guard
// samples, copies of elements length..length+3 taken at the most recent wrap,
// so a reader can start a run of reads anywhere from index 0 and read forward
// across the start of the ring; it wraps only at index length + 4 (back to 4).
// `write_pos` is the next element to be written, between 4 and length + 3
// whenever a perform routine runs. length is 0 while there is no ring.
template <class T>
struct basic_delay_line {
    int32_t length;
    T *samples;
    int32_t write_pos;
};

using delay_line = basic_delay_line<float>;

// Positions a ring keeps beyond the delay rounded up to a multiple of 4.
constexpr int32_t delay_spare = 64;
// The longest ring: the largest multiple of 4 whose storage of length + 4
// 32-bit floats still has a byte size that fits a 32-bit signed integer
// (Pd64's rings of doubles keep the same limit in samples; their byte size
// is given to the host as a size_t).
constexpr int32_t delay_max_length = 536870904;
constexpr int64_t delay_max_samples = delay_max_length - delay_spare;

// Step 1 of the sizing: (sr * ms) * 0.001 in double, truncated toward zero.
// Saturates instead of overflowing; NaN gives 0.
inline int64_t delay_sample_count(double sample_rate, double delay_ms) {
    return trunc_to_i64((sample_rate * delay_ms) * 0.001);
}

// The ring length for a sample count: at least 1 sample, rounded up to a
// multiple of 4, plus the spare positions. 0 when the ring would be longer
// than delay_max_length (the count, its rounding, the spare samples or the
// byte size would overflow a 32-bit integer).
inline int32_t delay_ring_length(int64_t s) {
    if (s <= 0) s = 1;
    if (s > delay_max_samples) return 0;
    int32_t s32 = static_cast<int32_t>(s);
    s32 += (-s32) & 3;
    return s32 + delay_spare;
}

inline int32_t delay_ring_length(double sample_rate, double delay_ms) {
    return delay_ring_length(delay_sample_count(sample_rate, delay_ms));
}

// The writer's input filter: a sample whose exponent bits 30 and 29 are
// equal (zeros, subnormals and |x| < 2^-63; |x| >= 2^65, inf and NaN) is
// stored as +0, every other sample unchanged. An integer test, no compares.
inline float delay_filter_sample(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    const uint32_t e = u & 0x60000000u;
    return (e == 0 || e == 0x60000000u) ? 0.0f : x;
}

// Pd64's filter on doubles, the same test on the upper word: bits 62 and 61
// equal (zeros, subnormals and |x| < 2^-511; |x| >= 2^513, inf and NaN)
// give +0.
inline double delay_filter_sample(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    const uint64_t e = u & 0x6000000000000000u;
    return (e == 0 || e == 0x6000000000000000u) ? 0.0 : x;
}

// delwrite~~: stores n filtered input samples at the write position, testing
// for the wrap after each store; at the wrap the last four ring elements are
// copied to the guards and writing goes on at element 4.
template <class T>
inline void delwrite_run(const T *in, int n, basic_delay_line<T> &line) {
    const int32_t len = line.length;
    T *const s = line.samples;
    if (len <= 0 || !s) return;
    int32_t p = line.write_pos;
    if (p < 4 || p >= len + 4) p = 4;
    for (int k = 0; k < n; ++k) {
        s[p] = delay_filter_sample(in[k]);
        if (++p == len + 4) {
            s[0] = s[len];
            s[1] = s[len + 1];
            s[2] = s[len + 2];
            s[3] = s[len + 3];
            p = 4;
        }
    }
    line.write_pos = p;
}

// delread~~: the delay in samples that its perform routine uses.
//   d = trunc(delay_ms * spm + 0.5) in double;
//   t = ((T)d + block_size) - (T)order_offset in the host's float T;
//   D = trunc(t);
//   D < block size: D = block size; else D > ring_length - 64: D = that,
//   but never less than the block size.
// The last condition matters for rings shorter than 64 + one block (delays
// under a block): there, ring_length - 64 would start the read inside the
// block just written and the output would come out of order; the block size
// instead gives the shortest lag the chain order allows (0 with the writer
// earlier, one block with it later), which the ring holds while the block
// fits it. ring_length is the length the ring has when the chain runs. NaN
// delays count as 0; delays beyond the integer range saturate and then clamp.
template <class T>
inline int32_t delread_delay_samples(double delay_ms, T samples_per_ms, dp_nondeduced<T> block_size,
                                     int32_t order_offset, int32_t ring_length) {
    const int32_t d = trunc_to_i32(delay_ms * static_cast<double>(samples_per_ms) + 0.5);
    const T t = (static_cast<T>(d) + block_size) - static_cast<T>(order_offset);
    int32_t delay = trunc_to_i32(static_cast<double>(t));
    const int32_t block = trunc_to_i32(static_cast<double>(block_size));
    if (block_size > static_cast<T>(delay))
        delay = block;
    else if (delay > ring_length - delay_spare)
        delay = ring_length - delay_spare > block ? ring_length - delay_spare : block;
    return delay;
}

// delread~~: copies n ring samples starting `delay` positions before the
// write position. A block longer than the ring gives silence; a delay
// outside 0..length (only when the ring changed since the delay was
// computed) is held inside it, so every read stays in the storage.
template <class T>
inline void delread_run(T *out, int n, const basic_delay_line<T> &line, int32_t delay) {
    const int32_t len = line.length;
    const T *const s = line.samples;
    if (len <= 0 || !s || n > len) {
        for (int k = 0; k < n; ++k) out[k] = 0;
        return;
    }
    if (delay < 0) delay = 0;
    if (delay > len) delay = len;
    int32_t p = line.write_pos - delay;
    if (p < 0) p += len;
    for (int k = 0; k < n; ++k) {
        out[k] = s[p];
        if (++p == len + 4) p = 4;
    }
}

// vd~~'s 4-point interpolation between b (f = 0) and c (f = 1), a the newest
// and dd the oldest of the four samples, in the stated order: the sample
// arithmetic in the host's float T, the rest in double (all of it in Pd64).
// The constant is the float nearest -0.1666667 in both, as the host's own
// interpolation writes it.
template <class T>
inline T vd_interpolate(T a, T b, T c, T dd, T f) {
    const T cb = c - b;
    const T p = ((a + a) + dd) - b * T(3);
    const T q = ((dd - a) - cb * T(3)) * f;
    const T inner = p + q;
    const double k = static_cast<double>(static_cast<float>(-0.1666667));
    const double u = (1.0 - static_cast<double>(f)) * k;
    const double v = static_cast<double>(inner) * u;
    const double w = (v + static_cast<double>(cb)) * static_cast<double>(f);
    return static_cast<T>(w + static_cast<double>(b));
}

// The smallest delay vd~~ reads at, in samples.
constexpr double vd_min_delay = 1.00001;

// One sample of vd~~ at float position count fn (n - 1 - k for sample k),
// in the host's float T.
template <class T>
inline T vd_sample(T left, T right, T fn, double spm, double offset, double limit, const T *s,
                   int32_t len, int32_t wp) {
    double t = dp_sum(left, right) * spm - offset;
    if (!(t >= vd_min_delay)) t = vd_min_delay;
    if (limit < t) t = limit;
    const double pos = static_cast<double>(fn) + t;
    const int32_t i = trunc_to_i32(pos);
    const T f = static_cast<T>(pos - static_cast<double>(i));
    int32_t idx = wp - i;
    if (idx < 4) idx += len;
    return vd_interpolate(s[idx], s[idx - 1], s[idx - 2], s[idx - 3], f);
}

// vd~~: for each sample, the delay (left + right, in ms, in double) times
// samples_per_ms minus the chain-order offset, clamped to 1.00001 below
// (NaN counts as below) and to length - n - 1 above, measured from the
// sample's own place in the block, and interpolated from the ring. A block
// of n >= length (the upper limit would be negative and the reads would
// leave the storage) gives silence. Inputs at index k are read before
// out[k] is written.
template <class T>
inline void vd_run(const T *left, const T *right, T *out, int n, const basic_delay_line<T> &line,
                   dp_nondeduced<T> samples_per_ms, int32_t order_offset) {
    const int32_t len = line.length;
    const T *const s = line.samples;
    const double limit = static_cast<double>(len) - static_cast<double>(n) + (-1.0);
    if (len <= 0 || !s || !(limit >= 0.0)) {
        for (int k = 0; k < n; ++k) out[k] = 0;
        return;
    }
    const double spm = static_cast<double>(samples_per_ms);
    const double offset = static_cast<double>(static_cast<T>(order_offset));
    T fn = static_cast<T>(n - 1);
    for (int k = 0; k < n; ++k) {
        out[k] = vd_sample(left[k], right[k], fn, spm, offset, limit, s, len, line.write_pos);
        fn = fn + T(-1);
    }
}

#if defined(__x86_64__)

// vd~~ on AVX2, 4 samples per step, each lane the same IEEE operations in
// the same order as vd_run: the delay in double (clamped by max and min,
// which give the lower limit for NaN as the scalar test does), the position,
// its truncation (positive and below the ring length, so it fits 32 bits)
// and fraction, the element index with its wrap, and the interpolation with
// its float and double parts. The four ring samples of a lane,
// s[idx - 3 .. idx], are one 4-float load, the same floats the scalar loop
// reads; the loads of the 4 lanes are transposed into the a, b, c, dd of the
// formula. The last samples that do not fill a step run through the scalar
// loop, with the float position count carried on.
QOR_TARGET_AVX2 inline void vd_avx2(const float *left, const float *right, float *out, int n,
                                    const delay_line &line, float samples_per_ms,
                                    int32_t order_offset) {
    const int32_t len = line.length;
    const float *const s = line.samples;
    const double limit = static_cast<double>(len) - static_cast<double>(n) + (-1.0);
    if (len <= 0 || !s || !(limit >= 0.0)) {
        for (int k = 0; k < n; ++k) out[k] = 0.0f;
        return;
    }
    const __m256d spm = _mm256_set1_pd(static_cast<double>(samples_per_ms));
    const __m256d offset = _mm256_set1_pd(static_cast<double>(static_cast<float>(order_offset)));
    const __m256d lo = _mm256_set1_pd(vd_min_delay), hi = _mm256_set1_pd(limit);
    const __m128i wp = _mm_set1_epi32(line.write_pos), four = _mm_set1_epi32(4);
    const __m128i length = _mm_set1_epi32(len);
    const __m128 three = _mm_set1_ps(3.0f);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d kk = _mm256_set1_pd(static_cast<double>(static_cast<float>(-0.1666667)));
    // fn of the 4 lanes: n - 1 - k, exact in float.
    __m128 fn = _mm_setr_ps(static_cast<float>(n - 1), static_cast<float>(n - 2),
                            static_cast<float>(n - 3), static_cast<float>(n - 4));
    const __m128 step = _mm_set1_ps(-4.0f);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d d = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(left + k)),
                                        _mm256_cvtps_pd(_mm_loadu_ps(right + k)));
        __m256d t = _mm256_sub_pd(_mm256_mul_pd(d, spm), offset);
        t = _mm256_max_pd(t, lo);  // lo where t < lo or NaN
        t = _mm256_min_pd(t, hi);  // t unless limit < t
        const __m256d pos = _mm256_add_pd(_mm256_cvtps_pd(fn), t);
        const __m128i i = _mm256_cvttpd_epi32(pos);
        const __m128 f = _mm256_cvtpd_ps(_mm256_sub_pd(pos, _mm256_cvtepi32_pd(i)));
        __m128i idx = _mm_sub_epi32(wp, i);
        idx = _mm_add_epi32(idx, _mm_and_si128(_mm_cmplt_epi32(idx, four), length));
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(at), idx);
        // Each load: [dd c b a] of one lane.
        __m128 r0 = _mm_loadu_ps(s + at[0] - 3), r1 = _mm_loadu_ps(s + at[1] - 3);
        __m128 r2 = _mm_loadu_ps(s + at[2] - 3), r3 = _mm_loadu_ps(s + at[3] - 3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 dd = r0, c = r1, b = r2, a = r3;
        const __m128 cb = _mm_sub_ps(c, b);
        const __m128 p = _mm_sub_ps(_mm_add_ps(_mm_add_ps(a, a), dd), _mm_mul_ps(b, three));
        const __m128 q = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(dd, a), _mm_mul_ps(cb, three)), f);
        const __m128 inner = _mm_add_ps(p, q);
        const __m256d fd = _mm256_cvtps_pd(f);
        const __m256d u = _mm256_mul_pd(_mm256_sub_pd(one, fd), kk);
        const __m256d v = _mm256_mul_pd(_mm256_cvtps_pd(inner), u);
        const __m256d w = _mm256_mul_pd(_mm256_add_pd(v, _mm256_cvtps_pd(cb)), fd);
        _mm_storeu_ps(out + k, _mm256_cvtpd_ps(_mm256_add_pd(w, _mm256_cvtps_pd(b))));
        fn = _mm_add_ps(fn, step);
    }
    // The rest one sample at a time, from the float count the scalar loop
    // reaches there (n - 1 - k: its steps of -1 are exact).
    float fn1 = static_cast<float>(n - 1 - k);
    for (; k < n; ++k) {
        out[k] = vd_sample(left[k], right[k], fn1, static_cast<double>(samples_per_ms),
                           static_cast<double>(static_cast<float>(order_offset)), limit, s, len,
                           line.write_pos);
        fn1 = fn1 + (-1.0f);
    }
}

#endif  // __x86_64__

// What vd~~'s perform routine runs: the AVX2 loop where the processor has it
// and the output is the same as, or apart from, each input (a step reads its
// inputs before it writes), vd_run otherwise (also for blocks beyond 2^24
// samples, where the scalar count of float positions stops being exact).
// The same bits either way.
inline void vd_fast(const float *left, const float *right, float *out, int n,
                    const delay_line &line, float samples_per_ms, int32_t order_offset) {
#if defined(__x86_64__)
    using kernel = void (*)(const float *, const float *, float *, int, const delay_line &, float,
                            int32_t);
    static constexpr simd::path_table<kernel> paths{vd_run<float>, nullptr, vd_avx2};
    if (n <= (1 << 24) && vec::vector_safe(left, right, out, n)) {
        paths.chosen()(left, right, out, n, line, samples_per_ms, order_offset);
        return;
    }
#endif
    vd_run(left, right, out, n, line, samples_per_ms, order_offset);
}

// In Pd64 (samples of type double) the per-sample loop.
inline void vd_fast(const double *left, const double *right, double *out, int n,
                    const basic_delay_line<double> &line, double samples_per_ms,
                    int32_t order_offset) {
    vd_run(left, right, out, n, line, samples_per_ms, order_offset);
}

}  // namespace qor
