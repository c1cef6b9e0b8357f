// The vector paths of the signal operators over Pd64's doubles against the
// plain per-sample loops over doubles, bit for bit: every path this machine
// has (SSE2, AVX2, AVX-512F; each loop alone and the kernel sets with the
// path forced), block sizes 1 to 4096 (every tail), edge values, pairs with
// and without a residual, random bit patterns, every flush-to-zero and
// denormals-are-zero mode, outputs that are exactly input buffers and
// buffers that overlap in part (which must take the plain loop); and exact
// results through every path. The same for the loops of samphold~~, wrap~~,
// tabread~~ and sig~~.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "binop_simd_check.h"
#include "generators/samphold.h"
#include "generators/sig.h"
#include "generators/wrap.h"
#include "signal/binop_simd.h"
#include "tables/table_simd.h"
#include "test_support.h"

using namespace qor::sig;
using namespace qor_test;
namespace simd = qor::simd;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double dmax = std::numeric_limits<double>::max();
const double dmin = std::numeric_limits<double>::min();          // smallest normal
const double dden = std::numeric_limits<double>::denorm_min();  // smallest subnormal

double from_bits64(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// Signed zeros, infinities, NaNs with and without payload, 2^53 and 1 (so
// that 2^53 + 1 rounds), 2^24 and 1 (a pair made in Pd), the ends of the
// range (overflow), subnormals and tiny values (underflow, flushed under
// FTZ/DAZ), and plain values.
const double edges[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                        from_bits64(0xFFF8123456789ABCull),
                        from_bits64(0x7FF0000000012345ull),  // signalling NaN
                        9007199254740992.0, 9007199254740993.0, 16777216.0, dmax, -dmax, dmin,
                        -dmin, dden, 1e-310, 1e-300, -1e300, 1e300, 0.1, 3.0, 0.5};
const int n_edges = sizeof edges / sizeof edges[0];

using binop_check::MxcsrBits;
using binop_check::two_nans;

// What the shared checks need to know of Pd64's doubles: the residual is 0
// (the canonical Pd64 pair) most of the time, else residual-sized or any
// value.
struct double_samples {
    using T = double;
    using bits_t = uint64_t;
    static T from(bits_t u) { return from_bits64(u); }
    static const T *edges() { return ::edges; }
    static constexpr int n_edges = ::n_edges;
    static constexpr int exponent = 1100;
    static constexpr int residual_zero_below = 5, residual_small_below = 8;
    static constexpr T residual_scale = 1e-17;
    // Constant right pairs: zeros (+0, -0, cancelling), NaN, infinities,
    // 2^53 with 1, tiny and huge, a residual.
    static std::vector<std::pair<T, T>> fixed_right_pairs() {
        return {{0.0, 0.0},   {-0.0, 0.0},   {-0.0, -0.0}, {1.0, -1.0},  {::edges[6], 0.0}, {1.0, ::edges[7]},
                {inf, 0.0},   {-inf, 0.0},   {9007199254740992.0, 1.0},  {105.0, 0.0},      {1e-300, 0.0},
                {1e300, 0.0}, {dmin, 0.0},   {dden, 0.0},  {3.0, 1e-17}, {16777216.0, 1.0}};
    }
    static constexpr bool fma_path = false;  // one AVX2 set for doubles
    static constexpr unsigned seed = 2000;
    static constexpr unsigned arena_seed = 7;
    static std::vector<int> alias_sizes() { return {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 1024, 4093}; }
    static constexpr T kf = 3.0, kr = 1e-17;
};

void compare_every_size(unsigned mxcsr) { binop_check::compare_every_size<double_samples>(mxcsr); }

TEST(Pd64SignalSimd, EveryPathMatchesThePlainLoopsAtEveryBlockSize) { compare_every_size(0); }
TEST(Pd64SignalSimd, EveryPathMatchesThePlainLoopsWithFlushToZero) { compare_every_size(0x8040u); }
TEST(Pd64SignalSimd, EveryPathMatchesThePlainLoopsWithFlushToZeroOnly) { compare_every_size(0x8000u); }
TEST(Pd64SignalSimd, EveryPathMatchesThePlainLoopsWithDenormalsAreZeroOnly) { compare_every_size(0x0040u); }

// Exact results through each path, so that agreement is not agreement on a
// wrong value: a pair made in Pd recombined, 2^53 + 1 rounding to even,
// overflow with residual +0, the zero-divisor rule, max/min ties and NaN
// taking the right pair with its residual.
TEST(Pd64SignalSimd, EdgeResultsThroughEveryPath) {
    PathGuard guard;
    const int n = 24;  // three AVX-512 steps, six AVX2 steps, twelve SSE2 steps
    const double nan_ = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> zeros(n, 0.0);
    auto all = [&](const std::vector<double> &v, double want) {
        for (int i = 0; i < n; ++i)
            if (bits64(v[i]) != bits64(want)) return testing::AssertionFailure() << i << ": " << hex64(v[i]);
        return testing::AssertionSuccess();
    };
    for (simd::path p : paths()) {
        simd::force(p);
        std::vector<double> a(n, 16777216.0), b(n, 1.0), c(n, 0.0), d(n, 0.0), of(n), orr(n, 5.0);
        fast_arith<add_op, double>::vv8(a.data(), b.data(), c.data(), d.data(), of.data(), orr.data(), n);
        EXPECT_TRUE(all(of, 16777217.0)) << path_name(p);
        EXPECT_TRUE(all(orr, 0.0)) << path_name(p);

        std::vector<double> big(n, 9007199254740992.0), one(n, 1.0);
        fast_arith<add_op, double>::vv(big.data(), c.data(), one.data(), c.data(), of.data(), orr.data(), n);
        EXPECT_TRUE(all(of, 9007199254740992.0)) << path_name(p);

        fast_arith<mul_op, double>::vs(std::vector<double>(n, 1e300).data(), c.data(), 1e10, 0.0, of.data(), orr.data(), n);
        EXPECT_TRUE(all(of, inf)) << path_name(p);
        EXPECT_TRUE(all(orr, 0.0)) << path_name(p);

        fast_arith<sub_op, double>::vs(std::vector<double>(n, 0.1).data(), c.data(), 0.1, 0.0, of.data(), orr.data(), n);
        EXPECT_TRUE(all(of, 0.0)) << path_name(p);  // x - x is +0

        // Divisors 0, -0, (1, -1), NaN, inf, 2, -inf, 4 against dividend 5.
        const double df[8] = {0.0, -0.0, 1.0, nan_, inf, 2.0, -inf, 4.0};
        const double dr[8] = {0.0, -0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const double want[8] = {0.0, 0.0, 0.0, nan_, 0.0, 2.5, -0.0, 1.25};
        std::vector<double> rf(n), rr(n), five(n, 5.0);
        for (int i = 0; i < n; ++i) {
            rf[i] = df[i % 8];
            rr[i] = dr[i % 8];
        }
        fast_arith<div_op, double>::vv(five.data(), c.data(), rf.data(), rr.data(), of.data(), orr.data(), n);
        for (int i = 0; i < n; ++i) {
            if (i % 8 == 3) EXPECT_TRUE(std::isnan(of[i])) << path_name(p) << " " << i;
            else EXPECT_EQ(bits64(of[i]), bits64(want[i % 8])) << path_name(p) << " " << i;
            EXPECT_EQ(bits64(orr[i]), 0u) << path_name(p) << " " << i;
        }
        fast_arith<div_op, double>::vs(five.data(), c.data(), 1.0, -1.0, of.data(), orr.data(), n);
        EXPECT_TRUE(all(of, 0.0)) << path_name(p);

        // max/min: (1, 0) vs (0.5, 0.5); (1, 0) vs (NaN, 0.25); -0 vs +0;
        // (2^24, 1) vs (2^24, 0.5): the winning pair copied with its residual.
        const double lfa[4] = {1.0, 1.0, -0.0, 16777216.0}, lra[4] = {0.0, 0.0, 0.0, 1.0};
        const double rfa[4] = {0.5, nan_, 0.0, 16777216.0}, rra[4] = {0.5, 0.25, 0.0, 0.5};
        const bool max_left[4] = {false, false, false, true}, min_left[4] = {false, false, false, false};
        std::vector<double> l1(n), l2(n), r1(n), r2(n);
        for (int i = 0; i < n; ++i) {
            l1[i] = lfa[i % 4];
            l2[i] = lra[i % 4];
            r1[i] = rfa[i % 4];
            r2[i] = rra[i % 4];
        }
        for (bool is_max : {true, false}) {
            (is_max ? fast_selection<max_op, double>::vv : fast_selection<min_op, double>::vv)(
                l1.data(), l2.data(), r1.data(), r2.data(), of.data(), orr.data(), n);
            for (int i = 0; i < n; ++i) {
                const bool left = (is_max ? max_left : min_left)[i % 4];
                EXPECT_EQ(bits64(of[i]), bits64(left ? l1[i] : r1[i])) << path_name(p) << (is_max ? " max " : " min ") << i;
                EXPECT_EQ(bits64(orr[i]), bits64(left ? l2[i] : r2[i])) << path_name(p) << (is_max ? " max " : " min ") << i;
            }
        }
    }
}

// The buffer check counts in samples of the type given: 8-byte doubles.
TEST(Pd64SignalSimd, BufferCheckCountsDoubles) {
    double arena[64];
    EXPECT_TRUE(same_or_apart(arena, arena + 16, 16));
    EXPECT_FALSE(same_or_apart(arena, arena + 15, 16));
    EXPECT_FALSE(same_or_apart(arena + 15, arena, 16));
    EXPECT_TRUE(same_or_apart(arena + 3, arena + 3, 16));
    EXPECT_FALSE(vector_safe(arena, arena + 16, arena + 32, arena + 48, arena + 1, arena + 16, 8));
    EXPECT_TRUE(vector_safe(arena, arena + 16, arena + 32, arena + 48, arena + 48, arena, 16));
}

// Outputs exactly on input buffers (each way the host may share them, both
// outputs in one buffer too): every loop gives the plain loop's results.
// Buffers that overlap in part: the kernel sets, which check the buffers,
// do.
TEST(Pd64SignalSimd, AliasedAndOverlappingBuffersGiveThePlainLoopsResults) {
    binop_check::aliased_and_overlapping_buffers<double_samples>();
}

// The vector loops themselves, with exactly aliased buffers, give the
// per-sample results (they read a whole step before writing it).
TEST(Pd64SignalSimd, VectorLoopsWithExactAliasing) {
    binop_check::vector_loops_with_exact_aliasing<double_samples>();
}

// The overlap above matters: a vector loop run on such buffers regardless
// gives other results, and the kernel set runs the plain loop instead.
TEST(Pd64SignalSimd, PartialOverlapWouldChangeTheVectorLoopsResults) {
    binop_check::partial_overlap_would_change_the_vector_loops_results<double>();
}

// ------------------------------------------------------------ samphold~~

using samphold64 = void (*)(const double *, const double *, const double *, const double *,
                            double *, double *, int, qor::samphold_state &);

std::vector<std::pair<std::string, samphold64>> samphold_loops() {
    std::vector<std::pair<std::string, samphold64>> v = {{"fast", qor::samphold_fast},
                                                         {"scalar", qor::samphold_scalar<double>}};
#if defined(__x86_64__)
    v.push_back({"sse2", qor::samphold_sse2});
    if (simd::has(simd::path::avx2)) v.push_back({"avx2", qor::samphold_avx2});
#elif defined(__aarch64__)
    v.push_back({"neon", qor::samphold_neon});
#endif
    return v;
}

// Controls that mostly rise or stay (a ramp, as a phasor gives) with falls
// every `drop` samples on average (0: none), some of them seen only in the
// residual or meeting NaN and signed zeros; signals from the edge values.
void samphold_inputs(std::mt19937 &rng, int n, int drop, std::vector<double> *v) {
    std::uniform_int_distribution<int> kind(0, 9), edge(0, n_edges - 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int j = 0; j < 4; ++j) v[j].assign(static_cast<size_t>(n), 0.0);
    double c = 0.25;
    for (int i = 0; i < n; ++i) {
        v[0][i] = kind(rng) < 3 ? edges[edge(rng)] : u(rng) * 100.0;
        v[1][i] = kind(rng) < 2 ? 1e-15 : 0.0;
        const bool falls = drop > 0 && std::uniform_int_distribution<int>(0, drop - 1)(rng) == 0;
        c = falls ? c - 0.5 : c + 1e-3;
        v[2][i] = c;
        const int k = kind(rng);
        v[3][i] = k == 0 ? -1e-12 : k == 1 && drop > 0 ? edges[edge(rng)] : 0.0;
    }
}

TEST(Pd64SampholdSimd, EveryPathMatchesThePlainLoop) {
    PathGuard guard;
    const qor::samphold_state starts[] = {{0.0, 0.5}, {1e20, -3.0}, {-1.0, 7.0},
                                          {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    for (unsigned mxcsr : {0u, 0x8040u, 0x8000u, 0x0040u}) {
        MxcsrBits mode(mxcsr);
        for (simd::path p : paths()) {
            simd::force(p);
            for (int n : block_sizes({127, 128, 129, 1024, 4093})) {
                for (int drop : {0, 3, 40}) {
                    std::mt19937 rng(400u + static_cast<unsigned>(n * 7 + drop));
                    std::vector<double> v[4];
                    samphold_inputs(rng, n + 3, drop, v);
                    for (const auto &start : starts) {
                        for (int offset : {0, 3}) {
                            const double *a = v[0].data() + offset, *b = v[1].data() + offset;
                            const double *c = v[2].data() + offset, *d = v[3].data() + offset;
                            std::vector<double> ef(n + 1, 99.0), er(n + 1, 99.0);
                            qor::samphold_state want = start;
                            qor::samphold_run(a, b, c, d, ef.data(), er.data(), n, want);
                            for (const auto &k : samphold_loops()) {
                                std::vector<double> of(n + 1, 99.0), orr(n + 1, 99.0);
                                qor::samphold_state got = start;
                                k.second(a, b, c, d, of.data(), orr.data(), n, got);
                                const std::string at = k.first + ", path " + path_name(p) + ", n " + std::to_string(n) +
                                                       ", drop " + std::to_string(drop) + ", mxcsr " + std::to_string(mxcsr);
                                ASSERT_TRUE(same_bits64(of.data(), ef.data(), n + 1)) << "float part, " << at;
                                ASSERT_TRUE(same_bits64(orr.data(), er.data(), n + 1)) << "residual, " << at;
                                ASSERT_TRUE(qor_test::same_bits64(got.last_control, want.last_control)) << at;
                                ASSERT_TRUE(qor_test::same_bits64(got.held, want.held)) << at;
                            }
                        }
                    }
                }
            }
        }
    }
}

// One fall at each position of a block of 24, and a fall seen only in the
// residual: the value held from there on, residual 0.
TEST(Pd64SampholdSimd, FallsAtEveryPositionThroughEveryPath) {
    PathGuard guard;
    const int n = 24;
    for (simd::path p : paths()) {
        simd::force(p);
        for (int at = 0; at < n; ++at) {
            std::vector<double> sf(n), sr(n, 0.0), cf(n), cr(n, 0.0), of(n), orr(n);
            for (int k = 0; k < n; ++k) {
                sf[k] = 16777216.5 + k;
                cf[k] = k < at ? 5.0 : 4.0;
            }
            qor::samphold_state st{5.0, 0.1};
            if (at == 0) st.last_control = 6.0;
            qor::samphold_fast(sf.data(), sr.data(), cf.data(), cr.data(), of.data(), orr.data(), n, st);
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(of[k], k < at ? 0.1 : 16777216.5 + at) << path_name(p) << " at " << at << " k " << k;
                EXPECT_EQ(bits64(orr[k]), 0u) << path_name(p) << " at " << at << " k " << k;
            }
            EXPECT_EQ(st.last_control, 4.0);
            EXPECT_EQ(st.held, 16777216.5 + at);
        }
        std::vector<double> sf(n, 7.0), sr(n, 0.0), cf(n, 9007199254740992.0), cr(n, 2.0), of(n), orr(n);
        for (int k = 13; k < n; ++k) cr[k] = 0.0;
        qor::samphold_state st{9007199254740994.0, 0.0};
        qor::samphold_fast(sf.data(), sr.data(), cf.data(), cr.data(), of.data(), orr.data(), n, st);
        for (int k = 0; k < n; ++k) EXPECT_EQ(of[k], k < 13 ? 0.0 : 7.0) << path_name(p) << " " << k;
    }
}

TEST(Pd64SampholdSimd, AliasedAndOverlappingBuffers) {
    PathGuard guard;
    const int s = 2000;
    const Layout layouts[] = {
        {"separate", {0, s, 2 * s, 3 * s, 4 * s, 5 * s}},
        {"of=sf orr=sr", {0, s, 2 * s, 3 * s, 0, s}},
        {"of=cf orr=cr", {0, s, 2 * s, 3 * s, 2 * s, 3 * s}},
        {"of=cr orr=cf", {0, s, 2 * s, 3 * s, 3 * s, 2 * s}},
        {"of=orr=cf", {0, s, 2 * s, 3 * s, 2 * s, 2 * s}},
        {"sf=cf of=sf", {0, s, 0, 3 * s, 0, 5 * s}},
        {"of=cf+1", {0, s, 2 * s, 3 * s, 2 * s + 1, 5 * s}},
        {"orr=cr-2", {0, s, 2 * s, 3 * s + 2, 4 * s, 3 * s}},
        {"orr=of+1", {0, s, 2 * s, 3 * s, 4 * s, 4 * s + 1}},
    };
    std::mt19937 rng(17);
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 2, 4, 5, 7, 8, 13, 64, 100, 1024}) {
            std::vector<double> v[4];
            samphold_inputs(rng, s, 5, v);
            std::vector<double> arena;
            for (int j : {0, 1, 2, 3, 0, 1}) arena.insert(arena.end(), v[j].begin(), v[j].end());
            for (const auto &l : layouts) {
                std::vector<double> want = arena, got = arena;
                qor::samphold_state a{1.0, 0.5}, b{1.0, 0.5};
                qor::samphold_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2],
                                  want.data() + l.at[3], want.data() + l.at[4], want.data() + l.at[5], n, a);
                qor::samphold_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2],
                                   got.data() + l.at[3], got.data() + l.at[4], got.data() + l.at[5], n, b);
                ASSERT_TRUE(same_bits64(got.data(), want.data(), 6 * s)) << l.name << ", " << path_name(p) << ", n " << n;
                ASSERT_TRUE(qor_test::same_bits64(b.last_control, a.last_control)) << l.name;
                ASSERT_TRUE(qor_test::same_bits64(b.held, a.held)) << l.name;
            }
        }
    }
}

