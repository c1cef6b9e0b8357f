// phasor~~, samphold~~, wrap~~ and print~~ in the real Pd, bit for bit.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::at;
using pdtest::num;
using pdtest::record_pair;
using pdtest::rebuild_at;
using pdtest::Patch;
using pdtest::run;
using pdtest::RunOptions;
using pdtest::same_bits;

namespace {

TEST(Generators, NamesCreateWithTheirInletsAndOutlets) {
    struct Case {
        const char *name;
        int inlets, outlets;
    } cases[] = {{"phasor~~", 2, 2}, {"samphold~~", 4, 2}, {"wrap~~", 2, 2}, {"print~~", 2, 0}};
    Patch p;
    for (const auto &c : cases) pdtest::probe_inlets_and_outlets(p, c.name, c.inlets, c.outlets);
    auto r = run(p);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_EQ(r.grep("connection failed").size(), 8u) << r.console;
}

// Records 1 where the signal is NaN and 0 elsewhere ([tabwrite~] itself
// stores NaN as 0).
void record_nan(Patch &p, int obj, int outlet, const std::string &name, int samples) {
    const int is_nan = p.obj("expr~ $v1 != $v1");
    p.connect(obj, outlet, is_nan, 0);
    p.connect(is_nan, 0, p.sig_recorder(name, samples), 0);
}

std::vector<float> zeros(int n) { return std::vector<float>(static_cast<size_t>(n), 0.0f); }

// At 65536 Hz a 64-sample tick lasts 0.9765625 ms: messages at 1, 2 and 3 ms
// arrive before the second, third and fourth block.
RunOptions at_65536() {
    RunOptions o;
    o.dsp = true;
    o.sr = 65536;
    o.ms = 6;
    return o;
}

TEST(Phasor, QuarterStepsRunOnAcrossRebuildsAndFt1BetweenBlocks) {
    Patch p;
    const int quarter = p.obj("phasor~~ 16384");
    record_pair(p, quarter, "q", 128);
    // 256 Hz steps by 1/256, exactly: block b starts at b / 4.
    const int rebuilt = p.obj("phasor~~ 256");
    record_pair(p, rebuilt, "rb", 192);
    rebuild_at(p, 1);
    const int set = p.obj("phasor~~ 256");
    record_pair(p, set, "set", 192);
    at(p, 1, "-0.5", set, 1);
    auto r = run(p, at_65536());

    std::vector<float> q(128), ramp(192), from_half(192);
    for (int k = 0; k < 128; ++k) q[k] = 0.25f * static_cast<float>(k % 4);
    for (int k = 0; k < 192; ++k) {
        ramp[k] = static_cast<float>(k) / 256.0f;
        // "ft1 -0.5" before the second block: it starts from the wrap, 0.5.
        from_half[k] = k < 64 ? ramp[k] : 0.5f + static_cast<float>(k - 64) / 256.0f;
    }
    EXPECT_TRUE(same_bits(r.values("q_f"), q));
    EXPECT_TRUE(same_bits(r.values("q_r"), zeros(128)));
    EXPECT_TRUE(same_bits(r.values("rb_f"), ramp));
    EXPECT_TRUE(same_bits(r.values("rb_r"), zeros(192)));
    EXPECT_TRUE(same_bits(r.values("set_f"), from_half));
    EXPECT_TRUE(same_bits(r.values("set_r"), zeros(192)));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Phasor, PhasesSetByFt1AndNegativeFrequency) {
    struct Case {
        const char *object;
        const char *ft1;  // sent at load, before DSP
        std::vector<float> f;
    } cases[] = {
        {"phasor~~", "0.25", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"phasor~~", "-1", {1, 0, 0, 0}},  // 1.0, then 1.0 + 0 wraps to 0
        {"phasor~~", "1", {0, 0, 0, 0}},
        {"phasor~~", "2.75", {0.75f, 0.75f, 0.75f, 0.75f}},
        {"phasor~~ -16384", "0", {0, 0.75f, 0.5f, 0.25f}},  // runs downward
        {"phasor~~ 16384", "-0.25", {0.75f, 0, 0.25f, 0.5f}},
        // Beyond 2^31: the exact whole part is subtracted.
        {"phasor~~", "-3e+09", {1, 0, 0, 0}},
        {"phasor~~", "1e+20", {0, 0, 0, 0}},
        {"phasor~~ 16384", "4.294967296e+09", {0, 0.25f, 0.5f, 0.75f}},
    };
    Patch p;
    int i = 0;
    for (const auto &c : cases) {
        const int ph = p.obj(c.object);
        at(p, 0, c.ft1, ph, 1);
        record_pair(p, ph, "c" + std::to_string(i++), 4);
    }
    auto r = run(p, at_65536());
    i = 0;
    for (const auto &c : cases) {
        const std::string name = "c" + std::to_string(i++);
        EXPECT_TRUE(same_bits(r.values(name + "_f"), c.f)) << c.object << " ft1 " << c.ft1;
        EXPECT_TRUE(same_bits(r.values(name + "_r"), zeros(4))) << c.object << " ft1 " << c.ft1;
    }
}

TEST(Phasor, NotANumberStaysUntilFt1) {
    Patch p;
    // A NaN frequency from the second sample on: [* 0] of +inf (1e39 is
    // beyond Pd's floats, 1e999 beyond Pd64's doubles too).
    const std::string inf = pdtest::in_pd64() ? "1e+999" : "1e+39";
    const int inf_msg = p.msg(inf);
    const int times0 = p.obj("* 0");
    const int freq = p.obj("sig~");
    p.connect(p.loadbang(), 0, inf_msg, 0);
    p.connect(inf_msg, 0, times0, 0);
    p.connect(times0, 0, freq, 0);
    const int by_freq = p.obj("phasor~~");
    p.connect(freq, 0, by_freq, 0);
    // At 1 ms the frequency goes back to 0; "ft1" 0.25 follows at 2 ms.
    at(p, 1, "0", freq, 0);
    record_nan(p, by_freq, 0, "freq_nan_f", 192);
    record_nan(p, by_freq, 1, "freq_nan_r", 192);
    p.connect(by_freq, 0, p.sig_recorder("freq_f", 192), 0);
    // Frequency 0 alone does not clear the NaN: one more block until ft1.
    at(p, 2, "0.25", by_freq, 1);

    // An infinite phase through "ft1" wraps to NaN, which stays until "ft1".
    const int by_phase = p.obj("phasor~~ 100");
    at(p, 0, inf, by_phase, 1);
    at(p, 1, "0.5", by_phase, 1);
    record_nan(p, by_phase, 0, "phase_nan", 128);
    p.connect(by_phase, 0, p.sig_recorder("phase_f", 128), 0);
    auto r = run(p, at_65536());

    // Where the output is NaN, the recorder stores what the host's
    // [tabwrite~] stores for it (+0, or the NaN itself in arm64 Pd 0.53).
    const float recorded_nan = pdtest::recorder_zeroes_nan() ? 0.0f : NAN;
    std::vector<float> nan_flags(192, 0.0f), freq_f(192, 0.0f);
    for (int k = 1; k < 128; ++k) nan_flags[k] = 1;
    for (int k = 1; k < 128; ++k) freq_f[k] = recorded_nan;
    for (int k = 128; k < 192; ++k) freq_f[k] = 0.25f;
    EXPECT_TRUE(same_bits(r.values("freq_nan_f"), nan_flags));
    // A NaN phase goes out as (NaN, NaN) in Pd, as (NaN, 0) in Pd64.
    EXPECT_TRUE(same_bits(r.values("freq_nan_r"),
                          pdtest::in_pd64() ? std::vector<float>(192, 0.0f) : nan_flags));
    EXPECT_TRUE(same_bits(r.values("freq_f"), freq_f));

    std::vector<float> phase_flags(128, 0.0f), phase_f(128, 0.0f);
    for (int k = 0; k < 64; ++k) phase_flags[k] = 1;
    for (int k = 0; k < 64; ++k) phase_f[k] = recorded_nan;
    for (int k = 64; k < 128; ++k) phase_f[k] = static_cast<float>(0.5 + (k - 64) * (100.0 / 65536.0));
    EXPECT_TRUE(same_bits(r.values("phase_nan"), phase_flags));
    EXPECT_TRUE(same_bits(r.values("phase_f"), phase_f));  // floats in both: 100/65536 steps
}

// The phasor rule written out for a nonnegative phase from 0 at a constant
// frequency: wrap, split, then add hz * conv.
void phasor_reference(double hz, double conv, int n, std::vector<float> &f, std::vector<float> &r,
                      std::vector<double> *phases = nullptr) {
    double phase = 0.0;
    f.assign(static_cast<size_t>(n), 0.0f);
    r.assign(static_cast<size_t>(n), 0.0f);
    if (phases) phases->assign(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < n; ++k) {
        phase -= std::floor(phase);
        f[k] = static_cast<float>(phase);
        r[k] = static_cast<float>(phase - static_cast<double>(f[k]));
        if (phases) (*phases)[k] = phase;  // Pd64's pair: the phase, residual 0
        phase = phase + hz * conv;
    }
}

// The phases that a phasor~~ sends in either host, in Pd as pairs.
void expect_phases(const pdtest::Result &res, const std::string &tag, const std::vector<float> &f,
                   const std::vector<float> &r, const std::vector<double> &phases) {
    if (pdtest::in_pd64()) {
        EXPECT_TRUE(same_bits(res.values64(tag + "_f"), phases)) << tag;
        EXPECT_TRUE(same_bits(res.values64(tag + "_r"), std::vector<double>(phases.size(), 0.0)))
            << tag;
    } else {
        EXPECT_TRUE(same_bits(res.values(tag + "_f"), f)) << tag;
        EXPECT_TRUE(same_bits(res.values(tag + "_r"), r)) << tag;
    }
}

TEST(Phasor, IncrementUsesTheDoubleReciprocalOfTheInputSignalsRate) {
    // At 44100 Hz the reciprocal is inexact, so a float reciprocal or the
    // host's rate in place of the signal's would change the bits. Inside
    // [block~ 64 1 2] the signals run at twice the rate.
    Patch p;
    const int top = p.obj("phasor~~");
    at(p, 0, "1000", top, 0);  // a float on the left inlet is the frequency
    record_pair(p, top, "top", 128);
    Patch up;
    up.obj("block~ 64 1 2");
    const int inner = up.obj("phasor~~ 1000");
    up.connect(inner, 0, p.sig_recorder_in(up, "up_f", 128), 0);
    up.connect(inner, 1, p.sig_recorder_in(up, "up_r", 128), 0);
    p.subpatch("up", up);
    RunOptions o;
    o.dsp = true;
    o.sr = 44100;
    o.ms = 5;
    auto r = run(p, o);

    std::vector<float> f, res, f_single, r_single;
    std::vector<double> ph, ph_single;
    phasor_reference(1000.0, 1.0 / 44100.0, 128, f, res, &ph);
    phasor_reference(1000.0, static_cast<double>(1.0f / 44100.0f), 128, f_single, r_single,
                     &ph_single);
    ASSERT_FALSE(same_bits(f, f_single) && same_bits(res, r_single));  // the test tells them apart
    ASSERT_NE(ph, ph_single);  // in Pd64 too
    expect_phases(r, "top", f, res, ph);
    phasor_reference(1000.0, 1.0 / 88200.0, 128, f, res, &ph);
    expect_phases(r, "up", f, res, ph);
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Samphold, ClassPointerIsTheOnlyExportedDataSymbol) {
    // Every other exported symbol is a function. A Windows DLL's export
    // table keeps no sizes.
    int data = 0, functions = 0;
    for (const auto &e : pdtest::exported_symbols(pdtest::module_file())) {
        const std::string line = e.first + " " + e.second.type + " " + e.second.size;
        if (e.second.size.empty() && !pdtest::on_windows()) {
            ADD_FAILURE() << "no size in: " << line;
            continue;
        }
        if (e.first == "samphold_tilde_tilde_class") {
            ++data;
            EXPECT_TRUE(e.second.type == "B" || e.second.type == "D") << line;
            if (!pdtest::on_windows()) {
                // A pointer of the module's platform: 4 bytes on 32-bit ARM.
                const unsigned long pointer = pdtest::pd_platform() == "linux-armv7" ? 4 : 8;
                EXPECT_EQ(std::stoul(e.second.size, nullptr, 16), pointer) << line;
            }
        } else {
            ++functions;
            EXPECT_EQ(e.second.type, "T") << line;
        }
    }
    EXPECT_EQ(data, 1);
    EXPECT_GT(functions, 0);
}

// Plays arrays into the inlets of obj from the first block on: one
// [tabplay~] per inlet, array name_i for inlet i, holding values[i]. With
// copy, each played signal also feeds a recorder, so it keeps its own
// buffer instead of lending it to the object's outputs.
void play(Patch &p, int obj, const std::string &name, const std::vector<std::vector<float>> &values,
          bool copy = false) {
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string array = name + std::to_string(i);
        p.array(array, static_cast<int>(values[i].size()), values[i]);
        const int player = p.obj("tabplay~ " + array);
        p.connect(p.loadbang(), 0, player, 0);
        p.connect(player, 0, obj, static_cast<int>(i));
        if (copy) p.connect(player, 0, p.sig_recorder(array + "_copy", 4), 0);
    }
}

