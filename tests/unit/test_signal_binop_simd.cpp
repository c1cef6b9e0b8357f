// The vector paths of the signal operator kernels against the plain
// per-sample loops, bit for bit: every path (SSE2, AVX2 where the processor
// has it, and the kernel sets with each path forced), block sizes 1 to 4096,
// edge values and random bit patterns, with and without flush-to-zero,
// outputs that are exactly input buffers, and buffers that overlap in part
// (which must take the plain loop). Also the choice of path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "binop_simd_check.h"
#include "signal/binop_simd.h"
#include "test_support.h"

using namespace qor::sig;
using namespace qor_test;
namespace simd = qor::simd;

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float fmax = std::numeric_limits<float>::max();
const float fmin = std::numeric_limits<float>::min();          // smallest normal
const float fden = std::numeric_limits<float>::denorm_min();  // smallest subnormal

// Values that meet everything: signed zeros, infinities, NaNs with and
// without payload, 2^24 and 1 (so that 2^24 + 1 forms), the ends of the
// float range (overflow), tiny values (underflow of products and residuals).
const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf,
                       std::numeric_limits<float>::quiet_NaN(), from_bits(0xFFC12345u),
                       from_bits(0x7F812345u),  // signalling NaN
                       16777216.0f, 16777217.0f, fmax, -fmax, fmin, -fmin, fden, 1e-30f,
                       -1e-25f, 1e30f, 3e38f, 105.0f, 0.1f, 2.0f, 0.5f};
const int n_edges = sizeof edges / sizeof edges[0];

// What the shared checks need to know of Pd's floats: residuals take
// residual-sized values of their float part most of the time.
struct float_samples {
    using T = float;
    using bits_t = uint32_t;
    static T from(bits_t u) { return from_bits(u); }
    static const T *edges() { return ::edges; }
    static constexpr int n_edges = ::n_edges;
    static constexpr int exponent = 130;
    static constexpr int residual_zero_below = 0, residual_small_below = 6;
    static constexpr T residual_scale = 1e-8f;
    // Constant right pairs of the scalar variants: zero (+0, -0,
    // cancelling), NaN, infinite, 2^24 + 1, tiny and huge.
    static std::vector<std::pair<T, T>> fixed_right_pairs() {
        return {{0.0f, 0.0f},  {-0.0f, 0.0f}, {-0.0f, -0.0f}, {1.0f, -1.0f},        {::edges[6], 0.0f},
                {1.0f, ::edges[7]}, {inf, 0.0f}, {-inf, 0.0f},   {16777216.0f, 1.0f}, {105.0f, 0.0f},
                {1e-30f, 0.0f}, {3e38f, 0.0f}, {fmin, 0.0f},   {fden, 0.0f},        {3.0f, 1e-8f}};
    }
    static constexpr bool fma_path = true;
    static constexpr unsigned seed = 1000;
    static constexpr unsigned arena_seed = 5;
    static std::vector<int> alias_sizes() { return {1, 3, 4, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 1024, 4093}; }
    static constexpr T kf = 3.0f, kr = 1e-8f;
};

void compare_every_size(unsigned mxcsr) { binop_check::compare_every_size<float_samples>(mxcsr); }

TEST(SignalSimd, EveryPathMatchesThePlainLoopsAtEveryBlockSize) { compare_every_size(0); }

// Pd's mode (both bits), and each bit alone.
TEST(SignalSimd, EveryPathMatchesThePlainLoopsWithFlushToZero) { compare_every_size(0x8040u); }
TEST(SignalSimd, EveryPathMatchesThePlainLoopsWithFlushToZeroOnly) { compare_every_size(0x8000u); }
TEST(SignalSimd, EveryPathMatchesThePlainLoopsWithDenormalsAreZeroOnly) { compare_every_size(0x0040u); }