// ------------------------------------------------------------ wrap~~

using wrap64 = void (*)(const double *, const double *, double *, double *, int);

std::vector<std::pair<std::string, wrap64>> wrap_loops() {
    std::vector<std::pair<std::string, wrap64>> v = {{"fast", qor::wrap_fast}};
#if defined(__x86_64__)
    v.push_back({"sse2", qor::wrap_sse2});
    if (simd::has(simd::path::avx2)) v.push_back({"avx2", qor::wrap_avx2});
#elif defined(__aarch64__)
    v.push_back({"neon", qor::wrap_neon});
#endif
    return v;
}

// Pairs around whole numbers and the ends of the 32-bit range (where the
// vector step hands its samples to the plain loop), the edge values, and
// random values and bit patterns, with and without a residual.
void wrap_inputs(std::mt19937 &rng, int n, std::vector<double> &f, std::vector<double> &r) {
    const double near[] = {0.0, -0.0, 1.0, -1.0, 3.0, -3.0, 0.5, -0.5, 2147483647.0, -2147483648.0,
                           2147483648.0, -2147483649.0, 2147483647.5, 3e9 + 0.5, -3e9,
                           4503599627370495.5, 1e300, 16777216.0};
    std::uniform_int_distribution<int> kind(0, 9), pick_near(0, sizeof near / sizeof near[0] - 1),
        edge(0, n_edges - 1);
    std::uniform_int_distribution<uint64_t> any;
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    f.resize(static_cast<size_t>(n));
    r.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int k = kind(rng);
        f[i] = k < 3 ? near[pick_near(rng)] : k < 4 ? edges[edge(rng)] : k < 5 ? from_bits64(any(rng)) : u(rng);
        const int j = kind(rng);
        r[i] = j < 6 ? 0.0 : j < 8 ? (j == 6 ? 1e-12 : -1e-12) : edges[edge(rng)];
    }
}

