// Double-precision pairs: the split of a double into a float part and a
// residual, their recombination, and the defined truncations from double to
// integer that every family uses. Pure and host-free: the perform routines
// and the unit tests include this header directly.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qor {

// A dp pair as it travels through a patch: two host floats whose sum,
// formed in double precision, is the value. The host's float is 32-bit in Pd
// and 64-bit in Pd64; every rule below is written once over that type T.
template <class T>
struct basic_dp_pair {
    T f;  // float part
    T r;  // residual
};

using dp_pair = basic_dp_pair<float>;    // Pd
using dp_pair64 = basic_dp_pair<double>;  // Pd64

// d rounded to the host's float (to nearest, ties to even); a double stays
// as it is.
template <class T = float>
inline T dp_float_part(double d) { return static_cast<T>(d); }

// (d - f) formed in double (exact for f = d rounded), rounded to the host's
// float. In Pd64 the float part is d itself and the residual always 0, for
// infinities and NaN too: a 64-bit pair loses nothing in its float part.
template <class T>
inline T dp_residual(double d, T f) {
    if constexpr (sizeof(T) == sizeof(double)) {
        (void)d;
        (void)f;
        return 0;
    } else {
        return static_cast<T>(d - static_cast<double>(f));
    }
}

// (double) f + (double) r, added in double and not rounded back.
template <class T>
inline double dp_sum(T f, T r) {
    return static_cast<double>(f) + static_cast<double>(r);
}

template <class T>
inline double dp_sum(basic_dp_pair<T> p) { return dp_sum(p.f, p.r); }

// The canonical split of d: (d rounded, residual) in Pd, (d, 0) in Pd64.
template <class T = float>
inline basic_dp_pair<T> dp_split(double d) {
    const T f = dp_float_part<T>(d);
    return {f, dp_residual<T>(d, f)};
}

// The NaN a message object sends when its result is one. An invalid
// operation (inf - inf, 0 * inf, inf / inf) gives the processor's default
// NaN: on x86-64 the quiet NaN with the sign set (#FFF8000000000000), on ARM
// the same with the sign clear (#7FF8000000000000); a NaN that comes in
// passes through both as it is. So that a patch that shows or compares bit
// patterns ([dptohex], [dptosym], [ftohex]) behaves the same on a Raspberry
// Pi and a PC, the message objects send ARM's default NaN as x86-64's. That
// one pattern is all that changes, only on ARM, and never in the signal
// loops (whose NaNs are the processor's).
inline double dp_message_nan(double d) {
#if defined(__aarch64__) || defined(__arm__)
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    if (u == 0x7FF8000000000000ull) {
        u = 0xFFF8000000000000ull;
        std::memcpy(&d, &u, sizeof d);
    }
#endif
    return d;
}

// Pd64's test for a double that is too big or too small to keep as a
// filter's state (PD_BIGORSMALL of m_pd.h for 64-bit floats): bits 30 and 29
// of the upper word, the top two bits of the exponent field, are equal. That
// holds for a biased exponent below 512 or of 1536 and up, so the doubles kept
// are those of magnitude in [2^-511, 2^513); zero, subnormals, infinities and
// NaN all fail.
inline bool dp_big_or_small(double d) {
    uint64_t u;
    static_assert(sizeof u == sizeof d, "a double is 64 bits");
    __builtin_memcpy(&u, &d, sizeof u);
    const uint32_t hi = static_cast<uint32_t>(u >> 32);
    return (hi & 0x20000000u) == ((hi >> 1) & 0x20000000u);
}

// A filter's state after Pd64's reset rule: 0 where dp_big_or_small.
inline double dp_flushed(double d) { return dp_big_or_small(d) ? 0.0 : d; }

// Whether two host floats (or doubles) have the same bits: -0 and +0
// differ, a NaN equals itself.
template <class T>
inline bool dp_same_bits(T a, T b) {
    return __builtin_memcmp(&a, &b, sizeof a) == 0;
}

// T in a parameter that does not take part in deducing T: the other
// parameters name the host's float type, and a plain number given here is
// converted to it.
template <class T>
struct dp_type_identity {
    using type = T;
};
template <class T>
using dp_nondeduced = typename dp_type_identity<T>::type;

// Truncation toward zero that is defined for every double: values beyond the
// integer range saturate at its ends and NaN gives 0. A plain cast is
// undefined behaviour in C++ for both, and on x86-64 yields INT_MIN.
inline int32_t trunc_to_i32(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

inline int64_t trunc_to_i64(double d) {
    if (!(d == d)) return 0;
    // 2^63 is the first double that does not fit; -2^63 itself fits.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace qor