// A few exact results through each path, so that agreement is not
// agreement on a wrong value: 2^24 + 1, overflow, zero and NaN divisors,
// max/min ties and NaN taking the right pair.
TEST(SignalSimd, EdgeResultsThroughEveryPath) {
    PathGuard guard;
    const int n = 16;  // two AVX2 steps, four SSE2 steps
    const float nan_ = std::numeric_limits<float>::quiet_NaN();
    for (simd::path p : paths()) {
        simd::force(p);
        std::vector<float> a(n, 16777216.0f), b(n, 1.0f), c(n, 0.0f), d(n, 0.0f), of(n), orr(n);
        fast_arith<add_op>::vv8(a.data(), b.data(), c.data(), d.data(), of.data(), orr.data(), n);
        EXPECT_TRUE(same_bits(of.data(), std::vector<float>(n, 16777216.0f).data(), n)) << path_name(p);
        EXPECT_TRUE(same_bits(orr.data(), std::vector<float>(n, 1.0f).data(), n)) << path_name(p);

        fast_arith<mul_op>::vs(std::vector<float>(n, 3e38f).data(), c.data(), 2.0f, 0.0f, of.data(), orr.data(), n);
        EXPECT_TRUE(same_bits(of.data(), std::vector<float>(n, inf).data(), n)) << path_name(p);
        EXPECT_TRUE(same_bits(orr.data(), std::vector<float>(n, -inf).data(), n)) << path_name(p);

        // Divisors: 0, -0, (1, -1), NaN, inf, 2, ... against dividend 5.
        const float df[8] = {0.0f, -0.0f, 1.0f, nan_, inf, 2.0f, -inf, 4.0f};
        const float dr[8] = {0.0f, -0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::vector<float> rf(n), rr(n), five(n, 5.0f);
        for (int i = 0; i < n; ++i) {
            rf[i] = df[i % 8];
            rr[i] = dr[i % 8];
        }
        fast_arith<div_op>::vv(five.data(), c.data(), rf.data(), rr.data(), of.data(), orr.data(), n);
        for (int i = 0; i < n; ++i) {
            const float want[8] = {0.0f, 0.0f, 0.0f, nan_, 0.0f, 2.5f, -0.0f, 1.25f};
            if (i % 8 == 3) {
                EXPECT_TRUE(std::isnan(of[i]) && std::isnan(orr[i])) << path_name(p) << " " << i;
            } else {
                EXPECT_EQ(bits(of[i]), bits(want[i % 8])) << path_name(p) << " " << i;
                EXPECT_EQ(bits(orr[i]), 0u) << path_name(p) << " " << i;
            }
        }

        // max/min: left (1, 0) against right (0.5, 0.5), (nan, 0), (-0 vs +0), (2^24, 0) vs (2^24, 1).
        const float lfa[4] = {1.0f, 1.0f, -0.0f, 16777216.0f}, lra[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float rfa[4] = {0.5f, nan_, 0.0f, 16777216.0f}, rra[4] = {0.5f, 0.0f, 0.0f, 0.0f};
        const bool max_left[4] = {false, false, false, true}, min_left[4] = {false, false, false, false};
        std::vector<float> l1(n), l2(n), r1(n), r2(n);
        for (int i = 0; i < n; ++i) {
            l1[i] = lfa[i % 4];
            l2[i] = lra[i % 4];
            r1[i] = rfa[i % 4];
            r2[i] = rra[i % 4];
        }
        for (bool is_max : {true, false}) {
            (is_max ? fast_selection<max_op>::vv : fast_selection<min_op>::vv)(
                l1.data(), l2.data(), r1.data(), r2.data(), of.data(), orr.data(), n);
            for (int i = 0; i < n; ++i) {
                const bool left = (is_max ? max_left : min_left)[i % 4];
                EXPECT_EQ(bits(of[i]), bits(left ? l1[i] : r1[i])) << path_name(p) << (is_max ? " max " : " min ") << i;
                EXPECT_EQ(bits(orr[i]), bits(left ? l2[i] : r2[i])) << path_name(p) << (is_max ? " max " : " min ") << i;
            }
        }
    }
}

// ------------------------------------------------------------ buffers

TEST(SignalSimd, SameOrApartTellsExactAliasingFromOverlap) {
    float arena[64];
    const int n = 16;
    struct Case {
        int offset;  // b = a + offset
        bool ok;
    } cases[] = {{0, true}, {16, true}, {-16, true}, {20, true}, {15, false}, {-15, false}, {1, false}, {-1, false}};
    for (const auto &c : cases) {
        const float *a = arena + 24, *b = a + c.offset;
        EXPECT_EQ(same_or_apart(a, b, n), c.ok) << c.offset;
        EXPECT_EQ(same_or_apart(b, a, n), c.ok) << c.offset;
    }
    EXPECT_TRUE(same_or_apart(arena, arena + 1, 1));
    EXPECT_TRUE(same_or_apart(arena, arena + 1, 0));
    EXPECT_FALSE(vector_safe(arena, arena + 16, arena + 32, arena + 48, arena + 1, arena + 16, 16));
    EXPECT_FALSE(vector_safe(arena, arena + 16, arena + 32, arena + 48, arena + 16, arena + 17, 16));  // outputs overlap
    EXPECT_TRUE(vector_safe(arena, arena + 16, arena + 32, arena + 48, arena + 48, arena, 16));
    EXPECT_FALSE(vector_safe(arena, arena + 16, arena + 33, arena + 17, 16));
    EXPECT_TRUE(vector_safe(arena, arena + 16, arena + 16, arena, 16));
}

// Outputs that are exactly input buffers (each way the host may share them,
// both outputs in one buffer too) and buffers that overlap in part: every
// path gives what the plain per-sample loop gives with the same buffers.
TEST(SignalSimd, AliasedAndOverlappingBuffersGiveThePlainLoopsResults) {
    binop_check::aliased_and_overlapping_buffers<float_samples>();
}

// The vector loops themselves, with exactly aliased buffers, give the
// per-sample results (they read a whole step before writing it).
TEST(SignalSimd, VectorLoopsWithExactAliasing) { binop_check::vector_loops_with_exact_aliasing<float_samples>(); }

// The overlap cases above are ones where a vector loop run regardless would
// give other results: the fallback matters.
TEST(SignalSimd, PartialOverlapWouldChangeTheVectorLoopsResults) {
    binop_check::partial_overlap_would_change_the_vector_loops_results<float>();
}

// ------------------------------------------------------------ path choice

TEST(SignalSimd, SettingAsksForAtMostAPath) {
    using simd::path;
    struct Case {
        const char *setting;
        path best, want;
    } cases[] = {
        {nullptr, path::avx2, path::avx2},      {"", path::avx2, path::avx2},
        {"scalar", path::avx2, path::scalar},   {"sse2", path::avx2, path::sse2},
        {"avx2", path::avx2, path::avx2},       {"avx2", path::sse2, path::sse2},
        {"avx2", path::scalar, path::scalar},   {"sse2", path::scalar, path::scalar},
        {"AVX2", path::sse2, path::sse2},       {"bogus", path::avx2, path::avx2},
        {"scalar", path::scalar, path::scalar}, {nullptr, path::sse2, path::sse2},
        // AVX2 asks for the FMA form where there is one; avx512 for the widest.
        {"avx2", path::avx512, path::avx2_fma}, {"avx2", path::avx2_fma, path::avx2_fma},
        {"avx512", path::avx512, path::avx512}, {"avx512", path::avx2, path::avx2},
        {"sse2", path::avx512, path::sse2},     {nullptr, path::avx512, path::avx512},
        {"avx512", path::sse2, path::sse2},     {"AVX512", path::avx2_fma, path::avx2_fma},
    };
    for (const auto &c : cases)
        EXPECT_EQ(simd::from_setting(c.setting, c.best), c.want) << (c.setting ? c.setting : "(unset)");
}

TEST(SignalSimd, EnvironmentForcesThePlainLoops) {
    const char *old = std::getenv("QOR_DP_SIMD");
    const std::string saved = old ? old : "";
    setenv("QOR_DP_SIMD", "scalar", 1);
    EXPECT_EQ(simd::choose_from_environment(), simd::path::scalar);
    EXPECT_EQ(simd::current(), simd::path::scalar);
    unsetenv("QOR_DP_SIMD");
    EXPECT_EQ(simd::choose_from_environment(), simd::best_available());
#if defined(__x86_64__) || defined(__aarch64__)
    // SSE2 is part of x86-64, NEON of arm64.
    EXPECT_NE(simd::best_available(), simd::path::scalar);
#endif
    if (old) setenv("QOR_DP_SIMD", saved.c_str(), 1);
    simd::choose_from_environment();
}

TEST(SignalSimd, ForcingIsLimitedToWhatTheMachineHas) {
    PathGuard guard;
    EXPECT_EQ(simd::force(simd::path::scalar), simd::path::scalar);
    EXPECT_EQ(simd::current(), simd::path::scalar);
    EXPECT_EQ(simd::force(simd::path::avx512), simd::best_available());
    EXPECT_EQ(simd::current(), simd::best_available());
    // Every path the machine has can be forced; the ones above it give the best.
    for (int i = 0; i < simd::path_count; ++i) {
        const auto p = static_cast<simd::path>(i);
        EXPECT_EQ(simd::force(p), simd::has(p) ? p : simd::best_available()) << simd::name(p);
    }
}

}  // namespace