TEST(Pd64WrapSimd, EveryPathMatchesThePlainLoop) {
    PathGuard guard;
    for (unsigned mxcsr : {0u, 0x8040u, 0x8000u, 0x0040u}) {
        MxcsrBits mode(mxcsr);
        for (simd::path p : paths()) {
            simd::force(p);
            for (int n : block_sizes({127, 128, 129, 1024, 4093})) {
                std::mt19937 rng(500u + static_cast<unsigned>(n));
                std::vector<double> f, r;
                wrap_inputs(rng, n + 3, f, r);
                for (int offset : {0, 3}) {
                    const double *a = f.data() + offset, *b = r.data() + offset;
                    std::vector<double> ef(n + 1, 99.0), er(n + 1, 99.0);
                    qor::wrap_run(a, b, ef.data(), er.data(), n);
                    // Two NaNs meet where both members of a pair are NaN.
                    std::vector<char> open(static_cast<size_t>(n + 1), 0);
                    for (int i = 0; i < n; ++i) open[static_cast<size_t>(i)] = two_nans(a[i], b[i]);
                    for (const auto &k : wrap_loops()) {
                        std::vector<double> of(n + 1, 99.0), orr(n + 1, 99.0);
                        k.second(a, b, of.data(), orr.data(), n);
                        const std::string at = k.first + ", path " + path_name(p) + ", n " + std::to_string(n) +
                                               ", offset " + std::to_string(offset) + ", mxcsr " + std::to_string(mxcsr);
                        ASSERT_TRUE(same_bits64(of.data(), ef.data(), n + 1, &open)) << "float part, " << at;
                        ASSERT_TRUE(same_bits64(orr.data(), er.data(), n + 1, &open)) << "residual, " << at;
                    }
                }
            }
        }
    }
}

