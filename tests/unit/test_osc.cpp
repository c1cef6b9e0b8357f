// The oscillators: the cosine of cos~~ against a long double reference and
// its exact points and symmetries, osc~~ as phasor~~ followed by cos~~,
// tabosc4~~ as the phase read through tabread4~~, and every fast path of the
// three against the plain loops, bit for bit (every path in force, block
// sizes 1 to 4096, with and without flush-to-zero, outputs exactly on their
// inputs and overlapping them in part).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generators/cos.h"
#include "generators/phasor.h"
#include "tables/table_kernels.h"
#include "tables/tabosc4.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

const double dinf = std::numeric_limits<double>::infinity();
const double dnan = std::numeric_limits<double>::quiet_NaN();

// cos(2 pi x) in long double (64-bit mantissa) from the fraction of x, which
// fmodl forms exactly: far more precise than the 2^-46 it checks.
long double reference_cos(double x) {
    // The literal has more digits than a 64-bit mantissa holds, so pi is rounded just once, to
    // long double.
    const long double pi = 3.14159265358979323846264338327950288L;
    // The sign can go because cosine is even, and whole cycles can go because its period here is
    // 1. A phase of -2.25 becomes 0.25, so the product with 2 pi stays below one turn even for a
    // phase near 2^40.
    const long double u = std::fmod(std::fabs(static_cast<long double>(x)), 1.0L);
    return std::cos(2.0L * pi * u);
}

// Phases over many magnitudes: a grid of [0, 1] in steps of 2^-16 and its
// neighbours, then fixed-seed values from 2^-60 to 2^40 of both signs.
std::vector<double> accuracy_phases() {
    // The grid gives 65537 points with two neighbours each, 196611 phases, and the random part
    // adds 400000. The neighbours matter at the quarter points, where one step away from an exact
    // result must still be accurate.
    std::vector<double> xs;
    for (int k = 0; k <= 65536; ++k) {
        const double x = k / 65536.0;
        xs.push_back(x);
        xs.push_back(std::nextafter(x, 2.0));
        // Stepping towards -1 from x = 0 yields the smallest negative subnormal, so the grid also
        // covers a phase just below zero.
        xs.push_back(std::nextafter(x, -1.0));
    }
    std::mt19937_64 g(25);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-60, 40);
    // The exponent is drawn evenly, not the value, so tiny phases get as many samples as huge
    // ones. Near 2^40 a double still has about 13 bits of fraction, enough for the wrapping to
    // matter.
    for (int i = 0; i < 400000; ++i) xs.push_back(std::ldexp(unit(g), ex(g)));
    return xs;
}

TEST(Cosine, WithinTwoToTheMinus46OfTheCosineAsADoubleAndAsAPair) {
    // 2^-46 is about 1.42e-14, so the tighter check of 8e-15 further down sits a little above half
    // of it.
    const long double bound = std::ldexp(1.0L, -46);
    long double worst = 0, worst_pair = 0;
    double at = 0;
    for (double x : accuracy_phases()) {
        const double c = cos_cycles(x);
        const long double want = reference_cos(x);
        const long double e = std::fabs(static_cast<long double>(c) - want);
        // The phase is stored along with the error, so that a failure names the input that caused
        // it.
        if (e > worst) worst = e, at = x;
        // Splitting into two floats rounds once more, since they hold fewer bits than some doubles
        // need. The pair is therefore summed again and measured on its own against the same bound.
        const dp_pair p = dp_split(c);
        worst_pair = std::max(worst_pair, std::fabs(static_cast<long double>(dp_sum(p)) - want));
    }
    EXPECT_LE(worst, bound) << "at " << at;
    EXPECT_LE(worst_pair, bound);
    // The fit is far better than the bound: a much worse one (a polynomial
    // term lost) fails here before it fails the bound.
    EXPECT_LE(worst, 8e-15L) << "at " << at;
    std::printf("cos_cycles: largest error %.3Lg (double), %.3Lg (pair); bound %.3Lg\n", worst,
                worst_pair, bound);
}

