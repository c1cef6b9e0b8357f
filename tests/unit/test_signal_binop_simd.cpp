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

// n samples of one input: edge values, random bit patterns (every class of
// float), and random magnitudes; residual arrays take residual-sized values
// of their float part most of the time.
struct Inputs {
    std::vector<float> v[4];  // lf, lr, rf, rr
};

Inputs make_inputs(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> kind(0, 9), edge(0, n_edges - 1), ex(-130, 130);
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
    auto value = [&]() -> float {
        const int k = kind(rng);
        if (k < 3) return edges[edge(rng)];
        if (k < 5) return from_bits(any(rng));
        return std::ldexp(mant(rng), ex(rng) / 3);
    };
    Inputs in;
    for (auto &v : in.v) v.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int p = 0; p < 4; p += 2) {
            const float f = value();
            in.v[p][i] = f;
            in.v[p + 1][i] = kind(rng) < 6 ? f * 1e-8f * mant(rng) : value();
        }
    }
    return in;
}

// Constant right pairs of the scalar variants: zero (+0, -0, cancelling),
// NaN, infinite, 2^24 + 1, tiny and huge, plus random ones.
std::vector<std::pair<float, float>> right_pairs(unsigned seed) {
    std::vector<std::pair<float, float>> r = {
        {0.0f, 0.0f},  {-0.0f, 0.0f}, {-0.0f, -0.0f}, {1.0f, -1.0f},        {edges[6], 0.0f},
        {1.0f, edges[7]}, {inf, 0.0f}, {-inf, 0.0f},   {16777216.0f, 1.0f}, {105.0f, 0.0f},
        {1e-30f, 0.0f}, {3e38f, 0.0f}, {fmin, 0.0f},   {fden, 0.0f},        {3.0f, 1e-8f}};
    const Inputs rnd = make_inputs(6, seed);
    for (int i = 0; i < 6; ++i) r.push_back({rnd.v[2][i], rnd.v[3][i]});
    return r;
}

// Whether one operation of the arithmetic at index i meets two NaNs: the
// two members of a pair, or the two combined operands (for a constant right
// pair, the left operand and the block constant). A zero divisor meets
// nothing: its result is +0.
bool two_nans(float x, float y) { return std::isnan(x) && std::isnan(y); }

template <class Op>
bool nan_open_vv(float a, float b, float c, float d) {
    const double l = qor::dp_sum(a, b), r = qor::dp_sum(c, d);
    if (std::is_same<Op, div_op>::value && r == 0.0) return false;
    return two_nans(a, b) || two_nans(c, d) || (std::isnan(l) && std::isnan(r));
}

template <class Op>
bool nan_open_vs(float a, float b, float c, float d) {
    const double r = qor::dp_sum(c, d);
    if (Op::zero_block(r)) return false;
    const double l = qor::dp_sum(a, b), k = Op::block_constant(r);
    return two_nans(a, b) || two_nans(c, d) || (std::isnan(l) && std::isnan(k));
}

// ------------------------------------------------------------ kernels

struct Family {
    const char *name;
    bool arith;          // computed results (else selected copies)
    bool (*open_vv)(float, float, float, float);  // two NaNs meet (arithmetic only)
    bool (*open_vs)(float, float, float, float);
    vv_kernel plain_vv;  // the reference loops
    vs_kernel plain_vs;
    std::vector<std::pair<std::string, vv_kernel>> vv;  // the loops that must agree
    std::vector<std::pair<std::string, vs_kernel>> vs;
};