// Exact results through every path: the fraction, 0 for positive whole
// numbers, 1 for zeros and negative whole numbers, the wide rule beyond
// 2^31, NaN for the infinities, residual 0.
TEST(Pd64WrapSimd, EdgeResultsThroughEveryPath) {
    PathGuard guard;
    const struct {
        double f, r, want;
    } cases[] = {{0.25, 0.0, 0.25},       {-0.25, 0.0, 0.75},     {3.0, 0.0, 0.0},
                 {-3.0, 0.0, 1.0},        {0.0, 0.0, 1.0},        {-0.0, 0.0, 1.0},
                 {16777216.0, 0.5, 0.5},  {2147483647.5, 0.0, 0.5}, {3e9, 0.5, 0.5},
                 {-3e9, 0.0, 1.0},        {1.0, -0.25, 0.75},     {-2147483648.0, 0.25, 0.25}};
    const int m = sizeof cases / sizeof cases[0];
    const int n = 4 * m;
    std::vector<double> f(n), r(n), of(n), orr(n, 5.0);
    for (int i = 0; i < n; ++i) {
        f[i] = cases[i % m].f;
        r[i] = cases[i % m].r;
    }
    for (simd::path p : paths()) {
        simd::force(p);
        qor::wrap_fast(f.data(), r.data(), of.data(), orr.data(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(of[i], cases[i % m].want) << path_name(p) << " " << cases[i % m].f;
            EXPECT_EQ(bits64(orr[i]), 0u) << path_name(p) << " " << i;
        }
        const double odd[4] = {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.5};
        std::vector<double> g(8), z(8, 0.0), o(8), o2(8);
        for (int i = 0; i < 8; ++i) g[i] = odd[i % 4];
        qor::wrap_fast(g.data(), z.data(), o.data(), o2.data(), 8);
        for (int i = 0; i < 8; ++i) {
            if (i % 4 == 3) EXPECT_EQ(o[i], 0.5) << path_name(p);
            else EXPECT_TRUE(std::isnan(o[i])) << path_name(p) << " " << i;
        }
    }
}

TEST(Pd64WrapSimd, AliasedAndOverlappingBuffers) {
    PathGuard guard;
    const int s = 2000;
    const Layout layouts[] = {
        {"separate", {0, s, 2 * s, 3 * s}},    {"of=f orr=r", {0, s, 0, s}},
        {"of=r orr=f", {0, s, s, 0}},          {"of=orr", {0, s, 2 * s, 2 * s}},
        {"of=orr=f", {0, s, 0, 0}},            {"of=f+1", {0, s, 1, 3 * s}},
        {"orr=r-3", {0, s + 3, 2 * s, s}},     {"orr=of+1", {0, s, 2 * s, 2 * s + 1}},
    };
    std::mt19937 rng(23);
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 2, 4, 5, 7, 8, 13, 64, 100, 1024}) {
            std::vector<double> f, r;
            wrap_inputs(rng, s, f, r);
            for (auto &x : f) if (std::isnan(x)) x = 0.5;  // one NaN per pair at most: bits defined
            for (auto &x : r) if (std::isnan(x)) x = 0.0;
            std::vector<double> arena;
            for (const auto *v : {&f, &r, &f, &r}) arena.insert(arena.end(), v->begin(), v->end());
            for (const auto &l : layouts) {
                std::vector<double> want = arena, got = arena;
                qor::wrap_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], want.data() + l.at[3], n);
                qor::wrap_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], got.data() + l.at[3], n);
                ASSERT_TRUE(same_bits64(got.data(), want.data(), 4 * s)) << l.name << ", " << path_name(p) << ", n " << n;
            }
        }
    }
}