TEST(Cosine, ExactAtTheQuarterPointsAndTheirWholeCycleShifts) {
    // Each shift leaves room for the quarter: 2^40 + 0.25 needs 43 significant bits out of 53, so
    // the sum is exact and the expected cosine does not change.
    const double shifts[] = {0, 1, -1, 2, -3, 1000, -65536, 4294967296.0, 1099511627776.0};
    const struct {
        double x;
        double c;
    } quarters[] = {{0.0, 1.0}, {0.25, 0.0}, {0.5, -1.0}, {0.75, 0.0}};
    for (double k : shifts)
        for (const auto &q : quarters) {
            const double x = q.x + k;
            // Comparing bits makes the sign of zero count: at 0.25 and 0.75 the result has to be
            // +0.0, and -0.0 would fail even though it compares equal.
            EXPECT_TRUE(same_bits64(cos_cycles(x), q.c)) << x;
            EXPECT_TRUE(same_bits64(cos_cycles(-x), q.c)) << -x;
        }
    // From 2^52 up every double is whole: cosine 1.
    for (double x : {4503599627370496.0, 4503599627370497.0, 1e20, -1e300, 1.7976931348623157e308})
        EXPECT_TRUE(same_bits64(cos_cycles(x), 1.0)) << x;
    // Between 2^51 and 2^52 a double is whole or half.
    EXPECT_TRUE(same_bits64(cos_cycles(2251799813685248.5), -1.0));
}

TEST(Cosine, EvenPeriodicAndZeroForNaNAndInfinities) {
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double whole[] = {1, 2, 3, 7, 1000, 1048576, -1, -2, -5, -1000};
    int shifted = 0;
    for (int i = 0; i < 100000; ++i) {
        // Odd rounds cover the whole cycle and even rounds stay below 0.001. The small phases have
        // finer low bits, which adding a whole number often rounds away.
        const double x = unit(g) * (i % 2 ? 1.0 : 1e-3);
        const double c = cos_cycles(x);
        ASSERT_TRUE(same_bits64(cos_cycles(-x), c)) << x;
        for (double k : whole) {
            const double y = x + k;
            // Periodicity can only be demanded bit for bit when the shift loses nothing. A phase
            // in [0.5, 1) can have a last bit of 2^-53, which 1 + x cannot hold; subtracting k
            // again reveals the loss.
            if (y - k != x) continue;  // x + k is not exactly a double
            ++shifted;
            ASSERT_TRUE(same_bits64(cos_cycles(y), c)) << x << " + " << k;
            ASSERT_TRUE(same_bits64(cos_cycles(-y), c)) << -x << " - " << k;
        }
    }
    // Up to a million shifted pairs are tried. This floor keeps the test from passing with nearly
    // all of them skipped.
    EXPECT_GT(shifted, 50000);
    for (double x : {dnan, -dnan, dinf, -dinf}) EXPECT_TRUE(same_bits64(cos_cycles(x), 0.0)) << x;
}

TEST(Cosine, ResidualOfAQuarterPhaseTellsTheSine) {
    // (0.25, 2^-30): -sin(2 pi 2^-30), which a float phase cannot reach.
    const dp_pair in{0.25f, 0x1p-30f};
    float f, r;
    // A block of one sample is enough here. Floats near 0.25 are 2^-25 apart, so the added 2^-30
    // can only arrive through the residual input.
    cos_block(&in.f, &in.r, &f, &r, 1);
    // cos(2 pi (0.25 + d)) equals -sin(2 pi d). For d = 2^-30 that is about -5.85e-9, hundreds of
    // thousands of times the tolerance, so a kernel that dropped the residual would return 0 and
    // fail.
    const long double want = -std::sin(2.0L * 3.14159265358979323846264338327950288L * 0x1p-30L);
    EXPECT_LE(std::fabs(static_cast<long double>(dp_sum(f, r)) - want), std::ldexp(1.0L, -46));
    EXPECT_LT(f, 0.0f);
}

// ------------------------------------------------------------ osc~~

