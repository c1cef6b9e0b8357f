// The fast paths of wrap~~, phasor~~ and samphold~~ against their plain
// per-sample loops, bit for bit: every path (the portable fast loops, SSE2,
// AVX2 where the processor has it, and the dispatching kernels with each
// path forced), block sizes 1 to 4096, edge values and random bit patterns,
// with and without flush-to-zero, outputs that are exactly input buffers,
// and buffers that overlap in part (which must give the per-sample results).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "generators/phasor.h"
#include "generators/samphold.h"
#include "generators/wrap.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float nanf_ = std::numeric_limits<float>::quiet_NaN();
const float fmax = std::numeric_limits<float>::max();
const float fmin = std::numeric_limits<float>::min();
const float fden = std::numeric_limits<float>::denorm_min();

// Signed zeros, infinities, NaNs with payloads, 2^24 and 1 (so that
// 2^24 + 1 forms), whole numbers of both signs, the 32-bit limits of the
// wrap, the ends of the float range (the sum overflows), tiny values (the
// residual underflows).
const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, -2.0f, 3.0f, inf, -inf, nanf_,
                       from_bits(0xFFC12345u), from_bits(0x7F812345u), 16777216.0f, 16777217.0f,
                       2147483648.0f, -2147483648.0f, 2147483520.0f, -2147483520.0f, 3e9f, -3e9f,
                       1e20f, -1e20f, fmax, -fmax, fmin, -fmin, fden, 1e-30f, -1e-25f, 0.1f,
                       0.5f, -0.25f, 0.999999940f, 1e-8f};
const int n_edges = sizeof edges / sizeof edges[0];

struct Rng {
    std::mt19937 g;
    explicit Rng(unsigned seed) : g(seed) {}
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); }
    float edge() { return edges[pick(0, n_edges - 1)]; }
    float any_bits() { return from_bits(std::uniform_int_distribution<uint32_t>()(g)); }
};

// A dp pair: mostly ordinary values in the 32-bit range with a residual of
// their size, sometimes edge values or random bit patterns (every class of
// float) on either half. `rare` is the chance in 100 of an unusual sample,
// so that whole vector steps run both with and without them.
void make_pairs(Rng &rng, std::vector<float> &f, std::vector<float> &r, int n, int rare) {
    f.resize(static_cast<size_t>(n));
    r.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const bool odd = rng.pick(0, 99) < rare;
        const int kind = odd ? rng.pick(0, 3) : 4;
        float x;
        if (kind == 0) x = rng.edge();
        else if (kind == 1) x = rng.any_bits();
        else x = std::ldexp(rng.uniform(-1.0f, 1.0f), rng.pick(-4, 30));
        f[i] = x;
        r[i] = kind == 2 ? rng.edge() : kind == 3 ? rng.any_bits() : x * 1e-8f * rng.uniform(-1.0f, 1.0f);
    }
}

// ------------------------------------------------------------ the loops

using wrap_kernel = void (*)(const float *, const float *, float *, float *, int);
using phasor_kernel = double (*)(const float *, float *, float *, int, double, double);
using samphold_kernel = void (*)(const float *, const float *, const float *, const float *,
                                 float *, float *, int, samphold_state &);

template <class K>
struct Named {
    std::string name;
    K k;
};

// Every loop that must agree with the plain one: the loops of each path
// called directly, and the dispatching kernel (run under each path in force).
std::vector<Named<wrap_kernel>> wrap_loops() {
    std::vector<Named<wrap_kernel>> v = {{"fast", wrap_fast}};
#if defined(__x86_64__)
    v.push_back({"sse2", wrap_sse2});
    if (have_avx2()) v.push_back({"avx2", wrap_avx2});
#elif defined(__aarch64__)
    v.push_back({"neon", wrap_neon});
#endif
    return v;
}