template <class Op, class Set, bool Arith>
Family family(const char *name) {
    Family f;
    f.name = name;
    f.arith = Arith;
    if constexpr (Arith) {
        f.open_vv = nan_open_vv<Op>;
        f.open_vs = nan_open_vs<Op>;
        f.plain_vv = arith_vv<Op>;
        f.plain_vs = arith_vs<Op>;
        f.vv = {{"vv8", arith_vv8<Op>}, {"set vv", Set::vv}, {"set vv8", Set::vv8}};
        f.vs = {{"vs8", arith_vs8<Op>}, {"set vs", Set::vs}, {"set vs8", Set::vs8}};
#if defined(__x86_64__)
        f.vv.push_back({"sse2", x86_sse2::arith_vv<Op>});
        f.vs.push_back({"sse2", x86_sse2::arith_vs<Op>});
        if (simd::has(simd::path::avx2)) {
            f.vv.push_back({"avx2", x86_avx2::arith_vv<Op>});
            f.vs.push_back({"avx2", x86_avx2::arith_vs<Op>});
        }
        if (simd::has(simd::path::avx2_fma)) {
            f.vv.push_back({"avx2+fma", x86_avx2_fma::arith_vv<Op>});
            f.vs.push_back({"avx2+fma", x86_avx2_fma::arith_vs<Op>});
        }
        if (simd::has(simd::path::avx512)) {
            f.vv.push_back({"avx512", x86_avx512::arith_vv<Op>});
            f.vs.push_back({"avx512", x86_avx512::arith_vs<Op>});
        }
#endif
    } else {
        f.open_vv = f.open_vs = nullptr;
        f.plain_vv = select_vv<Op>;
        f.plain_vs = select_vs<Op>;
        f.vv = {{"set vv", Set::vv}};
        f.vs = {{"set vs", Set::vs}};
#if defined(__x86_64__)
        f.vv.push_back({"sse2", x86_sse2::select_vv<Op>});
        f.vs.push_back({"sse2", x86_sse2::select_vs<Op>});
        if (simd::has(simd::path::avx2)) {
            f.vv.push_back({"avx2", x86_avx2::select_vv<Op>});
            f.vs.push_back({"avx2", x86_avx2::select_vs<Op>});
        }
        if (simd::has(simd::path::avx2_fma)) {
            f.vv.push_back({"avx2+fma", x86_avx2_fma::select_vv<Op>});
            f.vs.push_back({"avx2+fma", x86_avx2_fma::select_vs<Op>});
        }
        if (simd::has(simd::path::avx512)) {
            f.vv.push_back({"avx512", x86_avx512::select_vv<Op>});
            f.vs.push_back({"avx512", x86_avx512::select_vs<Op>});
        }
#endif
    }
    return f;
}

std::vector<Family> families() {
    return {family<add_op, fast_arith<add_op>, true>("add"),
            family<sub_op, fast_arith<sub_op>, true>("sub"),
            family<mul_op, fast_arith<mul_op>, true>("mul"),
            family<div_op, fast_arith<div_op>, true>("div"),
            family<max_op, fast_selection<max_op>, false>("max"),
            family<min_op, fast_selection<min_op>, false>("min")};
}

// Results are compared bit for bit, the sign of zero included. Where one
// operation meets two NaNs, IEEE 754 leaves open which of them comes out (and
// so its sign and payload), and the compiler may swap the operands of + and
// *: at the indices marked by open_at two NaNs count as equal
// (nans_open_at). Everywhere else a NaN must match bit for bit, so a single
// NaN operand keeps its payload and sign, and selected floats, which are
// copies, are compared strictly.
//
// The indices of n samples where the choice between two NaNs is open
// (constant right pair: scalar_variant with (c, d)); none for selections.
std::vector<char> open_at(const Family &fam, const float *lf, const float *lr, const float *rf,
                          const float *rr, int n, bool scalar_variant = false, float c = 0,
                          float d = 0) {
    std::vector<char> o(static_cast<size_t>(n), 0);
    if (!fam.arith) return o;
    for (int i = 0; i < n; ++i)
        o[static_cast<size_t>(i)] = scalar_variant ? fam.open_vs(lf[i], lr[i], c, d)
                                                   : fam.open_vv(lf[i], lr[i], rf[i], rr[i]);
    return o;
}

// Every loop of every family against its plain loop, at one block size,
// with inputs starting at an offset (unaligned) into their buffers.
void compare_all(const Family &fam, const Inputs &in, int n, int offset, const std::string &what) {
    const float *lf = in.v[0].data() + offset, *lr = in.v[1].data() + offset;
    const float *rf = in.v[2].data() + offset, *rr = in.v[3].data() + offset;
    std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f), of(n + 1), orr(n + 1);
    fam.plain_vv(lf, lr, rf, rr, ef.data(), er.data(), n);
    const std::vector<char> open = open_at(fam, lf, lr, rf, rr, n);
    for (const auto &k : fam.vv) {
        std::fill(of.begin(), of.end(), 99.0f);
        std::fill(orr.begin(), orr.end(), 99.0f);
        k.second(lf, lr, rf, rr, of.data(), orr.data(), n);
        ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1, nans_open_at(open))) << fam.name << " " << k.first << " float part, " << what;
        ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1, nans_open_at(open))) << fam.name << " " << k.first << " residual, " << what;
    }
    for (const auto &rp : right_pairs(static_cast<unsigned>(n))) {
        std::fill(ef.begin(), ef.end(), 99.0f);
        std::fill(er.begin(), er.end(), 99.0f);
        fam.plain_vs(lf, lr, rp.first, rp.second, ef.data(), er.data(), n);
        const std::vector<char> open_c = open_at(fam, lf, lr, nullptr, nullptr, n, true, rp.first, rp.second);
        for (const auto &k : fam.vs) {
            std::fill(of.begin(), of.end(), 99.0f);
            std::fill(orr.begin(), orr.end(), 99.0f);
            k.second(lf, lr, rp.first, rp.second, of.data(), orr.data(), n);
            ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1, nans_open_at(open_c)))
                << fam.name << " " << k.first << " float part, right " << rp.first << " " << rp.second << ", " << what;
            ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1, nans_open_at(open_c)))
                << fam.name << " " << k.first << " residual, right " << rp.first << " " << rp.second << ", " << what;
        }
    }
}