// Frequencies in a block: a base of either sign with a little noise,
// sometimes zeros, huge values and non-numbers.
std::vector<float> osc_freqs(std::mt19937 &g, int n, int rare) {
    // The argument rare is a percentage: 0 gives ordinary frequencies alone, 40 makes about two in
    // five of them odd values. One base per block with jitter of at most 1 Hz resembles a steady
    // note, and a negative base runs the phase backwards.
    std::uniform_real_distribution<float> base(-3000.0f, 20000.0f), jitter(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pct(0, 99), kind(0, 4);
    const float b = base(g);
    // 3e38 lies just under the largest float. It makes the phase step enormous but finite, while
    // the infinity and the NaN spoil the phase for the samples that follow.
    const float odd[] = {0.0f, -0.0f, 3e38f, std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::infinity()};
    std::vector<float> v(static_cast<size_t>(n));
    for (auto &x : v) x = pct(g) < rare ? odd[kind(g)] : b + jitter(g);
    return v;
}

// Most of these lie outside [0, 1) or on its edge, so a loop has to wrap the phase before using
// it. 0.9999999999999999 is the largest double below 1; 2147483648.5 and -3e9 do not fit a 32-bit
// integer and 1e20 does not fit a 64-bit one, which catches wrapping through an integer
// conversion.
const double starts[] = {0.0, -0.0, 0.25, 0.9999999999999999, -1.0, -0.5, 7.0, 2147483648.5, -3e9,
                         1e20, dnan, dinf};

TEST(Osc, IsPhasorFollowedByCos) {
    std::mt19937 g(5);
    for (int rare : {0, 2, 40})
        for (double start : starts)
            for (double conv : {1.0 / 44100.0, 1.0 / 65536.0}) {
                // 67 is not a multiple of 4, 8 or 16, so a loop working in groups of those sizes
                // is left with a remainder of 3.
                const int n = 67;
                const std::vector<float> freq = osc_freqs(g, n, rare);
                std::vector<float> pf(n), pr(n), cf(n), cr(n), of(n), orr(n);
                // The return value is the phase for the next block. It is compared at the end as
                // well, because two loops that agree on the samples but not on this would drift
                // apart in the following block.
                const double a = phasor_run(freq.data(), pf.data(), pr.data(), n, start, conv);
                cos_block(pf.data(), pr.data(), cf.data(), cr.data(), n);
                const double b = osc_run(freq.data(), of.data(), orr.data(), n, start, conv);
                ASSERT_TRUE(same_bits(of, cf)) << start << " rare " << rare;
                ASSERT_TRUE(same_bits(orr, cr)) << start << " rare " << rare;
                // This comparison is stricter than same_phase: even a NaN phase must have the same
                // bits in both.
                ASSERT_TRUE(same_bits64(a, b));
            }
}

// ------------------------------------------------------------ tabosc4~~

struct Word {
    // The table loops read w_float from words 8 bytes apart. The vector zeroes pad, so a loop that
    // took the table for packed floats would pick up zeros between the samples and fail.
    float w_float;
    float pad;
};

// One cycle spans count - 3 points, with one guard point before it and two at its end for
// four-point reads. With 259 words, w[1] is phase 0, w[257] is phase 1 and w[0] is one step before
// the cycle. count must be above 3, or the division is by zero or the cycle is reversed.
std::vector<Word> sine_table(int count) {
    std::vector<Word> w(static_cast<size_t>(count));
    const int n = count - 3;
    for (int i = 0; i < count; ++i)
        w[i].w_float = static_cast<float>(std::sin(2.0 * 3.141592653589793 * (i - 1) / n));
    return w;
}

TEST(Tabosc4, FloatPartIsTabread4AtOnePlusNTimesThePhase) {
    // At 65536 Hz and 5 * 2^k Hz every phase is a multiple of 2^-16 and
    // 1 + N * phase is exact in a pair, so tabread4~~ can be fed the index.
    for (int count : {4, 5, 7, 11, 35, 259, 1003}) {
        const std::vector<Word> w = sine_table(count);
        const int n = 300;
        // 320 Hz at 65536 Hz advances the phase by 5/1024 per sample, so 300 samples cover about
        // 1.46 cycles and pass the wrap once.
        std::vector<float> freq(n, 5.0f * 64.0f), f(n), r(n), xf(n), xr(n), want(n);
        const double conv = 1.0 / 65536.0;
        double phase = 0.0;
        for (int k = 0; k < n; ++k) {  // the phase rule written out
            // The order is wrap, read, then advance, so sample 0 sounds at the starting phase and
            // freq[k] first affects sample k + 1.
            phase -= std::floor(phase);
            // The added 1 skips the guard point at the front. With 259 words, sample 1 has phase
            // 0.0048828125 and index 1 + 256 * 0.0048828125 = 2.25, a quarter of the way from w[2]
            // to w[3].
            const double x = 1.0 + (count - 3) * phase;
            xf[k] = static_cast<float>(x);
            xr[k] = static_cast<float>(x - xf[k]);
            phase += freq[k] * conv;
        }
        tabread4_block(xf.data(), xr.data(), want.data(), n, w.data(), count);
        tabosc4_run(freq.data(), f.data(), r.data(), n, 0.0, conv, w.data(), count);
        ASSERT_TRUE(same_bits(f, want)) << count;
        int residuals = 0;
        for (int k = 0; k < n; ++k) {
            // A residual left by rounding a double to the nearest float is at most half a unit in
            // the last place, which never exceeds 2^-24 of the float's size.
            ASSERT_LE(std::fabs(r[k]), std::fabs(f[k]) * 0x1p-24f) << count << " " << k;
            residuals += r[k] != 0.0f;
        }
        // With 4 words the cycle has a single point, so the whole table is sines of full turns,
        // practically zero, and no count of residuals is asked of it.
        if (count > 4) {
            EXPECT_GT(residuals, n / 4) << "the double's low bits are kept, " << count;
        }
    }
}

TEST(Tabosc4, NoArrayOrUnderFourPointsGivesZerosAndThePhaseRunsOn) {
    const std::vector<Word> w = sine_table(8);
    // The outputs start at 9 so that samples left unwritten cannot pass for the expected zeros.
    std::vector<float> freq(20, 441.0f), f(20, 9.0f), r(20, 9.0f);
    const double conv = 1.0 / 44100.0;
    const double next = tabosc4_run(freq.data(), f.data(), r.data(), 20, 0.0, conv, w.data(), 3);
    EXPECT_EQ(next, phasor_run(freq.data(), f.data(), r.data(), 20, 0.0, conv));
    // The phasor_run call above wrote its ramp into f and r, so the short-table case has to run
    // again before they can be compared with zeros.
    tabosc4_run(freq.data(), f.data(), r.data(), 20, 0.0, conv, w.data(), 3);
    EXPECT_TRUE(same_bits(f, std::vector<float>(20, 0.0f)));
    EXPECT_TRUE(same_bits(r, std::vector<float>(20, 0.0f)));
    // The cast supplies the word type, which a bare nullptr cannot. The count of 8 is valid, so
    // the absent array is the sole reason for silence.
    tabosc4_run(freq.data(), f.data(), r.data(), 20, 0.0, conv, static_cast<const Word *>(nullptr), 8);
    EXPECT_TRUE(same_bits(f, std::vector<float>(20, 0.0f)));
}

// ------------------------------------------------------------ fast paths

// The next phase of two loops: the same bits, or both NaN. Where two NaNs
// meet in one addition (a phase made NaN by an infinite step, then a NaN
// frequency) the operand order the compiler picks decides which payload
// survives, in the plain loop as in the vector one.
testing::AssertionResult same_phase(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return testing::AssertionSuccess();
    return same_bits64(a, b);
}

// Runs body(n, label) under every path in force, at every block size, with
// and without flush-to-zero.
template <class Body>
void for_every_case(Body body) {
    PathGuard guard;
    for (bool ftz : {false, true}) {
        // The pointer makes the mode optional: it is null in the first round, and in the second
        // the object lives until the end of the loop body, so plain and fast loops run under the
        // same setting.
        std::unique_ptr<FlushToZero> mode(ftz ? new FlushToZero : nullptr);
        for (simd::path p : paths()) {
            // force returns the path it put in force. If that were a different one, the cases
            // below would be labelled with a path they did not test.
            ASSERT_EQ(simd::force(p), p);
            for (int n : block_sizes()) {
                body(n, std::string(path_name(p)) + ", n " + std::to_string(n) + (ftz ? ", ftz" : ""));
                // A failed ASSERT inside body leaves only body. Without this check the remaining
                // sizes and paths would go on and bury the first failure.
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

// Phase pairs: ordinary phases of any size, with residuals, and now and then
// edge values and random bits on either half (subnormals, NaN, infinities).
void cos_inputs(std::mt19937 &g, int n, int rare, std::vector<float> &f, std::vector<float> &r) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> ex(-30, 30), pct(0, 99), which(0, 9);
    std::uniform_int_distribution<uint32_t> any;
    // There are ten entries to match the range 0 to 9 of which, since its draw is used directly as
    // an index.
    const float odd[] = {0.0f, -0.0f, 0.25f, 0.5f, std::numeric_limits<float>::denorm_min(),
                         -1e-40f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), 3e38f, 16777217.0f};
    f.resize(static_cast<size_t>(n));
    r.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        f[i] = std::ldexp(unit(g), ex(g));
        // The residual is at most 1e-8 of the float, below half a unit in its last place (2^-25,
        // about 3e-8, at the least), so the two form a proper pair with f the nearest float to the
        // sum.
        r[i] = f[i] * 1e-8f * unit(g);
        if (pct(g) < rare) {
            // Of the samples picked, about two in ten get random bits in the float, two in ten in
            // the residual, and the other six an edge value. Among those six, an odd k gives the
            // residual an edge value too and an even k sets it to 0.
            const int k = which(g);
            if (k < 2) {
                f[i] = from_bits(any(g));
            } else if (k < 4) {
                r[i] = from_bits(any(g));
            } else {
                f[i] = odd[which(g)];
                r[i] = (k & 1) ? odd[which(g)] : 0.0f;
            }
        }
    }
}

using cos_kernel = void (*)(const float *, const float *, float *, float *, int);
using osc_kernel = double (*)(const float *, float *, float *, int, double, double);

// The type K does more than hold the pointer: it selects which overload a name such as
// cos_block_fast or osc_fast refers to, the float one or the double one.
template <class K>
struct Named {
    std::string name;
    K k;
};

std::vector<Named<cos_kernel>> cos_loops() {
    std::vector<Named<cos_kernel>> v = {{"fast", cos_block_fast}};
#if defined(__x86_64__)
    // These loops are called by name whatever path is forced, so the processor has to be asked
    // first; running AVX2 instructions on one without them would end the test with an illegal
    // instruction.
    if (have_avx2()) v.push_back({"avx2", cos_block_avx2});
    if (simd::has(simd::path::avx512)) v.push_back({"avx512", osc_simd::x86_avx512::cos_block});
#endif
    return v;
}

std::vector<Named<osc_kernel>> osc_loops() {
    std::vector<Named<osc_kernel>> v = {{"fast", osc_fast}, {"scalar", osc_scalar}};
#if defined(__x86_64__)
    if (have_avx2()) v.push_back({"avx2", osc_avx2});
    if (simd::has(simd::path::avx512)) v.push_back({"avx512", osc_simd::x86_avx512::osc});
#endif
    return v;
}

TEST(OscSimd, CosEveryPathMatchesThePlainLoop) {
    for_every_case([](int n, const std::string &what) {
        for (int rare : {0, 3, 50}) {
            // The seed depends on the block size and the share of odd values alone, e.g. 1000 + 64
            // * 3 + 3 = 1195. A failing case thus sees the same input under every path and can be
            // repeated by itself.
            std::mt19937 g(1000u + static_cast<unsigned>(n * 3 + rare));
            std::vector<float> xf, xr;
            cos_inputs(g, n + 3, rare, xf, xr);
            // The second round starts 12 bytes further on, so at least one of the two rounds reads
            // from an address that is not aligned to a vector. The inputs have three extra samples
            // for it.
            for (int offset : {0, 3}) {
                // One extra element holding 99 follows the n outputs and is part of the
                // comparison, so a vector loop that stores past the end is caught.
                std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f);
                cos_block(xf.data() + offset, xr.data() + offset, ef.data(), er.data(), n);
                for (const auto &k : cos_loops()) {
                    std::vector<float> of(n + 1, 99.0f), orr(n + 1, 99.0f);
                    k.k(xf.data() + offset, xr.data() + offset, of.data(), orr.data(), n);
                    ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1)) << k.name << " float part, " << what;
                    ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1)) << k.name << " residual, " << what;
                }
            }
        }
    });
}