std::vector<Named<phasor_kernel>> phasor_loops() {
    std::vector<Named<phasor_kernel>> v = {{"fast", phasor_fast}, {"scalar", phasor_scalar}};
#if defined(__x86_64__)
    v.push_back({"sse2", phasor_sse2});
    if (have_avx2()) v.push_back({"avx2", phasor_avx2});
#elif defined(__aarch64__)
    v.push_back({"neon", phasor_neon});
#endif
    return v;
}

std::vector<Named<samphold_kernel>> samphold_loops() {
    std::vector<Named<samphold_kernel>> v = {{"fast", samphold_fast}, {"scalar", samphold_scalar}};
#if defined(__x86_64__)
    v.push_back({"sse2", samphold_sse2});
    if (have_avx2()) v.push_back({"avx2", samphold_avx2});
#elif defined(__aarch64__)
    v.push_back({"neon", samphold_neon});
#endif
    return v;
}

// Runs `body(n, label)` under every path in force, at every block size,
// with and without flush-to-zero; stops at the first fatal failure.
void for_every_case(const std::function<void(int n, const std::string &what)> &body) {
    PathGuard guard;
    for (bool ftz : {false, true}) {
        FlushToZero *mode = ftz ? new FlushToZero : nullptr;
        for (simd::path p : paths()) {
            ASSERT_EQ(simd::force(p), p);
            for (int n : block_sizes()) {
                body(n, std::string("forced ") + path_name(p) + ", n " + std::to_string(n) +
                            (ftz ? ", flush-to-zero" : ""));
                if (testing::Test::HasFatalFailure()) {
                    delete mode;
                    return;
                }
            }
        }
        delete mode;
    }
}

// ------------------------------------------------------------ wrap~~

TEST(WrapSimd, EveryPathMatchesThePlainLoop) {
    for_every_case([](int n, const std::string &what) {
        for (int rare : {0, 3, 60}) {
            Rng rng(100u + static_cast<unsigned>(n * 7 + rare));
            std::vector<float> in_f, in_r;
            make_pairs(rng, in_f, in_r, n + 3, rare);
            for (int offset : {0, 3}) {
                const float *f = in_f.data() + offset, *r = in_r.data() + offset;
                std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f);
                wrap_run(f, r, ef.data(), er.data(), n);
                for (const auto &k : wrap_loops()) {
                    std::vector<float> of(n + 1, 99.0f), orr(n + 1, 99.0f);
                    k.k(f, r, of.data(), orr.data(), n);
                    ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1)) << k.name << " float part, " << what << ", rare " << rare;
                    ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1)) << k.name << " residual, " << what << ", rare " << rare;
                }
            }
        }
    });
}

// Exact results through each path, so that agreement is not agreement on a
// wrong value: whole numbers, zeros of both signs, the residual's fraction
// of 2^24, the 32-bit limit, NaN.
TEST(WrapSimd, EdgeResultsThroughEveryPath) {
    PathGuard guard;
    struct Case {
        float in_f, in_r, out_f, out_r;
    } cases[] = {
        {2.5f, 0, 0.5f, 0},         {3, 0, 0, 0},
        {0, 0, 1, 0},               {-0.0f, 0, 1, 0},
        {-2, 0, 1, 0},              {-0.25f, 0, 0.75f, 0},
        {16777216.0f, 1.0f, 0, 0},  {16777216.0f, 0.25f, 0.25f, 0},
        {-1e-20f, 0, 1, 0},         {3000000000.0f, 0.5f, 0.5f, 0},
        {-3000000000.0f, 0, 1, 0},  {2147483648.0f, -0.5f, 0.5f, 0},
    };
    const int nc = sizeof cases / sizeof cases[0];
    const int n = 24;  // whole vector steps with and without a lane beyond 2^31
    std::vector<float> in_f(n), in_r(n);
    for (int i = 0; i < n; ++i) {
        in_f[i] = cases[i % nc].in_f;
        in_r[i] = cases[i % nc].in_r;
    }
    for (simd::path p : paths()) {
        simd::force(p);
        std::vector<float> of(n), orr(n);
        wrap_fast(in_f.data(), in_r.data(), of.data(), orr.data(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(bits(of[i]), bits(cases[i % nc].out_f)) << path_name(p) << " " << i;
            EXPECT_EQ(bits(orr[i]), bits(cases[i % nc].out_r)) << path_name(p) << " " << i;
        }
        std::vector<float> nan_f(8, nanf_), zero(8, 0.0f), nf(8), nr(8);
        wrap_fast(nan_f.data(), zero.data(), nf.data(), nr.data(), 8);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isnan(nf[i]) && std::isnan(nr[i])) << path_name(p);
    }
}

