// cos~~, osc~~ and tabosc4~~ in the real Pd: exact values, the vanilla
// objects beside them in the same patch, osc~~ as phasor~~ followed by
// cos~~ and tabosc4~~ as tabread4~~ at its index, bit for bit, and osc~~ an
// hour into a run against the exact cosine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::at;
using pdtest::dsp;
using pdtest::pair_values;
using pdtest::rebuild_at;
using pdtest::record_pair;
using pdtest::Patch;
using pdtest::Result;
using pdtest::run;
using pdtest::RunOptions;
using pdtest::same_bits;

namespace {

const long double pi_l = 3.14159265358979323846264338327950288L;

// Whether the Pd under test is 0.53 (its cos~ has a table of 512 points,
// 0.55's one of 2048).
bool pd_053() { return pdtest::pd_version().compare(0, 5, "0.53.") == 0; }

TEST(Oscillators, NamesCreateWithTheirInletsAndOutlets) {
    Patch p;
    for (const char *name : {"cos~~", "osc~~", "tabosc4~~"})
        pdtest::probe_inlets_and_outlets(p, name, 2, 2);
    auto r = run(p);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_EQ(r.grep("connection failed").size(), 6u) << r.console;
}

// The quarter points and their whole-cycle shifts give 1, 0, -1, 0 exactly
// (residual 0); the pair (0.25, 2^-30) gives -sin(2 pi 2^-30), which no
// float phase near 0.25 reaches; a float argument is the phase while no
// signal is connected.
TEST(Oscillators, CosExactAtQuarterPointsAndReadsTheResidual) {
    struct Case {
        const char *f, *r;
        double want;
    } cases[] = {{"0", "0", 1.0},     {"0.25", "0", 0.0},  {"0.5", "0", -1.0}, {"0.75", "0", 0.0},
                 {"-0.25", "0", 0.0}, {"3.5", "0", -1.0},  {"-2", "0", 1.0},   {"1000.75", "0", 0.0},
                 {"0.125", "0.125", 0.0}};
    Patch p;
    int i = 0;
    for (const auto &c : cases) {
        const int src = p.obj(std::string("sig~~ ") + c.f + " " + c.r);
        const int o = p.obj("cos~~");
        p.connect(src, 0, o, 0);
        p.connect(src, 1, o, 1);
        record_pair(p, o, "q" + std::to_string(i++), 4);
    }
    const int src = p.obj("sig~~ 0.25 9.31322574615478515625e-10");  // 2^-30
    const int fine = p.obj("cos~~");
    p.connect(src, 0, fine, 0);
    p.connect(src, 1, fine, 1);
    record_pair(p, fine, "fine", 4);
    const int plain = p.obj("cos~");  // vanilla, of the float part alone
    p.connect(src, 0, plain, 0);
    p.connect(plain, 0, p.sig_recorder("plain", 4), 0);
    const int arg = p.obj("cos~~ 0.5");  // no signal: the argument
    record_pair(p, arg, "arg", 4);
    const int later = p.obj("cos~~");
    at(p, 0, "0.25", later, 0);  // a float on the left inlet
    record_pair(p, later, "float", 4);
    auto r = run(p, dsp(5));

    for (int k = 0; k < i; ++k) {
        const std::string q = "q" + std::to_string(k);
        EXPECT_EQ(r.values64(q + "_f"), std::vector<double>(4, cases[k].want)) << cases[k].f;
        EXPECT_EQ(r.values64(q + "_r"), std::vector<double>(4, 0.0)) << cases[k].f;
    }
    const long double want = -std::sin(2.0L * pi_l * 0x1p-30L);
    for (double v : pair_values(r, "fine"))
        EXPECT_LE(std::fabs(static_cast<long double>(v) - want), std::ldexp(1.0L, -46)) << v;
    // [cos~] of the float part is nowhere near it.
    for (double v : r.values64("plain"))
        EXPECT_GT(std::fabs(v - static_cast<double>(want)), 0.5 * std::fabs(static_cast<double>(want)));
    EXPECT_EQ(pair_values(r, "arg"), std::vector<double>(4, -1.0));
    EXPECT_EQ(pair_values(r, "float"), std::vector<double>(4, 0.0));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// cos~~ beside [cos~] on a 440 Hz phase from [phasor~]: within 2^-46 of the
// cosine of the recorded phase; in Pd its float part within what vanilla's
// table is from the cosine (2e-5 in 0.53, 1.3e-6 in 0.55); in Pd64 at least
// as close to the cosine as Pd64's [cos~].
TEST(Oscillators, CosBesideVanillaCosOnA440HzPhase) {
    constexpr int n = 2048;
    Patch p;
    const int ph = p.obj("phasor~ 440");
    const int ours = p.obj("cos~~");
    const int theirs = p.obj("cos~");
    p.connect(ph, 0, ours, 0);
    p.connect(ph, 0, theirs, 0);
    p.connect(ph, 0, p.sig_recorder("phase", n), 0);
    record_pair(p, ours, "ours", n);
    p.connect(theirs, 0, p.sig_recorder("theirs", n), 0);
    auto r = run(p, dsp(60));

    const auto phase = r.values64("phase"), ours_f = r.values64("ours_f"), v = r.values64("theirs");
    const auto pair = pair_values(r, "ours");
    ASSERT_EQ(phase.size(), static_cast<size_t>(n));
    long double worst = 0, worst_vanilla = 0;
    double worst_float = 0;
    for (int k = 0; k < n; ++k) {
        const long double exact = std::cos(2.0L * pi_l * static_cast<long double>(phase[k]));
        worst = std::max(worst, std::fabs(static_cast<long double>(pair[k]) - exact));
        worst_vanilla = std::max(worst_vanilla, std::fabs(static_cast<long double>(v[k]) - exact));
        worst_float = std::max(worst_float, std::fabs(ours_f[k] - v[k]));
    }
    EXPECT_LE(worst, std::ldexp(1.0L, -46));
    if (pdtest::in_pd64()) {
        EXPECT_LE(worst, worst_vanilla);
    } else {
        EXPECT_LE(worst_float, pd_053() ? 2e-5 : 1.3e-6);
    }
    std::printf("cos~~ from the cosine: %.3Lg; [cos~]: %.3Lg; float parts apart by %.3g\n", worst,
                worst_vanilla, worst_float);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// osc~~ gives the bits of [phasor~~] -> [cos~~] fed the same frequency
// signal (which moves) and the same phase messages, across a rebuild of the
// chain; the float argument is the frequency while no signal is connected.
TEST(Oscillators, OscIsPhasorFollowedByCosBitForBit) {
    constexpr int n = 1024;
    Patch p;
    const int lfo = p.obj("osc~ 3");
    const int depth = p.obj("*~ 3000");
    const int freq = p.obj("+~ 440");
    p.connect(lfo, 0, depth, 0);
    p.connect(depth, 0, freq, 0);
    const int osc = p.obj("osc~~");
    const int phasor = p.obj("phasor~~");
    const int cosine = p.obj("cos~~");
    p.connect(freq, 0, osc, 0);
    p.connect(freq, 0, phasor, 0);
    p.connect(phasor, 0, cosine, 0);
    p.connect(phasor, 1, cosine, 1);
    record_pair(p, osc, "osc", n);
    record_pair(p, cosine, "cos", n);
    const int osc_arg = p.obj("osc~~ 1000");
    const int phasor_arg = p.obj("phasor~~ 1000");
    const int cos_arg = p.obj("cos~~");
    p.connect(phasor_arg, 0, cos_arg, 0);
    p.connect(phasor_arg, 1, cos_arg, 1);
    record_pair(p, osc_arg, "osc_arg", n);
    record_pair(p, cos_arg, "cos_arg", n);
    for (int o : {osc, phasor, osc_arg, phasor_arg}) {
        at(p, 3, "0.3", o, 1);
        at(p, 9, "-2.75", o, 1);
    }
    rebuild_at(p, 6);
    auto r = run(p, dsp(40));

    for (const char *s : {"_f", "_r"}) {
        EXPECT_TRUE(same_bits(r.values64(std::string("osc") + s), r.values64(std::string("cos") + s))) << s;
        EXPECT_TRUE(same_bits(r.values64(std::string("osc_arg") + s), r.values64(std::string("cos_arg") + s)))
            << s;
    }
    // Not a constant: the recordings move, and the argument is the frequency.
    const auto f = r.values64("osc_arg_f");
    ASSERT_EQ(f.size(), static_cast<size_t>(n));
    EXPECT_EQ(f[0], 1.0);
    EXPECT_NE(f[10], f[11]);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// At 44100 Hz, [osc~~ 1] an hour and a quarter of a second into the run
// (where the cosine is steepest) is within 1e-7 of cos(2 pi n / 44100) at
// sample n, where [osc~ 1] beside it is off by more than 1e-4. The sample's
// position in its cycle, n modulo 44100, is read from a [phasor~~ 1] started
// with them (its phase is n / 44100 to far better than a 44100th of a
// cycle).
TEST(Oscillators, OscAnHourInAgainstTheExactCosine) {
    if (pdtest::under_memcheck()) GTEST_SKIP() << "an hour of DSP: too long under valgrind";
    constexpr int tail = 256;
    Patch p;
    const int ours = p.obj("osc~~ 1");
    const int theirs = p.obj("osc~ 1");
    const int ph = p.obj("phasor~~ 1");
    const int rf = p.sig_recorder("ours_f", tail), rr = p.sig_recorder("ours_r", tail);
    const int rv = p.sig_recorder("theirs", tail);
    const int pf = p.sig_recorder("ph_f", tail), pr = p.sig_recorder("ph_r", tail);
    p.connect(ours, 0, rf, 0);
    p.connect(ours, 1, rr, 0);
    p.connect(theirs, 0, rv, 0);
    p.connect(ph, 0, pf, 0);
    p.connect(ph, 1, pr, 0);
    const int hour = p.obj("delay 3.60025e+06");
    p.connect(p.loadbang(), 0, hour, 0);
    for (int w : {rf, rr, rv, pf, pr}) p.connect(hour, 0, w, 0);
    RunOptions o = dsp(3600250 + 50);
    o.timeout_s = 900;
    auto r = run(p, o);

    const auto v = pair_values(r, "ours"), vanilla = r.values64("theirs");
    const auto phase = pair_values(r, "ph");
    ASSERT_EQ(v.size(), static_cast<size_t>(tail));
    double worst = 0, best_vanilla = 1;
    for (int k = 0; k < tail; ++k) {
        const double m = std::nearbyint(phase[k] * 44100.0);
        ASSERT_LT(std::fabs(phase[k] * 44100.0 - m), 0.01) << "phasor~~ on a sample, " << k;
        const long double exact = std::cos(2.0L * pi_l * static_cast<long double>(m) / 44100.0L);
        worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(v[k]) - exact)));
        best_vanilla =
            std::min(best_vanilla, static_cast<double>(std::fabs(static_cast<long double>(vanilla[k]) - exact)));
    }
    EXPECT_LE(worst, 1e-7);
    if (!pdtest::in_pd64()) {
        EXPECT_GT(best_vanilla, 1e-4);
    }
    std::printf("an hour in: osc~~ from the cosine %.3g, osc~ at least %.3g\n", worst, best_vanilla);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// tabosc4~~'s float part is what tabread4~~ sends at index 1 + N * phase on
// the same array, any N: at 65536 Hz and 1536 Hz the phase steps by 3/128, and
// phasor~~ -> [*~~ N] -> [+~~ 1] forms that index exactly as a pair.
TEST(Oscillators, Tabosc4IsTabread4AtOnePlusNTimesThePhase) {
    constexpr int n = 512;
    Patch p;
    const std::vector<float> wave = {0.5f, 0, 1, 0.25f, -1, 0.75f, -0.125f, 0.3f, 2, -0.7f};
    p.array("w", 10, wave);  // N = 7
    const int osc = p.obj("tabosc4~~ w");
    const int freq = p.obj("sig~ 1536");
    p.connect(freq, 0, osc, 0);
    const int phasor = p.obj("phasor~~ 1536");
    const int times = p.obj("*~~ 7");
    const int plus = p.obj("+~~ 1");
    const int read = p.obj("tabread4~~ w");
    p.connect(phasor, 0, times, 0);
    p.connect(phasor, 1, times, 1);
    p.connect(times, 0, plus, 0);
    p.connect(times, 1, plus, 1);
    p.connect(plus, 0, read, 0);
    p.connect(plus, 1, read, 1);
    record_pair(p, osc, "osc", n);
    p.connect(read, 0, p.sig_recorder("read", n), 0);
    for (int o : {osc, phasor}) at(p, 2, "0.375", o, 1);
    auto r = run(p, dsp(12, 65536));

    const auto f = r.values64("osc_f"), res = r.values64("osc_r"), want = r.values64("read");
    EXPECT_TRUE(same_bits(f, want));
    ASSERT_EQ(f.size(), static_cast<size_t>(n));
    int moving = 0;
    for (int k = 1; k < n; ++k) moving += f[k] != f[k - 1];
    EXPECT_GT(moving, n / 2);
    if (!pdtest::in_pd64()) {
        // The residual keeps the double's low bits.
        int residuals = 0;
        for (double x : res) residuals += x != 0.0;
        EXPECT_GT(residuals, n / 4);
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// tabosc4~~ beside [tabosc4~] at 440 Hz on a sine table of 512 + 3 points
// (the layout of "sinesum 512 1", written here so that the test knows its
// floats). [tabosc4~] steps by a float increment (512 x (1/44100 as a float),
// as a float, times 440, as a float), which runs slow of 440 / 44100 cycle
// a sample; allowing for that drift, the float parts agree within 1e-6. In
// Pd64 tabosc4~~ is at least as close as [tabosc4~] to the four-point value
// of the table at the exact phase.
TEST(Oscillators, Tabosc4BesideVanillaTabosc4OnASinesumTable) {
    constexpr int n = 2048;
    std::vector<float> wave(515);
    for (int i = 0; i < 515; ++i) wave[i] = static_cast<float>(std::sin(2.0L * pi_l * (i - 1) / 512.0L));
    Patch p;
    p.array("wave", 515, wave);
    const int freq = p.obj("sig~ 440");
    const int ours = p.obj("tabosc4~~ wave");
    const int theirs = p.obj("tabosc4~ wave");
    p.connect(freq, 0, ours, 0);
    p.connect(freq, 0, theirs, 0);
    record_pair(p, ours, "ours", n);
    p.connect(theirs, 0, p.sig_recorder("theirs", n), 0);
    auto r = run(p, dsp(60));

    const auto f = r.values64("ours_f"), v = r.values64("theirs"), pair = pair_values(r, "ours");
    ASSERT_EQ(f.size(), static_cast<size_t>(n));
    auto table = [&](int i) { return static_cast<long double>(wave[static_cast<size_t>(i)]); };
    // The four-point value at an index, in long double, from those values.
    auto interp = [&](long double x) {
        const long double i = std::floor(x), t = x - i;
        const int j = static_cast<int>(i);
        const long double a = table(j - 1), b = table(j), c = table(j + 1), e = table(j + 2);
        return b + t * ((c - b) - (1 - t) / 6 * ((e - a - 3 * (c - b)) * t + (e + 2 * a - 3 * b)));
    };
    const double conv = static_cast<double>(static_cast<float>(1.0 / 44100.0));
    const double step = static_cast<float>(static_cast<float>(512.0f * static_cast<float>(conv)) * 440.0f);
    const double slow = std::fabs(440.0 / 44100.0 - step / 512.0);  // cycles a sample
    double worst = 0;
    long double worst_exact = 0, worst_vanilla_exact = 0;
    for (int k = 0; k < n; ++k) {
        const double allowed = 1e-6 + 2 * 3.141592653589793 * slow * k;
        worst = std::max(worst, std::fabs(f[k] - v[k]) - allowed + 1e-6);
        const long double phase = std::fmod(static_cast<long double>(k) * 440.0L / 44100.0L, 1.0L);
        const long double exact = interp(1 + 512 * phase);
        worst_exact = std::max(worst_exact, std::fabs(static_cast<long double>(pair[k]) - exact));
        worst_vanilla_exact = std::max(worst_vanilla_exact, std::fabs(static_cast<long double>(v[k]) - exact));
    }
    EXPECT_LE(worst, 1e-6) << "beyond vanilla's drift";
    if (pdtest::in_pd64()) {
        EXPECT_LE(worst_exact, worst_vanilla_exact);
    }
    EXPECT_LE(worst_exact, 1e-6);
    std::printf("tabosc4~~ from the exact four-point value: %.3Lg; [tabosc4~]: %.3Lg\n", worst_exact,
                worst_vanilla_exact);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// No array, an array under 4 points: zeros; "set" to an array reads it from
// the next block on; a missing name is reported with the class's text.
TEST(Oscillators, Tabosc4WithoutAnArrayThenSet) {
    constexpr int n = 256;
    Patch p;
    p.array("small", 3, {1, 2, 3});
    p.array("flat", 6, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    const int none = p.obj("tabosc4~~");
    const int small = p.obj("tabosc4~~ small");
    const int missing = p.obj("tabosc4~~ nothing-here");
    for (int o : {none, small, missing}) p.connect(p.obj("sig~ 1000"), 0, o, 0);
    record_pair(p, none, "none", n);
    record_pair(p, small, "small", n);
    record_pair(p, missing, "missing", n);
    at(p, 2, "set flat", none, 0);
    auto r = run(p, dsp(6, 65536));

    const std::vector<double> zeros(n, 0.0);
    EXPECT_EQ(r.values64("small_f"), zeros);
    EXPECT_EQ(r.values64("missing_f"), zeros);
    const auto f = r.values64("none_f");
    ASSERT_EQ(f.size(), static_cast<size_t>(n));
    // 2 ms at 65536 Hz is the third block's start.
    for (int k = 0; k < n; ++k) EXPECT_EQ(f[k], k < 128 ? 0.0 : 0.5) << k;
    EXPECT_TRUE(r.has("tabosc4~~: nothing-here: no such array")) << r.console;
}

}  // namespace
