// Index, interpolation and block rules of the table objects: element
// selection at a dp index, the four-point interpolation, and the recording
// plan of the signal writer. Pure and host-free: the perform routines and the
// unit tests include this header directly.
//
// The block functions are templates over the array's element word so that
// they run on the host's t_word (whose float member is w_float) inside Pd and
// on a plain stand-in in the unit tests, and over the host's sample type T
// (float in Pd, double in Pd64, where the element words hold doubles too).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "../core/dp.h"

namespace qor {

// -------------------------------------------------------------- indices

// The element that tabread__, tabwrite__ and tabread~~ use for index x in an
// array of n >= 1 points: x truncated toward zero to 32 bits (NaN gives 0,
// values beyond the range saturate), then clamped into [0, n - 1].
inline int32_t table_index(double x, int32_t n) {
    int32_t i = trunc_to_i32(x);
    if (i < 0) i = 0;
    else if (i >= n) i = n - 1;
    return i;
}

// Where the four-point window sits: elements i - 1 .. i + 2, fraction t.
struct window4 {
    int64_t i;
    double t;
};

// The window rule shared by both four-point readers, for an integer index i
// already truncated from x and an array of n >= 4 points: below 1 the window
// starts at element 1 with t = 0; beyond n - 3 it ends at element n - 1 with
// t = 1; otherwise t is the fraction of x above i.
inline window4 window4_clamp(double x, int64_t i, int64_t n) {
    if (i <= 0) return {1, 0.0};
    if (i > n - 3) return {n - 3, 1.0};
    return {i, x - static_cast<double>(i)};
}

// tabread4__: the index truncated to 32 bits.
inline window4 window4_i32(double x, int32_t n) { return window4_clamp(x, trunc_to_i32(x), n); }

// tabread4~~: the index truncated to 64 bits, so every x from 2^31 up lies
// beyond the end of any array.
inline window4 window4_i64(double x, int32_t n) { return window4_clamp(x, trunc_to_i64(x), n); }

// The smallest array the four-point readers interpolate; smaller arrays
// (whose window would reach outside them) read as 0.
constexpr int32_t interp4_min_points = 4;

// -0.1666667 as a 32-bit float, widened to double: the constant of the cubic
// term (not the double nearest to -1/6).
constexpr double interp4_k = -0.16666670143604279;

// Four-point (cubic Lagrange) interpolation between b and c at fraction t,
// with a and e the outer neighbours. The differences are formed in the
// host's float T (32-bit in Pd, 64-bit in Pd64), the polynomial in double,
// in exactly this order; interp4_y is the double before its rounding to T.
template <class T = float>
inline double interp4_y(dp_nondeduced<T> a, dp_nondeduced<T> b, dp_nondeduced<T> c,
                        dp_nondeduced<T> e, double t) {
    const T g = c - b;
    const T p = (e - a) - T(3) * g;
    const T q = ((a + a) + e) - T(3) * b;
    const double m = (1.0 - t) * interp4_k;
    const double r = (static_cast<double>(q) + static_cast<double>(p) * t) * m;
    return (static_cast<double>(g) + r) * t + static_cast<double>(b);
}

template <class T = float>
inline T interp4(dp_nondeduced<T> a, dp_nondeduced<T> b, dp_nondeduced<T> c, dp_nondeduced<T> e,
                 double t) {
    return static_cast<T>(interp4_y<T>(a, b, c, e, t));
}

// The float type of an element word.
template <class Word>
using word_float = std::remove_cv_t<decltype(Word::w_float)>;

// The interpolated value at window w of the element words, as a double and
// rounded to the element's float.
template <class Word>
inline double interp4_at_y(const Word *words, window4 w) {
    const Word *e = words + w.i;
    return interp4_y<word_float<Word>>(e[-1].w_float, e[0].w_float, e[1].w_float, e[2].w_float,
                                       w.t);
}

template <class Word>
inline word_float<Word> interp4_at(const Word *words, window4 w) {
    return static_cast<word_float<Word>>(interp4_at_y(words, w));
}

// -------------------------------------------------------------- readers

template <class T>
inline void fill_zero(T *out, int n) {
    for (int k = 0; k < n; ++k) out[k] = 0;
}

// tabread~~ over one block: out[k] = element at index (xf[k] + xr[k]).
// No array (words null) or an array of no points gives zeros. Both inputs at
// k are read before out[k] is written, so out may share an input's buffer.
template <class Word, class T>
void tabread_block(const T *xf, const T *xr, T *out, int n, const Word *words, int32_t count) {
    if (!words || count < 1) {
        fill_zero(out, n);
        return;
    }
    for (int k = 0; k < n; ++k) {
        const double x = dp_sum(xf[k], xr[k]);
        out[k] = words[table_index(x, count)].w_float;
    }
}

// tabread4~~ over one block: out[k] = four-point interpolation at index
// (xf[k] + xr[k]). No array, or one of fewer than 4 points, gives zeros.
template <class Word, class T>
void tabread4_block(const T *xf, const T *xr, T *out, int n, const Word *words, int32_t count) {
    if (!words || count < interp4_min_points) {
        fill_zero(out, n);
        return;
    }
    for (int k = 0; k < n; ++k) {
        const double x = dp_sum(xf[k], xr[k]);
        out[k] = interp4_at(words, window4_i64(x, count));
    }
}

// -------------------------------------------------------------- writer

// write_position of an idle tabwrite~~.
constexpr int32_t tabwrite_idle = 2147483647;

// The start element of "start f r": the recombined pair truncated to 32 bits
// (NaN gives 0; 2^31 and beyond saturate to the idle value, so nothing is
// recorded), negative values giving 0.
template <class T>
inline int32_t tabwrite_start(T f, T r) {
    const int32_t i = trunc_to_i32(dp_sum(f, r));
    return i < 0 ? 0 : i;
}

// What one block of n samples does at write position p in an array of
// `count` points: copy `copy` samples to elements p.., then go on at `next`;
// `finished` tells that this block filled the last element (redraw).
struct tabwrite_plan {
    int32_t copy;
    int32_t next;
    bool finished;
};

inline tabwrite_plan tabwrite_block_plan(int32_t p, int32_t count, int n) {
    const int64_t room = static_cast<int64_t>(count) - p;
    if (room <= 0) return {0, tabwrite_idle, false};
    const int64_t m = n < 0 ? 0 : (room < n ? room : n);
    if (p + m >= count) return {static_cast<int32_t>(m), tabwrite_idle, true};
    return {static_cast<int32_t>(m), static_cast<int32_t>(p + m), false};
}

// Copies in[0 .. m - 1] into elements p .. p + m - 1, bits unchanged.
template <class Word, class T>
void tabwrite_copy(const T *in, Word *words, int32_t p, int32_t m) {
    static_assert(sizeof(words->w_float) == sizeof(T), "samples and element words of one size");
    for (int32_t k = 0; k < m; ++k) std::memcpy(&words[p + k].w_float, &in[k], sizeof(T));
}

}  // namespace qor