// ------------------------------------------------------------ tabread~~

// Pd64's element word: the double itself.
union word64 {
    double w_float;
    void *w_gpointer;
};

// Indices: inside the array, fractions, just below 0 and above the end,
// negative, NaN, infinite, beyond 2^31, and residuals that move the index
// across a whole number.
void index_inputs(std::mt19937 &rng, int n, int count, std::vector<double> &f, std::vector<double> &r) {
    const double odd[] = {-0.5, -1.0, -0.0, 0.0, 0.999999999, 2147483647.0, 2147483648.0, -2147483649.0,
                          1e300, -1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), dden};
    std::uniform_int_distribution<int> kind(0, 9), pick(0, sizeof odd / sizeof odd[0] - 1);
    std::uniform_real_distribution<double> u(-2.0, count + 2.0);
    f.resize(static_cast<size_t>(n));
    r.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int k = kind(rng);
        f[i] = k < 2 ? odd[pick(rng)] : k < 4 ? std::floor(u(rng)) : u(rng);
        const int j = kind(rng);
        r[i] = j < 6 ? 0.0 : j < 8 ? -1e-9 : j < 9 ? 0.5 : odd[pick(rng)];
    }
}

TEST(Pd64TableSimd, TabreadEveryPathMatchesThePlainLoop) {
    PathGuard guard;
    for (unsigned mxcsr : {0u, 0x8040u}) {
        MxcsrBits mode(mxcsr);
        for (simd::path p : paths()) {
            simd::force(p);
            for (int count : {0, 1, 2, 5, 1000}) {
                std::vector<word64> w(static_cast<size_t>(count > 0 ? count : 1));
                for (int i = 0; i < count; ++i) w[i].w_float = 16777216.0 + 0.1 * i;
                for (int n : block_sizes({127, 128, 129, 1024, 4093})) {
                    std::mt19937 rng(600u + static_cast<unsigned>(n * 13 + count));
                    std::vector<double> f, r;
                    index_inputs(rng, n + 3, count, f, r);
                    for (int offset : {0, 3}) {
                        const double *a = f.data() + offset, *b = r.data() + offset;
                        std::vector<double> want(n + 1, 99.0), got(n + 1, 99.0);
                        qor::tabread_block(a, b, want.data(), n, count ? w.data() : nullptr, count);
                        qor::tab::tabread_block_fast(a, b, got.data(), n, count ? w.data() : nullptr, count);
                        const std::string at = std::string("path ") + path_name(p) + ", count " + std::to_string(count) +
                                               ", n " + std::to_string(n) + ", offset " + std::to_string(offset);
                        ASSERT_TRUE(same_bits64(got.data(), want.data(), n + 1)) << "set, " << at;
#if defined(__x86_64__) || defined(__aarch64__)
                        if (count < 1 || n < 1) continue;
                        const double *words = reinterpret_cast<const double *>(w.data());
                        std::vector<std::pair<std::string, void (*)(const double *, const double *, double *, int,
                                                                     const double *, int32_t)>>
                            loops;
#if defined(__x86_64__)
                        loops = {{"sse2", qor::tab::x86_sse2::tabread}};
                        if (simd::has(simd::path::avx2)) loops.push_back({"avx2", qor::tab::x86_avx2::tabread});
#else
                        loops = {{"neon", qor::tab::arm_neon::tabread}};
#endif
                        for (const auto &k : loops) {
                            std::vector<double> o(n + 1, 99.0);
                            k.second(a, b, o.data(), n, words, count);
                            ASSERT_TRUE(same_bits64(o.data(), want.data(), n + 1)) << k.first << ", " << at;
                        }
#endif
                    }
                }
            }
        }
    }
}

