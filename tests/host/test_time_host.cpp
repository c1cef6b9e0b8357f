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
    const int big = p.msg(value == "-inf" ? "-1e+38" : "1e+38");
    const int sq = p.obj("* 1e+38");
    p.connect(d, 0, big, 0);
    p.connect(big, 0, sq, 0);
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
        const auto v = r.values("v" + std::to_string(i));
        EXPECT_FALSE(v.empty()) << "[" << cases[i].vanilla << "] never banged";
        EXPECT_TRUE(same_bits(r.values("o" + std::to_string(i)), v))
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
        const auto v = r.values("v" + std::to_string(i));
        ASSERT_EQ(v.size(), 7u) << timers[i].first;
        EXPECT_TRUE(same_bits(r.values("f" + std::to_string(i)), v)) << timers[i].second;
    }
    // timer__ in ms: each pair recombines to the elapsed time in double.
    const std::vector<double> exact = {7, 13.5, 10, 20.06, INFINITY, NAN, 45.0 / 60000};
    const auto f = r.values("f0"), res = r.values("r0");
    ASSERT_EQ(f.size(), exact.size());
    ASSERT_EQ(res.size(), exact.size());
    for (size_t k = 0; k < exact.size(); ++k) {
        const double got = static_cast<double>(f[k]) + static_cast<double>(res[k]);
        if (std::isfinite(exact[k])) EXPECT_NEAR(got, exact[k], 1e-12 * exact[k]) << k;
        else EXPECT_TRUE(std::isnan(res[k])) << k;  // infinity and NaN split with a NaN residual
    }
    // [timer]: 7, 13.5, 10, then 20 ms in ms plus 0.06 s, infinity, NaN, and
    // 45 ms in minutes.
    EXPECT_TRUE(same_bits(r.values("v0"), {7.f, 13.5f, 10.f, static_cast<float>(20.06), INFINITY, NAN,
                                           static_cast<float>(45.0 / 60000)}));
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

}  // namespace
