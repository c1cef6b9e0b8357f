// timer__, delay__, metro__, sig~~ and snapshot~~ in the real Pd: beside
// Pd's [timer], [delay], [metro], [sig~] and [snapshot~] in the same patch,
// where those are exact; over ten hours of logical time, where they are not;
// and on the times Pd's own objects cannot take (NaN stops every clock of
// Pd behind it).
//
// Every bang is stamped by a vanilla [timer] made at load, so the stamps of
// a vanilla object and of its dp counterpart come from the same measuring
// device and must be the same bits.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::num;
using pdtest::Patch;
using pdtest::run;
using pdtest::RunOptions;
using pdtest::same_bits;

namespace {

// The message box `text` sent at `ms` after load (from a [delay ms] started
// at load); a "$1" in it is given `value`: "inf", "-inf" or "nan", computed
// when the patch runs. Returns the box.
int at(Patch &p, double ms, const std::string &text, const std::string &value = "") {
    const int d = p.obj("delay " + num(static_cast<float>(ms)));
    p.connect(p.loadbang(), 0, d, 0);
    const int box = p.msg(text);
    if (value.empty()) {
        p.connect(d, 0, box, 0);
        return box;
    }
    // 1e38 * 1e38 overflows in Pd's floats; Pd64's doubles need another
    // 1e300 (which Pd reads as inf, so the product stays inf there).
    const int big = p.msg(value == "-inf" ? "-1e+38" : "1e+38");
    const int sq0 = p.obj("* 1e+38");
    const int sq = p.obj("* 1e+300");
    p.connect(d, 0, big, 0);
    p.connect(big, 0, sq0, 0);
    p.connect(sq0, 0, sq, 0);
    if (value == "nan") {
        const int z = p.obj("* 0");
        p.connect(sq, 0, z, 0);
        p.connect(z, 0, box, 0);
    } else {
        p.connect(sq, 0, box, 0);
    }
    return box;
}

// Stamps each bang of outlet 0 of `src` with a vanilla [timer] made at load,
// into the message recorder `name`.
void stamp(Patch &p, int src, const std::string &name, int capacity = 256) {
    const int timer = p.obj("timer");
    const int t = p.obj("t b");
    p.connect(src, 0, t, 0);
    p.connect(t, 0, timer, 1);
    p.connect(timer, 0, p.recorder(name, capacity), 0);
}

// One message of a case: its text for the vanilla object and the inlet it
// goes to, and the same for the dp object ("" sends nothing to that one).
struct Msg {
    double at;
    std::string vanilla;
    int vanilla_inlet;
    std::string ours;
    int our_inlet;
    std::string value = "";  // for a "$1" in the texts
};

Msg both(double ms, const std::string &text, int inlet = 0, const std::string &value = "") {
    return {ms, text, inlet, text, inlet, value};
}

struct Case {
    std::string vanilla, ours;
    std::vector<Msg> msgs;
};

// Pd's [delay] and [metro] beside delay__ and metro__, on times that floats
// hold exactly: the same bangs at the same logical times.
TEST(Time, DelayAndMetroBangWhenPdsObjectsDo) {
    const std::vector<Case> cases = {
        {"delay 100", "delay__ 100", {both(0, "bang")}},
        {"delay 10.5", "delay__ 10 0.5", {both(0, "bang")}},
        {"delay 10.5", "del__ 10.5", {both(0, "bang")}},
        {"del 7", "delay'' 7", {both(0, "bang")}},
        {"delay 100 2", "del'' 100 0 2", {both(0, "bang")}},  // no unit: 1 ms
        {"delay 1 1 sec", "delay__ 1 1 sec", {both(0, "bang")}},
        {"delay 1 1 sec", "delay__ 1 0 1 sec", {both(0, "bang")}},
        {"delay 64 1 samp", "delay__ 64 0 1 samp", {both(0, "bang")}},
        {"delay 3 100 msec", "delay__ 3 0 100 msec", {both(0, "bang")}},
        {"delay 1 2 persec", "delay__ 1 0 2 persec", {both(0, "bang")}},
        {"delay 4 0 sec", "delay__ 4 0 0 sec", {both(0, "bang")}},  // tempo 0: unchanged
        {"delay 1000", "delay__ 1000", {both(0, "bang"), both(250, "tempo 2 msec")}},
        {"delay 1000", "delay__ 1000", {both(0, "bang"), both(250, "tempo 1 msec")}},
        {"delay 0.5", "delay__ 0.5", {both(0, "tempo 0 sec"), both(1, "bang")}},
        {"delay 5", "delay__ 5", {both(0, "tempo \\$1 persec", 0, "inf"), both(1, "bang")}},
        {"delay 20", "delay__ 20", {both(0, "tempo 1 foo"), both(1, "bang")}},
        {"delay -3", "delay__ -3", {both(7, "bang")}},
        {"delay", "delay__", {both(7, "\\$1", 0, "-inf")}},
        {"delay 0", "delay__", {both(7, "bang")}},
        {"delay", "delay__", {both(7, "5")}},
        {"delay 10", "delay__ 10", {both(0, "bang"), both(5, "bang")}},
        {"delay 10", "delay__ 10", {both(0, "bang"), both(5, "stop"), both(20, "bang")}},
        {"delay 10", "delay__ 10", {{2, "20.5", 1, "20", 2}, {2, "", 0, "0.5", 3}, both(3, "bang")}},
        {"delay 10", "delay__ 10", {{2, "", 0, "0.25", 1}, {4, "30.25", 0, "30", 0}}},
        {"delay 10", "delay__ 10", {{1, "3.5", 0, "list 3 0.5", 0}}},
        {"metro 10", "metro__ 10", {both(0, "bang"), both(95, "stop")}},
        {"metro 10", "metro'' 10", {both(0, "1"), both(47, "0")}},
        {"metro 0", "metro__ 0", {both(0, "bang"), both(3.5, "stop")}},
        {"metro -5", "metro__ -5", {both(0, "bang"), both(3.5, "stop")}},
        {"metro", "metro__", {{0, "\\$1", 1, "\\$1", 1, "-inf"}, both(0, "bang"), both(3.5, "stop")}},
        {"metro 10", "metro__ 10", {both(0, "bang"), both(15, "tempo 2 msec"), both(90, "stop")}},
        {"metro 10", "metro__ 10", {both(0, "bang"), both(15, "30", 1), both(90, "stop")}},
        {"metro 10", "metro__ 10", {both(0, "bang"), both(15, "7", 1), both(15.5, "tempo 3 msec"),
                                    both(90, "stop")}},
        {"metro 10", "metro__ 9", {{0, "", 0, "1", 2}, both(0, "bang"), both(44, "stop")}},
        {"metro 64 1 samp", "metro__ 64 0 1 samp", {both(0, "bang"), both(5, "stop")}},
        {"metro 1 25 msec", "metro__ 1 25 msec", {both(0, "bang"), both(90, "stop")}},
        {"metro 20", "metro__ 20", {both(1, "2"), both(45, "0")}},
        {"metro 20", "metro__ 20", {both(1, "bang"), both(13, "bang"), both(60, "stop")}},
        {"metro 10", "metro__ 10", {both(0, "bang"), both(30, "stop"), both(31.5, "bang"),
                                    both(62, "stop")}},
    };
    Patch p;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const int v = p.obj(c.vanilla);
        const int o = p.obj(c.ours);
        stamp(p, v, "v" + std::to_string(i));
        stamp(p, o, "o" + std::to_string(i));
        for (const Msg &m : c.msgs) {
            if (!m.vanilla.empty()) p.connect(at(p, m.at, m.vanilla, m.value), 0, v, m.vanilla_inlet);
            if (!m.ours.empty()) p.connect(at(p, m.at, m.ours, m.value), 0, o, m.our_inlet);
        }
    }
    // A metro that stops itself from its own third bang, and one that
    // starts again from its second.
    for (const char *name : {"metro 5", "metro__ 5"}) {
        const int m = p.obj(name);
        const int count = p.obj("f"), next = p.obj("+ 1"), sel = p.obj("sel 3 2");
        p.connect(m, 0, count, 0);
        p.connect(count, 0, next, 0);
        p.connect(next, 0, count, 1);
        p.connect(next, 0, sel, 0);
        const int stop = p.msg("stop"), again = p.msg("bang");
        p.connect(sel, 0, stop, 0);
        p.connect(stop, 0, m, 0);
        p.connect(sel, 1, again, 0);
        p.connect(again, 0, m, 0);
        p.connect(p.loadbang(), 0, m, 0);
        stamp(p, m, std::string(name).find("__") == std::string::npos ? "vself" : "oself");
    }
    RunOptions opt;
    opt.ms = 1800;
    auto r = run(p, opt);
    for (size_t i = 0; i < cases.size(); ++i) {
        // The logical times, exactly as the host's floats hold them.
        const auto v = r.values64("v" + std::to_string(i));
        EXPECT_FALSE(v.empty()) << "[" << cases[i].vanilla << "] never banged";
        EXPECT_TRUE(same_bits(r.values64("o" + std::to_string(i)), v))
            << "[" << cases[i].vanilla << "] and [" << cases[i].ours << "]";
    }
    EXPECT_EQ(r.values("v0"), std::vector<float>{100.f});
    EXPECT_EQ(r.values("v11"), std::vector<float>{1750.f});
    EXPECT_TRUE(same_bits(r.values("oself"), r.values("vself")));
    // Ticks at 0 and 5, the restart's tick at 5, which stops it.
    EXPECT_EQ(r.values("vself"), (std::vector<float>{0.f, 5.f, 5.f}));
    // The same reports as Pd's objects, once from each.
    EXPECT_EQ(r.grep("tempo setting needs time unit ('sec', 'samp', 'permin', etc.").size(), 2u)
        << r.console;
    EXPECT_EQ(r.grep("foo: unknown time unit").size(), 2u) << r.console;
}