// ------------------------------------------------------------ buffers

constexpr int stride = 5000;

// Every path with the outputs exactly on input buffers, and in part over
// them: the results and the arena are what the plain loop leaves.
TEST(WrapSimd, AliasedAndOverlappingBuffers) {
    PathGuard guard;
    const std::vector<Layout> layouts = {
        {"separate", {0, stride, 2 * stride, 3 * stride}},
        {"of=f orr=r", {0, stride, 0, stride}},
        {"of=r orr=f", {0, stride, stride, 0}},
        {"of=f", {0, stride, 0, 3 * stride}},
        {"orr=r", {0, stride, 2 * stride, stride}},
        {"of=orr", {0, stride, 2 * stride, 2 * stride}},
        {"of=orr=f", {0, stride, 0, 0}},
        {"f=r of=f", {0, 0, 0, 3 * stride}},
        {"of=f+1", {0, stride, 1, 3 * stride}},
        {"of=f-3", {10, stride, 7, 3 * stride}},
        {"orr=r+5", {0, stride, 2 * stride, stride + 5}},
        {"orr=of+1", {0, stride, 2 * stride, 2 * stride + 1}},
    };
    Rng rng(7);
    std::vector<float> f, r;
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 4, 7, 8, 13, 64, 100, 1024}) {
            make_pairs(rng, f, r, 4 * stride, 5);
            std::vector<float> arena(f);
            for (int i = 0; i < 4 * stride; i += 2) arena[i + 1] = r[i];
            for (const auto &l : layouts) {
                std::vector<float> want = arena, got = arena;
                wrap_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], want.data() + l.at[3], n);
                wrap_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], got.data() + l.at[3], n);
                ASSERT_TRUE(same_bits(got.data(), want.data(), 4 * stride)) << l.name << ", " << path_name(p) << ", n " << n;
            }
        }
    }
}

// ------------------------------------------------------------ phasor~~

const double dinf = std::numeric_limits<double>::infinity();
const double dnan = std::numeric_limits<double>::quiet_NaN();

TEST(PhasorSimd, FastWrapIsTheWrap) {
    std::vector<double> xs = {0.0, -0.0, 1e-300, 0.5, 0.9999999999999999, 1.0, 1.5, 1.9999999999999998,
                              2.0, -1e-300, -1e-20, -0.5, -0.9999999999999999, -1.0, -1.0000000000000002,
                              -2.0, 3.25, 2147483647.5, 2147483648.0, -2147483648.0, 3e9 + 0.25, -3e9,
                              1e20, -1e20, 1e300, dinf, -dinf, dnan, -dnan};
    Rng rng(3);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::ldexp(static_cast<double>(rng.uniform(-1.0f, 1.0f)) +
                                        static_cast<double>(rng.uniform(-1.0f, 1.0f)) * 0x1p-30,
                                    rng.pick(-60, 40));
        xs.push_back(x);
        xs.push_back(x + 1.0);
        xs.push_back(x - 1.0);
    }
    for (double x : xs) EXPECT_TRUE(same_bits64(phasor_wrap_fast(x), phasor_wrap(x))) << x;
}