TEST(OscSimd, OscEveryPathMatchesThePlainLoop) {
    for_every_case([](int n, const std::string &what) {
        for (int rare : {0, 1, 30}) {
            std::mt19937 g(2000u + static_cast<unsigned>(n * 3 + rare));
            const std::vector<float> freq = osc_freqs(g, n, rare);
            for (double start : starts) {
                std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f);
                const double want = osc_run(freq.data(), ef.data(), er.data(), n, start, 1.0 / 44100.0);
                for (const auto &k : osc_loops()) {
                    std::vector<float> of(n + 1, 99.0f), orr(n + 1, 99.0f);
                    const double got = k.k(freq.data(), of.data(), orr.data(), n, start, 1.0 / 44100.0);
                    const std::string at = k.name + ", " + what + ", start " + std::to_string(start);
                    ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1)) << "float part, " << at;
                    ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1)) << "residual, " << at;
                    ASSERT_TRUE(same_phase(got, want)) << "next phase, " << at;
                }
            }
        }
    });
}

TEST(OscSimd, Tabosc4EveryPathMatchesThePlainLoop) {
    for_every_case([](int n, const std::string &what) {
        std::mt19937 g(3000u + static_cast<unsigned>(n));
        for (int count : {3, 4, 5, 19, 1027}) {
            // For count 3 the table still has four words, because sine_table cannot build a
            // shorter one and w[1] must exist. The loops are told 3 and must take the silent
            // branch.
            std::vector<Word> w = sine_table(std::max(count, 4));
            // Edge values in the table too: the interpolation carries them.
            w[1].w_float = std::numeric_limits<float>::denorm_min();
            // In a table of 4 or 5 words every four-point read includes w[3], so an infinity there
            // would swamp all the output. With 19 words just 4 of the 16 segments touch it and the
            // others stay finite.
            if (count > 5) w[3].w_float = std::numeric_limits<float>::infinity();
            const std::vector<float> freq = osc_freqs(g, n, count == 19 ? 20 : 1);
            for (double start : starts) {
                std::vector<float> ef(n + 1, 99.0f), er(n + 1, 99.0f);
                const double want = tabosc4_run(freq.data(), ef.data(), er.data(), n, start,
                                                1.0 / 48000.0, w.data(), count);
                std::vector<float> of(n + 1, 99.0f), orr(n + 1, 99.0f);
                const double got = tabosc4_fast(freq.data(), of.data(), orr.data(), n, start,
                                                1.0 / 48000.0, w.data(), count);
                const std::string at = what + ", count " + std::to_string(count) + ", start " +
                                       std::to_string(start);
                ASSERT_TRUE(same_bits(of.data(), ef.data(), n + 1)) << "float part, " << at;
                ASSERT_TRUE(same_bits(orr.data(), er.data(), n + 1)) << "residual, " << at;
                ASSERT_TRUE(same_phase(got, want)) << "next phase, " << at;
            }
        }
    });
}