// Exact elements through every path: clamping at both ends, NaN to element
// 0, truncation toward zero, a residual crossing a whole number.
TEST(Pd64TableSimd, TabreadEdgeResultsThroughEveryPath) {
    PathGuard guard;
    std::vector<word64> w(6);
    for (int i = 0; i < 6; ++i) w[i].w_float = 0.1 + i;  // no 32-bit float holds these
    const struct {
        double f, r;
        int element;
    } cases[] = {{2.0, 0.0, 2},  {2.9, 0.0, 2},  {3.0, -1e-9, 2}, {2.0, 1.0, 3},
                 {-0.5, 0.0, 0}, {-7.0, 0.0, 0}, {5.0, 0.0, 5},   {6.0, 0.0, 5},
                 {1e300, 0.0, 5}, {inf, 0.0, 5}, {-inf, 0.0, 0},  {std::numeric_limits<double>::quiet_NaN(), 0.0, 0},
                 {2147483648.0, 0.0, 5}, {4.0, 0.5, 4}};
    const int m = sizeof cases / sizeof cases[0];
    const int n = 2 * m;
    std::vector<double> f(n), r(n), out(n);
    for (int i = 0; i < n; ++i) {
        f[i] = cases[i % m].f;
        r[i] = cases[i % m].r;
    }
    for (simd::path p : paths()) {
        simd::force(p);
        qor::tab::tabread_block_fast(f.data(), r.data(), out.data(), n, w.data(), 6);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[i], 0.1 + cases[i % m].element) << path_name(p) << " index " << cases[i % m].f << " " << cases[i % m].r;
    }
}