// Frequencies: mostly audio rates of both signs (so the phase wraps up and
// down, and stays in [0, 1) for whole steps), sometimes zeros of both signs,
// edge values or random bit patterns (NaN, infinite, huge: the phase runs
// out of the 32-bit range or becomes NaN).
std::vector<float> make_freqs(Rng &rng, int n, int rare) {
    std::vector<float> v(static_cast<size_t>(n));
    const float base = rng.uniform(-3000.0f, 20000.0f);
    for (int i = 0; i < n; ++i) {
        const int k = rng.pick(0, 99) < rare ? rng.pick(0, 2) : 3;
        v[i] = k == 0 ? rng.edge() : k == 1 ? rng.any_bits() : k == 2 ? -0.0f : base + rng.uniform(-1.0f, 1.0f);
    }
    return v;
}

const double start_phases[] = {0.0, -0.0, 0.25, 0.9999999999999999, 1.0, -1.0, -0.5, 1.5, 7.0,
                               2147483648.5, -3e9, 1e20, dnan, dinf};
const double convs[] = {1.0 / 44100.0, 1.0 / 65536.0, 1.0 / 48000.0};

TEST(PhasorSimd, EveryPathMatchesThePlainLoop) {
    for_every_case([](int n, const std::string &what) {
        int which = 0;
        for (int rare : {0, 1, 30}) {
            Rng rng(200u + static_cast<unsigned>(n * 5 + rare));
            const std::vector<float> freq = make_freqs(rng, n + 3, rare);
            for (double start : start_phases) {
                const double conv = convs[which++ % 3];
                for (int offset : {0, 3}) {
                    const float *fr = freq.data() + offset;
                    std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f);
                    const double want = phasor_run(fr, ef.data(), er.data(), n, start, conv);
                    for (const auto &k : phasor_loops()) {
                        std::vector<float> of(n + 1, 99.0f), orr(n + 1, 99.0f);
                        const double got = k.k(fr, of.data(), orr.data(), n, start, conv);
                        const std::string at = k.name + ", " + what + ", rare " + std::to_string(rare) +
                                               ", start " + std::to_string(start);
                        ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1)) << "float part, " << at;
                        ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1)) << "residual, " << at;
                        ASSERT_TRUE(same_bits64(got, want)) << "next phase, " << at;
                    }
                }
            }
        }
    });
}

// Sample rate 2^16, 2^14 Hz: exact quarter steps through every path, the
// wrap at 1.0 inside and across the vector steps.
TEST(PhasorSimd, QuarterStepsThroughEveryPath) {
    PathGuard guard;
    const int n = 37;
    std::vector<float> freq(n, 16384.0f), f(n), r(n);
    for (simd::path p : paths()) {
        simd::force(p);
        const double next = phasor_fast(freq.data(), f.data(), r.data(), n, 0.0, 1.0 / 65536.0);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(f[k], 0.25f * static_cast<float>(k % 4)) << path_name(p) << " " << k;
            EXPECT_EQ(bits(r[k]), 0u) << path_name(p) << " " << k;
        }
        EXPECT_EQ(next, 0.25 * ((n - 1) % 4) + 0.25) << path_name(p);
    }
}

TEST(PhasorSimd, AliasedAndOverlappingBuffers) {
    PathGuard guard;
    const std::vector<Layout> layouts = {
        {"separate", {0, stride, 2 * stride}},
        {"of=freq", {0, 0, stride}},
        {"orr=freq", {0, stride, 0}},
        {"of=orr", {0, stride, stride}},
        {"of=orr=freq", {0, 0, 0}},
        {"of=freq+1", {0, 1, stride}},
        {"orr=freq-2", {2, stride, 0}},
        {"orr=of+3", {0, stride, stride + 3}},
    };
    Rng rng(11);
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 7, 8, 9, 16, 64, 100, 1024}) {
            std::vector<float> arena = make_freqs(rng, 3 * stride, 1);
            for (const auto &l : layouts) {
                std::vector<float> want = arena, got = arena;
                const double a = phasor_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], n, 0.125, 1.0 / 44100.0);
                const double b = phasor_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], n, 0.125, 1.0 / 44100.0);
                ASSERT_TRUE(same_bits(got.data(), want.data(), 3 * stride)) << l.name << ", " << path_name(p) << ", n " << n;
                ASSERT_TRUE(same_bits64(b, a)) << l.name << ", " << path_name(p) << ", n " << n;
            }
        }
    }
}