// The canonical split of d.
void split(double d, float &f, float &r) {
    f = static_cast<float>(d);
    r = static_cast<float>(d - static_cast<double>(f));
}

TEST(Samphold, FallingRampRisesEqualControlsAndResidualFalls) {
    // Signal k: (2^24, k + 0.5). Control, from a fresh object (last 0):
    //  0..15   100 - k: no fall at 0 (100 > 0), a fall at each of 1..15
    //  16..31  k: a fall at 16 (85 -> 16), then a rise
    //  32..39  31: equal to the last, no fall
    //  40..47  (31, -0.25): a fall at 40 seen only in the residual
    //  48..63  1e6: a rise
    //  64..    0 (the players have stopped): a fall at 64, holding (0, 0)
    std::vector<float> sig_f(64, 16777216.0f), sig_r(64), ctl_f(64), ctl_r(64, 0.0f);
    for (int k = 0; k < 64; ++k) {
        sig_r[k] = static_cast<float>(k) + 0.5f;
        ctl_f[k] = k < 16 ? 100.0f - static_cast<float>(k) : k < 32 ? static_cast<float>(k)
                   : k < 48 ? 31.0f : 1e6f;
        if (k >= 40 && k < 48) ctl_r[k] = -0.25f;
    }
    std::vector<float> out_f(128, 0.0f), out_r(128, 0.0f);
    for (int k = 0; k < 64; ++k) {
        const int sampled = k == 0 ? -1 : k < 16 ? k : k < 40 ? 16 : 40;
        if (sampled >= 0) split(16777216.0 + sampled + 0.5, out_f[k], out_r[k]);
    }
    for (int copy = 0; copy < 2; ++copy) {
        Patch p;
        const int sh = p.obj("samphold~~");
        play(p, sh, "in", {sig_f, sig_r, ctl_f, ctl_r}, copy == 1);
        record_pair(p, sh, "out", 128);
        auto r = run(p, at_65536());
        EXPECT_TRUE(pdtest::same_pairs(r, "out_f", "out_r", out_f, out_r)) << "copy " << copy;
        EXPECT_TRUE(r.errors().empty()) << r.console;
    }
}

