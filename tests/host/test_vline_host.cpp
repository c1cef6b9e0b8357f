// vline~~ in the real Pd: segments scheduled from messages at known logical
// times, recorded bit for bit, at block sizes from 1 to 128, beside Pd's own
// vline~.
//
// The expected lines come from a model of the host: Pd's logical time
// advances per 64-sample tick by (64 / (t_float) sr) * 14112000 units of
// 1/14112 ms, a [delay D] started at load fires at D * 14112 units (D read
// as a t_float) before the DSP of the first tick that ends after it, and the
// model feeds those times to its own transcription of the line's rules (one
// block per tick), independent of the library's code. t_float is a 32-bit
// float in Pd and a double in Pd64, where the message atoms are doubles too
// and the line goes out as (value, 0).
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::run;
using pdtest::same_bits;

namespace {

constexpr double kUnitsPerMs = 32.0 * 441.0;

// Messages sent to the object at logical time `at` ms after load (0: from
// [loadbang]); each is "stop" or a list distributed over the six inlets.
struct Sched {
    double at;
    std::vector<std::string> msgs;
};

// The host's float (t_float) nearest d.
double host_float(double d) { return pdtest::in_pd64() ? d : static_cast<double>(static_cast<float>(d)); }

// A message as the schedules write it, in the host's text: 1e39, +inf to
// Pd's floats, is finite to Pd64's doubles, where 1e999 is +inf.
std::string host_text(std::string m) {
    if (!pdtest::in_pd64()) return m;
    for (size_t at = m.find("1e39"); at != std::string::npos; at = m.find("1e39", at))
        m.replace(at, 4, "1e999");
    return m;
}

std::vector<double> atoms(const std::string &list) {
    std::vector<double> out;
    std::istringstream in(host_text(list));
    for (std::string a; in >> a;) out.push_back(host_float(std::strtod(a.c_str(), nullptr)));
    return out;
}

// The line as the object is documented to compute it, written out here
// apart from the library's code: a sorted vector of pending segments, the
// insertion walk, and the per-sample rules, with one block per tick that
// starts at now - n samples.
struct Reference {
    struct Seg {
        double target_time, start_time, target;
    };
    double value = 0, inc = 0, target_time = 1e20, target = 0;
    std::vector<Seg> pending;
    double in[5] = {0, 0, 0, 0, 0};  // target residual, ramp, ramp residual, delay, delay residual

    void stop() {
        pending.clear();
        inc = 0;
        for (double &f : in) f = 0;
        target = value;
        target_time = 1e20;
    }

    void message(double now, const std::string &text) {
        if (text == "stop") return stop();
        const std::vector<double> a = atoms(text);
        for (size_t i = 1; i < a.size() && i <= 5; ++i) in[i - 1] = a[i];
        const double goal = a[0] + in[0];
        double ramp = in[1] + in[2];
        const double delay = in[3] + in[4];
        if (delay < 0) {
            value = goal;
            return stop();
        }
        const double start = now + delay;
        if (0 > ramp) ramp = 0;
        size_t k = 0;
        for (; k < pending.size(); ++k) {
            const Seg &s = pending[k];
            if (s.start_time > start ||
                (s.start_time == start && (ramp == 0 || s.target_time > s.start_time)))
                break;
        }
        pending.resize(k);
        pending.push_back({ramp + start, start, goal});
        for (int i = 1; i < 5; ++i) in[i] = 0;
    }