// [timer] beside timer__, on times floats hold: the float part is what
// [timer] sends, and the residual 0; a tempo change keeps the time counted
// so far in the old unit.
TEST(Time, TimerReportsWhatPdsTimerDoesAsAPair) {
    const std::vector<std::pair<std::string, std::string>> timers = {
        {"timer", "timer__"}, {"timer 2 sec", "timer'' 2 sec"}, {"timer 1 samp", "timer__ 1 samp"},
        {"timer 4 persec", "timer__ 4 persec"}, {"timer 3 foo", "timer__ 3 foo"}};
    // (ms, message, inlet)
    const std::vector<Msg> msgs = {both(7, "bang", 1),   both(13.5, "bang", 1),
                                   both(20, "bang", 0),  both(30, "bang", 1),
                                   both(40, "tempo 1 sec", 0), both(100, "bang", 1),
                                   both(101, "tempo \\$1 persec", 0, "inf"), both(102, "bang", 1),
                                   both(103, "tempo \\$1 msec", 0, "nan"), both(104, "bang", 1),
                                   both(105, "tempo -1 permin", 0), both(105, "bang", 0),
                                   both(150, "bang", 1)};
    Patch p;
    for (size_t i = 0; i < timers.size(); ++i) {
        const int v = p.obj(timers[i].first);
        const int o = p.obj(timers[i].second);
        p.connect(v, 0, p.recorder("v" + std::to_string(i)), 0);
        p.connect(o, 0, p.recorder("f" + std::to_string(i)), 0);
        p.connect(o, 1, p.recorder("r" + std::to_string(i)), 0);
        for (const Msg &m : msgs) {
            p.connect(at(p, m.at, m.vanilla, m.value), 0, v, m.vanilla_inlet);
            p.connect(at(p, m.at, m.ours, m.value), 0, o, m.our_inlet);
        }
    }
    // A float is no bang for the right inlet, as in [timer].
    const int o = p.obj("timer__");
    p.connect(at(p, 1, "5"), 0, o, 1);
    RunOptions opt;
    opt.ms = 200;
    auto r = run(p, opt);
    for (size_t i = 0; i < timers.size(); ++i) {
        const auto v = r.values64("v" + std::to_string(i));
        ASSERT_EQ(v.size(), 7u) << timers[i].first;
        EXPECT_TRUE(same_bits(r.values64("f" + std::to_string(i)), v)) << timers[i].second;
    }
    // timer__ in ms: each pair recombines to the elapsed time in double.
    const std::vector<double> exact = {7, 13.5, 10, 20.06, INFINITY, NAN, 45.0 / 60000};
    const auto f = r.values64("f0"), res = r.values64("r0");
    ASSERT_EQ(f.size(), exact.size());
    ASSERT_EQ(res.size(), exact.size());
    for (size_t k = 0; k < exact.size(); ++k) {
        const double got = f[k] + res[k];
        if (std::isfinite(exact[k])) {
            EXPECT_NEAR(got, exact[k], 1e-12 * exact[k]) << k;
            if (pdtest::in_pd64()) {
                EXPECT_EQ(res[k], 0.0) << k;  // (d, 0)
            }
        } else if (pdtest::in_pd64()) {
            // Pd64: the float part is infinity or NaN itself, residual 0.
            EXPECT_TRUE(exact[k] == f[k] || (std::isnan(exact[k]) && std::isnan(f[k]))) << k;
            EXPECT_EQ(res[k], 0.0) << k;
        } else {
            EXPECT_TRUE(std::isnan(res[k])) << k;  // infinity and NaN split with a NaN residual
        }
    }
    // [timer]: 7, 13.5, 10, then 20 ms in ms plus 0.06 s, infinity, NaN, and
    // 45 ms in minutes; in Pd64 the doubles, which timer__'s float parts
    // equal (checked above).
    if (!pdtest::in_pd64()) {
        EXPECT_TRUE(same_bits(r.values("v0"), {7.f, 13.5f, 10.f, static_cast<float>(20.06), INFINITY,
                                               NAN, static_cast<float>(45.0 / 60000)}));
    }
    EXPECT_EQ(r.grep("inlet: expected 'bang' but got 'float'").size(), 1u) << r.console;
    EXPECT_EQ(r.grep("foo: unknown time unit").size(), 2u) << r.console;
}