TEST(Pd64TableSimd, TabreadAliasedAndOverlappingBuffers) {
    PathGuard guard;
    std::vector<word64> w(50);
    for (int i = 0; i < 50; ++i) w[i].w_float = 0.5 * i - 7.0;  // values that are indices again
    const int s = 2000;
    const Layout layouts[] = {{"separate", {0, s, 2 * s}}, {"out=f", {0, s, 0}}, {"out=r", {0, s, s}},
                              {"out=f+1", {0, s, 1}},      {"out=r-2", {0, s + 2, s}}};
    std::mt19937 rng(29);
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 2, 4, 5, 7, 8, 13, 64, 100, 1024}) {
            std::vector<double> f, r;
            index_inputs(rng, s, 50, f, r);
            std::vector<double> arena;
            for (const auto *v : {&f, &r, &f}) arena.insert(arena.end(), v->begin(), v->end());
            for (const auto &l : layouts) {
                std::vector<double> want = arena, got = arena;
                qor::tabread_block(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], n, w.data(), 50);
                qor::tab::tabread_block_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], n, w.data(), 50);
                ASSERT_TRUE(same_bits64(got.data(), want.data(), 3 * s)) << l.name << ", " << path_name(p) << ", n " << n;
            }
        }
    }
}

// ------------------------------------------------------------ sig~~