// Pd64's doubles: cos~~'s vector loops against its plain loop over doubles,
// on pairs whose residual is 0 or not, edge values and random bits.
TEST(OscSimd, CosOverDoublesEveryPathMatchesThePlainLoop) {
    using k64 = void (*)(const double *, const double *, double *, double *, int);
    std::vector<Named<k64>> loops = {{"fast", cos_block_fast}};
#if defined(__x86_64__)
    if (have_avx2()) loops.push_back({"avx2", cos_block64_avx2});
    if (simd::has(simd::path::avx512)) loops.push_back({"avx512", osc_simd::x86_avx512::cos_block64});
#endif
    for_every_case([&](int n, const std::string &what) {
        std::mt19937_64 g(4000u + static_cast<unsigned>(n));
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::uniform_int_distribution<int> ex(-40, 60), pct(0, 99);
        std::uniform_int_distribution<uint64_t> any;
        const double odd[] = {0.0, -0.0, 0.25, 0.5, dnan, dinf, -dinf, 4.9e-324, 1e300, 2251799813685248.5};
        std::vector<double> xf(n + 3), xr(n + 3);
        for (int i = 0; i < n + 3; ++i) {
            xf[i] = std::ldexp(unit(g), ex(g));
            // Half of the residuals are exactly 0. The rest stay under 1e-17 of the phase, less
            // than half a unit in the last place of a double, so the pairs are proper ones.
            xr[i] = pct(g) < 50 ? 0.0 : xf[i] * 1e-17 * unit(g);
            // One draw decides the kind: 0 to 9 doubles as the index into odd, 10 to 12 puts
            // random bits in the phase, and the rest keep the ordinary value. The residual keeps
            // its earlier value, so an infinity can meet a finite nonzero one.
            const int k = pct(g);
            if (k < 10) {
                xf[i] = odd[k];
            } else if (k < 13) {
                const uint64_t b = any(g);
                std::memcpy(&xf[i], &b, sizeof b);
            }
        }
        for (int offset : {0, 3}) {
            std::vector<double> ef(n + 1, 99.0), er(n + 1, 99.0);
            cos_block(xf.data() + offset, xr.data() + offset, ef.data(), er.data(), n);
            for (const auto &k : loops) {
                std::vector<double> of(n + 1, 99.0), orr(n + 1, 99.0);
                k.k(xf.data() + offset, xr.data() + offset, of.data(), orr.data(), n);
                ASSERT_TRUE(same_bits64(of.data(), ef.data(), n + 1)) << k.name << " float part, " << what;
                ASSERT_TRUE(same_bits64(orr.data(), er.data(), n + 1)) << k.name << " residual, " << what;
            }
        }
        // Outputs exactly on the inputs, and one output on both.
        for (int layout = 0; layout < 2; ++layout) {
            // Layout 0 writes each output over its own input. In layout 1 both outputs share the
            // first buffer, so the one stored last wins and the fast loop must store in the same
            // order as the plain one; the second buffer must come back unchanged.
            std::vector<double> wf = xf, wr = xr, gf = xf, gr = xr;
            cos_block(wf.data(), wr.data(), wf.data(), layout ? wf.data() : wr.data(), n);
            cos_block_fast(gf.data(), gr.data(), gf.data(), layout ? gf.data() : gr.data(), n);
            ASSERT_TRUE(same_bits64(gf.data(), wf.data(), n + 3)) << "aliased, " << what;
            ASSERT_TRUE(same_bits64(gr.data(), wr.data(), n + 3)) << "aliased, " << what;
        }
    });
}

