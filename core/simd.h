// Which vector path the kernels of every family take: chosen once, when the
// library loads, from what the processor offers and the environment setting
// QOR_DP_SIMD. Pure and host-free: the kernels and the unit tests include it.
//
//   QOR_DP_SIMD=scalar  the plain per-sample loops on every machine
//   QOR_DP_SIMD=sse2    at most the SSE2 loops (x86-64)
//   QOR_DP_SIMD=neon    at most the NEON loops (arm64; the same slot)
//   QOR_DP_SIMD=avx2    at most the AVX2 loops (with FMA where the processor
//                       has it)
//   QOR_DP_SIMD=avx512  at most the AVX-512F loops
//   unset or other      the best path the processor offers
//
// A setting asks for at most that path: a machine without it takes the best
// one below. Every path gives the same bits; the setting exists so that the
// plain loops can be run and tested on a machine that has the vector ones,
// and so that a run under a processor emulator (valgrind) can keep to the
// instructions it emulates exactly.
//
// Paths, from the plain loops up; each one's processor also has every path
// below it. avx2 is AVX2 without FMA, avx2_fma AVX2 with it (FMA3); AVX-512F
// includes FMA. Slot 1 is the architecture's baseline of 128-bit vectors:
// SSE2 on x86-64, NEON (Advanced SIMD, with its double lanes) on arm64,
// which has nothing above it. 32-bit ARM has no vectors of doubles: it runs
// the plain loops.
//
// Every family runs its kernels through a path_table (below), whose entry
// for the chosen path is one array index away.
#pragma once

#include <cstdlib>
#include <cstring>

namespace qor {
namespace simd {

enum class path : int { scalar = 0, sse2 = 1, neon = 1, avx2 = 2, avx2_fma = 3, avx512 = 4 };
constexpr int path_count = 5;

constexpr bool at_least(path a, path b) { return static_cast<int>(a) >= static_cast<int>(b); }
constexpr path lower(path a, path b) { return at_least(a, b) ? b : a; }

// The best path this processor and operating system support (the checks
// include the operating system's saving of the wider registers).
inline path best_available() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("fma"))
        return path::avx512;
    if (__builtin_cpu_supports("avx2"))
        return __builtin_cpu_supports("fma") ? path::avx2_fma : path::avx2;
    return path::sse2;  // part of the x86-64 baseline
#elif defined(__aarch64__)
    return path::neon;  // part of the arm64 baseline
#else
    return path::scalar;
#endif
}

// Whether this machine can run path p.
inline bool has(path p) { return at_least(best_available(), p); }

// The path for a setting text (null: unset) on a machine whose best is `best`.
inline path from_setting(const char *setting, path best) {
    path want = best;
    if (setting) {
        if (std::strcmp(setting, "scalar") == 0) want = path::scalar;
        else if (std::strcmp(setting, "sse2") == 0) want = path::sse2;
        else if (std::strcmp(setting, "neon") == 0) want = path::neon;
        else if (std::strcmp(setting, "avx2") == 0) want = path::avx2_fma;
        else if (std::strcmp(setting, "avx512") == 0) want = path::avx512;
    }
    return lower(want, best);
}

// The chosen path; -1 until chosen.
inline int chosen = -1;

// Chooses the path from the processor and QOR_DP_SIMD; the library's loader
// calls it before any family is set up, and current() does on first use if
// nothing has (the unit tests).
inline path choose_from_environment() {
    const path p = from_setting(std::getenv("QOR_DP_SIMD"), best_available());
    chosen = static_cast<int>(p);
    return p;
}

// Sets the path directly (tests and benchmarks), limited to what the machine
// supports; returns the path in force.
inline path force(path p) {
    const path q = lower(p, best_available());
    chosen = static_cast<int>(q);
    return q;
}

inline path current() {
    const int c = chosen;
    return c < 0 ? choose_from_environment() : static_cast<path>(c);
}

inline const char *name(path p) {
    switch (p) {
#if defined(__aarch64__)
        case path::neon: return "neon";
#else
        case path::sse2: return "sse2";
#endif
        case path::avx2: return "avx2";
        case path::avx2_fma: return "avx2+fma";
        case path::avx512: return "avx512";
        case path::scalar: break;
    }
    return "scalar";
}

// One kernel per path, F a function pointer type. Built from the kernels a
// family has (plain loop first); a path without a kernel of its own takes
// the one of the next path below, so every entry is set and a processor
// never runs instructions of a path above the chosen one.
template <class F>
struct path_table {
    F k[path_count];

    constexpr path_table(F plain, F sse2 = nullptr, F avx2 = nullptr, F avx2_fma = nullptr,
                         F avx512 = nullptr)
        : k{plain, sse2 ? sse2 : plain, nullptr, nullptr, nullptr} {
        k[2] = avx2 ? avx2 : k[1];
        k[3] = avx2_fma ? avx2_fma : k[2];
        k[4] = avx512 ? avx512 : k[3];
    }

    // The kernel of path p, and of the chosen path.
    constexpr F at(path p) const { return k[static_cast<int>(p)]; }
    F chosen() const { return at(current()); }
};

}  // namespace simd
}  // namespace qor
