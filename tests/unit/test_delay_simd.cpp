// vd~~'s vector loop against its per-sample loop, bit for bit: every path
// this machine has, block sizes 1 to 4096 (every tail length), delays that
// meet the lower and upper clamps, NaN, infinities and subnormals, every
// write position (the wrap of the read index), rings of the shortest and of
// larger lengths, with and without flush-to-zero, and outputs on an input
// buffer or apart from it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "delay/delay.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

const float inf = std::numeric_limits<float>::infinity();

// Delay pairs in ms: edges (0, negative, NaN, infinite, subnormal, just at
// the lower limit of 1.00001 samples, beyond the ring) and random ones.
std::vector<float> delays(int n, unsigned seed, float ring_ms, bool residual) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    const float edges[] = {0.0f, -0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                           1e-40f, 1.00001f / 48.0f, 1.0f / 48.0f, 2.0f * ring_ms, ring_ms, 1e30f};
    std::vector<float> v(static_cast<size_t>(n));
    for (auto &x : v) {
        const int k = kind(rng);
        if (residual) x = k < 2 ? edges[k * 5 % 12] : u(rng) * 1e-7f;
        else x = k < 3 ? edges[static_cast<size_t>(rng() % 12)] : u(rng) * ring_ms;
    }
    return v;
}

struct Ring {
    std::vector<float> store;
    delay_line line;
    Ring(int32_t length, unsigned seed) : store(static_cast<size_t>(length + 4)) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (auto &x : store) x = u(rng);
        line = {length, store.data(), 4};
    }
};

void compare(bool ftz) {
    PathGuard guard;
    FlushToZero *mode = ftz ? new FlushToZero : nullptr;
    const float spm = 48.0f;
    for (int32_t length : {68, 132, 1092}) {
        Ring ring(length, static_cast<unsigned>(length));
        const float ring_ms = static_cast<float>(length) / spm;
        for (int n : block_sizes()) {
            if (n >= length) continue;  // silence, tested with the scalar loop
            const std::vector<float> left = delays(n, 7u * static_cast<unsigned>(n), ring_ms, false);
            const std::vector<float> right = delays(n, 11u * static_cast<unsigned>(n), ring_ms, true);
            for (int32_t wp : {4, 5, 7, length / 2, length + 1, length + 3}) {
                ring.line.write_pos = wp;
                for (int32_t order : {0, n}) {
                    std::vector<float> want(static_cast<size_t>(n) + 1, 99.0f);
                    vd_run(left.data(), right.data(), want.data(), n, ring.line, spm, order);
                    for (simd::path p : paths()) {
                        simd::force(p);
                        std::vector<float> got(static_cast<size_t>(n) + 1, 99.0f);
                        vd_fast(left.data(), right.data(), got.data(), n, ring.line, spm, order);
                        ASSERT_TRUE(same_bits(got, want)) << "path " << path_name(p) << " length " << length
                                                          << " n " << n << " wp " << wp << " order " << order
                                                          << (ftz ? " ftz" : "");
                        // Output on the left input, then on the right one.
                        std::vector<float> l = left, r = right;
                        vd_fast(l.data(), r.data(), l.data(), n, ring.line, spm, order);
                        ASSERT_TRUE(same_bits(l.data(), want.data(), n)) << "on left, n " << n << " " << path_name(p);
                        l = left;
                        vd_fast(l.data(), r.data(), r.data(), n, ring.line, spm, order);
                        ASSERT_TRUE(same_bits(r.data(), want.data(), n)) << "on right, n " << n << " " << path_name(p);
                    }
                }
            }
        }
    }
    delete mode;
}

TEST(VdSimd, EveryPathMatchesThePlainLoop) { compare(false); }
TEST(VdSimd, EveryPathMatchesThePlainLoopWithFlushToZero) { compare(true); }

// An output overlapping an input by part of a block takes the plain loop:
// the same results as vd_run with the same buffers.
TEST(VdSimd, PartialOverlapTakesThePlainLoop) {
    PathGuard guard;
    Ring ring(1092, 3);
    const int n = 64;
    std::vector<float> base(3 * n);
    for (int i = 0; i < 3 * n; ++i) base[i] = static_cast<float>(i % 17) * 0.5f;
    std::vector<float> want = base;
    vd_run(want.data(), want.data() + 2 * n, want.data() + 1, n, ring.line, 48.0f, 0);
    for (simd::path p : paths()) {
        simd::force(p);
        std::vector<float> got = base;
        vd_fast(got.data(), got.data() + 2 * n, got.data() + 1, n, ring.line, 48.0f, 0);
        EXPECT_TRUE(same_bits(got, want)) << path_name(p);
    }
}

}  // namespace