// Pd64's doubles: the vector loops of osc~~ and phasor~~ against their plain
// loops over doubles.
TEST(OscSimd, OscAndPhasorOverDoublesEveryPathMatchesThePlainLoops) {
    using k64 = double (*)(const double *, double *, double *, int, double, double);
    // Ties a plain loop to the vector loops that must reproduce it, so that one test body serves
    // both osc~~ and phasor~~.
    struct Pair {
        k64 plain;
        std::vector<Named<k64>> loops;
    };
    std::vector<Pair> kinds = {{osc_run<double>, {{"osc fast", osc_fast}}},
                               {phasor_run<double>, {{"phasor fast", phasor_fast}}}};
#if defined(__x86_64__)
    if (have_avx2()) {
        // The indices rely on the order of the initialiser above: 0 is osc~~ and 1 is phasor~~.
        // Swapped, the loops would be checked against the wrong reference.
        kinds[0].loops.push_back({"osc avx2", osc64_avx2});
        kinds[1].loops.push_back({"phasor avx2", phasor64_avx2});
    }
#endif
    for (const Pair &kind : kinds) {
        const auto &loops = kind.loops;
        const k64 plain = kind.plain;
        for_every_case([&](int n, const std::string &what) {
            for (int rare : {0, 1, 30}) {
                std::mt19937 g(5000u + static_cast<unsigned>(n * 3 + rare));
                const std::vector<float> f = osc_freqs(g, n, rare);
                std::vector<double> freq(f.begin(), f.end());
                // A relative change of 1e-12 is far below the precision of a float, about 6e-8, so
                // a loop that passed its frequencies through float would lose it and produce
                // different phases.
                for (int i = 0; i < n; i += 7) freq[i] *= 1.0 + 1e-12;  // not a float
                for (double start : starts) {
                    std::vector<double> ef(n + 1, 99.0), er(n + 1, 99.0);
                    const double want = plain(freq.data(), ef.data(), er.data(), n, start, 1.0 / 44100.0);
                    for (const auto &k : loops) {
                        std::vector<double> of(n + 1, 99.0), orr(n + 1, 99.0);
                        const double got = k.k(freq.data(), of.data(), orr.data(), n, start, 1.0 / 44100.0);
                        const std::string at = k.name + ", " + what + ", start " + std::to_string(start);
                        ASSERT_TRUE(same_bits64(of.data(), ef.data(), n + 1)) << "float part, " << at;
                        ASSERT_TRUE(same_bits64(orr.data(), er.data(), n + 1)) << "residual, " << at;
                        ASSERT_TRUE(same_phase(got, want)) << "next phase, " << at;
                    }
                    // The output exactly on the frequency buffer.
                    std::vector<double> a = freq, b = freq, ar(n), br(n);
                    // With input and output in one buffer, each frequency has to be read before
                    // its sample is stored over it. loops[0] is the entry named fast, the one run
                    // in this arrangement.
                    const double x = plain(a.data(), a.data(), ar.data(), n, start, 1.0 / 44100.0);
                    const double y = loops[0].k(b.data(), b.data(), br.data(), n, start, 1.0 / 44100.0);
                    ASSERT_TRUE(same_bits64(b.data(), a.data(), n)) << "aliased, " << what;
                    ASSERT_TRUE(same_phase(y, x));
                }
            }
        });
    }
}

