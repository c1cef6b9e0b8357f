// Helpers the unit tests share: the bits of floats and doubles, bitwise
// comparison of float arrays with an explicit rule for NaNs and a hex report
// around the first difference, the block sizes and vector paths the fast
// loops are run at, and the floating-point mode Pd runs in.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/simd.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qor_test {

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline uint64_t bits64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

inline float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A float as its hex bits and its value: "7FC00000 (nan)".
inline std::string hex(float f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%08X (%.9g)", bits(f), static_cast<double>(f));
    return buf;
}

inline std::string hex64(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llX (%.17g)", static_cast<unsigned long long>(bits64(d)), d);
    return buf;
}

// Where two compared arrays may hold different NaNs. By default nowhere:
// every NaN must match bit for bit (payload and sign), as must the sign of
// zero. `any`: any two NaNs count as equal at every index. `open`: two NaNs
// count as equal only at the indices marked there.
struct nan_rule {
    bool any = false;
    const std::vector<char> *open = nullptr;

    bool two_nans_equal_at(int i) const {
        if (any) return true;
        return open && i < static_cast<int>(open->size()) && (*open)[static_cast<size_t>(i)];
    }
};

inline nan_rule strict_nans() { return {}; }
inline nan_rule any_nans(bool yes = true) { return {yes, nullptr}; }
inline nan_rule nans_open_at(const std::vector<char> &open) { return {false, &open}; }

// Equality of the bits of n floats under the NaN rule; on a difference,
// prints the hex bits of the two samples before it to the two after it.
inline testing::AssertionResult same_bits(const float *a, const float *b, int n, nan_rule rule = {}) {
    for (int i = 0; i < n; ++i) {
        if (bits(a[i]) == bits(b[i])) continue;
        if (rule.two_nans_equal_at(i) && std::isnan(a[i]) && std::isnan(b[i])) continue;
        auto out = testing::AssertionFailure() << "first difference at " << i << " of " << n << ":";
        for (int j = i >= 2 ? i - 2 : 0; j < n && j < i + 3; ++j)
            out << "\n  [" << j << "] " << hex(a[j]) << "  vs  " << hex(b[j]) << (j == i ? " <--" : "");
        return out;
    }
    return testing::AssertionSuccess();
}

// The same for two whole sequences, which must also have the same size.
inline testing::AssertionResult same_bits(const std::vector<float> &a, const std::vector<float> &b,
                                          nan_rule rule = {}) {
    if (a.size() != b.size()) return testing::AssertionFailure() << "sizes " << a.size() << " " << b.size();
    return same_bits(a.data(), b.data(), static_cast<int>(a.size()), rule);
}

// Equality of the bits of two doubles, NaN payloads and the sign of zero
// included.
inline testing::AssertionResult same_bits64(double a, double b) {
    if (bits64(a) == bits64(b)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << hex64(a) << " vs " << hex64(b);
}

// Bits of n doubles; two NaNs count as equal only where (*open)[i] is set.
inline testing::AssertionResult same_bits64(const double *a, const double *b, int n,
                                            const std::vector<char> *open = nullptr) {
    for (int i = 0; i < n; ++i) {
        if (bits64(a[i]) == bits64(b[i])) continue;
        if (open && i < static_cast<int>(open->size()) && (*open)[static_cast<size_t>(i)] &&
            std::isnan(a[i]) && std::isnan(b[i]))
            continue;
        return testing::AssertionFailure() << "first difference at " << i << " of " << n << ": "
                                           << hex64(a[i]) << " vs " << hex64(b[i]);
    }
    return testing::AssertionSuccess();
}

// Block sizes the fast loops are run at: every size up to 70, then the
// given larger ones (by default around the powers of two up to 4096).
inline std::vector<int> block_sizes(std::initializer_list<int> larger = {127, 128, 129, 255, 256, 257, 511, 512,
                                                                          1000, 1023, 1024, 1025, 2047, 2048,
                                                                          4093, 4095, 4096}) {
    std::vector<int> s;
    for (int n = 1; n <= 70; ++n) s.push_back(n);
    s.insert(s.end(), larger.begin(), larger.end());
    return s;
}

inline bool have_avx2() { return qor::simd::has(qor::simd::path::avx2); }

// Every path this machine has, the plain loops first.
inline std::vector<qor::simd::path> paths() {
    std::vector<qor::simd::path> p;
    for (int i = 0; i < qor::simd::path_count; ++i)
        if (qor::simd::has(static_cast<qor::simd::path>(i))) p.push_back(static_cast<qor::simd::path>(i));
    return p;
}

inline const char *path_name(qor::simd::path p) { return qor::simd::name(p); }

// Restores the path chosen from the environment when a test ends.
struct PathGuard {
    ~PathGuard() { qor::simd::choose_from_environment(); }
};

// The floating-point mode Pd runs in (flush-to-zero, denormals-are-zero),
// for the lifetime of the object; the previous mode is restored. On ARM,
// Pd sets the FZ bit (24) of FPCR (arm64) or FPSCR (armv7), which flushes
// subnormal inputs and results alike.
struct FlushToZero {
#if defined(__x86_64__)
    unsigned saved = _mm_getcsr();
    FlushToZero() { _mm_setcsr(saved | 0x8040u); }
    ~FlushToZero() { _mm_setcsr(saved); }
#elif defined(__aarch64__)
    unsigned saved = __builtin_aarch64_get_fpcr();
    FlushToZero() { __builtin_aarch64_set_fpcr(saved | (1u << 24)); }
    ~FlushToZero() { __builtin_aarch64_set_fpcr(saved); }
#elif defined(__arm__)
    static unsigned get() {
        unsigned v;
        __asm__ volatile("vmrs %0, fpscr" : "=r"(v));
        return v;
    }
    static void set(unsigned v) { __asm__ volatile("vmsr fpscr, %0" : : "r"(v)); }
    unsigned saved = get();
    FlushToZero() { set(saved | (1u << 24)); }
    ~FlushToZero() { set(saved); }
#endif
};

// Where each array of a kernel starts in one arena, for outputs placed
// exactly on inputs or over them in part.
struct Layout {
    const char *name;
    std::vector<int> at;
};

}  // namespace qor_test