// ------------------------------------------------------------ samphold~~

// Controls: rising ramps that drop now and then (so that some vector steps
// see a fall and most do not), steps that hold (equality is no fall), a
// residual that alone falls, and sometimes edge values or random bits.
void make_controls(Rng &rng, std::vector<float> &f, std::vector<float> &r, int n, int drop, int rare) {
    f.resize(static_cast<size_t>(n));
    r.resize(static_cast<size_t>(n));
    float level = rng.uniform(-10.0f, 10.0f);
    for (int i = 0; i < n; ++i) {
        const int k = rng.pick(0, 99);
        if (k < drop) level -= rng.uniform(0.0f, 20.0f);
        else if (k < 70) level += rng.uniform(0.0f, 0.5f);
        f[i] = level;
        r[i] = rng.pick(0, 3) == 0 ? 0.0f : level * 1e-8f * rng.uniform(-1.0f, 1.0f);
        if (rng.pick(0, 99) < rare) {
            f[i] = rng.pick(0, 1) ? rng.edge() : rng.any_bits();
            r[i] = rng.pick(0, 1) ? 0.0f : rng.edge();
        }
    }
}

const samphold_state start_states[] = {{0.0, 0.0},
                                        {static_cast<double>(samphold_reset_default), 0.25},
                                        {-1e30, 16777217.0},
                                        {dnan, dnan},
                                        {-0.0, -0.0},
                                        {dinf, 3e38 * 10.0}};

TEST(SampholdSimd, EveryPathMatchesThePlainLoop) {
    for_every_case([](int n, const std::string &what) {
        for (int drop : {0, 2, 40}) {
            for (int rare : {0, 5}) {
                Rng rng(300u + static_cast<unsigned>(n * 11 + drop * 3 + rare));
                std::vector<float> sf, sr, cf, cr;
                make_pairs(rng, sf, sr, n + 3, 20);
                make_controls(rng, cf, cr, n + 3, drop, rare);
                for (const samphold_state &start : start_states) {
                    for (int offset : {0, 3}) {
                        const float *a = sf.data() + offset, *b = sr.data() + offset;
                        const float *c = cf.data() + offset, *d = cr.data() + offset;
                        std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f);
                        samphold_state want = start;
                        samphold_run(a, b, c, d, ef.data(), er.data(), n, want);
                        for (const auto &k : samphold_loops()) {
                            std::vector<float> of(n + 1, 99.0f), orr(n + 1, 99.0f);
                            samphold_state got = start;
                            k.k(a, b, c, d, of.data(), orr.data(), n, got);
                            const std::string at = k.name + ", " + what + ", drop " + std::to_string(drop) +
                                                   ", rare " + std::to_string(rare);
                            ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1)) << "float part, " << at;
                            ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1)) << "residual, " << at;
                            ASSERT_TRUE(same_bits64(got.last_control, want.last_control)) << "last control, " << at;
                            ASSERT_TRUE(same_bits64(got.held, want.held)) << "held, " << at;
                        }
                    }
                }
            }
        }
    });
}

