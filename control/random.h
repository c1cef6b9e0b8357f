// The generators of random__: a per-object 32-bit linear congruential
// generator and the library-wide seed generator that gives each new object
// its starting state. All state arithmetic is modulo 2^32.
#pragma once

#include <cstdint>

#include "../core/dp.h"

namespace qor {

// The seed generator's value when the library is loaded.
constexpr uint32_t random_seed_start = 1489853723u;

// One advance of the seed generator (once per object created).
inline uint32_t random_next_seed(uint32_t seed) { return seed * 435898247u + 938284287u; }

// A new object's state from the advanced seed generator: top bit cleared.
inline uint32_t random_initial_state(uint32_t seed) { return seed & 0x7FFFFFFFu; }

// One step of an object's generator, before every draw.
inline uint32_t random_step(uint32_t state) { return state * 472940017u + 832416023u; }

// The range R from the recombined range d: its truncation toward zero, and 1
// when that is below 1. NaN truncates to 0 and so gives 1; ranges of 2^31 and
// more saturate at 2147483647.
inline int32_t random_range(double d) {
    const int32_t n = trunc_to_i32(d);
    return n > 0 ? n : 1;
}

// The number drawn from a stepped state: state * R * 2^-32 in double,
// truncated, and kept below R.
inline double random_value(uint32_t state, int32_t range) {
    const double v = static_cast<double>(state) * static_cast<double>(range) *
                     2.3283064365386963e-10;
    int64_t k = trunc_to_i64(v);
    if (k >= range) k = range - 1;
    return static_cast<double>(k);
}

// The state set by "seed": the recombined seed truncated toward zero to a
// signed 32-bit integer, kept as its bit pattern. NaN gives 0; seeds beyond
// the signed 32-bit range saturate (2147483647, or the pattern of -2^31).
inline uint32_t random_seed_state(double d) { return static_cast<uint32_t>(trunc_to_i32(d)); }

}  // namespace qor
