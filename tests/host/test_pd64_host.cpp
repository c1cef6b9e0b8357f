// The library in Pd64, the Pd of 64-bit floats and samples, against Pd64's
// own objects in the same patch: each class gives what its vanilla
// counterpart gives there, with residual 0 (the canonical split of a double
// d is (d, 0) in Pd64), except where a rule of its own is named below. The
// values are chosen so that a single 32-bit rounding anywhere shows: none of
// them is a 32-bit float. Also: a module built for the other float size
// registers nothing and crashes neither Pd.
//
// These tests run in the Pd64 listing only (host-pd64-*); elsewhere they skip.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::bits64;
using pdtest::dsp;
using pdtest::near64;
using pdtest::not_floats;
using pdtest::odd_signal;
using pdtest::Patch;
using pdtest::Result;
using pdtest::RunOptions;
using pdtest::same64;

namespace {

#define SKIP_UNLESS_PD64() \
    if (pdtest::in_pd64()) {                                 \
    } else                                                   \
        GTEST_SKIP() << "runs in Pd64 (the host-pd64 listing)"

testing::AssertionResult all_zero(const std::vector<double> &v) {
    if (v.empty()) return testing::AssertionFailure() << "nothing recorded";
    for (size_t i = 0; i < v.size(); ++i)
        if (bits64(v[i]) != 0)
            return testing::AssertionFailure() << "residual " << v[i] << " at " << i;
    return testing::AssertionSuccess();
}

// Sends the message texts one after the other at load, each to all targets
// (inlet 0).
void send_all(Patch &p, const std::vector<std::string> &texts, const std::vector<int> &targets) {
    std::string t = "t";
    for (size_t k = 0; k < texts.size(); ++k) t += " b";
    const int trig = p.obj(t);
    p.connect(p.loadbang(), 0, trig, 0);
    for (size_t k = 0; k < texts.size(); ++k) {
        const int m = p.msg(texts[k]);
        p.connect(trig, static_cast<int>(texts.size() - 1 - k), m, 0);
        for (int to : targets) p.connect(m, 0, to, 0);
    }
}

TEST(Pd64, MessageArithmeticSendsWhatPd64sObjectsSendWithResidualZero) {
    SKIP_UNLESS_PD64();
    const std::vector<std::pair<std::string, std::string>> ops = {
        {"+__", "+"}, {"-__", "-"}, {"*__", "*"}, {"/__", "/"}, {"max__", "max"}, {"min__", "min"}};
    const std::vector<std::string> inputs = {"1", "16777217", "0.3", "-2.5e+10", "1e+300",
                                             "0.1", "-7", "123456789.123"};
    Patch p;
    std::vector<int> all;
    for (size_t k = 0; k < ops.size(); ++k) {
        const std::string n = std::to_string(k);
        const int ours = p.obj(ops[k].first + " 0.1");
        const int theirs = p.obj(ops[k].second + " 0.1");
        p.connect(ours, 0, p.recorder("f" + n), 0);
        p.connect(ours, 1, p.recorder("r" + n), 0);
        p.connect(theirs, 0, p.recorder("v" + n), 0);
        all.push_back(ours);
        all.push_back(theirs);
    }
    // [+__ 16777216 1] fed 1: 16777218, which a 32-bit pair would carry as
    // 16777218 and 0 too, but only because the double is exact here.
    const int big = p.obj("+__ 16777216 1");
    p.connect(big, 0, p.recorder("bf"), 0);
    p.connect(big, 1, p.recorder("br"), 0);
    // A pair with a residual is recombined: 2 + 0.25 + 1 + 0.5.
    const int pair = p.obj("+__ 1 0.5");
    p.connect(pair, 0, p.recorder("pf"), 0);
    p.connect(pair, 1, p.recorder("pr"), 0);
    send_all(p, inputs, all);
    send_all(p, {"1"}, {big});
    const int res = p.msg("0.25");
    const int two = p.msg("2");
    const int t = p.obj("t b b");
    p.connect(p.loadbang(), 0, t, 0);
    p.connect(t, 1, res, 0);
    p.connect(res, 0, pair, 1);
    p.connect(t, 0, two, 0);
    p.connect(two, 0, pair, 0);

    const Result r = pdtest::run(p);
    for (size_t k = 0; k < ops.size(); ++k) {
        const std::string n = std::to_string(k);
        const auto vanilla = r.values64("v" + n);
        EXPECT_EQ(vanilla.size(), inputs.size()) << ops[k].second;
        EXPECT_GT(not_floats(vanilla), inputs.size() / 2) << ops[k].second;
        EXPECT_TRUE(same64(r.values64("f" + n), vanilla)) << ops[k].first;
        EXPECT_TRUE(all_zero(r.values64("r" + n))) << ops[k].first;
    }
    EXPECT_EQ(r.values64("bf"), std::vector<double>{16777218.0});
    EXPECT_EQ(r.values64("br"), std::vector<double>{0.0});
    EXPECT_EQ(r.values64("pf"), std::vector<double>{3.75});
    EXPECT_EQ(r.values64("pr"), std::vector<double>{0.0});
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Pd64, SignalOperatorsGiveWhatPd64sOperatorsGiveWithResidualZero) {
    SKIP_UNLESS_PD64();
    // Both variants of each: the signal variant against the vanilla
    // operator of two signals, the scalar one against it with the argument.
    const std::vector<std::pair<std::string, std::string>> ops = {
        {"+~~", "+~"}, {"-~~", "-~"}, {"*~~", "*~"}, {"/~~", "/~"}, {"max~~", "max~"}, {"min~~", "min~"}};
    constexpr int samples = 256;
    Patch p;
    const int left = odd_signal(p, "1000", "123456.789", "0.1");
    const int right = odd_signal(p, "700", "3.3", "-0.7");
    const int zero = p.obj("sig~ 0");
    for (size_t k = 0; k < ops.size(); ++k) {
        const std::string n = std::to_string(k);
        const int sig = p.obj(ops[k].first);
        const int sca = p.obj(ops[k].first + " 0.3");
        const int vsig = p.obj(ops[k].second);
        const int vsca = p.obj(ops[k].second + " 0.3");
        p.connect(left, 0, sig, 0);
        p.connect(zero, 0, sig, 1);
        p.connect(right, 0, sig, 2);
        p.connect(zero, 0, sig, 3);
        p.connect(left, 0, sca, 0);
        p.connect(zero, 0, sca, 1);
        p.connect(left, 0, vsig, 0);
        p.connect(right, 0, vsig, 1);
        p.connect(left, 0, vsca, 0);
        p.connect(sig, 0, p.sig_recorder("sf" + n, samples), 0);
        p.connect(sig, 1, p.sig_recorder("sr" + n, samples), 0);
        p.connect(sca, 0, p.sig_recorder("cf" + n, samples), 0);
        p.connect(sca, 1, p.sig_recorder("cr" + n, samples), 0);
        p.connect(vsig, 0, p.sig_recorder("vs" + n, samples), 0);
        p.connect(vsca, 0, p.sig_recorder("vc" + n, samples), 0);
    }
    const Result r = pdtest::run(p, dsp(20));
    for (size_t k = 0; k < ops.size(); ++k) {
        const std::string n = std::to_string(k);
        EXPECT_GT(not_floats(r.values64("vs" + n)), samples / 2u) << ops[k].second;
        EXPECT_TRUE(same64(r.values64("sf" + n), r.values64("vs" + n))) << ops[k].first;
        EXPECT_TRUE(all_zero(r.values64("sr" + n))) << ops[k].first;
        EXPECT_TRUE(same64(r.values64("cf" + n), r.values64("vc" + n))) << ops[k].first << " 0.3";
        EXPECT_TRUE(all_zero(r.values64("cr" + n))) << ops[k].first << " 0.3";
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// phasor~~ at 1 Hz beside Pd64's phasor~ for a minute, with a sample
// counter. phasor~~ keeps its phase in a full double: after a minute it is
// still the exact phase (k - 1) / 44100 of sample k to within the rounding
// of 2.6 million double additions. Pd64's phasor~ keeps its phase on a grid
// of 2^-32 (it adds a large offset to a double, as Pd's does), so it adds
// 1/44100 rounded to that grid at every sample; its phase is exactly that
// rounded increment times k - 1, and drifts from phasor~~ by about 2.8e-4 in
// this minute: that is the rule where phasor~~ and phasor~ differ.
TEST(Pd64, PhasorAgreesWithPd64sPhasorOverAMinute) {
    SKIP_UNLESS_PD64();
    constexpr int minute = 44100 * 60;
    Patch p;
    const int ours = p.obj("phasor~~ 1");
    const int theirs = p.obj("phasor~ 1");
    const int one = p.obj("sig~ 1");
    const int count = p.obj("rpole~ 1");  // 1, 2, 3, ... from the first sample
    p.connect(one, 0, count, 0);
    const int diff = p.obj("-~");
    p.connect(ours, 0, diff, 0);
    p.connect(theirs, 0, diff, 1);
    // |d - round(d)|, as |wrap~(d + 0.5) - 0.5|, over the whole minute.
    const int half = p.obj("+~ 0.5");
    const int wrap = p.obj("wrap~");
    const int back = p.obj("-~ 0.5");
    const int mag = p.obj("abs~");
    p.connect(diff, 0, half, 0);
    p.connect(half, 0, wrap, 0);
    p.connect(wrap, 0, back, 0);
    p.connect(back, 0, mag, 0);
    p.obj("array define diffs " + std::to_string(minute));
    p.obj("array define residuals " + std::to_string(minute));
    const int wd = p.obj("tabwrite~ diffs");
    const int wr = p.obj("tabwrite~ residuals");
    p.connect(mag, 0, wd, 0);
    p.connect(ours, 1, wr, 0);
    p.connect(p.loadbang(), 0, wd, 0);
    p.connect(p.loadbang(), 0, wr, 0);
    // The last blocks of the minute, sample by sample.
    constexpr int tail = 256;
    const int rk = p.sig_recorder("k", tail), rf = p.sig_recorder("f", tail);
    const int rr = p.sig_recorder("r", tail), rv = p.sig_recorder("v", tail);
    p.connect(count, 0, rk, 0);
    p.connect(ours, 0, rf, 0);
    p.connect(ours, 1, rr, 0);
    p.connect(theirs, 0, rv, 0);
    const int at_end = p.obj("delay 60000");
    p.connect(p.loadbang(), 0, at_end, 0);
    for (int w : {rk, rf, rr, rv}) p.connect(at_end, 0, w, 0);
    const int later = p.obj("delay 60050");
    p.connect(p.loadbang(), 0, later, 0);
    const int t = p.obj("t b b b");
    p.connect(later, 0, t, 0);
    const int dmax = p.obj("array max diffs");
    const int rmax = p.obj("array max residuals");
    const int rmin = p.obj("array min residuals");
    p.connect(t, 2, dmax, 0);
    p.connect(t, 1, rmax, 0);
    p.connect(t, 0, rmin, 0);
    p.connect(dmax, 0, p.recorder("dmax"), 0);
    p.connect(rmax, 0, p.recorder("rmax"), 0);
    p.connect(rmin, 0, p.recorder("rmin"), 0);
    RunOptions o = dsp(60100);
    o.timeout_s = 240;
    const Result r = pdtest::run(p, o);

    const auto k = r.values64("k"), f = r.values64("f"), v = r.values64("v");
    ASSERT_EQ(k.size(), static_cast<size_t>(tail));
    ASSERT_GE(k[0], 60.0 * 44100 - 128) << "the tail starts after the minute";
    // 1/44100 on phasor~'s grid of 2^-32.
    const double grid = std::ldexp(1.0, -32);
    const double step = std::nearbyint((1.0 / 44100.0) / grid) * grid;
    double worst = 0;
    for (int i = 0; i < tail; ++i) {
        const long long n = static_cast<long long>(k[i]) - 1;
        // The exact phase of sample n, n / 44100 modulo 1, in long double.
        const long double exact = static_cast<long double>(n % 44100) / 44100.0L;
        worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(f[i]) - exact)));
        // phasor~: n whole grid steps, modulo 1 (exact: multiples of 2^-32).
        const double grid_phase = std::fmod(static_cast<double>(n) * step, 1.0);
        EXPECT_EQ(v[i], grid_phase) << "sample " << n;
    }
    EXPECT_LE(worst, 1e-9) << "phasor~~ from the exact phase";
    EXPECT_TRUE(all_zero(r.values64("r")));
    EXPECT_EQ(r.values64("rmax"), std::vector<double>{0.0});
    EXPECT_EQ(r.values64("rmin"), std::vector<double>{0.0});
    // Over the whole minute the two differ by at most phasor~'s drift, the
    // rounding of its step times the samples, and by about that at the end.
    const double drift = minute * std::fabs(step - 1.0 / 44100.0);
    const auto dmaxv = r.values64("dmax");
    ASSERT_EQ(dmaxv.size(), 1u) << r.console;
    EXPECT_LE(dmaxv[0], drift * (1 + 1e-6) + 1e-9);
    EXPECT_GE(dmaxv[0], drift * 0.99);
    std::printf("phasor~~ from the exact phase after a minute: %.3g; from Pd64's phasor~: %.3g\n",
                worst, dmaxv[0]);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Pd64, GeneratorsGiveWhatPd64sObjectsGive) {
    SKIP_UNLESS_PD64();
    constexpr int samples = 512;
    Patch p;
    const int zero = p.obj("sig~ 0");
    // samphold~~ beside samphold~: a signal of doubles held on each fall of a
    // sawtooth control.
    const int sig = odd_signal(p, "900", "1e+06", "0.1");
    const int ctl = p.obj("phasor~ 440");
    const int sh = p.obj("samphold~~");
    const int vsh = p.obj("samphold~");
    p.connect(sig, 0, sh, 0);
    p.connect(zero, 0, sh, 1);
    p.connect(ctl, 0, sh, 2);
    p.connect(zero, 0, sh, 3);
    p.connect(sig, 0, vsh, 0);
    p.connect(ctl, 0, vsh, 1);
    p.connect(sh, 0, p.sig_recorder("shf", samples), 0);
    p.connect(sh, 1, p.sig_recorder("shr", samples), 0);
    p.connect(vsh, 0, p.sig_recorder("vsh", samples), 0);
    // wrap~~ beside wrap~ on values that are not whole numbers.
    const int w_in = odd_signal(p, "300", "7.7", "0.05");
    const int wr = p.obj("wrap~~");
    const int vwr = p.obj("wrap~");
    p.connect(w_in, 0, wr, 0);
    p.connect(zero, 0, wr, 1);
    p.connect(w_in, 0, vwr, 0);
    p.connect(wr, 0, p.sig_recorder("wf", samples), 0);
    p.connect(wr, 1, p.sig_recorder("wr", samples), 0);
    p.connect(vwr, 0, p.sig_recorder("vw", samples), 0);
    // wrap~~'s own rule at whole numbers: 0 and negative whole numbers give
    // 1, where wrap~ gives 0; positive ones give 0 in both.
    const std::vector<std::string> whole = {"0", "-2", "3"};
    for (size_t k = 0; k < whole.size(); ++k) {
        const int in = p.obj("sig~ " + whole[k]);
        const int o = p.obj("wrap~~");
        const int v = p.obj("wrap~");
        p.connect(in, 0, o, 0);
        p.connect(in, 0, v, 0);
        p.connect(o, 0, p.sig_recorder("ww" + std::to_string(k), 4), 0);
        p.connect(v, 0, p.sig_recorder("vww" + std::to_string(k), 4), 0);
    }
    // vline~~ beside vline~: ramps to targets that are not floats, starting
    // between samples.
    const int vl = p.obj("vline~~");
    const int vvl = p.obj("vline~");
    p.connect(vl, 0, p.sig_recorder("lf", samples), 0);
    p.connect(vl, 1, p.sig_recorder("lr", samples), 0);
    p.connect(vvl, 0, p.sig_recorder("vl", samples), 0);
    // vline~~ takes each of target, ramp time and delay as a pair.
    send_all(p, {"16777216.1", "0.3 0 2.5 0 0.37 0", "1e+09 0 3.3 0 4.1 0", "-0.7 0 1.1 0 8.25 0"}, {vl});
    send_all(p, {"16777216.1", "0.3 2.5 0.37", "1e+09 3.3 4.1", "-0.7 1.1 8.25"}, {vvl});

    const Result r = pdtest::run(p, dsp(30));
    EXPECT_GT(not_floats(r.values64("vsh")), samples / 2u);
    EXPECT_TRUE(same64(r.values64("shf"), r.values64("vsh"))) << "samphold~~";
    EXPECT_TRUE(all_zero(r.values64("shr"))) << "samphold~~";
    EXPECT_GT(not_floats(r.values64("vw")), samples / 2u);
    EXPECT_TRUE(same64(r.values64("wf"), r.values64("vw"))) << "wrap~~";
    EXPECT_TRUE(all_zero(r.values64("wr"))) << "wrap~~";
    const std::vector<double> ours_whole = {1, 1, 0}, theirs_whole = {0, 0, 0};
    for (size_t k = 0; k < whole.size(); ++k) {
        EXPECT_EQ(r.values64("ww" + std::to_string(k)), std::vector<double>(4, ours_whole[k])) << whole[k];
        EXPECT_EQ(r.values64("vww" + std::to_string(k)), std::vector<double>(4, theirs_whole[k])) << whole[k];
    }
    EXPECT_GT(not_floats(r.values64("vl")), samples / 2u);
    EXPECT_TRUE(same64(r.values64("lf"), r.values64("vl"))) << "vline~~";
    EXPECT_TRUE(all_zero(r.values64("lr"))) << "vline~~";
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// A stopped signal recorder: an array saved at the end that only the patch
// writes.
int saved_array(Patch &p, const std::string &name, int size) {
    const int w = p.sig_recorder(name, size);
    const int d = p.obj("delay 0.5");
    p.connect(p.loadbang(), 0, d, 0);
    const int stop = p.msg("stop");
    p.connect(d, 0, stop, 0);
    p.connect(stop, 0, w, 0);
    return w;
}

TEST(Pd64, TableObjectsGiveWhatPd64sObjectsGive) {
    SKIP_UNLESS_PD64();
    constexpr int points = 64, samples = 256;
    std::vector<double> values;
    for (int i = 0; i < points; ++i) values.push_back(16777216.0 + i * 0.1 + std::sin(i) * 1e-3);
    Patch p;
    p.array64("a", points, values);
    const int zero = p.obj("sig~ 0");
    // Indices across the array and beyond both ends, fractions included.
    const int idx = odd_signal(p, "400", "40", "30.3");
    const int rd = p.obj("tabread~~ a");
    const int vrd = p.obj("tabread~ a");
    const int rd4 = p.obj("tabread4~~ a");
    const int vrd4 = p.obj("tabread4~ a");
    for (int o : {rd, rd4}) {
        p.connect(idx, 0, o, 0);
        p.connect(zero, 0, o, 1);
    }
    p.connect(idx, 0, vrd, 0);
    p.connect(idx, 0, vrd4, 0);
    p.connect(rd, 0, p.sig_recorder("t", samples), 0);
    p.connect(vrd, 0, p.sig_recorder("vt", samples), 0);
    p.connect(rd4, 0, p.sig_recorder("t4", samples), 0);
    p.connect(vrd4, 0, p.sig_recorder("vt4", samples), 0);
    // The message readers at the same kind of indices.
    const int mrd = p.obj("tabread__ a");
    const int vmrd = p.obj("tabread a");
    const int mrd4 = p.obj("tabread4__ a");
    const int vmrd4 = p.obj("tabread4 a");
    p.connect(mrd, 0, p.recorder("m"), 0);
    p.connect(vmrd, 0, p.recorder("vm"), 0);
    p.connect(mrd4, 0, p.recorder("m4"), 0);
    p.connect(vmrd4, 0, p.recorder("vm4"), 0);
    send_all(p, {"-3", "0", "1.5", "7.25", "30.3", "60.9", "62", "63", "100"}, {mrd, vmrd, mrd4, vmrd4});
    // The writers: tabwrite~~ and tabwrite~ record the same signal of
    // doubles; tabwrite__ and tabwrite store a value at an index.
    saved_array(p, "w1", samples);
    saved_array(p, "w2", samples);
    const int sig = odd_signal(p, "1000", "1e+06", "0.1");
    const int w1 = p.obj("tabwrite~~ w1");
    const int w2 = p.obj("tabwrite~ w2");
    p.connect(sig, 0, w1, 0);
    p.connect(zero, 0, w1, 1);
    p.connect(sig, 0, w2, 0);
    const int d = p.obj("delay 1");
    p.connect(p.loadbang(), 0, d, 0);
    p.connect(d, 0, w1, 0);
    p.connect(d, 0, w2, 0);
    saved_array(p, "m1", 8);
    saved_array(p, "m2", 8);
    const int mw1 = p.obj("tabwrite__ m1");
    const int mw2 = p.obj("tabwrite m2");
    const int at = p.msg("5");
    p.connect(p.loadbang(), 0, at, 0);
    p.connect(at, 0, mw1, 1);
    p.connect(at, 0, mw2, 1);
    send_all(p, {"0.1"}, {mw1, mw2});

    const Result r = pdtest::run(p, dsp(20));
    EXPECT_GT(not_floats(r.values64("vt")), samples / 2u);
    EXPECT_TRUE(same64(r.values64("t"), r.values64("vt"))) << "tabread~~";
    EXPECT_TRUE(near64(r.values64("t4"), r.values64("vt4"), 4, 5e7)) << "tabread4~~";
    EXPECT_TRUE(same64(r.values64("m"), r.values64("vm"))) << "tabread__";
    // tabread4__ against the four-point formula in long double: Pd64's
    // [tabread4] itself loses the low bits of doubles this size (at index
    // 1.5 it gives 16777216, a 32-bit result), which tabread4__ does not.
    const std::vector<double> idx_m = {-3, 0, 1.5, 7.25, 30.3, 60.9, 62, 63, 100};
    std::vector<double> ref;
    for (double x : idx_m) {
        long long i = static_cast<long long>(x);
        long double t = x - static_cast<long double>(i);
        if (i <= 0) i = 1, t = 0;
        if (i > points - 3) i = points - 3, t = 1;
        const long double a = values[i - 1], b = values[i], c = values[i + 1], d = values[i + 2];
        const long double cb = c - b;
        ref.push_back(static_cast<double>(
            b + t * (cb - 0.16666670143604279L * (1 - t) * ((d - a - 3 * cb) * t + (d + 2 * a - 3 * b)))));
    }
    EXPECT_TRUE(near64(r.values64("m4"), ref, 4)) << "tabread4__";
    EXPECT_NE(r.values64("vm4")[2], r.values64("m4")[2]) << "Pd64's [tabread4] at 1.5";
    EXPECT_EQ(r.values64("vm").size(), 9u);
    EXPECT_GT(not_floats(r.values64("w2")), samples / 2u);
    EXPECT_TRUE(same64(r.values64("w1"), r.values64("w2"))) << "tabwrite~~";
    EXPECT_TRUE(same64(r.values64("m1"), r.values64("m2"))) << "tabwrite__";
    EXPECT_EQ(r.values64("m1")[5], 0.1);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Pd64, DelayLinesGiveWhatPd64sObjectsGive) {
    SKIP_UNLESS_PD64();
    constexpr int samples = 1024;
    Patch p;
    const int zero = p.obj("sig~ 0");
    const int sig = odd_signal(p, "1000", "1e+06", "0.1");
    const int w1 = p.obj("delwrite~~ d1 100");
    const int w2 = p.obj("delwrite~ d2 100");
    p.connect(sig, 0, w1, 0);
    p.connect(zero, 0, w1, 1);
    p.connect(sig, 0, w2, 0);
    const int rd = p.obj("delread~~ d1 2.5");
    const int vrd = p.obj("delread~ d2 2.5");
    p.connect(rd, 0, p.sig_recorder("d", samples), 0);
    p.connect(vrd, 0, p.sig_recorder("vd", samples), 0);
    // vd~~ beside delread4~ at a varying delay of doubles.
    const int ms = odd_signal(p, "50", "1.5", "3.3");
    const int vd = p.obj("vd~~ d1");
    const int vvd = p.obj("delread4~ d2");
    p.connect(ms, 0, vd, 0);
    p.connect(zero, 0, vd, 1);
    p.connect(ms, 0, vvd, 0);
    p.connect(vd, 0, p.sig_recorder("v", samples), 0);
    p.connect(vvd, 0, p.sig_recorder("vv", samples), 0);

    const Result r = pdtest::run(p, dsp(30));
    EXPECT_GT(not_floats(r.values64("vd")), samples / 2u);
    EXPECT_TRUE(same64(r.values64("d"), r.values64("vd"))) << "delread~~";
    EXPECT_GT(not_floats(r.values64("vv")), samples / 2u);
    EXPECT_TRUE(near64(r.values64("v"), r.values64("vv"), 16, 8e6)) << "vd~~";
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// The text objects show and read the doubles themselves: ftohex gives a
// Pd64 float's 16 hex digits, symtodp's pair is the double and 0.
TEST(Pd64, TextObjectsShowAndReadTheDoubles) {
    SKIP_UNLESS_PD64();
    Patch p;
    const int fh = p.obj("ftohex");
    const int dh = p.obj("dptohex");
    const int ds = p.obj("dptosym");
    const int sd = p.obj("symtodp");
    p.connect(fh, 0, p.obj("print FH"), 0);
    p.connect(dh, 0, p.obj("print DH"), 0);
    p.connect(ds, 0, p.obj("print DS"), 0);
    p.connect(sd, 0, p.recorder("sf"), 0);
    p.connect(sd, 1, p.recorder("sr"), 0);
    send_all(p, {"0.1", "16777217"}, {fh, dh, ds});
    // The symbols from their character codes, through [list tosymbol].
    for (const std::string text : {"0.1", "123456789.12345679"}) {
        std::string codes;
        for (unsigned char c : text) codes += " " + std::to_string(c);
        const int m = p.msg(codes.substr(1));
        const int ts = p.obj("list tosymbol");
        p.connect(m, 0, ts, 0);
        p.connect(ts, 0, sd, 0);
        send_all(p, {"bang"}, {m});
    }
    const Result r = pdtest::run(p);
    EXPECT_EQ(r.printed("FH"), (std::vector<std::string>{"symbol #3FB999999999999A", "symbol #4170000010000000"}));
    EXPECT_EQ(r.printed("DH"), (std::vector<std::string>{"symbol #3FB999999999999A", "symbol #4170000010000000"}));
    EXPECT_EQ(r.printed("DS"), (std::vector<std::string>{"symbol 0.100000000000000006", "symbol 16777217"}));
    EXPECT_EQ(r.values64("sf"), (std::vector<double>{0.1, 123456789.12345679}));
    EXPECT_EQ(r.values64("sr"), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Pd64, StorageComparisonAndIntegerObjectsSendWhatPd64sObjectsSend) {
    SKIP_UNLESS_PD64();
    // Two operands: the argument 0.1 against each input. mod__ and intdiv__
    // work on 64-bit integers where Pd64's [mod] and [div] take 32-bit ones,
    // so they are compared inside the 32-bit range.
    const std::vector<std::pair<std::string, std::string>> binary = {
        {"==__ 0.1", "== 0.1"}, {"!=__ 0.1", "!= 0.1"}, {">__ 0.1", "> 0.1"},
        {"<__ 0.1", "< 0.1"},   {">=__ 0.1", ">= 0.1"}, {"<=__ 0.1", "<= 0.1"},
        {"mod__ 7", "mod 7"},   {"intdiv__ 7", "div 7"}};
    const std::vector<std::pair<std::string, std::string>> unary = {
        {"int__", "int"}, {"abs__", "abs"}, {"wrap__", "wrap"}, {"float__", "float"}};
    const std::vector<std::string> inputs = {"0.1", "0.3", "-0.1", "16777217.5", "-123456789.75",
                                             "2e+09", "-2e+09", "1e-300"};
    Patch p;
    std::vector<int> all;
    int k = 0;
    auto add = [&](const std::pair<std::string, std::string> &op, bool pair_out) {
        const std::string n = std::to_string(k++);
        const int ours = p.obj(op.first);
        const int theirs = p.obj(op.second);
        p.connect(ours, 0, p.recorder("f" + n), 0);
        if (pair_out) p.connect(ours, 1, p.recorder("r" + n), 0);
        p.connect(theirs, 0, p.recorder("v" + n), 0);
        all.push_back(ours);
        all.push_back(theirs);
    };
    for (const auto &op : binary) add(op, op.first.compare(0, 3, "mod") == 0 || op.first.compare(0, 3, "int") == 0);
    for (const auto &op : unary) add(op, true);
    send_all(p, inputs, all);
    const Result r = pdtest::run(p);
    k = 0;
    for (const auto &op : binary) {
        const std::string n = std::to_string(k++);
        EXPECT_EQ(r.values64("v" + n).size(), inputs.size()) << op.second;
        EXPECT_TRUE(same64(r.values64("f" + n), r.values64("v" + n))) << op.first;
        if (op.first.compare(0, 3, "mod") == 0 || op.first.compare(0, 3, "int") == 0) {
            EXPECT_TRUE(all_zero(r.values64("r" + n))) << op.first;
        }
    }
    for (const auto &op : unary) {
        const std::string n = std::to_string(k++);
        EXPECT_GT(not_floats(r.values64("v" + n)), 0u) << op.second;
        auto v = r.values64("v" + n);
        if (op.second == "int") v = pdtest::int_zeros_positive(v);
        EXPECT_TRUE(same64(r.values64("f" + n), v)) << op.first;
        EXPECT_TRUE(all_zero(r.values64("r" + n))) << op.first;
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// sig~~ and snapshot~~ beside sig~ and snapshot~; timer__, delay__ and
// metro__ beside timer, delay and metro, the times read by one [timer].
TEST(Pd64, SignalBridgeAndTimeObjectsGiveWhatPd64sObjectsGive) {
    SKIP_UNLESS_PD64();
    Patch p;
    const int sg = p.obj("sig~~ 16777216.1");
    const int vsg = p.obj("sig~ 16777216.1");
    p.connect(sg, 0, p.sig_recorder("sgf", 64), 0);
    p.connect(sg, 1, p.sig_recorder("sgr", 64), 0);
    p.connect(vsg, 0, p.sig_recorder("vsg", 64), 0);
    const int zero = p.obj("sig~ 0");
    const int src = odd_signal(p, "1000", "1e+06", "0.1");
    const int sn = p.obj("snapshot~~");
    const int vsn = p.obj("snapshot~");
    p.connect(src, 0, sn, 0);
    p.connect(zero, 0, sn, 1);
    p.connect(src, 0, vsn, 0);
    p.connect(sn, 0, p.recorder("snf"), 0);
    p.connect(sn, 1, p.recorder("snr"), 0);
    p.connect(vsn, 0, p.recorder("vsn"), 0);
    for (double ms : {3.3, 7.1, 11.9}) {
        const int d = p.obj("delay " + pdtest::num(ms));
        p.connect(p.loadbang(), 0, d, 0);
        p.connect(d, 0, sn, 0);
        p.connect(d, 0, vsn, 0);
    }
    // Times: each object's bangs, read by a [timer] reset at load.
    const int clock = p.obj("timer");
    p.connect(p.loadbang(), 0, clock, 0);
    p.connect(clock, 0, p.recorder("t"), 0);
    const int tq = p.obj("timer__"), tv = p.obj("timer");
    p.connect(p.loadbang(), 0, tq, 0);
    p.connect(p.loadbang(), 0, tv, 0);
    p.connect(tq, 0, p.recorder("tqf"), 0);
    p.connect(tq, 1, p.recorder("tqr"), 0);
    p.connect(tv, 0, p.recorder("tv"), 0);
    const int later = p.obj("delay 33.3");
    p.connect(p.loadbang(), 0, later, 0);
    p.connect(later, 0, tq, 1);
    p.connect(later, 0, tv, 1);
    const int dq = p.obj("delay__ 16.1"), dv = p.obj("delay 16.1");
    const int mq = p.obj("metro__ 7.7"), mv = p.obj("metro 7.7");
    for (int o : {dq, dv, mq, mv}) p.connect(p.loadbang(), 0, o, 0);
    const std::vector<std::pair<int, std::string>> tickers = {{dq, "dq"}, {dv, "dv"}, {mq, "mq"}, {mv, "mv"}};
    for (const auto &tk : tickers) {
        const int tm = p.obj("timer");
        p.connect(p.loadbang(), 0, tm, 0);
        p.connect(tk.first, 0, tm, 1);
        p.connect(tm, 0, p.recorder(tk.second), 0);
    }
    const int stop = p.obj("delay 45");
    p.connect(p.loadbang(), 0, stop, 0);
    const int sm = p.msg("stop");
    p.connect(stop, 0, sm, 0);
    p.connect(sm, 0, mq, 0);
    p.connect(sm, 0, mv, 0);
    const Result r = pdtest::run(p, dsp(60));
    EXPECT_EQ(r.values64("sgf"), std::vector<double>(64, 16777216.1));
    EXPECT_TRUE(same64(r.values64("sgf"), r.values64("vsg")));
    EXPECT_TRUE(all_zero(r.values64("sgr")));
    EXPECT_EQ(r.values64("vsn").size(), 3u);
    EXPECT_GT(not_floats(r.values64("vsn")), 1u);
    EXPECT_TRUE(same64(r.values64("snf"), r.values64("vsn"))) << "snapshot~~";
    EXPECT_TRUE(all_zero(r.values64("snr"))) << "snapshot~~";
    EXPECT_TRUE(same64(r.values64("tqf"), r.values64("tv"))) << "timer__";
    EXPECT_TRUE(all_zero(r.values64("tqr"))) << "timer__";
    EXPECT_TRUE(same64(r.values64("dq"), r.values64("dv"))) << "delay__";
    EXPECT_EQ(r.values64("mv").size(), 6u);
    // metro__ places tick n at start + n periods, Pd64's metro each tick one
    // period after the one before: the same times to within their rounding.
    EXPECT_TRUE(near64(r.values64("mq"), r.values64("mv"), 16, 64)) << "metro__";
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// A module whose float size differs from the host's: the host refuses its
// classes, the library says so once and registers nothing, so every name
// fails to create like an unknown one, and the host runs on. (On Windows
// the module does not even load there.)
void expect_refused(const std::string &pd, const std::string &module, const std::string &file_name,
                    const std::string &bits) {
    char tmpl[] = "/tmp/qor_wrong_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(std::system(("cp '" + module + "' '" + dir + "/" + file_name + "'").c_str()), 0);
    Patch p;
    const std::vector<std::string> names = {"+__ 1", "+~~ 1", "tabread4~~ a", "vd~~", "qor_dp"};
    for (const auto &n : names) p.obj(n);
    // A message into where [+__ 1] would be: nothing is there to receive it.
    const int m = p.msg("1");
    p.connect(p.loadbang(), 0, m, 0);
    p.connect(m, 0, 0, 0);
    std::ofstream(dir + "/wrong.pd") << p.text();
    const char *old = std::getenv("QOR_PD");
    const std::string saved = old ? old : "";
    setenv("QOR_PD", pd.c_str(), 1);
    RunOptions o = dsp(10);
    o.expect_failed_creation = true;
    const Result r = pdtest::run_files({dir + "/wrong.pd"}, "-path '" + dir + "' -lib qor_dp", o);
    if (old) {
        setenv("QOR_PD", saved.c_str(), 1);
    } else {
        unsetenv("QOR_PD");
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    if (pdtest::on_windows()) {
        // There each module links against its own Pd's DLL (pd.dll, pd64.dll),
        // which the other Pd does not have: Windows refuses to load it.
        EXPECT_FALSE(r.grep("qor_dp: can't load library").empty()) << r.console;
    } else {
        EXPECT_EQ(r.grep("qor_dp (R-" QOR_VERSION "): this module is built for Pd with " + bits +
                         "-bit floats and this Pd refuses its classes").size(),
                  1u)
            << r.console;
    }
    EXPECT_FALSE(r.has("library loaded!")) << r.console;
    EXPECT_EQ(r.grep("couldn't create").size(), names.size()) << r.console;
}

TEST(Pd64, ModuleOfTheOtherFloatSizeRegistersNothingInEitherPd) {
    SKIP_UNLESS_PD64();
    ASSERT_TRUE(*QOR_MODULE64_FILE);
    const std::string pd64_file = pdtest::module_file(64), pd_file = pdtest::module_file(32);
    const auto base = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
    // The Pd module renamed so that Pd64 finds it, in Pd64.
    expect_refused(pdtest::pd_binary(), pd_file, base(pd64_file), "32");
    // The Pd64 module renamed so that Pd finds it, in the Pd of 32-bit floats
    // of the same platform (QOR_PD32; by default the system's, for the
    // native modules only: an emulated platform's 32-bit Pd is in another
    // sysroot, so there this half is left out).
    const char *pd32 = std::getenv("QOR_PD32");
    if (pd32 && *pd32)
        expect_refused(pd32, pd64_file, base(pd_file), "64");
    else if (pdtest::pd_launcher().empty())
        expect_refused(QOR_PD, pd64_file, base(pd_file), "64");
}

}  // namespace