// The MXCSR bits flush-to-zero (0x8000) and denormals-are-zero (0x0040), for
// the lifetime of the object.
struct MxcsrBits {
#if defined(__x86_64__)
    unsigned saved = _mm_getcsr();
    explicit MxcsrBits(unsigned bits) { _mm_setcsr((saved & ~0x8040u) | bits); }
    ~MxcsrBits() { _mm_setcsr(saved); }
#else
    explicit MxcsrBits(unsigned) {}
#endif
};

void compare_every_size(unsigned mxcsr) {
    PathGuard guard;
    const bool ftz = mxcsr != 0;
    MxcsrBits *mode = new MxcsrBits(mxcsr);
    const std::vector<Family> fams = families();
    for (simd::path p : paths()) {
        ASSERT_EQ(simd::force(p), p);
        for (int n : block_sizes()) {
            const Inputs in = make_inputs(n + 3, 1000u + static_cast<unsigned>(n));
            for (const Family &fam : fams) {
                for (int offset : {0, 3}) {
                    const std::string what = std::string("path ") + path_name(p) + ", n " + std::to_string(n) +
                                             ", offset " + std::to_string(offset) + (ftz ? ", mxcsr bits " + std::to_string(mxcsr) : "");
                    compare_all(fam, in, n, offset, what);
                    if (testing::Test::HasFatalFailure()) {
                        delete mode;
                        return;
                    }
                }
            }
        }
    }
    delete mode;
}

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

// Layouts here place the six arrays lf, lr, rf, rr, of, orr in one arena.
// Runs `k` on a copy of `arena` with the layout (vs: the constant right pair
// (3, 1e-8), the right arrays unused).
std::vector<float> run_in(const std::vector<float> &arena, const Layout &l, int n, vv_kernel vv, vs_kernel vs) {
    std::vector<float> a = arena;
    float *p[6];
    for (int j = 0; j < 6; ++j) p[j] = a.data() + l.at[j];
    if (vv) vv(p[0], p[1], p[2], p[3], p[4], p[5], n);
    else vs(p[0], p[1], 3.0f, 1e-8f, p[4], p[5], n);
    return a;
}

// Outputs that are exactly input buffers (each way the host may share them,
// both outputs in one buffer too) and buffers that overlap in part: every
// path gives what the plain per-sample loop gives with the same buffers.
TEST(SignalSimd, AliasedAndOverlappingBuffersGiveThePlainLoopsResults) {
    PathGuard guard;
    const int stride = 5000;
    const Layout exact[] = {
        {"separate", {0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride}},
        {"of=lf orr=lr", {0, stride, 2 * stride, 3 * stride, 0, stride}},
        {"of=lr orr=lf", {0, stride, 2 * stride, 3 * stride, stride, 0}},
        {"of=rr orr=rf", {0, stride, 2 * stride, 3 * stride, 3 * stride, 2 * stride}},
        {"of=rf orr=rr", {0, stride, 2 * stride, 3 * stride, 2 * stride, 3 * stride}},
        {"of=lf", {0, stride, 2 * stride, 3 * stride, 0, 5 * stride}},
        {"orr=rr", {0, stride, 2 * stride, 3 * stride, 4 * stride, 3 * stride}},
        {"of=rf orr=lf", {0, stride, 2 * stride, 3 * stride, 2 * stride, 0}},
        {"of=orr", {0, stride, 2 * stride, 3 * stride, 4 * stride, 4 * stride}},
        {"of=orr=lr", {0, stride, 2 * stride, 3 * stride, stride, stride}},
        {"lf=rf of=lf", {0, stride, 0, 3 * stride, 0, 5 * stride}},
    };
    const Layout overlap[] = {
        {"of=lf+1", {0, stride, 2 * stride, 3 * stride, 1, 5 * stride}},
        {"of=lf-3", {10, stride, 2 * stride, 3 * stride, 7, 5 * stride}},
        {"orr=lr+5", {0, stride, 2 * stride, 3 * stride, 4 * stride, stride + 5}},
        {"orr=of+1", {0, stride, 2 * stride, 3 * stride, 4 * stride, 4 * stride + 1}},
        {"of=rr+2 orr=rf-2", {0, stride, 2 * stride + 10, 3 * stride, 3 * stride + 2, 2 * stride + 8}},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-4.0f, 4.0f);
    std::vector<float> arena(6 * stride + 16);
    for (auto &x : arena) x = u(rng);
    const std::vector<Family> fams = families();
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : {1, 3, 4, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 1024, 4093}) {
            for (const Family &fam : fams) {
                for (bool scalar_variant : {false, true}) {
                    const vv_kernel plain_vv = scalar_variant ? nullptr : fam.plain_vv;
                    const vs_kernel plain_vs = scalar_variant ? fam.plain_vs : nullptr;
                    // exact: the vector loops alone must agree too; with
                    // overlap only the kernel sets, which check the buffers.
                    auto check = [&](const Layout &l, bool exact) {
                        const std::vector<float> want = run_in(arena, l, n, plain_vv, plain_vs);
                        const size_t count = scalar_variant ? fam.vs.size() : fam.vv.size();
                        for (size_t j = 0; j < count; ++j) {
                            const std::string kname = scalar_variant ? fam.vs[j].first : fam.vv[j].first;
                            if (!exact && kname.compare(0, 4, "set ") != 0 && kname != "vv8" && kname != "vs8") continue;
                            const std::vector<float> got =
                                scalar_variant ? run_in(arena, l, n, nullptr, fam.vs[j].second)
                                               : run_in(arena, l, n, fam.vv[j].second, nullptr);
                            ASSERT_TRUE(same_bits(got.data(), want.data(), static_cast<int>(want.size())))
                                << fam.name << (scalar_variant ? " scalar " : " signal ") << kname << ", "
                                << l.name << ", n " << n << ", path " << path_name(p);
                        }
                    };
                    for (const Layout &l : exact) check(l, true);
                    for (const Layout &l : overlap) check(l, false);
                }
            }
        }
    }
}