TEST(Samphold, SetResetAndStateAcrossRebuilds) {
    Patch p;
    // Signal (0.25, 0) under a constant control 5 (the inlets hold constants).
    auto constant_control = [&](const std::string &name, const char *ctl_f, const char *ctl_r,
                                const char *sig_f) {
        const int sh = p.obj("samphold~~");
        p.connect(p.obj(std::string("sig~ ") + sig_f), 0, sh, 0);
        p.connect(p.obj(std::string("sig~ ") + ctl_f), 0, sh, 2);
        p.connect(p.obj(std::string("sig~ ") + ctl_r), 0, sh, 3);
        record_pair(p, sh, name, 256);
        return sh;
    };
    constant_control("fresh", "5", "0", "0.25");  // 5 never falls below 0
    constant_control("negative", "-1", "0", "0.25");  // falls below 0 at the first sample
    // Bare reset: a sample at once. "set" holds a value, "reset 5" takes no
    // sample from a control of 5, a rebuild keeps the state, "reset 6" takes
    // a sample.
    const int seq = constant_control("seq", "5", "0", "0.25");
    at(p, 0, "reset", seq, 0);
    at(p, 1, "set 0.75", seq, 0);
    at(p, 2, "reset 5", seq, 0);
    rebuild_at(p, 2.5);
    at(p, 3, "reset 6", seq, 0);
    // A bare "reset" stores the float nearest 1e20, which lies above the
    // control 1e20f - 16384 (itself above the double 1e20): a sample.
    at(p, 0, "reset", constant_control("bare", "1e+20", "-16384", "0.5"), 0);
    at(p, 0, "reset foo", constant_control("foo", "1e+20", "-16384", "0.5"), 0);
    at(p, 0, "reset 1e+20 -16384", constant_control("equal", "1e+20", "-16384", "0.5"), 0);
    at(p, 0, "set 0.25 0.125", constant_control("set2", "5", "0", "0.5"), 0);
    at(p, 0, "set foo 0.5", constant_control("setfoo", "5", "0", "0.25"), 0);
    // The last control value also survives a rebuild: "reset 6", then a
    // rebuild before the next block, which then takes a sample from the
    // control 5. The signal is the left inlet's float, nothing connected.
    const int kept = p.obj("samphold~~");
    p.connect(p.obj("sig~ 5"), 0, kept, 2);
    record_pair(p, kept, "kept", 256);
    at(p, 0, "0.5", kept, 0);
    at(p, 1, "reset 6", kept, 0);
    rebuild_at(p, 1.5);
    auto r = run(p, at_65536());

    auto blocks = [](std::vector<float> v) {  // one value per block of 64
        std::vector<float> out;
        for (float x : v) out.insert(out.end(), 64, x);
        return out;
    };
    EXPECT_TRUE(same_bits(r.values("fresh_f"), zeros(256)));
    EXPECT_TRUE(same_bits(r.values("negative_f"), blocks({0.25f, 0.25f, 0.25f, 0.25f})));
    EXPECT_TRUE(same_bits(r.values("seq_f"), blocks({0.25f, 0.75f, 0.75f, 0.25f})));
    EXPECT_TRUE(same_bits(r.values("bare_f"), blocks({0.5f, 0.5f, 0.5f, 0.5f})));
    EXPECT_TRUE(same_bits(r.values("foo_f"), blocks({0.5f, 0.5f, 0.5f, 0.5f})));
    EXPECT_TRUE(same_bits(r.values("equal_f"), zeros(256)));
    EXPECT_TRUE(same_bits(r.values("set2_f"), blocks({0.375f, 0.375f, 0.375f, 0.375f})));
    EXPECT_TRUE(same_bits(r.values("setfoo_f"), blocks({0.5f, 0.5f, 0.5f, 0.5f})));
    EXPECT_TRUE(same_bits(r.values("kept_f"), blocks({0, 0.5f, 0.5f, 0.5f})));
    for (const char *name : {"fresh", "negative", "seq", "bare", "foo", "equal", "set2", "setfoo", "kept"})
        EXPECT_TRUE(same_bits(r.values(std::string(name) + "_r"), zeros(256))) << name;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Wrap, PairsInBothBufferLayouts) {
    const float tenth = 0.1f;
    struct Case {
        float in_f, in_r, out_f, out_r;
    } cases[] = {
        {2.5f, 0, 0.5f, 0},
        {3, 0, 0, 0},
        {0, 0, 1, 0},
        {-0.0f, 0, 1, 0},
        {-2, 0, 1, 0},
        {-0.25f, 0, 0.75f, 0},
        {16777216.0f, 0.25f, 0.25f, 0},  // the residual's fraction survives
        {1000000.0f, tenth, tenth, 0},
        {1.0f, 0.5f, 0.5f, 0},  // not canonical: the value 1.5
        {3000000000.0f, 0.5f, 0.5f, 0},
        {-3000000000.0f, 0.25f, 0.25f, 0},
        {-3000000000.0f, 0, 1, 0},
        {1e20f, 0, 0, 0},
    };
    std::vector<float> in_f, in_r, out_f, out_r;
    for (const auto &c : cases) {
        in_f.push_back(c.in_f);
        in_r.push_back(c.in_r);
        out_f.push_back(c.out_f);
        out_r.push_back(c.out_r);
    }
    const int n = static_cast<int>(in_f.size());
    for (int copy = 0; copy < 2; ++copy) {
        Patch p;
        const int w = p.obj("wrap~~");
        play(p, w, "in", {in_f, in_r}, copy == 1);
        record_pair(p, w, "out", n);
        // A float on the left inlet is the float part while nothing is
        // connected there.
        const int held = p.obj("wrap~~");
        at(p, 0, "2.75", held, 0);
        record_pair(p, held, "held", 4);
        auto r = run(p, at_65536());
        EXPECT_TRUE(same_bits(r.values("out_f"), out_f)) << "copy " << copy;
        EXPECT_TRUE(same_bits(r.values("out_r"), out_r)) << "copy " << copy;
        EXPECT_TRUE(same_bits(r.values("held_f"), {0.75f, 0.75f, 0.75f, 0.75f}));
        EXPECT_TRUE(same_bits(r.values("held_r"), zeros(4)));
        EXPECT_TRUE(r.errors().empty()) << r.console;
    }
}