// Pd64's doubles and words of one double: tabosc4~~'s vector loop against
// its plain loop.
TEST(OscSimd, Tabosc4OverDoublesEveryPathMatchesThePlainLoop) {
    // With a double alone the words are 8 bytes apart, as with the float words above, but here all
    // 8 bytes belong to the sample.
    struct Word64 {
        double w_float;
    };
    for_every_case([](int n, const std::string &what) {
        std::mt19937 g(6000u + static_cast<unsigned>(n));
        for (int count : {3, 4, 5, 19, 1027}) {
            std::vector<Word64> w(static_cast<size_t>(std::max(count, 4)));
            // The contents need not form a cycle, since both loops read the same table and only
            // their agreement is tested. The scale of 1000 takes the values well beyond the usual
            // range of -1 to 1.
            for (size_t i = 0; i < w.size(); ++i) w[i].w_float = std::sin(0.37 * static_cast<double>(i)) * 1e3;
            w[1].w_float = std::numeric_limits<double>::denorm_min();
            if (count > 5) w[3].w_float = dinf;
            const std::vector<float> f = osc_freqs(g, n, count == 19 ? 20 : 1);
            const std::vector<double> freq(f.begin(), f.end());
            for (double start : starts) {
                std::vector<double> ef(n + 1, 99.0), er(n + 1, 99.0), of(n + 1, 99.0), orr(n + 1, 99.0);
                const double want = tabosc4_run(freq.data(), ef.data(), er.data(), n, start,
                                                1.0 / 48000.0, w.data(), count);
                const double got = tabosc4_fast(freq.data(), of.data(), orr.data(), n, start,
                                                1.0 / 48000.0, w.data(), count);
                const std::string at = what + ", count " + std::to_string(count) + ", start " +
                                       std::to_string(start);
                ASSERT_TRUE(same_bits64(of.data(), ef.data(), n + 1)) << "float part, " << at;
                ASSERT_TRUE(same_bits64(orr.data(), er.data(), n + 1)) << "residual, " << at;
                ASSERT_TRUE(same_phase(got, want)) << "next phase, " << at;
            }
        }
    });
}