// One fall at each position of a block of 24 (inside and across the vector
// steps), and a fall seen only through the residual, through every path.
TEST(SampholdSimd, FallsAtEveryPositionThroughEveryPath) {
    PathGuard guard;
    const int n = 24;
    for (simd::path p : paths()) {
        simd::force(p);
        for (int at = 0; at < n; ++at) {
            std::vector<float> sf(n), sr(n, 0.0f), cf(n), cr(n, 0.0f), of(n), orr(n);
            for (int k = 0; k < n; ++k) {
                sf[k] = static_cast<float>(100 + k);
                cf[k] = k < at ? 5.0f : 4.0f;
            }
            samphold_state st{5.0, 0.5};
            if (at == 0) st.last_control = 6.0;  // the fall at the first sample, from the state
            samphold_fast(sf.data(), sr.data(), cf.data(), cr.data(), of.data(), orr.data(), n, st);
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(of[k], k < at ? 0.5f : static_cast<float>(100 + at)) << path_name(p) << " at " << at << " k " << k;
                EXPECT_EQ(bits(orr[k]), 0u) << path_name(p) << " at " << at << " k " << k;
            }
            EXPECT_EQ(st.last_control, 4.0);
            EXPECT_EQ(st.held, 100.0 + at);
        }
        // Equal float parts, falling residuals at sample 13: (2^24, 1) then (2^24, 0).
        std::vector<float> sf(n, 7.0f), sr(n, 0.0f), cf(n, 16777216.0f), cr(n, 1.0f), of(n), orr(n);
        for (int k = 13; k < n; ++k) cr[k] = 0.0f;
        samphold_state st{16777217.0, 0.0};
        samphold_fast(sf.data(), sr.data(), cf.data(), cr.data(), of.data(), orr.data(), n, st);
        for (int k = 0; k < n; ++k) EXPECT_EQ(of[k], k < 13 ? 0.0f : 7.0f) << path_name(p) << " " << k;
    }
}

TEST(SampholdSimd, AliasedAndOverlappingBuffers) {
    PathGuard guard;
    const int s = stride;
    const std::vector<Layout> layouts = {
        {"separate", {0, s, 2 * s, 3 * s, 4 * s, 5 * s}},
        {"of=sf orr=sr", {0, s, 2 * s, 3 * s, 0, s}},
        {"of=cf orr=cr", {0, s, 2 * s, 3 * s, 2 * s, 3 * s}},
        {"of=cr orr=cf", {0, s, 2 * s, 3 * s, 3 * s, 2 * s}},
        {"of=sr orr=cf", {0, s, 2 * s, 3 * s, s, 2 * s}},
        {"of=orr=cf", {0, s, 2 * s, 3 * s, 2 * s, 2 * s}},
        {"sf=cf of=sf", {0, s, 0, 3 * s, 0, 5 * s}},
        {"of=cf+1", {0, s, 2 * s, 3 * s, 2 * s + 1, 5 * s}},
        {"orr=cr-2", {0, s, 2 * s, 3 * s + 2, 4 * s, 3 * s}},
        {"orr=of+1", {0, s, 2 * s, 3 * s, 4 * s, 4 * s + 1}},
    };
    Rng rng(13);
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 4, 7, 8, 13, 64, 100, 1024}) {
            std::vector<float> sf, sr, cf, cr;
            make_pairs(rng, sf, sr, s, 5);
            make_controls(rng, cf, cr, s, 5, 1);
            std::vector<float> arena;
            for (const auto *v : {&sf, &sr, &cf, &cr, &sf, &sr}) arena.insert(arena.end(), v->begin(), v->end());
            for (const auto &l : layouts) {
                std::vector<float> want = arena, got = arena;
                samphold_state a{1.0, 0.5}, b{1.0, 0.5};
                samphold_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], want.data() + l.at[3],
                             want.data() + l.at[4], want.data() + l.at[5], n, a);
                samphold_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], got.data() + l.at[3],
                              got.data() + l.at[4], got.data() + l.at[5], n, b);
                ASSERT_TRUE(same_bits(got.data(), want.data(), 6 * s)) << l.name << ", " << path_name(p) << ", n " << n;
                ASSERT_TRUE(same_bits64(b.last_control, a.last_control)) << l.name;
                ASSERT_TRUE(same_bits64(b.held, a.held)) << l.name;
            }
        }
    }
}

}  // namespace