// Every path, every length: each sample holds the pair as stored (a
// residual kept, NaN payloads and -0 too); outputs in one buffer keep the
// float part; outputs that overlap in part get what the plain loop gives;
// nothing past the block is touched.
TEST(Pd64SigSimd, EveryPathFillsThePairAsThePlainLoop) {
    PathGuard guard;
    const qor::dp_pair64 pairs[] = {{0.1, 0.0}, {16777216.0, 1.0}, {-0.0, -0.0},
                                    {from_bits64(0xFFF8123456789ABCull), 2.5}, {inf, 1e-300}};
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : block_sizes({127, 128, 129, 1024, 4093})) {
            for (const auto &pr : pairs) {
                for (int gap : {n + 1, 0, 1, -3}) {  // out_r = out_f + gap
                    const int lo = gap < 0 ? -gap : 0;
                    std::vector<double> want(static_cast<size_t>(2 * n + 8), 99.0), got = want;
                    qor::sig_fill(pr, want.data() + lo, want.data() + lo + gap, n);
                    qor::sig_fill_fast(pr, got.data() + lo, got.data() + lo + gap, n);
                    ASSERT_TRUE(same_bits64(got.data(), want.data(), static_cast<int>(want.size())))
                        << path_name(p) << ", n " << n << ", gap " << gap;
                    if (gap == n + 1) {
                        for (int k = 0; k < n; ++k) {
                            ASSERT_EQ(bits64(got[lo + k]), bits64(pr.f)) << path_name(p) << " " << k;
                            ASSERT_EQ(bits64(got[lo + gap + k]), bits64(pr.r)) << path_name(p) << " " << k;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