// The vector loops themselves, with exactly aliased buffers, give the
// per-sample results (they read a whole step before writing it).
TEST(SignalSimd, VectorLoopsWithExactAliasing) {
    const std::vector<Family> fams = families();
    for (int n : {4, 8, 12, 64, 1000}) {
        const Inputs in = make_inputs(n, 9u + static_cast<unsigned>(n));
        for (const Family &fam : fams) {
            std::vector<float> ef(n), er(n);
            fam.plain_vv(in.v[0].data(), in.v[1].data(), in.v[2].data(), in.v[3].data(), ef.data(), er.data(), n);
            const std::vector<char> open = open_at(fam, in.v[0].data(), in.v[1].data(), in.v[2].data(), in.v[3].data(), n);
            for (const auto &k : fam.vv) {
                for (int of_on : {0, 1, 2, 3}) {
                    Inputs io = in;
                    const int orr_on = of_on ^ 1;  // the pair's other member
                    float *p[4] = {io.v[0].data(), io.v[1].data(), io.v[2].data(), io.v[3].data()};
                    k.second(p[0], p[1], p[2], p[3], p[of_on], p[orr_on], n);
                    ASSERT_TRUE(same_bits(p[of_on], ef.data(), n, nans_open_at(open))) << fam.name << " " << k.first << " n " << n << " of on " << of_on;
                    ASSERT_TRUE(same_bits(p[orr_on], er.data(), n, nans_open_at(open))) << fam.name << " " << k.first << " n " << n << " of on " << of_on;
                }
            }
        }
    }
}

// The overlap cases above are ones where a vector loop run regardless would
// give other results: the fallback matters.
TEST(SignalSimd, PartialOverlapWouldChangeTheVectorLoopsResults) {
#if defined(__x86_64__)
    std::vector<float> a(64), b(64, 0.0f);
    for (int i = 0; i < 64; ++i) a[i] = static_cast<float>(i + 1);
    std::vector<float> plain = a, vec = a;
    std::vector<float> pr(64), vr(64);
    arith_vv<add_op>(plain.data(), b.data(), b.data(), b.data(), plain.data() + 1, pr.data(), 32);
    x86_sse2::arith_vv<add_op>(vec.data(), b.data(), b.data(), b.data(), vec.data() + 1, vr.data(), 32);
    EXPECT_FALSE(same_bits(plain.data(), vec.data(), 64));
    // The kernel set sees the overlap and runs the plain loop.
    PathGuard guard;
    simd::force(simd::path::sse2);
    std::vector<float> set = a;
    fast_arith<add_op>::vv(set.data(), b.data(), b.data(), b.data(), set.data() + 1, vr.data(), 32);
    EXPECT_TRUE(same_bits(set.data(), plain.data(), 64));
#else
    GTEST_SKIP() << "no vector loops on this machine";
#endif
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
#if defined(__x86_64__)
    EXPECT_NE(simd::best_available(), simd::path::scalar);  // SSE2 is part of x86-64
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