    void block(double now, double m, int n, std::vector<double> &out_f, std::vector<double> &out_r) {
        double f = value, i = inc;
        double t = now - static_cast<double>(n) * m;
        for (int k = 0; k < n; ++k) {
            const double t_next = t + m;
            while (!pending.empty() && pending.front().start_time < t_next) {
                const Seg s = pending.front();
                if (t_next >= target_time) f = target;
                if (s.start_time >= s.target_time) {
                    f = s.target;
                    i = 0;
                } else {
                    const double rate = (s.target - f) / (s.target_time - s.start_time);
                    f = (t_next - s.start_time) * rate + f;
                    i = rate * m;
                }
                inc = i;
                target = s.target;
                target_time = s.target_time;
                pending.erase(pending.begin());
            }
            if (t_next >= target_time) {
                f = target;
                i = 0;
                inc = 0;
                target_time = 1e20;
            }
            if (pdtest::in_pd64()) {
                out_r.push_back(0.0);
                out_f.push_back(f);
            } else {
                const float ff = static_cast<float>(f);
                out_r.push_back(static_cast<float>(f - static_cast<double>(ff)));
                out_f.push_back(ff);
            }
            f = f + i;
            t = t_next;
        }
        value = f;
    }
};

// Recorded or expected samples, as the host's floats.
struct Line {
    std::vector<double> f, r;
};

// The expected recording of the first `samples` samples: the host's ticks of
// 64 samples at host_sr, the messages of each [delay] delivered before the
// first tick that ends after them, and one block per tick of 64 * mult
// samples at mult times the host rate (the once-per-tick rule); with
// every > 1, one block of every * 64 * mult samples at the ticks whose
// number (counted from 0) is a multiple of every. Ticks for which runs(tick)
// is false are not computed nor recorded, as in a subpatch switched off.
Line model(const std::vector<Sched> &sched, int host_sr, int samples, int mult = 1,
           bool (*runs)(int tick) = nullptr, int every = 1) {
    Reference ref;
    const double sr = static_cast<double>(host_sr) * mult;
    const double m = 1000.0 / sr;
    const int n = 64 * mult * every;
    const double tick = (pdtest::in_pd64() ? 64.0 / host_sr
                                            : static_cast<double>(64.0f / static_cast<float>(host_sr))) *
                        14112000.0;
    std::vector<std::pair<double, const std::string *>> due;  // (units, message)
    for (const auto &s : sched)
        for (const auto &msg : s.msgs)
            due.push_back({host_float(s.at) * kUnitsPerMs, &msg});
    size_t next = 0;
    double systime = 0;
    Line out;
    for (int k = 0; static_cast<int>(out.f.size()) < samples; ++k) {
        const double tick_end = systime + tick;
        while (next < due.size() && due[next].first < tick_end) {
            ref.message(due[next].first / kUnitsPerMs, *due[next].second);
            ++next;
        }
        systime = tick_end;
        if ((!runs || runs(k)) && k % every == 0) ref.block(systime / kUnitsPerMs, m, n, out.f, out.r);
    }
    out.f.resize(samples);
    out.r.resize(samples);
    return out;
}

// Feeds the schedule to object `o` of patch p (times in increasing order).
void feed(Patch &p, int o, const std::vector<Sched> &sched,
          std::string (*convert)(const std::string &) = nullptr) {
    for (const auto &s : sched) {
        std::string text;
        for (const auto &m : s.msgs) {
            if (!text.empty()) text += " \\, ";
            text += host_text(convert ? convert(m) : m);
        }
        const int msg = p.msg(text);
        if (s.at == 0) {
            p.connect(p.loadbang(), 0, msg, 0);
        } else {
            const int del = p.obj("delay " + pdtest::num(host_float(s.at)));
            p.connect(p.loadbang(), 0, del, 0);
            p.connect(del, 0, msg, 0);
        }
        p.connect(msg, 0, o, 0);
    }
}

// "target target-residual ramp ramp-residual delay delay-residual" as
// Pd's vline~ takes it: "target ramp delay".
std::string for_pd_vline(const std::string &m) {
    if (m == "stop") return m;
    std::vector<std::string> a;
    std::istringstream in(m);
    for (std::string s; in >> s;) a.push_back(s);
    std::string out = a[0];
    for (size_t i = 2; i < a.size(); i += 2) out += " " + a[i];
    return out;
}

// vline~~ with both outlets recorded, alone in the main patch.
Line record(const std::vector<Sched> &sched, int sr, int samples) {
    Patch p;
    const int v = p.obj("vline~~");
    feed(p, v, sched);
    p.connect(v, 0, p.sig_recorder("f", samples), 0);
    p.connect(v, 1, p.sig_recorder("r", samples), 0);
    pdtest::RunOptions o;
    o.dsp = true;
    o.sr = sr;
    o.ms = 1000.0 * samples / sr + 20;
    auto res = run(p, o);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    return {res.values64("f"), res.values64("r")};
}

void expect_line(const Line &actual, const Line &expected, const std::string &what) {
    EXPECT_TRUE(same_bits(actual.f, expected.f)) << what << " (float part)";
    EXPECT_TRUE(same_bits(actual.r, expected.r)) << what << " (residual)";
}

TEST(Vline, RampsFromMessagesAtAndBetweenBlockBoundaries) {
    const std::vector<Sched> sched = {
        {0, {"1 0 10 0 0 0"}},                    // at load: the first block's start
        {40.25, {"-2 0 7.5 0 3.3 0"}},            // between samples, delayed
        {70, {"0.100000001 -1.49011612e-09 0 0 0 0"}},  // a jump to the dp value of 0.1
        {100.5, {"16777216 1 20.25 0 0.75 0"}},   // ramp to 2^24 + 1
    };
    const int sr = 1000, samples = 192;
    const Line got = record(sched, sr, samples);
    expect_line(got, model(sched, sr, samples), "schedule");
    ASSERT_EQ(got.f.size(), static_cast<size_t>(samples));
    // Hand checks: the ramp lands exactly on 1 at its tenth sample and holds;
    // the delayed ramp has not started at sample 42 (ends at ~43 ms), lands
    // on -2; the jump and the dp target arrive exactly.
    EXPECT_GT(got.f[0], 0.09f);
    EXPECT_LT(got.f[8], 1.0f);
    for (int k = 9; k < 43; ++k) EXPECT_EQ(got.f[k], 1.0f) << k;
    EXPECT_LT(got.f[44], 1.0f);
    EXPECT_EQ(got.f[60], -2.0f);
    EXPECT_EQ(got.r[60], 0.0f);
    if (pdtest::in_pd64()) {
        // The pairs' sums in double, residual 0.
        EXPECT_EQ(got.f[71], 0.100000001 + -1.49011612e-09);
        EXPECT_EQ(got.r[71], 0.0);
        EXPECT_EQ(got.f[191], 16777217.0);
        EXPECT_EQ(got.r[191], 0.0);
    } else {
        EXPECT_EQ(got.f[71], 0.100000001f);
        EXPECT_EQ(got.r[71], -1.49011612e-09f);
        EXPECT_EQ(got.f[191], 16777216.0f);
        EXPECT_EQ(got.r[191], 1.0f);
    }
}

TEST(Vline, ExactTimesAtBlockBoundariesAndBetweenSamples) {
    // At 65536 Hz a tick is exactly 0.9765625 ms and a sample 1/65.536 ms,
    // so a message at 0.9765625 ms lies on a block boundary and one at
    // 1.5 ms between samples 32 and 33 of the second block.
    const std::vector<Sched> sched = {{0.9765625, {"1 0 0.25 0 0 0"}},
                                      {1.5, {"3 0 0 0 0.0078125 0"}}};
    const int sr = 65536, samples = 192;
    const Line got = record(sched, sr, samples);
    expect_line(got, model(sched, sr, samples), "schedule");
    ASSERT_EQ(got.f.size(), static_cast<size_t>(samples));
    const double m = 1000.0 / 65536;
    // Second block: sample j ends at 0.9765625 + (j + 1) m; the ramp rate is
    // 4 per ms, so the first sample is exactly 4 m and each next adds 4 m.
    for (int j = 0; j < 64; ++j) EXPECT_EQ(got.f[j], 0.0f);
    double f = 4 * m;
    for (int j = 0; j < 16; ++j, f += 4 * m) EXPECT_EQ(got.f[64 + j], static_cast<float>(f)) << j;
    EXPECT_EQ(got.f[64 + 16], 1.0f);  // 16 m = 0.244 ms, 17 m past 0.25
    // The jump at 1.5078125 ms enters at the first sample ending after it:
    // 1.5078125 = 0.9765625 + 34.8 m, so sample 34 of the second block.
    EXPECT_EQ(got.f[64 + 33], 1.0f);
    EXPECT_EQ(got.f[64 + 34], 3.0f);
}

// The same schedule for vline~~ and Pd's vline~ in subpatches of the given
// block~ arguments; returns the recordings f<i>, r<i>, pd<i>.
pdtest::Result blocks(const std::vector<Sched> &sched, const std::vector<std::string> &block_args,
                      int samples, int sr) {
    Patch p;
    for (size_t i = 0; i < block_args.size(); ++i) {
        Patch sub;
        sub.obj("block~ " + block_args[i]);
        const int v = sub.obj("vline~~");
        const int pv = sub.obj("vline~");
        feed(sub, v, sched);
        feed(sub, pv, sched, for_pd_vline);
        const std::string k = std::to_string(i);
        sub.connect(v, 0, p.sig_recorder_in(sub, "f" + k, samples), 0);
        sub.connect(v, 1, p.sig_recorder_in(sub, "r" + k, samples), 0);
        sub.connect(pv, 0, p.sig_recorder_in(sub, "pd" + k, samples), 0);
        p.subpatch("b" + k, sub);
    }
    pdtest::RunOptions o;
    o.dsp = true;
    o.sr = sr;
    o.ms = 400;
    auto res = run(p, o);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    return res;
}

const std::vector<Sched> kFloatSchedule = {
    // All before the first tick's DSP (it ends at ~64.000003 ms):
    {0, {"0.5 0 0 0 0 0", "1 0 10 0 2.25 0"}},  // jump, then a ramp between samples
    {20.5, {"-0.25 0 30 0 0 0"}},               // ramp from the landed 1
    {30.75, {"2 0 40.5 0 0.125 0"}},            // interrupts the ramp to -0.25
    {64, {"3 0 0 0 0 0"}},                      // at the first tick's last sample
    // Before the second and third ticks:
    {100.375, {"1 0 17 0 0 0", "stop"}},        // a ramp cancelled at once
    {110, {"-1 0 33 0 0 0"}},                   // lands in the third tick
};

TEST(Vline, SubBlocksGiveTheBlock64SamplesAndMatchPdsVline) {
    const int samples = 256, sr = 1000;
    auto res = blocks(kFloatSchedule, {"64", "16", "1"}, samples, sr);
    const Line ref = model(kFloatSchedule, sr, samples);
    for (int i = 0; i < 3; ++i) {
        const std::string k = std::to_string(i);
        expect_line({res.values64("f" + k), res.values64("r" + k)}, ref, "block " + k);
        // Pd's vline~ keeps its running time across sub-blocks too; with
        // float targets its output is the line's float part.
        EXPECT_TRUE(same_bits(res.values64("pd" + k), ref.f)) << "Pd's vline~, block " << k;
    }
    // The reference moves: the schedule is not trivially constant.
    EXPECT_NE(ref.f[5], ref.f[40]);
    EXPECT_NE(ref.f[120], ref.f[130]);
}

TEST(Vline, OverlappedAndUpsampledSubBlocksRunOnTheTick) {
    // Twice the host rate, 128 samples per tick: as one block of 128 per
    // tick (upsampled), as two overlapped blocks of 64, and as eight
    // upsampled blocks of 16; every one follows the line's own time.
    const int samples = 512, sr = 1000;
    auto res = blocks(kFloatSchedule, {"128 1 2", "64 2", "16 1 2"}, samples, sr);
    const Line ref = model(kFloatSchedule, sr, samples, 2);
    for (int i = 0; i < 3; ++i) {
        const std::string k = std::to_string(i);
        expect_line({res.values64("f" + k), res.values64("r" + k)}, ref, "block~ " + k);
    }
    // Pd's own vline~ agrees where the block runs once per tick.
    EXPECT_TRUE(same_bits(res.values64("pd0"), ref.f));
}

TEST(Vline, BlocksOfATickOrMoreStartAtNowMinusTheBlock) {
    // block~ 128 runs every other tick (from the first one); 128 2 and
    // 256 4 run once per tick at twice and four times the host rate.
    const int samples = 384, sr = 1000;
    auto res = blocks(kFloatSchedule, {"128", "128 2", "256 4"}, samples, sr);
    const Line refs[] = {model(kFloatSchedule, sr, samples, 1, nullptr, 2),
                         model(kFloatSchedule, sr, samples, 2),
                         model(kFloatSchedule, sr, samples, 4)};
    for (int i = 0; i < 3; ++i) {
        const std::string k = std::to_string(i);
        expect_line({res.values64("f" + k), res.values64("r" + k)}, refs[i], "block~ " + k);
        EXPECT_TRUE(same_bits(res.values64("pd" + k), refs[i].f)) << "Pd's vline~, block~ " << k;
    }
}

TEST(Vline, JumpThenRampVersusRampThenJumpAtTheSameTime) {
    const std::vector<Sched> jump_ramp = {{30.5, {"4 0 0 0 0 0", "8 0 20 0 0 0"}}};
    const std::vector<Sched> ramp_jump = {{30.5, {"8 0 20 0 0 0", "4 0 0 0 0 0"}}};
    const Line a = record(jump_ramp, 1000, 128), b = record(ramp_jump, 1000, 128);
    expect_line(a, model(jump_ramp, 1000, 128), "jump then ramp");
    expect_line(b, model(ramp_jump, 1000, 128), "ramp then jump");
    ASSERT_EQ(a.f.size(), 128u);
    ASSERT_EQ(b.f.size(), 128u);
    // Sample 30 ends at ~31 ms: jump to 4 and ramp 0.2 per ms from 30.5.
    EXPECT_EQ(a.f[29], 0.0f);
    EXPECT_NEAR(a.f[30], 4.1f, 1e-5);
    EXPECT_EQ(a.f[51], 8.0f);
    for (int k = 30; k < 128; ++k) EXPECT_EQ(b.f[k], 4.0f) << k;
}

// At 1000 Hz Pd's tick lasts 64 / 1000.f s, a little over 64 ms, so sample
// k ends just after k + 1 ms and takes a message due at k + 1 ms; Pd64's
// tick is 64 ms to the double, sample k ends at k + 1 ms exactly and the
// message enters at the next sample. The sample that takes a message due at
// a whole millisecond ms:
int sample_taking(int ms) { return pdtest::in_pd64() ? ms : ms - 1; }

TEST(Vline, LaterMessageWithShorterDelayCancelsThePendingSegment) {
    const std::vector<Sched> sched = {{10, {"5 0 0 0 50 0", "7 0 0 0 20 0"}}};
    const Line got = record(sched, 1000, 128);
    expect_line(got, model(sched, 1000, 128), "cancel");
    ASSERT_EQ(got.f.size(), 128u);
    EXPECT_EQ(got.f[sample_taking(30) - 1], 0.0f);
    EXPECT_EQ(got.f[sample_taking(30)], 7.0f);
    for (int k = 0; k < 128; ++k) EXPECT_NE(got.f[k], 5.0f) << k;
    EXPECT_EQ(got.f[127], 7.0f);
}

TEST(Vline, StopFreezesAndNegativeDelayJumps) {
    // Messages act before the DSP of the first tick that ends after them:
    // "stop" at 100.5 ms freezes the line at the value it has when the
    // second tick (64 to 128 ms) starts.
    const std::vector<Sched> sched = {
        {0, {"100 0 100 0 0 0"}},
        {100.5, {"stop"}},
        {130, {"9 0 0 0 100 0", "-3 0.5 0 0 -1 0"}},  // pending cancelled, jump to -2.5
        {200, {"6 0 0 0 0 0"}},                       // the residual was reset to 0
    };
    const Line got = record(sched, 1000, 256);
    expect_line(got, model(sched, 1000, 256), "stop");
    ASSERT_EQ(got.f.size(), 256u);
    EXPECT_GT(got.f[64], got.f[63]);
    for (int k = 65; k < 128; ++k) EXPECT_EQ(got.f[k], got.f[64]) << k;
    EXPECT_GT(got.f[64], 64.0f);
    EXPECT_LT(got.f[64], 66.0f);
    EXPECT_EQ(got.f[128], -2.5f);
    EXPECT_EQ(got.f[sample_taking(200) - 1], -2.5f);
    EXPECT_EQ(got.f[sample_taking(200)], 6.0f);
    EXPECT_EQ(got.r[sample_taking(200)], 0.0f);
    EXPECT_EQ(got.f[255], 6.0f);  // the delayed 9 (due at 230) never comes
}

TEST(Vline, LineAndPendingSegmentsSurviveAChainRebuild) {
    // A ramp running and a jump pending when the chain is rebuilt (dsp 0,
    // dsp 1 in one instant) go on as if nothing happened.
    const std::vector<Sched> sched = {{0, {"50 0 150 0 0 0", "-7 0 0 0 170.5 0"}}};
    Patch p;
    const int v = p.obj("vline~~");
    feed(p, v, sched);
    const int d = p.obj("delay 100.5"), rebuild = p.msg("\\; pd dsp 0 \\; pd dsp 1");
    p.connect(p.loadbang(), 0, d, 0);
    p.connect(d, 0, rebuild, 0);
    p.connect(v, 0, p.sig_recorder("f", 256), 0);
    p.connect(v, 1, p.sig_recorder("r", 256), 0);
    pdtest::RunOptions o;
    o.dsp = true;
    o.sr = 1000;
    o.ms = 300;
    auto r = run(p, o);
    expect_line({r.values64("f"), r.values64("r")}, model(sched, 1000, 256), "rebuild");
    const auto f = r.values64("f");
    ASSERT_EQ(f.size(), 256u);
    EXPECT_EQ(f[149], 50.0f);
    EXPECT_EQ(f[170], -7.0f);
}

TEST(Vline, InletsAndTheirResetRules) {
    // Separate inlets: residual 0.25 and ramp 4 with delay 2; a second float
    // with no new ramp or delay is a jump that keeps the residual.
    Patch p;
    const int v = p.obj("vline~~");
    const int t = p.obj("t b b b b");
    p.connect(p.loadbang(), 0, t, 0);
    const int res = p.msg("0.25"), ramp = p.msg("4"), delay = p.msg("2"), go = p.msg("1");
    p.connect(t, 3, res, 0);
    p.connect(t, 2, ramp, 0);
    p.connect(t, 1, delay, 0);
    p.connect(t, 0, go, 0);
    p.connect(res, 0, v, 1);
    p.connect(ramp, 0, v, 2);
    p.connect(delay, 0, v, 4);
    p.connect(go, 0, v, 0);
    const int later = p.obj("delay 20.5"), again = p.msg("16777216");
    p.connect(p.loadbang(), 0, later, 0);
    p.connect(later, 0, again, 0);
    p.connect(again, 0, v, 0);
    const int rf = p.sig_recorder("f", 64), rr = p.sig_recorder("r", 64);
    p.connect(v, 0, rf, 0);
    p.connect(v, 1, rr, 0);
    pdtest::RunOptions o;
    o.dsp = true;
    o.sr = 1000;
    o.ms = 100;
    auto r = run(p, o);
    const std::vector<Sched> sched = {{0, {"1 0.25 4 0 2 0"}}, {20.5, {"16777216"}}};
    expect_line({r.values64("f"), r.values64("r")}, model(sched, 1000, 64), "inlets");
    const auto f = r.values64("f"), rs = r.values64("r");
    ASSERT_EQ(f.size(), 64u);
    EXPECT_EQ(f[6], 1.25f);  // landed at ~6 ms
    if (pdtest::in_pd64()) {
        EXPECT_EQ(f[21], 16777216.25);  // the pair's sum, residual 0
        EXPECT_EQ(rs[21], 0.0);
    } else {
        EXPECT_EQ(f[21], 16777216.0f);
        EXPECT_EQ(rs[21], 0.25f);
    }
}

TEST(Vline, HasSixInletsTwoSignalOutletsAndNoSignalInlet) {
    Patch p;
    const int v = p.obj("vline~~");
    const int sig = p.obj("sig~ 1");
    const int f = p.obj("f");
    const int m = p.msg("1");
    p.connect(m, 0, v, 5);    // the sixth inlet exists
    p.connect(m, 0, v, 6);    // no seventh
    p.connect(v, 1, p.obj("print~"), 0);  // second signal outlet
    p.connect(v, 2, f, 0);    // no third outlet
    p.connect(sig, 0, v, 0);  // no signal inlet: refused when the chain is built
    pdtest::RunOptions o;
    o.dsp = true;
    auto r = run(p, o);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_EQ(r.grep("connection failed").size(), 2u) << r.console;
    EXPECT_TRUE(r.has("audio signal outlet connected to nonsignal inlet")) << r.console;
}

TEST(Vline, ManyObjectsWithPendingSegmentsAreCreatedAndDeleted) {
    // Rounds of 40 objects made in a subpatch while DSP runs, each fed
    // segments that start, cancel one another and stay pending, then the
    // subpatch is cleared; the last round is freed when the patch closes.
    Patch p;
    p.subpatch("dyn", Patch());
    const int make = p.obj("until");
    const int count = p.obj("f"), inc = p.obj("+ 1");
    p.connect(count, 0, inc, 0);
    p.connect(inc, 0, count, 1);
    const int obj = p.msg("\\; pd-dyn obj 10 10 vline~~ \\; pd-dyn connect 0 0 \\$1 0");
    p.connect(make, 0, count, 0);
    p.connect(inc, 0, obj, 0);
    const int round = p.obj("t b b b b");
    const int clear = p.msg("\\; pd-dyn clear \\; pd-dyn obj 10 10 r sched");
    const int n = p.msg("40");
    const int reset = p.msg("0");
    p.connect(round, 3, clear, 0);
    p.connect(round, 2, reset, 0);
    p.connect(reset, 0, count, 1);
    p.connect(round, 1, n, 0);
    p.connect(n, 0, make, 0);
    const int sched = p.msg(
        "\\; sched 1 0 5 0 3 0 \\; sched 2 0 0 0 500 0 \\; sched 3 0 7 0 200 0 \\; sched 4 0 "
        "0 0 100 0 \\; sched 5 0 2 0 2.5 0 \\; sched 6 0 30 0 1000 0 \\; sched stop \\; sched 7 "
        "0 0 0 700 0 \\; sched 8 0 1 0 900 0");
    p.connect(round, 0, sched, 0);
    const int m1 = p.msg("\\; sched -1 0 0 0 -1 0 \\; sched 9 0 0 0 300 0 \\; sched 10 0 4 0 600 0");
    p.connect(p.loadbang(), 0, round, 0);
    for (const char *at : {"30.5", "65", "130"}) {
        const int d = p.obj(std::string("delay ") + at);
        p.connect(p.loadbang(), 0, d, 0);
        p.connect(d, 0, round, 0);
        p.connect(d, 0, m1, 0);
    }
    pdtest::RunOptions o;
    o.dsp = true;
    o.sr = 1000;
    o.ms = 200;
    auto r = run(p, o);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_FALSE(r.has("connection failed")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

}  // namespace

namespace {

// Switched subpatches, on from load and off from 100.5 ms (before the tick that ends at
// 128 ms) to 200.5 ms, so ticks 1 and 2 (counted from 0) are not computed;
// a chain rebuild at 300.5 ms.
bool runs_outside_the_switched_off_ticks(int tick) { return tick != 1 && tick != 2; }

TEST(Vline, SubBlocksAcrossSwitchOffAndRebuildGiveTheBlock64Samples) {
    const std::vector<Sched> sched = {
        {0, {"100 0 300 0 10.5 0"}},                     // runs across the gap
        {150.25, {"-20 0 0 0 30 0", "40 0 50 0 60 0"}},  // due while switched off
        {290.75, {"7 0 20 0 0 0"}},  // runs across the rebuild
    };
    const int samples = 320, sr = 1000;
    Patch p;
    const std::vector<std::string> sizes = {"64", "16", "1"};
    for (size_t i = 0; i < sizes.size(); ++i) {
        Patch sub;
        const int sw = sub.obj("switch~ " + sizes[i]);
        sub.connect(sub.obj("r qsw"), 0, sw, 0);
        const int v = sub.obj("vline~~");
        const int pv = sub.obj("vline~");
        feed(sub, v, sched);
        feed(sub, pv, sched, for_pd_vline);
        const std::string k = std::to_string(i);
        sub.connect(v, 0, p.sig_recorder_in(sub, "f" + k, samples), 0);
        sub.connect(v, 1, p.sig_recorder_in(sub, "r" + k, samples), 0);
        sub.connect(pv, 0, p.sig_recorder_in(sub, "pd" + k, samples), 0);
        p.subpatch("s" + k, sub);
    }
    const int on = p.msg("\\; qsw 1");  // a switch~ starts switched off
    p.connect(p.loadbang(), 0, on, 0);
    const char *events[][2] = {{"100.5", "\\; qsw 0"}, {"200.5", "\\; qsw 1"},
                               {"300.5", "\\; pd dsp 0 \\; pd dsp 1"}};
    for (const auto &e : events) {
        const int d = p.obj(std::string("delay ") + e[0]);
        const int m = p.msg(e[1]);
        p.connect(p.loadbang(), 0, d, 0);
        p.connect(d, 0, m, 0);
    }
    pdtest::RunOptions o;
    o.dsp = true;
    o.sr = sr;
    o.ms = 470;
    auto res = run(p, o);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    const Line ref = model(sched, sr, samples, 1, runs_outside_the_switched_off_ticks);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string k = std::to_string(i);
        expect_line({res.values64("f" + k), res.values64("r" + k)}, ref, "switch~ " + sizes[i]);
        EXPECT_TRUE(same_bits(res.values64("pd" + k), ref.f)) << "Pd's vline~, switch~ " << sizes[i];
    }
    // The jump due at 180.25 ms, while switched off, arrives at the first
    // sample after switching on (the tick from 192 to 256 ms, recorded
    // from sample 64), and the ramp from 210.25 ms follows.
    ASSERT_EQ(ref.f.size(), static_cast<size_t>(samples));
    EXPECT_LT(ref.f[63], 100.0f);
    EXPECT_EQ(ref.f[64], -20.0f);
    EXPECT_GT(ref.f[83], -20.0f);
}

}  // namespace

namespace {

TEST(Vline, NotANumberDelayHoldsTheQueueUntilANegativeDelay) {
    // 1e39 reads as an infinite float, so delay = inf + -inf is NaN.
    const std::vector<Sched> sched = {
        {0, {"5 0 0 0 1e39 -1e39"}},    // never starts
        {10, {"6 0 0 0 0 0"}},          // queued behind it: never starts either
        {70, {"-3 0 0 0 -1 0"}},        // clears the list, jumps
        {80.5, {"2 0 10 0 0 0"}},       // the line works again
        {150, {"9 0 0 0 1e39 -1e39", "4 0 0 0 0 0"}},  // pending when the patch closes
    };
    const Line got = record(sched, 1000, 192);
    expect_line(got, model(sched, 1000, 192), "NaN delay");
    ASSERT_EQ(got.f.size(), 192u);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(got.f[k], 0.0f) << k;
    EXPECT_EQ(got.f[64], -3.0f);
    EXPECT_EQ(got.f[79], -3.0f);  // sample 80 ends after 80.5 ms
    EXPECT_GT(got.f[80], -3.0f);
    for (int k = 90; k < 192; ++k) EXPECT_EQ(got.f[k], 2.0f) << k;
}

}  // namespace
