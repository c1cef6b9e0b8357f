// The filters rpole~~ rzero~~ rzero_rev~~ lop~~ hip~~ bp~~ biquad~~ in the
// real Pd: their inlets, arguments and methods against exact values, what
// their double state does beyond the float filters (a counter past 2^24, a
// low-pass that settles, a biquad whose coefficients no float holds), and,
// in Pd64, the same bits as Pd64's own filters in the same patch.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::at;
using pdtest::dsp;
using pdtest::near64;
using pdtest::not_floats;
using pdtest::num;
using pdtest::odd_signal;
using pdtest::pair_values;
using pdtest::Patch;
using pdtest::record_pair;
using pdtest::Result;
using pdtest::RunOptions;
using pdtest::same64;

namespace {

// Connects the pair of outlets of `from` to inlets 1 and 2 of `to`.
void connect_pair(Patch &p, int from, int to) {
    p.connect(from, 0, to, 0);
    p.connect(from, 1, to, 1);
}

// The minor version of the Pd the runs use (0.53 has 53).
int pd_minor() {
    const std::string v = pdtest::pd_version();
    return v.size() > 2 ? std::atoi(v.c_str() + 2) : 0;
}

// ------------------------------------------------------------ Pd64

#define SKIP_UNLESS_PD64() \
    if (pdtest::in_pd64()) {                                 \
    } else                                                   \
        GTEST_SKIP() << "runs in Pd64 (the host-pd64 listing)"

TEST(Filters, NamesCreateWithTheirInletsAndOutlets) {
    struct Case {
        const char *name;
        int inlets;
    } cases[] = {{"rpole~~", 4}, {"rzero~~", 4}, {"rzero_rev~~", 4}, {"lop~~", 3},
                 {"hip~~", 3},   {"bp~~", 4},    {"biquad~~", 2}};
    Patch p;
    for (const auto &c : cases) pdtest::probe_inlets_and_outlets(p, c.name, c.inlets, 2);
    const Result r = pdtest::run(p);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_EQ(r.grep("connection failed").size(), 14u) << r.console;
}

// Each filter fed the pair (1, 2^-30) or (1, 0) from the first block, after
// messages at load, against the closed form of its recursion: k counts the
// samples from 0. The pairs carry the values these forms give to within
// 2^-46 of their size, where a float would be 2^-24 off.
TEST(Filters, ArgumentsInletsAndMethodsGiveTheClosedFormsOfTheirRecursions) {
    const double tiny = std::ldexp(1.0, -30);
    const double c_lop = 1000 * (2 * 3.14159L) / 44100;
    const long double c_hip = 1 - 1000 * (2 * 3.14159L) / 44100;
    struct Case {
        std::string object;
        std::vector<std::pair<int, std::string>> at_load;  // (inlet, message)
        double residual;                                    // of the input 1
        long double (*expected)(int k, long double x, long double c);
        long double c;
    };
    const std::vector<Case> cases = {
        // y = c * y + x from 0, c = 0.5: x (2 - 2^-k)
        {"rpole~~ 0.5", {}, tiny, [](int k, long double x, long double) { return x * (2 - std::ldexp(1.0L, -k)); }, 0},
        // the coefficient as floats to the unconnected inlets 3 and 4
        {"rpole~~", {{2, "0.25"}, {3, "0.25"}}, tiny, [](int k, long double x, long double) { return x * (2 - std::ldexp(1.0L, -k)); }, 0},
        // set as a pair: from 3.5, y_k = 2x + (1.75 - x) 2^-k
        {"rpole~~ 0.5", {{0, "set 3 0.5"}}, tiny, [](int k, long double x, long double) { return 2 * x + (1.75L - x) * std::ldexp(1.0L, -k); }, 0},
        // clear after set: from 0 again
        {"rpole~~ 0.5", {{0, "set 3 0.5"}, {0, "clear"}}, tiny, [](int k, long double x, long double) { return x * (2 - std::ldexp(1.0L, -k)); }, 0},
        // y = x - c * last: x, then (1 - c) x
        {"rzero~~ 0.5 0.25", {}, tiny, [](int k, long double x, long double) { return k == 0 ? x : 0.25L * x; }, 0},
        {"rzero~~ 0.5", {{0, "set 4"}}, tiny, [](int k, long double x, long double) { return k == 0 ? x - 2 : 0.5L * x; }, 0},
        // y = last - c * x: -c x, then (1 - c) x
        {"rzero_rev~~ 0.5", {}, tiny, [](int k, long double x, long double) { return k == 0 ? -0.5L * x : 0.5L * x; }, 0},
        {"rzero_rev~~ 0.5", {{0, "set 4 0.5"}}, tiny, [](int k, long double x, long double) { return k == 0 ? 4.5L - 0.5L * x : 0.5L * x; }, 0},
        // lop~: 1 - (1 - c)^(k + 1) of the step x; c from the argument, or
        // from a float to the unconnected cutoff inlet
        {"lop~~ 1000", {}, tiny, [](int k, long double x, long double c) { return x * (1 - std::pow(1 - c, k + 1)); }, c_lop},
        {"lop~~", {{2, "1000"}}, tiny, [](int k, long double x, long double c) { return x * (1 - std::pow(1 - c, k + 1)); }, c_lop},
        // a cutoff above the rate clips the coefficient to 1: the input
        {"lop~~ 1e+06", {}, tiny, [](int, long double x, long double) { return x; }, 0},
        // hip~: 0.5 (1 + c) c^k of the step x; 0 Hz (and below) passes the
        // input as it is
        {"hip~~ 1000", {}, tiny, [](int k, long double x, long double c) { return x * 0.5L * (1 + c) * std::pow(c, k); }, c_hip},
        {"hip~~", {{2, "1000"}}, tiny, [](int k, long double x, long double c) { return x * 0.5L * (1 + c) * std::pow(c, k); }, c_hip},
        {"hip~~ 1000", {{2, "-5"}}, tiny, [](int, long double x, long double) { return x; }, 0},
        // biquad~ as a one-pole filter, fb1 = 0.5, ff1 = 1: rpole~'s
        // response; ff2 = 1 instead: the response delayed by one sample;
        // unstable feedback (fb1 = 3) silences it
        {"biquad~~ 0.5 0 1 0 0", {}, tiny, [](int k, long double x, long double) { return x * (2 - std::ldexp(1.0L, -k)); }, 0},
        {"biquad~~", {{0, "0.5 0 0 1 0"}}, tiny, [](int k, long double x, long double) { return k == 0 ? 0 : x * (2 - std::ldexp(1.0L, -(k - 1))); }, 0},
        {"biquad~~ 3 0 1 0 0", {}, tiny, [](int, long double, long double) { return 0.0L; }, 0},
        // the state set as pairs (4 atoms), w_-1 = 1.5 and w_-2 = 0.75 +
        // 2^-30, read out by ff3 = 1 without feedback
        {"biquad~~ 0 0 0 0 1", {{0, "set 1 0.5 0.75 9.31322575e-10"}}, 0, [](int k, long double x, long double) {
             return k == 0 ? 0.75L + std::ldexp(1.0L, -30) : k == 1 ? 1.5L : x; }, 0},
        // and as 2 floats
        {"biquad~~ 0 0 0 0 1", {{0, "set 1.5 0.75"}}, tiny, [](int k, long double x, long double) {
             return k == 0 ? 0.75L : k == 1 ? 1.5L : x; }, 0},
    };
    constexpr int samples = 64;
    Patch p;
    for (size_t i = 0; i < cases.size(); ++i) {
        const int src = p.obj("sig~~ 1 " + num(static_cast<float>(cases[i].residual)));
        const int o = p.obj(cases[i].object);
        connect_pair(p, src, o);
        for (const auto &[inlet, text] : cases[i].at_load) at(p, 0, text, o, inlet);
        record_pair(p, o, "c" + std::to_string(i), samples);
    }
    const Result r = pdtest::run(p, dsp(5));
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto got = pair_values(r, "c" + std::to_string(i));
        ASSERT_EQ(got.size(), static_cast<size_t>(samples)) << cases[i].object;
        const long double x = 1 + static_cast<long double>(cases[i].residual);
        for (int k = 0; k < samples; ++k) {
            const long double e = cases[i].expected(k, x, cases[i].c);
            EXPECT_LE(std::fabs(static_cast<long double>(got[k]) - e), 1e-14L * std::max(1.0L, std::fabs(e)))
                << cases[i].object << " sample " << k << ": " << got[k] << ", expected "
                << static_cast<double>(e);
        }
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// NaN and infinite inputs do not leave a filter poisoned: fed NaN in the
// first block and 1 from the second on, each gives finite output from the
// third block, and rpole~~ 0.5 its response to the step from the second
// (its NaN state is reset at the end of the first block). So does an
// infinite input, and a pole of 2 whose state runs past 2^513 (and is
// reset).
TEST(Filters, NanAndInfinityNeverPoisonTheState) {
    const std::vector<std::string> objects = {"rpole~~ 0.5", "rzero~~ 0.5", "rzero_rev~~ 0.5",
                                              "lop~~ 1000",  "hip~~ 100",   "bp~~ 1000 5",
                                              "biquad~~ 1.7 -0.85 0.3 0.2 0.1"};
    constexpr int samples = 256;
    Patch p;
    // NaN, or inf, as a float computed at load: 1e38 * 1e38 (* 1e300 in
    // Pd64, where the double holds 1e76) is inf, and times 0 NaN.
    const int big = p.msg("1e+38");
    const int sq = p.obj("* 1e+38");
    const int huge = p.obj("* 1e+300");
    const int nan = p.obj("* 0");
    p.connect(p.loadbang(), 0, big, 0);
    p.connect(big, 0, sq, 0);
    p.connect(sq, 0, huge, 0);
    p.connect(huge, 0, nan, 0);
    const int nan_in = p.obj("sig~"), inf_in = p.obj("sig~");
    p.connect(nan, 0, nan_in, 0);
    p.connect(huge, 0, inf_in, 0);
    // From the second block on (a delay of 2 ms fires before the second
    // tick's DSP), 1.
    at(p, 2, "1", nan_in);
    at(p, 2, "1", inf_in);
    const int zero = p.obj("sig~ 0");
    int n = 0;
    for (int src : {nan_in, inf_in})
        for (const auto &text : objects) {
            const int o = p.obj(text);
            p.connect(src, 0, o, 0);
            p.connect(zero, 0, o, 1);
            record_pair(p, o, "n" + std::to_string(n++), samples);
        }
    const int grow = p.obj("rpole~~ 2");
    const int one = p.obj("sig~~ 1");
    connect_pair(p, one, grow);
    record_pair(p, grow, "grow", 1024);
    // The inputs really are NaN and inf in the first block (the recorders
    // store both as 0, so they are told by [expr~]).
    const int is_nan = p.obj("expr~ $v1 != $v1"), is_inf = p.obj("expr~ $v1 > 1e+38");
    p.connect(nan_in, 0, is_nan, 0);
    p.connect(inf_in, 0, is_inf, 0);
    p.connect(is_nan, 0, p.sig_recorder("is_nan", 128), 0);
    p.connect(is_inf, 0, p.sig_recorder("is_inf", 128), 0);
    const Result r = pdtest::run(p, dsp(30));
    std::vector<double> first(64, 1.0);
    first.resize(128, 0.0);
    EXPECT_EQ(r.values64("is_nan"), first);
    EXPECT_EQ(r.values64("is_inf"), first);
    for (int i = 0; i < n; ++i) {
        const auto v = pair_values(r, "n" + std::to_string(i));
        ASSERT_EQ(v.size(), static_cast<size_t>(samples));
        const std::string what = objects[i % objects.size()] + (i < 7 ? " after NaN" : " after inf");
        for (int k = 128; k < samples; ++k) ASSERT_TRUE(std::isfinite(v[k])) << what << " sample " << k;
        if (i % 7 == 0) {
            for (int k = 64; k < samples; ++k) EXPECT_EQ(v[k], 2 - std::ldexp(1.0, 64 - k)) << what;
        }
    }
    // 2^(k + 1) - 1 until the state at a block's end reaches 2^513 (it is
    // 2^576 - 1 at sample 575, reset to 0), then again from 0. The
    // recorders keep values below 2^64 (in Pd64 2^512).
    const auto g = pair_values(r, "grow");
    ASSERT_EQ(g.size(), 1024u);
    const double kept = pdtest::in_pd64() ? std::ldexp(1.0, 512) : std::ldexp(1.0, 64);
    for (int k = 0; k < 1024; ++k) {
        const int j = k < 576 ? k : k - 576;
        const double e = std::ldexp(1.0, j + 1) - 1;
        if (e < kept) {
            EXPECT_EQ(g[k], e) << "sample " << k;
        }
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// ------------------------------------------------------------ beyond vanilla

// The seconds of DSP the long runs below take: QOR_FILTER_SECONDS, else
// `full`. The runs cost little natively (ten minutes of 44.1 kHz DSP is some
// 0.1 s of Pd's time) but a host under an emulator runs them far slower and
// may run a shorter stretch of the same checks.
double long_run_seconds(double full) {
    const char *s = std::getenv("QOR_FILTER_SECONDS");
    const double v = s && *s ? std::atof(s) : 0;
    return v > 0 ? std::min(v, full) : full;
}

// [sig~~ 1] into [rpole~~ 1] counts every sample: after ten minutes at
// 44.1 kHz it passes 26 460 000 one by one. Pd's [rpole~ 1] beside it stops
// at 2^24 = 16777216, where adding 1 to a float changes nothing.
TEST(Filters, RpoleCountsEverySampleForTenMinutes) {
    const double seconds = long_run_seconds(600);
    constexpr int samples = 256;
    Patch p;
    const int one = p.obj("sig~~ 1");
    const int count = p.obj("rpole~~ 1");
    connect_pair(p, one, count);
    const int vone = p.obj("sig~ 1");
    const int vcount = p.obj("rpole~ 1");
    p.connect(vone, 0, vcount, 0);
    // The 256 samples from the block after the stretch (a recorder banged
    // at its end starts with the next block).
    const int wf = p.sig_recorder("count_f", samples), wr = p.sig_recorder("count_r", samples);
    const int wv = p.sig_recorder("vanilla", samples);
    p.connect(count, 0, wf, 0);
    p.connect(count, 1, wr, 0);
    p.connect(vcount, 0, wv, 0);
    const int end = p.obj("delay " + num(seconds * 1000));
    p.connect(p.loadbang(), 0, end, 0);
    for (int w : {wf, wr, wv}) p.connect(end, 0, w, 0);
    RunOptions o = dsp(seconds * 1000 + 20);
    o.timeout_s = 600;
    const Result r = pdtest::run(p, o);
    const auto v = pair_values(r, "count");
    ASSERT_EQ(v.size(), static_cast<size_t>(samples));
    const double target = seconds * 44100;
    EXPECT_LE(v[0], target) << "the block after the stretch starts at most 64 samples before it";
    EXPECT_GE(v[0], target - 64);
    for (int k = 1; k < samples; ++k) ASSERT_EQ(v[k], v[0] + k) << "sample " << k;
    if (!pdtest::in_pd64() && target > 16777216 + 64)
        EXPECT_EQ(r.values64("vanilla"), std::vector<double>(samples, 16777216.0));
    else
        EXPECT_EQ(r.values64("vanilla"), r.values64("count_f"));
    std::printf("rpole~~ 1 after %g s: %.0f ... %.0f; rpole~ 1: %.0f\n", seconds, v[0],
                v[samples - 1], r.values64("vanilla")[0]);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// [lop~~ 1] fed a unit step: after 20 s it is within 1e-9 of the exact
// recursion y = c + (1 - c) y, c = 2 * 3.14159 / 44100, where 1 - y is
// below 1e-50; from the first sample on it follows 1 - (1 - c)^k to the
// double's precision. Pd's [lop~ 1] beside it stalls some 2.1e-4 below 1
// (its float state cannot move by less than its last bit, and c times the
// gap is less than half of that).
TEST(Filters, LopSettlesOnAUnitStepWhereTheFloatOneStalls) {
    const double seconds = long_run_seconds(20);
    Patch p;
    const int one = p.obj("sig~~ 1");
    const int lop = p.obj("lop~~ 1");
    connect_pair(p, one, lop);
    const int vone = p.obj("sig~ 1");
    const int vlop = p.obj("lop~ 1");
    p.connect(vone, 0, vlop, 0);
    // The sample number, counted exactly by rpole~~.
    const int count = p.obj("rpole~~ 1");
    connect_pair(p, one, count);
    record_pair(p, lop, "first", 64);
    const int wf = p.sig_recorder("late_f", 64), wr = p.sig_recorder("late_r", 64);
    const int wk = p.sig_recorder("late_k", 64), wv = p.sig_recorder("late_v", 64);
    p.connect(lop, 0, wf, 0);
    p.connect(lop, 1, wr, 0);
    p.connect(count, 0, wk, 0);
    p.connect(vlop, 0, wv, 0);
    const int end = p.obj("delay " + num(seconds * 1000));
    p.connect(p.loadbang(), 0, end, 0);
    for (int w : {wf, wr, wk, wv}) p.connect(end, 0, w, 0);
    RunOptions o = dsp(seconds * 1000 + 10);
    o.timeout_s = 300;
    const Result r = pdtest::run(p, o);
    const long double c = (2 * 3.14159L) / 44100;
    const auto first = pair_values(r, "first");
    ASSERT_EQ(first.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        const long double e = 1 - std::pow(1 - c, k + 1);
        EXPECT_LE(std::fabs(first[k] - e), 1e-15L) << "sample " << k;
    }
    const auto late = pair_values(r, "late");
    const auto k = r.values64("late_k"), vanilla = r.values64("late_v");
    ASSERT_EQ(late.size(), 64u);
    ASSERT_EQ(k.size(), 64u);
    EXPECT_GE(k[0], seconds * 44100 - 64);
    double worst = 0;
    for (int i = 0; i < 64; ++i) {
        // y after k[i] samples: 1 - (1 - c)^k, in long double.
        const long double e = 1 - std::pow(1 - c, static_cast<long double>(k[i]));
        worst = std::max(worst, static_cast<double>(std::fabs(late[i] - e)));
    }
    EXPECT_LE(worst, 1e-9);
    if (!pdtest::in_pd64() && seconds >= 1) {
        EXPECT_GT(1 - vanilla[63], 1e-4) << "Pd's lop~ stalls";
        EXPECT_LT(1 - vanilla[63], 3e-4);
    }
    std::printf("lop~~ 1 after %g s: %.3g from the exact recursion; lop~ 1: %.3g below 1\n",
                seconds, worst, 1 - vanilla[63]);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// A 20 Hz low-pass (the cookbook's, q 1/sqrt(2)) at 96 kHz given to biquad~~
// as five pairs: its poles lie within 1.3e-3 of 1, closer than a float's
// coefficients can place them. Its response to a unit step for a second
// matches the exact response of those coefficients (computed in long double
// from the recombined pairs) to 1e-9, and settles on 1.
TEST(Filters, BiquadGivenAsPairsMatchesTheExactLowPassResponse) {
    constexpr int sr = 96000;
    const double w0 = 2 * M_PI * 20 / sr, alpha = std::sin(w0) / (2 * std::sqrt(0.5));
    const double a0 = 1 + alpha;
    const double coefs[5] = {2 * std::cos(w0) / a0, -(1 - alpha) / a0, (1 - std::cos(w0)) / 2 / a0,
                             (1 - std::cos(w0)) / a0, (1 - std::cos(w0)) / 2 / a0};
    std::string list;
    long double given[5];
    for (int i = 0; i < 5; ++i) {
        // In Pd64 a float of the patch is a double: the pair (d, 0).
        const float f = static_cast<float>(coefs[i]);
        const float e = static_cast<float>(coefs[i] - f);
        list += (i ? " " : "") +
                (pdtest::in_pd64() ? num(coefs[i]) + " 0" : num(f) + " " + num(e));
        given[i] = pdtest::in_pd64() ? coefs[i] : static_cast<long double>(f) + e;
    }
    Patch p;
    const int one = p.obj("sig~~ 1");
    const int bq = p.obj("biquad~~ " + list);
    connect_pair(p, one, bq);
    constexpr int samples = sr;
    record_pair(p, bq, "lp", samples);
    RunOptions o = dsp(1010, sr);
    o.timeout_s = 300;
    const Result r = pdtest::run(p, o);
    const auto y = pair_values(r, "lp");
    ASSERT_EQ(y.size(), static_cast<size_t>(samples));
    long double last = 0, prev = 0;
    double worst = 0;
    for (int k = 0; k < samples; ++k) {
        const long double w = 1 + given[0] * last + given[1] * prev;
        const long double e = given[2] * w + given[3] * last + given[4] * prev;
        prev = last;
        last = w;
        worst = std::max(worst, static_cast<double>(std::fabs(y[k] - e)));
    }
    EXPECT_LE(worst, 1e-9);
    EXPECT_NEAR(y[samples - 1], 1, 1e-6) << "settled on the step";
    std::printf("biquad~~ 20 Hz low-pass at 96 kHz: %.3g from the exact response\n", worst);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// Each filter beside its vanilla counterpart, fed the same signal (of
// doubles, in Pd64), with its coefficients, cutoffs and state changed by
// messages during DSP, at 3, 7.5, 12 and 17 ms of the 1024 samples
// recorded: the ours, theirs and exactness (in Pd64) of each, recorded as
// k<i>_f, k<i>_r (the pair) and k<i>_v (vanilla).
struct Compared {
    std::string name;
    int ours, theirs;
    bool exact;      // the same bits as Pd64's own
    bool pd64_only;  // compared only in Pd64
};
constexpr int compared_samples = 1024;

bool pd64_or_054() { return pdtest::in_pd64() || pd_minor() >= 54; }

std::vector<Compared> compare_with_vanilla(Patch &p) {
    const int in = odd_signal(p, "1000", "0.7", "0.1");
    const int zero = p.obj("sig~ 0");
    std::vector<Compared> pairs;
    auto add = [&](const std::string &ours, const std::string &theirs, bool exact,
                   bool pd64_only = false) {
        const int o = p.obj(ours), v = p.obj(theirs);
        p.connect(in, 0, o, 0);
        p.connect(zero, 0, o, 1);
        p.connect(in, 0, v, 0);
        const std::string n = "k" + std::to_string(pairs.size());
        record_pair(p, o, n, compared_samples);
        p.connect(v, 0, p.sig_recorder(n + "_v", compared_samples), 0);
        pairs.push_back({ours, o, v, exact, pd64_only});
        return pairs.back();
    };
    auto both = [&](const Compared &c, double ms, const std::string &text, int our_inlet) {
        at(p, ms, text, c.ours, our_inlet);
        // Vanilla's inlets: ours less the residual inlet.
        at(p, ms, text, c.theirs, our_inlet == 0 ? 0 : our_inlet - 1);
    };
    // The raw filters with a coefficient signal, and with a constant
    // coefficient that floats to the unconnected inlet change.
    const int coef = odd_signal(p, "300", "0.3", "0.6");
    for (const std::string c : {"rpole", "rzero", "rzero_rev"}) {
        const Compared s = add(c + "~~", c + "~", true);
        p.connect(coef, 0, s.ours, 2);
        p.connect(zero, 0, s.ours, 3);
        p.connect(coef, 0, s.theirs, 1);
        both(s, 7.5, "set 0.3", 0);
        const Compared k = add(c + "~~ 0.9", c + "~ 0.9", true);
        both(k, 3, "0.99", 2);
        both(k, 12, "clear", 0);
        both(k, 17, "-0.7", 2);
    }
    // A pole of 2: the state grows past what Pd64 keeps and is reset to 0
    // at the end of a block, again and again (Pd's rpole~ resets its float
    // state much earlier, past 2^64).
    add("rpole~~ 2", "rpole~ 2", true, true);
    // lop~ with a cutoff signal (Pd 0.54 and later: before, lop~'s cutoff
    // inlet takes floats only) and with floats to its unconnected inlet.
    if (pd64_or_054()) {
        const Compared ls = add("lop~~", "lop~", true);
        const int hz = odd_signal(p, "200", "300", "500");
        p.connect(hz, 0, ls.ours, 2);
        p.connect(hz, 0, ls.theirs, 1);
    }
    const Compared lf = add("lop~~ 1000", "lop~ 1000", true);
    both(lf, 3, "77.7", 2);
    both(lf, 12, "clear", 0);
    both(lf, 17, "20000", 2);
    // hip~ and bp~ with their float inlets.
    const Compared h = add("hip~~ 5", "hip~ 5", true);
    both(h, 3, "1234.5", 2);
    both(h, 12, "clear", 0);
    both(h, 17, "0", 2);
    const Compared b = add("bp~~ 1000 3", "bp~ 1000 3", true);
    both(b, 3, "333.3", 2);
    both(b, 7.5, "17.7", 3);
    both(b, 12, "clear", 0);
    // biquad~ with a resonant list, changed and set during DSP.
    const Compared bq = add("biquad~~ 1.7 -0.85 0.3 0.2 0.1", "biquad~ 1.7 -0.85 0.3 0.2 0.1", false);
    both(bq, 3, "0.9 -0.3 1.1 -0.4 0.7", 0);
    both(bq, 7.5, "set 0.33 -0.1", 0);
    both(bq, 12, "clear", 0);
    both(bq, 17, "1.5 -0.5625 0.25 0.5 0.25", 0);
    return pairs;
}

// In Pd: each filter follows its float counterpart to the float's precision
// (the float ones round at every step; these differences stay below 3e-5
// of the signal's size, 1e-5 when measured), through every change of parameters and state.
TEST(Filters, FollowTheirFloatCounterpartsThroughParameterChanges) {
    if (pdtest::in_pd64()) GTEST_SKIP() << "in Pd64 the Pd64 suite compares the bits";
    Patch p;
    const auto pairs = compare_with_vanilla(p);
    const Result r = pdtest::run(p, dsp(40));
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (pairs[k].pd64_only) continue;
        const std::string n = "k" + std::to_string(k);
        const auto ours = pair_values(r, n), theirs = r.values64(n + "_v");
        ASSERT_EQ(ours.size(), static_cast<size_t>(compared_samples));
        ASSERT_EQ(theirs.size(), static_cast<size_t>(compared_samples));
        double worst = 0;
        size_t at_sample = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const double d = std::fabs(ours[i] - theirs[i]) / std::max(1.0, std::fabs(ours[i]));
            if (d > worst) worst = d, at_sample = i;
        }
        EXPECT_LT(worst, 3e-5) << pairs[k].name << " at sample " << at_sample;
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// In Pd64: the same bits as Pd64's own filters for rpole~~ rzero~~
// rzero_rev~~ lop~~ hip~~, residual 0, and for bp~~ too (Debian's bp~ keeps
// the order of its source, although it is compiled with reassociation);
// biquad~~ within a few units in the last place of the output's size, as
// Debian's biquad~ adds ff1 * w + (ff2 * last + ff3 * prev). Debian's arm64
// Pd64 is compiled with -ffast-math, which there contracts its filters'
// products and sums into fused multiply-adds (x86-64's baseline has none),
// whose differences the resonant recursions carry on (up to 42 units in the
// last place of 1 in this patch): in that Pd every filter is compared within
// 1024 units in the last place of the output's size or of 1 (2^-42), far
// below any change of formula or order, the residual still 0.
TEST(Pd64, FiltersGiveWhatPd64sFiltersGive) {
    SKIP_UNLESS_PD64();
    Patch p;
    const auto pairs = compare_with_vanilla(p);
    const Result r = pdtest::run(p, dsp(40));
    const bool fused = pdtest::pd_platform() == "linux-arm64";
    for (size_t k = 0; k < pairs.size(); ++k) {
        const std::string n = "k" + std::to_string(k);
        const auto theirs = r.values64(n + "_v");
        EXPECT_GT(not_floats(theirs), compared_samples / 2u) << pairs[k].name;
        if (fused)
            EXPECT_TRUE(near64(r.values64(n + "_f"), theirs, 1024, 1)) << pairs[k].name;
        else if (pairs[k].exact)
            EXPECT_TRUE(same64(r.values64(n + "_f"), theirs)) << pairs[k].name;
        else
            EXPECT_TRUE(near64(r.values64(n + "_f"), theirs, 8, 1)) << pairs[k].name;
        EXPECT_EQ(r.values64(n + "_r"), std::vector<double>(compared_samples, 0.0)) << pairs[k].name;
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

}  // namespace
