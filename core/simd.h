// Which vector path the signal kernels take: chosen once, when the library
// is set up, from what the processor offers and the environment setting
// QOR_DP_SIMD. Pure and host-free: the kernels and the unit tests include it.
//
//   QOR_DP_SIMD=scalar  the plain per-sample loops on every machine
//   QOR_DP_SIMD=sse2    at most the SSE2 loops (x86-64)
//   QOR_DP_SIMD=avx2    at most the AVX2 loops (x86-64 with AVX2)
//   unset or other      the best path the processor offers
//
// A setting asks for at most that path: a machine without it takes the best
// one below. Every path gives the same bits; the setting exists so that the
// plain loops can be run and tested on a machine that has the vector ones.
#pragma once

#include <cstdlib>
#include <cstring>

namespace qor {
namespace simd {

enum class path : int { scalar = 0, sse2 = 1, avx2 = 2 };

// The best path this processor and operating system support.
inline path best_available() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    // True only when the OS also saves the 256-bit registers.
    if (__builtin_cpu_supports("avx2")) return path::avx2;
    return path::sse2;  // part of the x86-64 baseline
#else
    return path::scalar;
#endif
}

// The path for a setting text (null: unset) on a machine whose best is `best`.
inline path from_setting(const char *setting, path best) {
    path want = best;
    if (setting) {
        if (std::strcmp(setting, "scalar") == 0) want = path::scalar;
        else if (std::strcmp(setting, "sse2") == 0) want = path::sse2;
        else if (std::strcmp(setting, "avx2") == 0) want = path::avx2;
    }
    return static_cast<int>(want) < static_cast<int>(best) ? want : best;
}

// The chosen path; -1 until chosen.
inline int chosen = -1;

// Chooses the path from the processor and QOR_DP_SIMD; the library's setup
// calls it, and current() does on first use if nothing has.
inline path choose_from_environment() {
    const path p = from_setting(std::getenv("QOR_DP_SIMD"), best_available());
    chosen = static_cast<int>(p);
    return p;
}

// Sets the path directly (tests and benchmarks), limited to what the machine
// supports; returns the path in force.
inline path force(path p) {
    const path best = best_available();
    const path q = static_cast<int>(p) < static_cast<int>(best) ? p : best;
    chosen = static_cast<int>(q);
    return q;
}

inline path current() {
    const int c = chosen;
    return c < 0 ? choose_from_environment() : static_cast<path>(c);
}

}  // namespace simd
}  // namespace qor
