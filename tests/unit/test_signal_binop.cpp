// The signal operator kernels: results, edge rules, the plain and unrolled
// loops agreeing bit for bit, and outputs that alias inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "signal/binop_kernels.h"
#include "test_support.h"

using namespace qor::sig;
using namespace qor_test;

namespace {

// Checks pair kernels, where a value is the sum of a float part and a residual, against
// expectations computed in double precision. The sweeping tests build a block with corpus, run a
// kernel through run_vv or run_vs, and compare the result with reference_vv, reference_vs or
// another kernel's output by means of same. The families table lets those tests walk every
// operation, with either two blocks or a block and a constant right pair. Tests with hand-written
// cases pin exact values and edge rules, which agreement between two loops could not establish.
// The tests share only constants, so they can run in any order.
const float inf = std::numeric_limits<float>::infinity();
const float nan_ = std::numeric_limits<float>::quiet_NaN();

// A quiet NaN with extra low bits set, so that a selection returning some other NaN in its place
// fails a strict comparison.
const float nan_payload = from_bits(0x7FC12345u);  // -nan_payload: 0xFFC12345

// Bit-for-bit equality, -0 and +0 differ. Computed results: any two NaNs
// count as equal (which of two NaN operands an operation passes on is not
// fixed). strict: NaNs too must match bit for bit, for the selections,
// which copy their input floats.
testing::AssertionResult same(const std::vector<float> &a, const std::vector<float> &b, bool strict = false) {
    // The flag is inverted on purpose: strict means that NaNs are not interchangeable.
    return same_bits(a, b, any_nans(!strict));
}

// A block of input pairs: left (lf, lr), right (rf, rr).
struct Block {
    // The vectors are parallel, one entry per sample. A block meant for a constant right pair may
    // leave rf and rr empty, which is why n() goes by lf alone.
    std::vector<float> lf, lr, rf, rr;
    int n() const { return static_cast<int>(lf.size()); }
};

struct Out {
    // f holds the result rounded to float and r what that rounding left over, except for max and
    // min, where both are copied from the chosen pair.
    std::vector<float> f, r;
};

// Boundary values met with offsets so that unlike values meet, then a seeded
// pseudo-random pass of pairs of all magnitudes (canonical and not).
Block corpus(int n, unsigned seed) {
    // 16777216 is 2^24, above which a float no longer holds odd integers, so adding 1 to it needs
    // the residual.
    static const float edge[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 3.0f, 105.0f, 16777216.0f,
                                 0.5f, -16777216.0f, std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::min(), inf, -inf, nan_, 1e-10f,
                                 0.1f, nan_payload, -nan_payload};
    // Twenty entries at present. The strides 5 and 7 below are taken modulo this count, so adding
    // or removing an entry changes which values meet.
    const int ne = sizeof edge / sizeof edge[0];
    // A fixed seed makes a failure repeatable. The distributions may yield other numbers with
    // another standard library, so no test should rely on a particular random value.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> mant(-1.0f, 1.0f);
    std::uniform_int_distribution<int> ex(-40, 40), pick(0, 3);
    // Scaling by 2^-40 to 2^40 spreads the magnitudes widely, yet a product of two such values
    // stays near 2^80 at most, well inside the float range.
    auto rnd = [&] { return std::ldexp(mant(rng), ex(rng)); };
    Block b;
    for (int i = 0; i < n; ++i) {
        // The first 40 samples are two passes over the edge values. A block of 40 samples or fewer
        // therefore holds no random values, and its seed has no effect.
        if (i < 2 * ne) {
            b.lf.push_back(edge[i % ne]);
            // The first pass has zero left residuals. In the second, stride 5 over twenty entries
            // visits indices 0, 5, 10 and 15, giving residuals from 0, 3, the largest float and
            // NaN, each scaled by 1e-8.
            b.lr.push_back(i < ne ? 0.0f : edge[(i * 5) % ne] * 1e-8f);
            // 7 shares no factor with 20, so one pass meets each right value exactly once; i = 0
            // pairs 0 with edge[3], which is -1. The second pass repeats these float pairs with
            // other residuals.
            b.rf.push_back(edge[(i * 7 + 3) % ne]);
            // Every third right residual is -1, which makes non-canonical pairs: at i = 12 the
            // right pair is (16777216, -1), whose sum 16777215 would fit in a single float.
            b.rr.push_back(i % 3 ? 0.0f : -1.0f);
        } else {
            const float lf = rnd(), rf = rnd();
            b.lf.push_back(lf);
            // Mostly residual-sized residuals, sometimes an arbitrary one.
            b.lr.push_back(pick(rng) ? lf * 1e-8f * mant(rng) : rnd());
            // One right float in four is zero. The residual below is still scaled from the
            // original rf, so such a pair is usually a tiny nonzero divisor, not a zero one.
            b.rf.push_back(pick(rng) == 0 ? 0.0f : rf);
            b.rr.push_back(pick(rng) ? rf * 1e-8f * mant(rng) : rnd());
        }
    }
    return b;
}

// Reference results, written out per operation without the kernel header.
enum class Kind { add, sub, mul, div, max, min };

// Computes one sample in double and splits it back into a float and a residual. The selections
// leave early because they must return a pair as it came: (3, 5) stays (3, 5) and does not become
// (8, 0).
void reference_pair(Kind k, float a, float b, float c, float d, float &of, float &orr) {
    // Both members are widened before adding. In float, 16777216 + 1 would round back to 16777216;
    // in double it is 16777217.
    const double l = static_cast<double>(a) + static_cast<double>(b);
    const double r = static_cast<double>(c) + static_cast<double>(d);
    if (k == Kind::max || k == Kind::min) {
        // Both comparisons are strict, so equal sums and NaN give false and the right pair is
        // taken, for max as well as min.
        const bool left = k == Kind::max ? l > r : l < r;
        of = left ? a : c;
        orr = left ? b : d;
        return;
    }
    double s = 0;
    switch (k) {
        case Kind::add: s = l + r; break;
        case Kind::sub: s = l - r; break;
        case Kind::mul: s = l * r; break;
        // Only division reaches the default, and a new Kind would land here too unless given its
        // own case. The test against 0.0 also matches -0, while a NaN divisor fails it and carries
        // through the quotient.
        default: s = r == 0.0 ? 0.0 : l / r; break;
    }
    of = static_cast<float>(s);
    // The difference is taken in double, before narrowing: 16777217 gives of = 16777216 and a
    // residual of 1. If s is finite but too large for a float, of is infinite and the residual is
    // infinite with the opposite sign.
    orr = static_cast<float>(s - static_cast<double>(of));
}

Out reference_vv(Kind k, const Block &b) {
    Out o{std::vector<float>(b.lf.size()), std::vector<float>(b.lf.size())};
    for (size_t i = 0; i < b.lf.size(); ++i) reference_pair(k, b.lf[i], b.lr[i], b.rf[i], b.rr[i], o.f[i], o.r[i]);
    return o;
}

// Constant right pair (c, d): division multiplies by the reciprocal.
Out reference_vs(Kind k, const Block &b, float c, float d) {
    Out o{std::vector<float>(b.lf.size()), std::vector<float>(b.lf.size())};
    const double r = static_cast<double>(c) + static_cast<double>(d);
    for (size_t i = 0; i < b.lf.size(); ++i) {
        // The other operations give the same result whether the right pair is constant or comes
        // from a block, so they share the per-pair formula.
        if (k != Kind::div) {
            reference_pair(k, b.lf[i], b.lr[i], c, d, o.f[i], o.r[i]);
        } else if (r == 0.0) {
            o.f[i] = o.r[i] = 0.0f;
        } else {
            // The reciprocal is rounded first and the product again, so the last bits can differ
            // from a direct quotient. Writing this as l / r would break the bitwise match, as 3 /
            // 105 shows in the division tests.
            const double s = (static_cast<double>(b.lf[i]) + static_cast<double>(b.lr[i])) * (1.0 / r);
            o.f[i] = static_cast<float>(s);
            o.r[i] = static_cast<float>(s - static_cast<double>(o.f[i]));
        }
    }
    return o;
}

// Kernel runners over a block, with separate output buffers.
using vv_fn = void (*)(const float *, const float *, const float *, const float *, float *, float *, int);
using vs_fn = void (*)(const float *, const float *, float, float, float *, float *, int);

Out run_vv(vv_fn f, const Block &b) {
    // The 99 fill makes a sample that the kernel skips stand out in the comparison.
    Out o{std::vector<float>(b.lf.size(), 99.0f), std::vector<float>(b.lf.size(), 99.0f)};
    f(b.lf.data(), b.lr.data(), b.rf.data(), b.rr.data(), o.f.data(), o.r.data(), b.n());
    return o;
}

// Takes only the left half of the block; the right pair comes from c and d, whatever rf and rr
// hold.
Out run_vs(vs_fn f, const Block &b, float c, float d) {
    Out o{std::vector<float>(b.lf.size(), 99.0f), std::vector<float>(b.lf.size(), 99.0f)};
    f(b.lf.data(), b.lr.data(), c, d, o.f.data(), o.r.data(), b.n());
    return o;
}

// One operation with its kernels and the reference kind they are held to. Loops over the table
// must test vv8 and vs8 for null before calling them.
struct Family {
    const char *name;
    Kind kind;
    bool select;  // copies its inputs: compared strictly
    vv_fn vv, vv8;  // vv8 null: one routine only
    vs_fn vs, vs8;
};

// Entries are positional, and vv and vv8 have the same type, as do vs and vs8, so swapping them
// would compile unnoticed.
const Family families[] = {
    {"add", Kind::add, false, arith<add_op>::vv, arith<add_op>::vv8, arith<add_op>::vs, arith<add_op>::vs8},
    {"sub", Kind::sub, false, arith<sub_op>::vv, arith<sub_op>::vv8, arith<sub_op>::vs, arith<sub_op>::vs8},
    {"mul", Kind::mul, false, arith<mul_op>::vv, arith<mul_op>::vv8, arith<mul_op>::vs, arith<mul_op>::vs8},
    {"div", Kind::div, false, arith<div_op>::vv, arith<div_op>::vv8, arith<div_op>::vs, arith<div_op>::vs8},
    {"max", Kind::max, true, selection<max_op>::vv, nullptr, selection<max_op>::vs, nullptr},
    {"min", Kind::min, true, selection<min_op>::vv, nullptr, selection<min_op>::vs, nullptr},
};

// One pair through a kernel.
Out one_vv(vv_fn f, float a, float b, float c, float d) { return run_vv(f, Block{{a}, {b}, {c}, {d}}); }
Out one_vs(vs_fn f, float a, float b, float c, float d) { return run_vs(f, Block{{a}, {b}, {}, {}}, c, d); }

// ------------------------------------------------------------ results

TEST(SignalArith, TwoTo24PlusOneIsCarriedExactly) {
    // 2^24 + 1 lies halfway between the floats 16777216 and 16777218. Rounding to even picks the
    // lower, so the residual must be exactly 1.
    for (vs_fn f : {arith<add_op>::vs, arith<add_op>::vs8}) {
        Out o = one_vs(f, 0.0f, 0.0f, 16777216.0f, 1.0f);
        EXPECT_TRUE(same(o.f, {16777216.0f}));
        EXPECT_TRUE(same(o.r, {1.0f}));
    }
    // Here the two terms come from opposite operands instead of from one pair.
    Out o = one_vv(arith<add_op>::vv, 16777216.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(same(o.f, {16777216.0f}));
    EXPECT_TRUE(same(o.r, {1.0f}));
}

TEST(SignalArith, SubtractsRightFromLeft) {
    Out o = one_vs(arith<sub_op>::vs, 2.0f, 0.0f, 5.0f, 0.0f);
    EXPECT_TRUE(same(o.f, {-3.0f}));
    EXPECT_TRUE(same(o.r, {0.0f}));
    // 1 - 16777217 is exactly -16777216. A kernel that ignored the right residual would give
    // -16777215.
    o = one_vv(arith<sub_op>::vv, 1.0f, 0.0f, 16777216.0f, 1.0f);
    EXPECT_TRUE(same(o.f, {-16777216.0f}));
    EXPECT_TRUE(same(o.r, {0.0f}));
}

TEST(SignalArith, MultipliesBeyondFloatPrecision) {
    // (2^24 + 1) * 3 = 50331651 = 50331652 - 1.
    Out o = one_vv(arith<mul_op>::vv, 16777216.0f, 1.0f, 3.0f, 0.0f);
    // Floats of this size are 4 apart, so 50331651 rounds up to 50331652 and leaves -1.
    EXPECT_TRUE(same(o.f, {50331652.0f}));
    EXPECT_TRUE(same(o.r, {-1.0f}));
    // Beyond the float range: float part inf, residual -inf.
    o = one_vs(arith<mul_op>::vs, 3e38f, 0.0f, 2.0f, 0.0f);
    // The product, about 6e38, is finite in double, so subtracting the infinite float part gives
    // -inf and not NaN.
    EXPECT_TRUE(same(o.f, {inf}));
    EXPECT_TRUE(same(o.r, {-inf}));
}

// ------------------------------------------------------------ division

TEST(SignalDiv, ThreeOver105DiffersByOneUlpBetweenTheVariants) {
    const Out sig = one_vv(arith<div_op>::vv, 3.0f, 0.0f, 105.0f, 0.0f);
    const Out sca = one_vs(arith<div_op>::vs, 3.0f, 0.0f, 105.0f, 0.0f);
    EXPECT_TRUE(same(sig.f, {0.0285714287f}));
    EXPECT_TRUE(same(sca.f, {0.0285714287f}));
    EXPECT_TRUE(same(sig.r, {-1.59655303e-10f}));
    EXPECT_TRUE(same(sca.r, {-1.59655289e-10f}));
    // For negative floats the bit pattern grows with magnitude. The block variant's residual is
    // the larger in magnitude, so this order gives 1, while the reverse would wrap around.
    EXPECT_EQ(bits(sig.r[0]) - bits(sca.r[0]), 1u);  // both negative: one unit apart
}

TEST(SignalDiv, ZeroDivisorsGivePlusZero) {
    struct Case {
        float a, b, c, d;
    } cases[] = {
        {5.0f, 0.0f, 0.0f, 0.0f},
        {-5.0f, 0.0f, -0.0f, 0.0f},
        {-5.0f, 0.0f, -0.0f, -0.0f},  // the divisor sums to -0
        {5.0f, 0.0f, 1.0f, -1.0f},    // members that cancel
        {nan_, nan_, 0.0f, 0.0f},     // the dividend is not needed
        {inf, 0.0f, -0.0f, -0.0f},
    };
    for (const auto &c : cases) {
        for (vv_fn f : {arith<div_op>::vv, arith<div_op>::vv8}) {
            Out o = one_vv(f, c.a, c.b, c.c, c.d);
            // The comparison tells -0 from +0, so a sign carried over from the dividend or divisor
            // fails here.
            EXPECT_TRUE(same(o.f, {0.0f})) << c.a << " / (" << c.c << ", " << c.d << ")";
            EXPECT_TRUE(same(o.r, {0.0f})) << c.a << " / (" << c.c << ", " << c.d << ")";
        }
        for (vs_fn f : {arith<div_op>::vs, arith<div_op>::vs8}) {
            Out o = one_vs(f, c.a, c.b, c.c, c.d);
            EXPECT_TRUE(same(o.f, {0.0f})) << c.a << " / (" << c.c << ", " << c.d << ")";
            EXPECT_TRUE(same(o.r, {0.0f})) << c.a << " / (" << c.c << ", " << c.d << ")";
        }
    }
}

TEST(SignalDiv, NaNAndInfiniteDivisors) {
    struct Case {
        float a, c, d;
        // When set, both outputs must be NaN, since subtracting a NaN float part leaves a NaN
        // residual. A zero dividend does not hide a NaN divisor.
        bool nan;
        float f;  // expected float part when not NaN; the residual is then +0
                  // (a signed zero minus itself is +0)
    } cases[] = {
        {1.0f, nan_, 0.0f, true, 0},
        {1.0f, 0.0f, nan_, true, 0},
        {0.0f, nan_, 0.0f, true, 0},
        {1.0f, inf, 0.0f, false, 0.0f},
        {-1.0f, inf, 0.0f, false, -0.0f},
        {1.0f, -inf, 0.0f, false, -0.0f},
        {-7.0f, -inf, 0.0f, false, 0.0f},
    };
    for (const auto &c : cases) {
        // Dividing directly and multiplying by the reciprocal agree on these signs: -1 / inf is
        // -0, and so is -1 times 1 / inf. One expectation therefore serves all four kernels.
        const Out outs[] = {one_vv(arith<div_op>::vv, c.a, 0.0f, c.c, c.d),
                            one_vv(arith<div_op>::vv8, c.a, 0.0f, c.c, c.d),
                            one_vs(arith<div_op>::vs, c.a, 0.0f, c.c, c.d),
                            one_vs(arith<div_op>::vs8, c.a, 0.0f, c.c, c.d)};
        for (const Out &o : outs) {
            if (c.nan) {
                EXPECT_TRUE(std::isnan(o.f[0]) && std::isnan(o.r[0])) << c.a << " / " << c.c;
            } else {
                EXPECT_TRUE(same(o.f, {c.f})) << c.a << " / " << c.c;
                EXPECT_TRUE(same(o.r, {0.0f})) << c.a << " / " << c.c;
            }
        }
    }
}

TEST(SignalDiv, AZeroDivisorAffectsOnlyItsOwnSample) {
    // 12 is not a multiple of eight and 16 is. The zero at index 5 sits among ordinary divisors in
    // the first eight samples.
    for (int n : {12, 16}) {
        Block b;
        for (int i = 0; i < n; ++i) {
            b.lf.push_back(static_cast<float>(i + 1));
            b.lr.push_back(0.0f);
            b.rf.push_back(i == 5 ? 0.0f : 2.0f);
            b.rr.push_back(0.0f);
        }
        for (vv_fn f : {arith<div_op>::vv, arith<div_op>::vv8}) {
            Out o = run_vv(f, b);
            for (int i = 0; i < n; ++i) {
                // With i = 5 the sample 6 / 0 gives 0, while its neighbours stay 5 / 2 = 2.5 and 7
                // / 2 = 3.5. The halves are exact, hence the +0 residuals.
                EXPECT_EQ(o.f[i], i == 5 ? 0.0f : (i + 1) / 2.0f) << "n " << n << " i " << i;
                EXPECT_EQ(bits(o.r[i]), 0u);
            }
        }
    }
}

TEST(SignalDiv, ZeroConstantDivisorFillsTheBlockWithoutReadingInputs) {
    std::vector<float> of(16, 99.0f), orr(16, 99.0f);
    for (vs_fn f : {arith<div_op>::vs, arith<div_op>::vs8}) {
        // With null inputs, reading any dividend would fault. The divisor's members sum to zero
        // although one of them is -0.
        f(nullptr, nullptr, -0.0f, 0.0f, of.data(), orr.data(), 16);
        EXPECT_TRUE(same(of, std::vector<float>(16, 0.0f)));
        EXPECT_TRUE(same(orr, std::vector<float>(16, 0.0f)));
    }
}

// ------------------------------------------------------------ max, min

TEST(SignalMaxMin, SelectsAPairUnchanged) {
    const float big = 16777216.0f;
    struct Case {
        float a, b, c, d;
        // Two separate flags, because min is not the opposite of max: on a tie or a NaN both take
        // the right pair.
        bool max_left, min_left;
    } cases[] = {
        {1.0f, 0.0f, 0.5f, 0.5f, false, false},  // equal values: the right pair
        {big, 1.0f, big, 0.0f, true, false},     // told apart by the residual
        {nan_, 0.0f, 1.0f, 0.0f, false, false},
        {1.0f, 0.0f, nan_, 0.0f, false, false},
        {1.0f, nan_, 2.0f, 0.0f, false, false},
        {-0.0f, 0.0f, 0.0f, 0.0f, false, false},  // -0 == +0
        {0.0f, 0.0f, -0.0f, -0.0f, false, false},
        {3.0f, 5.0f, 7.0f, 0.0f, true, false},   // non-canonical (3, 5) = 8 > 7
        {-inf, 0.0f, 1.0f, 0.0f, false, true},
    };
    for (const auto &c : cases) {
        for (bool is_max : {true, false}) {
            // The choice rests on the sums and not on the float parts: (3, 5) against (7, 0) goes
            // left for max because 8 > 7, although 3 < 7.
            const bool left = is_max ? c.max_left : c.min_left;
            const std::vector<float> ef{left ? c.a : c.c}, er{left ? c.b : c.d};
            const Out o1 = one_vv(is_max ? selection<max_op>::vv : selection<min_op>::vv, c.a, c.b, c.c, c.d);
            const Out o2 = one_vs(is_max ? selection<max_op>::vs : selection<min_op>::vs, c.a, c.b, c.c, c.d);
            for (const Out &o : {o1, o2}) {
                // Not a strict comparison, so a selected NaN need only be some NaN here; the next
                // test checks its bits.
                EXPECT_TRUE(same(o.f, ef)) << (is_max ? "max " : "min ") << c.a << "," << c.b << " : " << c.c << "," << c.d;
                EXPECT_TRUE(same(o.r, er)) << (is_max ? "max " : "min ") << c.a << "," << c.b << " : " << c.c << "," << c.d;
            }
        }
    }
}

TEST(SignalMaxMin, NaNPayloadAndNonCanonicalPairsPassBitForBit) {
    float payload;
    const uint32_t u = 0x7FC12345u;
    std::memcpy(&payload, &u, 4);
    // 1 > NaN is false, so max takes the right pair, and its residual 3 must come along unchanged.
    Out o = one_vv(selection<max_op>::vv, 1.0f, 0.0f, payload, 3.0f);
    // Compared as bits because a NaN is unequal even to itself.
    EXPECT_EQ(bits(o.f[0]), u);
    EXPECT_EQ(bits(o.r[0]), bits(3.0f));
    o = one_vs(selection<min_op>::vs, 3.0f, 5.0f, 9.0f, 0.0f);  // 8 < 9: (3, 5) as it is
    EXPECT_TRUE(same(o.f, {3.0f}));
    EXPECT_TRUE(same(o.r, {5.0f}));
}

// ------------------------------------------------------------ loops

// Every kernel against the reference, and the unrolled loop against the
// plain one, over the block sizes that exercise both paths.
TEST(SignalKernels, PlainAndUnrolledMatchTheReferenceBitForBit) {
    for (const Family &fam : families) {
        // Only 64 and 200 go past the 40 edge samples of corpus and so bring in random pairs.
        for (int n : {1, 3, 4, 8, 12, 64, 200}) {
            const Block b = corpus(n, 1234u + static_cast<unsigned>(n));
            const Out ref = reference_vv(fam.kind, b);
            const Out plain = run_vv(fam.vv, b);
            EXPECT_TRUE(same(plain.f, ref.f, fam.select)) << fam.name << " vv n " << n;
            EXPECT_TRUE(same(plain.r, ref.r, fam.select)) << fam.name << " vv n " << n;
            if (fam.vv8) {
                const Out un = run_vv(fam.vv8, b);
                EXPECT_TRUE(same(un.f, plain.f)) << fam.name << " vv8 n " << n;
                EXPECT_TRUE(same(un.r, plain.r)) << fam.name << " vv8 n " << n;
            }
            // Constant right pairs: taken from the corpus, plus zero and 105.
            std::vector<std::pair<float, float>> rights{{0.0f, 0.0f}, {105.0f, 0.0f}, {16777216.0f, 1.0f}};
            // Adds at most 14 pairs, from j = 0 to 39. In that range every third right residual is
            // -1, so each added pair has that residual; j = 12 adds (16777216, -1).
            for (int j = 0; j < n && j < 40; j += 3) rights.push_back({b.rf[j], b.rr[j]});
            for (const auto &rp : rights) {
                // The constant-pair reference is required here, since its division differs in the
                // last bits from the one used for blocks.
                const Out sref = reference_vs(fam.kind, b, rp.first, rp.second);
                const Out splain = run_vs(fam.vs, b, rp.first, rp.second);
                EXPECT_TRUE(same(splain.f, sref.f, fam.select)) << fam.name << " vs n " << n << " right " << rp.first;
                EXPECT_TRUE(same(splain.r, sref.r, fam.select)) << fam.name << " vs n " << n << " right " << rp.first;
                if (fam.vs8) {
                    const Out sun = run_vs(fam.vs8, b, rp.first, rp.second);
                    EXPECT_TRUE(same(sun.f, splain.f)) << fam.name << " vs8 n " << n;
                    EXPECT_TRUE(same(sun.r, splain.r)) << fam.name << " vs8 n " << n;
                }
            }
        }
    }
}

TEST(SignalKernels, BlockSizeZeroTouchesNothing) {
    // With no samples, even index 0 must stay untouched, so one guard element per output is
    // enough.
    float guard_f[1] = {99.0f}, guard_r[1] = {99.0f};
    for (const Family &fam : families) {
        for (vv_fn f : {fam.vv, fam.vv8}) {
            if (!f) continue;
            f(nullptr, nullptr, nullptr, nullptr, guard_f, guard_r, 0);
            EXPECT_EQ(guard_f[0], 99.0f) << fam.name;
            EXPECT_EQ(guard_r[0], 99.0f) << fam.name;
        }
        for (vs_fn f : {fam.vs, fam.vs8}) {
            if (!f) continue;
            f(nullptr, nullptr, 0.0f, 0.0f, guard_f, guard_r, 0);  // a zero divisor too
            EXPECT_EQ(guard_f[0], 99.0f) << fam.name;
            EXPECT_EQ(guard_r[0], 99.0f) << fam.name;
        }
    }
}

// Outputs written into input buffers give the results of separate buffers:
// each way the host may share them (an output on any input; both outputs on
// two inputs, in either order).
TEST(SignalKernels, OutputsMayAliasInputs) {
    const int n = 24;  // three unrolled passes
    // At 24 samples the block consists of edge values only, the last four with left residuals
    // taken from the second pass.
    const Block b = corpus(n, 77u);
    // The two outputs of an entry are always distinct buffers. The crossed entry {1, 0} puts the
    // float part over lr and the residual over lf, so a kernel that stored one output before
    // reading both members of the sample would fail.
    struct Alias {
        int of, orr;  // input index (0 lf, 1 lr, 2 rf, 3 rr) or -1 for a separate buffer
    } aliases[] = {{0, 1}, {1, 0}, {3, 2}, {2, 3}, {0, -1}, {-1, 0}, {3, -1}, {-1, 2}, {2, 0}, {1, 3}};
    for (const Family &fam : families) {
        // The expected values come from the plain kernel with separate buffers, so this test
        // isolates the effect of sharing.
        const Out expect_vv = run_vv(fam.vv, b);
        const Out expect_vs = run_vs(fam.vs, b, 3.0f, 1e-8f);
        for (const Alias &a : aliases) {
            for (vv_fn f : {fam.vv, fam.vv8}) {
                if (!f) continue;
                // Fresh copies for each call, because the kernel overwrites whichever inputs its
                // outputs share.
                std::vector<float> in[4] = {b.lf, b.lr, b.rf, b.rr};
                std::vector<float> sep_f(n), sep_r(n);
                float *of = a.of < 0 ? sep_f.data() : in[a.of].data();
                float *orr = a.orr < 0 ? sep_r.data() : in[a.orr].data();
                f(in[0].data(), in[1].data(), in[2].data(), in[3].data(), of, orr, n);
                // Read through the output pointer, which may lead into an input copy or a separate
                // buffer.
                EXPECT_TRUE(same(std::vector<float>(of, of + n), expect_vv.f, fam.select)) << fam.name << " " << a.of << a.orr;
                EXPECT_TRUE(same(std::vector<float>(orr, orr + n), expect_vv.r, fam.select)) << fam.name << " " << a.of << a.orr;
            }
            // Indices 2 and 3 are the right buffers. Four entries remain: {0, 1}, {1, 0}, {0, -1}
            // and {-1, 0}.
            if (a.of > 1 || a.orr > 1) continue;  // the scalar variant has two inputs
            for (vs_fn f : {fam.vs, fam.vs8}) {
                if (!f) continue;
                std::vector<float> in[2] = {b.lf, b.lr};
                std::vector<float> sep_f(n), sep_r(n);
                float *of = a.of < 0 ? sep_f.data() : in[a.of].data();
                float *orr = a.orr < 0 ? sep_r.data() : in[a.orr].data();
                f(in[0].data(), in[1].data(), 3.0f, 1e-8f, of, orr, n);
                EXPECT_TRUE(same(std::vector<float>(of, of + n), expect_vs.f, fam.select)) << fam.name << " " << a.of << a.orr;
                EXPECT_TRUE(same(std::vector<float>(orr, orr + n), expect_vs.r, fam.select)) << fam.name << " " << a.of << a.orr;
            }
        }
    }
}

}  // namespace