// Buffers live in slots of 128 samples inside one arena. The largest block is 100 and the largest
// shift 3, so each run stays within its slot and overlaps only where a layout says so.
constexpr int stride = 128;

TEST(OscSimd, AliasedAndOverlappingBuffers) {
    PathGuard guard;
    // The four offsets are, in order, the phase, its residual, the float output and the residual
    // output. In the shifted layouts a loop going sample by sample writes of[0] over xf[1] before
    // reading it, whereas one that loads eight phases at once would see the old values; the fast
    // call must still give the plain loop's result.
    const std::vector<Layout> two_in = {
        {"separate", {0, stride, 2 * stride, 3 * stride}},
        {"of=xf orr=xr", {0, stride, 0, stride}},
        {"of=xr orr=xf", {0, stride, stride, 0}},
        {"of=orr=xf", {0, stride, 0, 0}},
        {"of=xf+1", {0, stride, 1, 2 * stride}},
        {"orr=of+3", {0, stride, 2 * stride, 2 * stride + 3}},
    };
    // Here the three offsets are the frequencies, the float output and the residual output.
    const std::vector<Layout> one_in = {
        {"separate", {0, stride, 2 * stride}}, {"of=freq", {0, 0, stride}},
        {"orr=freq", {0, stride, 0}},          {"of=freq+1", {0, 1, stride}},
        {"orr=of+3", {0, stride, stride + 3}},
    };
    const std::vector<Word> w = sine_table(67);
    std::mt19937 g(11);
    for (simd::path p : paths()) {
        simd::force(p);
        // The sizes lie just below, on and just above a group of 8, with longer blocks of 64 and
        // 100, the latter leaving a remainder of 4.
        for (int n : {1, 7, 8, 9, 16, 64, 100}) {
            std::vector<float> af, ar;
            cos_inputs(g, 4 * stride, 2, af, ar);
            for (const auto &l : two_in) {
                // Both copies start from the same arena, which is compared whole afterwards, so a
                // stray write between the buffers shows up as well as a wrong sample.
                std::vector<float> want = af, got = af;
                cos_block(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], want.data() + l.at[3], n);
                cos_block_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], got.data() + l.at[3], n);
                ASSERT_TRUE(same_bits(got, want)) << "cos~~ " << l.name << ", " << path_name(p) << ", n " << n;
            }
            const std::vector<float> arena = osc_freqs(g, 3 * stride, 1);
            for (const auto &l : one_in) {
                std::vector<float> want = arena, got = arena;
                const double a = osc_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], n, 0.125, 1.0 / 44100.0);
                const double b = osc_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], n, 0.125, 1.0 / 44100.0);
                ASSERT_TRUE(same_bits(got, want)) << "osc~~ " << l.name << ", " << path_name(p) << ", n " << n;
                ASSERT_TRUE(same_phase(a, b));
                // The osc~~ runs have overwritten parts of both copies, in some layouts the
                // frequencies themselves, so they are restored before tabosc4~~ uses them.
                want = arena, got = arena;
                const double c = tabosc4_run(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], n, 0.125, 1.0 / 44100.0, w.data(), 67);
                const double d = tabosc4_fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], n, 0.125, 1.0 / 44100.0, w.data(), 67);
                ASSERT_TRUE(same_bits(got, want)) << "tabosc4~~ " << l.name << ", " << path_name(p) << ", n " << n;
                ASSERT_TRUE(same_phase(c, d));
            }
        }
    }
}

}  // namespace