// The console lines after the first line equal to "label:".
std::vector<std::string> after_label(const pdtest::Result &r, const std::string &label, size_t count) {
    for (size_t i = 0; i < r.lines.size(); ++i)
        if (r.lines[i] == label + ":")
            return std::vector<std::string>(r.lines.begin() + static_cast<long>(i) + 1,
                                            r.lines.begin() + static_cast<long>(std::min(r.lines.size(), i + 1 + count)));
    return {};
}

size_t count_lines(const pdtest::Result &r, const std::string &line) {
    size_t n = 0;
    for (const auto &l : r.lines) n += l == line;
    return n;
}

TEST(Print, BlocksOf64And1) {
    Patch p;
    // Block 64: the pair (2^24, 1), one bang.
    const int big = p.obj("print~~ big");
    p.connect(p.obj("sig~ 16777216"), 0, big, 0);
    p.connect(p.obj("sig~ 1"), 0, big, 1);
    at(p, 0, "bang", big, 0);
    // Block 1 in a subpatch, no label: (0.5, 0.25).
    Patch one;
    one.obj("block~ 1");
    const int in = one.obj("inlet");
    const int pr = one.obj("print~~");
    one.connect(in, 0, pr, 0);
    one.connect(one.obj("sig~ 0.5"), 0, pr, 0);
    one.connect(one.obj("sig~ 0.25"), 0, pr, 1);
    const int sub = p.subpatch("one", one);
    at(p, 0, "bang", sub, 0);
    // Block 2: 14 significant digits of 0.1f, on one line of two values.
    Patch two;
    two.obj("block~ 2");
    const int in2 = two.obj("inlet");
    const int pr2 = two.obj("print~~ two");
    two.connect(in2, 0, pr2, 0);
    two.connect(two.obj("sig~ 0.1"), 0, pr2, 0);
    const int sub2 = p.subpatch("two", two);
    at(p, 0, "3", sub2, 0);
    RunOptions o;
    o.dsp = true;
    o.ms = 10;
    auto r = run(p, o);

    const std::string v = "16777217            ";  // 2^24 + 1 in 20 characters
    const std::string four = v + " " + v + " " + v + " " + v;
    EXPECT_EQ(count_lines(r, "big:"), 1u) << r.console;
    EXPECT_EQ(after_label(r, "big", 17),
              (std::vector<std::string>(16, four))) << r.console;
    EXPECT_EQ(count_lines(r, four), 16u);

    EXPECT_EQ(count_lines(r, "print~~:"), 1u) << r.console;
    // One line of one value; the next line is another object's label.
    const auto lines = after_label(r, "print~~", 2);
    ASSERT_EQ(lines.size(), 2u) << r.console;
    EXPECT_EQ(lines[0], "0.75                ");
    EXPECT_TRUE(lines[1] == "big:" || lines[1] == "two:") << r.console;

    // Three blocks of two samples, each with its label line.
    EXPECT_EQ(count_lines(r, "two:"), 3u) << r.console;
    // 0.1 is the float nearest it in Pd, the double in Pd64.
    const std::string tenth = pdtest::in_pd64() ? "0.1                 " : "0.10000000149012    ";
    EXPECT_EQ(count_lines(r, tenth + " " + tenth), 3u) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Print, AnEmptyLabelPrintsTheClassName) {
    // A label whose text is empty can only come from a symbol atom built at
    // run time: [symbol] banged holds the empty symbol, and the object is
    // created in a subpatch from a message.
    Patch p;
    p.subpatch("dyn", Patch());
    const int empty = p.obj("symbol");
    const int make = p.msg("\\; pd-dyn obj 10 10 r go \\; pd-dyn obj 10 40 print~~ \\$1 \\; pd-dyn connect 0 0 1 0");
    p.connect(p.loadbang(), 0, empty, 0);
    p.connect(empty, 0, make, 0);
    const int go = p.obj("s go");
    at(p, 1, "bang", go, 0);
    RunOptions o;
    o.dsp = true;
    o.ms = 5;
    auto r = run(p, o);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_EQ(count_lines(r, ":"), 0u) << r.console;
    EXPECT_EQ(count_lines(r, "print~~:"), 1u) << r.console;
    EXPECT_EQ(after_label(r, "print~~", 1),
              std::vector<std::string>{"0                    0                    0                    0                   "})
        << r.console;
}