// Where Pd's own objects would stop every clock of Pd (a NaN time), the dp
// objects never fire and the other clocks run on; a period below one unit
// of logical time is one unit; an infinite time never fires, except a delay
// of 0, which fires at once in any tempo.
TEST(Time, UnsafeTimesNeverStopPdsClocks) {
    Patch p;
    struct Case {
        std::string object;
        std::vector<Msg> msgs;
    };
    const std::vector<Case> cases = {
        {"delay__", {both(1, "\\$1", 0, "nan")}},
        {"delay__ 5", {both(1, "\\$1", 1, "nan"), both(2, "bang")}},
        {"delay__ 5", {both(1, "\\$1", 0, "inf")}},
        {"delay__ 5", {both(1, "tempo \\$1 msec", 0, "inf"), both(2, "bang")}},
        {"delay__ 0", {both(1, "tempo \\$1 msec", 0, "inf"), both(2, "bang")}},
        {"delay__ 5", {both(1, "tempo \\$1 msec", 0, "nan"), both(2, "bang")}},
        {"delay__ 10", {both(1, "bang"), both(2, "tempo \\$1 msec", 0, "nan"),
                        both(3, "tempo 1 msec")}},
        {"metro__", {both(1, "\\$1", 1, "nan"), both(2, "bang")}},
        {"metro__", {both(1, "\\$1", 1, "inf"), both(2, "bang")}},
        {"metro__ 5", {both(1, "bang"), both(2, "tempo \\$1 sec", 0, "nan")}},
        {"delay__ 1e+38 1e+38", {both(1, "bang")}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const int o = p.obj(cases[i].object);
        stamp(p, o, "o" + std::to_string(i));
        for (const Msg &m : cases[i].msgs) p.connect(at(p, m.at, m.ours, m.value), 0, o, m.our_inlet);
    }
    // A vanilla [delay 20] started at load fires all the same.
    const int d = p.obj("delay 20");
    p.connect(p.loadbang(), 0, d, 0);
    stamp(p, d, "vanilla");
    // The period (0, 1e-30) is one unit: 14112 ticks in the first ms.
    const int m = p.obj("metro__ 0 1e-30");
    const int count = p.obj("f"), next = p.obj("+ 1"), held = p.obj("f");
    p.connect(m, 0, count, 0);
    p.connect(count, 0, next, 0);
    p.connect(next, 0, count, 1);
    p.connect(next, 0, held, 1);
    p.connect(p.loadbang(), 0, m, 0);
    p.connect(at(p, 1, "stop"), 0, m, 0);
    p.connect(at(p, 2, "bang"), 0, held, 0);
    p.connect(held, 0, p.recorder("ticks"), 0);
    RunOptions opt;
    opt.ms = 50;
    auto r = run(p, opt);
    const std::vector<std::vector<float>> expected = {
        {}, {}, {}, {}, {2.f}, {}, {}, {2.f}, {2.f}, {1.f}, {},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(r.values("o" + std::to_string(i)), expected[i]) << cases[i].object << " " << i;
    EXPECT_EQ(r.values("vanilla"), std::vector<float>{20.f});
    EXPECT_EQ(r.values("ticks"), std::vector<float>{14112.f});
}

// Over long logical times, where Pd's float times are not exact: after ten
// hours timer__ still tells the fraction of a millisecond that [timer]
// rounds away; metro__ with the period 1000/3 ms as a dp pair from [/__ 3]
// ticks for the 10800th time within a microsecond of an hour after its
// start, where [metro 333.333] has drifted by milliseconds; delay__ fires ten
// hours and a fraction of a millisecond after it starts.
TEST(Time, LongTimesStayExact) {
    Patch p;
    // Ten hours, then 1.875 ms and 3.3 ms (a float near it) more, measured
    // by vanilla [delay]s started one after the other.
    const int timer = p.obj("timer"), dp_timer = p.obj("timer__");
    p.connect(timer, 0, p.recorder("timer"), 0);
    p.connect(dp_timer, 0, p.recorder("timer_f"), 0);
    p.connect(dp_timer, 1, p.recorder("timer_r"), 0);
    const int hours = p.obj("delay 36000000");
    p.connect(p.loadbang(), 0, hours, 0);
    for (const char *more : {"delay 1.875", "delay 3.3"}) {
        const int d = p.obj(more);
        p.connect(hours, 0, d, 0);
        const int t = p.obj("t b b");
        p.connect(d, 0, t, 0);
        p.connect(t, 0, timer, 1);
        p.connect(t, 1, dp_timer, 1);
    }
    // delay__ of ten hours and 1.875 ms, stamped by another timer__.
    const int long_delay = p.obj("delay__ 36000000 1.875");
    p.connect(p.loadbang(), 0, long_delay, 0);
    const int delay_timer = p.obj("timer__");
    p.connect(long_delay, 0, delay_timer, 1);
    p.connect(delay_timer, 0, p.recorder("delay_f"), 0);
    p.connect(delay_timer, 1, p.recorder("delay_r"), 0);
    // The metros start 7 ms after load, each with a timer__ reset at once;
    // ticks 1, 2, 3 and 10800 (the first tick is number 0) are measured.
    const int start = at(p, 7, "bang");
    const int third = p.obj("/__ 3");
    p.connect(at(p, 0, "1000"), 0, third, 0);
    for (const char *name : {"metro__", "metro 333.333"}) {
        const std::string tag = name[5] == '_' ? "dp" : "vanilla";
        const int m = p.obj(name);
        if (tag == "dp") {
            p.connect(third, 0, m, 1);
            p.connect(third, 1, m, 2);
        }
        const int t = p.obj("timer__");
        const int go = p.obj("t b b");
        p.connect(start, 0, go, 0);
        p.connect(go, 1, t, 0);
        p.connect(go, 0, m, 0);
        const int count = p.obj("f"), next = p.obj("+ 1"), sel = p.obj("sel 1 2 3 10800");
        p.connect(m, 0, count, 0);
        p.connect(count, 0, next, 0);
        p.connect(next, 0, count, 1);
        p.connect(count, 0, sel, 0);
        for (int k = 0; k < 4; ++k) p.connect(sel, k, t, 1);
        p.connect(t, 0, p.recorder(tag + "_f"), 0);
        p.connect(t, 1, p.recorder(tag + "_r"), 0);
        const int stop = p.msg("stop");
        p.connect(sel, 3, stop, 0);
        p.connect(stop, 0, m, 0);
    }
    RunOptions opt;
    opt.ms = 36000010;
    auto r = run(p, opt);
    auto pairs = [&r](const std::string &tag) {
        std::vector<double> out;
        const auto f = r.values64(tag + "_f"), res = r.values64(tag + "_r");
        EXPECT_EQ(f.size(), res.size()) << tag;
        for (size_t i = 0; i < f.size() && i < res.size(); ++i) {
            out.push_back(f[i] + res[i]);
            if (pdtest::in_pd64()) {
                EXPECT_EQ(res[i], 0.0) << tag << " " << i;  // (d, 0)
            }
        }
        return out;
    };
    const auto timed = pairs("timer");
    ASSERT_EQ(timed.size(), 2u);
    // 3.3 reads as the float nearest it in Pd, as the double in Pd64.
    const double expected[] = {36000001.875,
                               36000000 + (pdtest::in_pd64() ? 3.3 : static_cast<double>(3.3f))};
    const auto vanilla = r.values64("timer");
    ASSERT_EQ(vanilla.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        std::printf("after %.9f ms: timer__ off by %.3g ms, [timer] by %.3g ms\n", expected[i],
                    timed[i] - expected[i], vanilla[i] - expected[i]);
        EXPECT_LE(std::fabs(timed[i] - expected[i]), 1e-6);  // a nanosecond
        // Pd's float [timer] is off by more than half a millisecond; Pd64's
        // double one is as exact as timer__.
        if (pdtest::in_pd64()) {
            EXPECT_LE(std::fabs(vanilla[i] - expected[i]), 1e-6);
        } else {
            EXPECT_GE(std::fabs(vanilla[i] - expected[i]), 0.5);
        }
    }
    EXPECT_EQ(pairs("delay"), std::vector<double>{36000001.875});
    const auto dp = pairs("dp"), va = pairs("vanilla");
    ASSERT_EQ(dp.size(), 4u);
    ASSERT_EQ(va.size(), 4u);
    const double n[] = {1, 2, 3, 10800};
    for (int i = 0; i < 4; ++i) {
        const double want = n[i] * 1000.0 / 3.0;
        std::printf("tick %.0f: metro__ off by %.3g ms, [metro 333.333] by %.3g ms\n", n[i],
                    dp[i] - want, va[i] - want);
        EXPECT_LE(std::fabs(dp[i] - want), 1e-3) << "tick " << n[i];  // a microsecond
    }
    EXPECT_GE(std::fabs(va[3] - 3600000.0), 1.0);
}

// sig~~ into snapshot~~: the pair comes back as stored, 16777217 included
// (as dptosym prints it); a float changes sig~~ from the next block, as it
// changes sig~; and snapshot~~ takes the last sample of the most recent
// block as [snapshot~] does, at block sizes 1 to 256, with overlap and
// resampling; "set" gives the next bang its pair until the next block.
TEST(SignalBridge, SigAndSnapshotBesidePdsOwn) {
    Patch p;
    const int sig = p.obj("sig~~ 16777216 1");
    const int snap = p.obj("snapshot~~");
    p.connect(sig, 0, snap, 0);
    p.connect(sig, 1, snap, 1);
    const int text = p.obj("dptosym");
    p.connect(snap, 0, text, 0);
    p.connect(snap, 1, text, 1);
    p.connect(text, 0, p.obj("print text"), 0);
    p.connect(snap, 0, p.recorder("snap_f"), 0);
    p.connect(snap, 1, p.recorder("snap_r"), 0);
    p.connect(at(p, 5, "bang"), 0, snap, 0);
    // A pair that is not a canonical split passes as stored.
    const int odd = p.obj("sig~~ 1 0.5");
    const int odd_snap = p.obj("snapshot~~");
    p.connect(odd, 0, odd_snap, 0);
    p.connect(odd, 1, odd_snap, 1);
    p.connect(odd_snap, 0, p.recorder("odd_f"), 0);
    p.connect(odd_snap, 1, p.recorder("odd_r"), 0);
    p.connect(at(p, 5, "bang"), 0, odd_snap, 0);
    // A float on each side, between blocks: both signals change from the
    // same sample.
    const int vs = p.obj("sig~ 3");
    const int ds = p.obj("sig~~ 3 0.25");
    p.connect(vs, 0, p.sig_recorder("vsig", 640), 0);
    p.connect(ds, 0, p.sig_recorder("dsig_f", 640), 0);
    p.connect(ds, 1, p.sig_recorder("dsig_r", 640), 0);
    for (double ms : {2.9, 7.3}) {
        const std::string v = ms < 5 ? "5" : "-7.5";
        p.connect(at(p, ms, v), 0, vs, 0);
        p.connect(at(p, ms, v), 0, ds, 0);
    }
    p.connect(at(p, 7.3, "0.125"), 0, ds, 1);

    // snapshot~ and snapshot~~ on the same signals in subpatches.
    const std::vector<std::string> blocks = {"1", "8", "64", "256", "64 4 2", "128 1 0.5", "32 2 4"};
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::string tag = std::to_string(b);
        Patch in;
        in.obj("block~ " + blocks[b]);
        const int ph = in.obj("phasor~ 37");
        const int scale = in.obj("*~ 1000");
        const int os = in.obj("osc~ 11");
        in.connect(ph, 0, scale, 0);
        const int v0 = in.obj("snapshot~"), v1 = in.obj("snapshot~");
        const int d = in.obj("snapshot~~");
        in.connect(scale, 0, v0, 0);
        in.connect(os, 0, v1, 0);
        in.connect(scale, 0, d, 0);
        in.connect(os, 0, d, 1);
        const int r = in.obj("r snap");
        const int t = in.obj("t a a a");
        in.connect(r, 0, t, 0);
        in.connect(t, 2, v0, 0);
        in.connect(t, 1, v1, 0);
        in.connect(t, 0, d, 0);
        in.connect(v0, 0, in.obj("s v0-" + tag), 0);
        in.connect(v1, 0, in.obj("s v1-" + tag), 0);
        in.connect(d, 0, in.obj("s d0-" + tag), 0);
        in.connect(d, 1, in.obj("s d1-" + tag), 0);
        p.subpatch("b" + tag, in);
        for (const char *name : {"v0-", "v1-", "d0-", "d1-"}) {
            const int rr = p.obj(std::string("r ") + name + tag);
            p.connect(rr, 0, p.recorder(name + tag), 0);
        }
    }
    const int snap_all = p.obj("s snap");
    for (double ms : {3.0, 7.5, 20.0, 33.3, 40.1}) p.connect(at(p, ms, "bang"), 0, snap_all, 0);
    // "set" then bang at once: the set pair (vanilla: its value); a bang
    // 3 ms later has the signals again.
    p.connect(at(p, 50, "set 7 0.25 \\, bang"), 0, snap_all, 0);
    p.connect(at(p, 53, "bang"), 0, snap_all, 0);
    RunOptions opt;
    opt.dsp = true;
    opt.ms = 60;
    auto r = run(p, opt);
    EXPECT_EQ(r.printed("text"), std::vector<std::string>{"symbol 16777217"});
    EXPECT_EQ(r.values("snap_f"), std::vector<float>{16777216.f});
    EXPECT_EQ(r.values("snap_r"), std::vector<float>{1.f});
    EXPECT_EQ(r.values("odd_f"), std::vector<float>{1.f});
    EXPECT_EQ(r.values("odd_r"), std::vector<float>{0.5f});
    EXPECT_TRUE(same_bits(r.values("dsig_f"), r.values("vsig")));
    const auto res = r.values("dsig_r");
    const auto vsig = r.values("vsig");
    ASSERT_EQ(res.size(), 640u);
    ASSERT_EQ(vsig.size(), 640u);
    for (size_t k = 0; k < res.size(); ++k)
        ASSERT_EQ(res[k], vsig[k] == -7.5f ? 0.125f : 0.25f) << k;
    EXPECT_EQ(vsig[0], 3.f);
    EXPECT_EQ(vsig.back(), -7.5f);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::string tag = std::to_string(b);
        // As the host's floats: in Pd64 the signals' doubles.
        auto v0 = r.values64("v0-" + tag), v1 = r.values64("v1-" + tag);
        const auto d0 = r.values64("d0-" + tag), d1 = r.values64("d1-" + tag);
        ASSERT_EQ(v0.size(), 7u) << blocks[b];
        // snapshot~'s "set" has one value; snapshot~~ gets the pair 7, 0.25,
        // and keeps it, as snapshot~ keeps 7, until its next block (blocks
        // of 256 samples, and of 128 at half the rate, run every 4 ticks).
        EXPECT_EQ(v0[5], 7.0);
        for (size_t k = 5; k < 7; ++k)
            if (v0[k] == 7.0) v1[k] = 0.25;
        EXPECT_TRUE(same_bits(d0, v0)) << "[block~ " << blocks[b] << "]";
        EXPECT_TRUE(same_bits(d1, v1)) << "[block~ " << blocks[b] << "]";
    }
}

}  // namespace
