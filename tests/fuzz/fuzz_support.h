// Shared pieces of the libFuzzer targets: a reader that turns the fuzzer's
// bytes into values (raw bit patterns or, by a tag byte, one of the edge
// values that matter to the library), exactly sized heap buffers so that the
// address sanitizer sees every access past an end, and a check that aborts
// with a message (assert would vanish under NDEBUG).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fuzz {

[[noreturn]] inline void fail(const char *what, const char *file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::fuzz::fail(#cond, __FILE__, __LINE__))

inline uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline uint64_t double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

inline float bits_float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

inline double bits_double(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Edge values tried often: NaN, infinities, zeros, subnormals, the ends of
// the float and integer ranges and the values just beside them.
inline double special_double(unsigned k) {
    static const double table[] = {
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        1e38,
        -1e38,
        1e20,
        2147483648.0,        // 2^31
        2147483647.0,
        -2147483648.0,
        -2147483649.0,       // -2^31 - 1
        9223372036854775808.0,   // 2^63
        -9223372036854775808.0,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        static_cast<double>(std::numeric_limits<float>::denorm_min()),
        static_cast<double>(std::numeric_limits<float>::min()),
        static_cast<double>(std::numeric_limits<float>::max()),
        3.4028235677973366e38,  // just beyond the float range
        16777217.0,
        0.1,
        1e-300,
        44100.0,
        3.0,
    };
    return table[k % (sizeof table / sizeof table[0])];
}

class input {
public:
    input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}

    size_t left() const { return static_cast<size_t>(end_ - p_); }
    bool empty() const { return p_ == end_; }

    // Raw bytes; zeros once the input is used up.
    template <class T>
    T raw() {
        T v;
        std::memset(&v, 0, sizeof v);
        const size_t n = left() < sizeof v ? left() : sizeof v;
        std::memcpy(&v, p_, n);
        p_ += n;
        return v;
    }

    uint8_t byte() { return raw<uint8_t>(); }
    bool flag() { return byte() & 1; }

    // An integer in [lo, hi].
    int64_t range(int64_t lo, int64_t hi) {
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        const uint64_t v = raw<uint32_t>();
        return lo + static_cast<int64_t>(span == 0 ? v : v % span);
    }

    // A double: by its tag byte an edge value, a small whole number plus a
    // fraction, or a raw bit pattern.
    double real() {
        const uint8_t tag = byte();
        if (tag < 96) return special_double(tag);
        if (tag < 160) return static_cast<double>(static_cast<int8_t>(byte())) + byte() / 256.0;
        return bits_double(raw<uint64_t>());
    }

    float real_float() {
        const uint8_t tag = byte();
        if (tag < 96) return static_cast<float>(special_double(tag));
        if (tag < 160) return static_cast<float>(static_cast<int8_t>(byte())) + byte() / 256.0f;
        return bits_float(raw<uint32_t>());
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// n floats on the heap, exactly: an access past either end is reported.
struct floats {
    explicit floats(size_t n) : n_(n), p_(static_cast<float *>(std::malloc(n * sizeof(float)))) {}
    ~floats() { std::free(p_); }
    floats(const floats &) = delete;
    floats &operator=(const floats &) = delete;
    float *data() { return p_; }
    float &operator[](size_t i) { return p_[i]; }
    size_t size() const { return n_; }

private:
    size_t n_;
    float *p_;
};

inline bool same_bits(const float *a, const float *b, int n) {
    return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
}

inline bool same_bits(double a, double b) { return double_bits(a) == double_bits(b); }

// For computed results: the same bits, or both NaN. Which of two NaN
// operands an operation passes on (and so a NaN's sign and payload) is the
// compiler's choice of operand order, not fixed by the code.
inline bool same_result(float a, float b) {
    return float_bits(a) == float_bits(b) || (std::isnan(a) && std::isnan(b));
}

inline bool same_results(const float *a, const float *b, int n) {
    for (int k = 0; k < n; ++k)
        if (!same_result(a[k], b[k])) return false;
    return true;
}

// Flush-to-zero and denormals-are-zero on or off for the rest of a scope,
// as Pd sets them in its audio thread.
class fp_mode {
public:
    explicit fp_mode(bool ftz_daz) {
#if defined(__x86_64__)
        saved_ = _mm_getcsr();
        const unsigned bits = 0x8040u;  // FTZ (bit 15) and DAZ (bit 6)
        _mm_setcsr(ftz_daz ? (saved_ | bits) : (saved_ & ~bits));
#else
        (void)ftz_daz;
#endif
    }
    ~fp_mode() {
#if defined(__x86_64__)
        _mm_setcsr(saved_);
#endif
    }

private:
    unsigned saved_ = 0;
};

}  // namespace fuzz