TEST(Print, CountsFromFloatsAndCancelling) {
    Patch p;
    auto printer = [&](const std::string &label) {
        const int pr = p.obj("print~~ " + label);
        p.connect(p.obj("sig~ 2"), 0, pr, 0);
        return pr;
    };
    at(p, 0, "2.9", printer("two"), 0);
    const int cancelled = printer("cancelled");
    at(p, 0, "5", cancelled, 0);
    at(p, 1, "0", cancelled, 0);  // before the second block
    at(p, 0, "-1", printer("negative"), 0);
    at(p, 0, "0.5", printer("half"), 0);
    const int replaced = printer("replaced");
    at(p, 0, "5", replaced, 0);
    at(p, 1, "bang", replaced, 0);  // replaces the count: one more block
    at(p, 0, "1e+10", printer("huge"), 0);
    // NaN from [* 0] of +inf: no count.
    const int nan = printer("nan");
    const int inf = p.msg("1e+39");
    const int times0 = p.obj("* 0");
    p.connect(p.loadbang(), 0, inf, 0);
    p.connect(inf, 0, times0, 0);
    p.connect(times0, 0, nan, 0);
    // The left inlet's float sets the count, not the constant signal: the
    // values are the residual alone.
    const int unconnected = p.obj("print~~ unconnected");
    p.connect(p.obj("sig~ 0.5"), 0, unconnected, 1);
    at(p, 0, "2", unconnected, 0);
    RunOptions o;
    o.dsp = true;
    o.sr = 65536;
    o.ms = 8;  // 8 blocks
    auto r = run(p, o);

    EXPECT_EQ(count_lines(r, "two:"), 2u) << r.console;
    EXPECT_EQ(count_lines(r, "cancelled:"), 1u) << r.console;
    EXPECT_EQ(count_lines(r, "negative:"), 0u) << r.console;
    EXPECT_EQ(count_lines(r, "half:"), 0u) << r.console;
    EXPECT_EQ(count_lines(r, "replaced:"), 2u) << r.console;
    EXPECT_EQ(count_lines(r, "nan:"), 0u) << r.console;
    EXPECT_GE(count_lines(r, "huge:"), 7u) << r.console;  // every block of the run
    EXPECT_EQ(count_lines(r, "unconnected:"), 2u) << r.console;
    const std::string half = "0.5                 ";
    EXPECT_EQ(after_label(r, "unconnected", 1), std::vector<std::string>{half + " " + half + " " + half + " " + half});
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

}  // namespace
