// The table objects in the real Pd: tabread__, tabread4__, tabwrite__,
// tabread~~, tabread4~~ and tabwrite~~ on arrays defined in the patch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::run;
using pdtest::RunOptions;
using pdtest::same_bits;

namespace {

// Sends each (object, message text) in order, right after load.
struct Send {
    int to;
    std::string text;
    int inlet = 0;
};

void in_order(Patch &p, const std::vector<Send> &sends) {
    std::string t = "t";
    for (size_t k = 0; k < sends.size(); ++k) t += " b";
    const int trig = p.obj(t);
    p.connect(p.loadbang(), 0, trig, 0);
    for (size_t k = 0; k < sends.size(); ++k) {
        const int m = p.msg(sends[k].text);
        p.connect(trig, static_cast<int>(sends.size() - 1 - k), m, 0);
        p.connect(m, 0, sends[k].to, sends[k].inlet);
    }
}

// Sends a message text to an object `ms` milliseconds after load.
void at(Patch &p, double ms, int to, const std::string &text, int inlet = 0) {
    const int d = p.obj("delay " + pdtest::num(ms));
    p.connect(p.loadbang(), 0, d, 0);
    const int m = p.msg(text);
    p.connect(d, 0, m, 0);
    p.connect(m, 0, to, inlet);
}

// An array that is saved bit for bit at the end of the run and that nothing
// but the patch writes: a signal recorder whose own recording is stopped
// before the first block.
int saved_array(Patch &p, const std::string &name, int size) {
    const int w = p.sig_recorder(name, size);
    at(p, 0.5, w, "stop");
    return w;
}

// A signal counting samples from 1 at the first block: 1, 2, 3, ...
int sample_counter(Patch &p) {
    const int one = p.obj("sig~ 1");
    const int count = p.obj("rpole~ 1");
    p.connect(one, 0, count, 0);
    return count;
}

std::vector<float> ramp(float first, int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] = first + static_cast<float>(k);
    return v;
}

std::vector<float> constant(float value, int n) { return std::vector<float>(static_cast<size_t>(n), value); }

std::vector<float> concat(std::vector<std::vector<float>> parts) {
    std::vector<float> out;
    for (auto &v : parts) out.insert(out.end(), v.begin(), v.end());
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

RunOptions with_dsp(double ms) {
    RunOptions o;
    o.dsp = true;
    o.ms = ms;
    return o;
}

float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Ticks of 64 samples at 44100 Hz end at 1.45, 2.90, 4.35, 5.80, 7.26 ms; a
// message at 3 ms arrives before tick 2 (samples 128..191), one at 5 ms
// before tick 3 (samples 192..255).

TEST(Tables, EveryTableNameCreates) {
    Patch p;
    for (const char *name : {"tabread__", "tabread''", "tabread4__", "tabread4''", "tabwrite__",
                             "tabwrite''", "tabread~~", "tabread4~~", "tabwrite~~"})
        p.obj(name);
    auto r = run(p, {});
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Tables, InletsAndOutlets) {
    // Each object gets one connection to its last inlet and from its last
    // outlet, and one beyond: exactly the ones beyond fail.
    Patch p;
    const int m = p.msg("0");
    const int s = p.obj("sig~");
    const int sink = p.obj("print~ sink");
    struct Obj {
        const char *text;
        int inlets, outlets;
        bool signal;
    } objs[] = {{"tabread__", 2, 1, false}, {"tabread4''", 2, 1, false}, {"tabwrite''", 3, 0, false},
                {"tabread~~", 2, 1, true},  {"tabread4~~", 2, 1, true},  {"tabwrite~~", 1, 0, true}};
    const int fsink = p.obj("print fsink");
    for (const auto &o : objs) {
        const int x = p.obj(o.text);
        const int src = o.signal ? s : m;
        p.connect(src, 0, x, o.inlets - 1);
        p.connect(src, 0, x, o.inlets);
        if (o.outlets) p.connect(x, o.outlets - 1, o.signal ? sink : fsink, 0);
        p.connect(x, o.outlets, o.signal ? sink : fsink, 0);
    }
    auto r = run(p);
    EXPECT_EQ(r.grep("connection failed").size(), 12u) << r.console;
}

TEST(TabreadMessage, ClampsTruncatesAndReadsAboveTwoTo24ViaTheResidual) {
    Patch p;
    p.array("a", 8, ramp(10, 8));
    const int rd = p.obj("tabread__ a");
    const int rd2 = p.obj("tabread'' a");
    const int rec = p.recorder("out");
    p.connect(rd, 0, rec, 0);
    p.connect(rd2, 0, rec, 0);
    // A list "f r" stores r in the right inlet, then reads at f.
    in_order(p, {{rd, "-0.5"}, {rd, "-3"}, {rd, "2.999"}, {rd, "7"}, {rd, "8"}, {rd, "100"},
                 {rd, "3 -0.25"},       // the residual moves the index below 3
                 {rd, "0"},             // the residual is kept: 0 - 0.25 reads element 0
                 {rd, "3e+09 0"},       // beyond 2^31: the last element
                 {rd, "-3e+09"},        // below -2^31: the first
                 {rd, "1e+39 -1e+39"},  // inf - inf is NaN: element 0
                 {rd2, "5 0.5"}});
    auto r = run(p);
    EXPECT_TRUE(same_bits(r.values("out"), {10, 10, 12, 17, 17, 17, 12, 10, 17, 10, 10, 15}));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Tabread4Message, InterpolatesWithTheStatedConstantAndClampsTheWindow) {
    Patch p;
    p.array("c", 6, {0, 1, 8, 27, 64, 125});
    p.array("d", 4, {0, 1, 16777218, 5});
    for (int n = 1; n <= 3; ++n) p.array("s" + std::to_string(n), n, ramp(7, n));
    const int rc = p.obj("tabread4__ c");
    const int rd = p.obj("tabread4'' d");
    const int rs = p.obj("tabread4__ s1");
    const int rec = p.recorder("out");
    for (int o : {rc, rd, rs}) p.connect(o, 0, rec, 0);
    in_order(p, {{rc, "0.7"}, {rc, "-5"}, {rc, "1"}, {rc, "1.5"},
                 {rc, "3 -0.25"},  // i = 2, t = 0.75
                 // (inf, -inf): 1e39 is beyond Pd's floats, 1e999 beyond Pd64's.
                 {rc, "4 0"}, {rc, "100"}, {rc, "3e+09"},
                 {rc, pdtest::in_pd64() ? "1e+999 -1e+999" : "1e+39 -1e+39"},
                 {rd, "2"},  // end value b + (c - b) in float: 16777216, not 16777218
                 // Arrays of 1 to 3 points, too small for the window, send 0.
                 {rs, "1"}, {rs, "set s2"}, {rs, "1"}, {rs, "set s3"}, {rs, "1"}});
    auto r = run(p);
    if (pdtest::in_pd64()) {
        // The polynomial with the stated constant (-0.1666667 as a float) in
        // exact arithmetic, which a double holds here: at 1.5 of the cubes
        // 4.5 + 6.75 k, at 2.75 22.25 + 8.71875 k; the differences in
        // double keep the end value 16777218.
        EXPECT_TRUE(same_bits(r.values64("out"),
                              {1, 1, 1, 905969601.0 / 268435456.0, 44660948341.0 / 2147483648.0, 64,
                               64, 64, 1, 16777218, 0, 0, 0}));
    } else {
        EXPECT_TRUE(same_bits(r.values("out"), {1, 1, 1, from_bits(0x4057ffff), 20.796875f, 64, 64,
                                                64, 1, 16777216, 0, 0, 0}));
    }
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(TabwriteMessage, WritesAtTheStoredDpIndex) {
    Patch p;
    saved_array(p, "w", 6);
    const int wr = p.obj("tabwrite__ w");
    const int wr2 = p.obj("tabwrite'' w");
    // A list "v f r" stores r and f in the right and middle inlets, then
    // writes v.
    // +inf: 1e39 is beyond Pd's floats, 1e999 beyond Pd64's doubles too.
    const std::string inf = pdtest::in_pd64() ? "1e+999" : "1e+39";
    in_order(p, {{wr, "7 2 0"}, {wr, "8 -1 0"}, {wr, "9 100 0"}, {wr, "6 4 -0.25"},
                 {wr, "-2.5"},  // index kept: element 3 again
                 {wr2, inf + " 1 0"}, {wr2, "3 " + inf + " -" + inf}});
    auto r = run(p, with_dsp(10));
    EXPECT_TRUE(same_bits(r.values("w"), {3, INFINITY, 7, -2.5f, 0, 9}));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(TableMessages, MissingArraysAreReportedAtEachFloatOnly) {
    Patch p;
    p.array("a", 4, {5, 6, 7, 8});
    const int rd = p.obj("tabread__ a");
    const int r4 = p.obj("tabread4__ nothere4");
    const int wr = p.obj("tabwrite__ nothere_w");
    const int anon = p.obj("tabread__");
    const int mark = p.obj("print mark");
    const int rec = p.recorder("out");
    for (int o : {rd, r4, anon}) p.connect(o, 0, rec, 0);
    in_order(p, {{mark, "1"}, {rd, "set gone"}, {mark, "2"}, {rd, "1"}, {rd, "2"}, {mark, "3"},
                 {r4, "1"}, {wr, "1"}, {anon, "1"}, {anon, "2"}, {mark, "4"},
                 {rd, "set a"}, {rd, "3"}});
    auto r = run(p);
    std::vector<std::string> seen;
    for (const auto &l : r.lines)
        if (l.rfind("mark: ", 0) == 0 || l.rfind("error: ", 0) == 0) seen.push_back(l);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "mark: 1", "mark: 2", "error: tabread__: gone: no such array",
                        "error: tabread__: gone: no such array", "mark: 3",
                        "error: tabread4__: nothere4: no such array",
                        "error: tabwrite__: nothere_w: no such array", "mark: 4"}))
        << r.console;
    EXPECT_TRUE(same_bits(r.values("out"), {8}));
}

TEST(SignalReaders, ReadAboveTwoTo24AndMessageObjectsToo) {
    // A long array, cheap to build: only the four elements from 2^24 on are
    // written. tabwrite__ puts 555 at 2^24 + 1 before DSP starts; tabwrite~~
    // records 777 from 2^24 + 2 at 5 ms.
    Patch p;
    p.obj("array define big 16777220");
    const int set = p.obj("array set big");
    const int rd = p.obj("tabread__ big");
    const int r4 = p.obj("tabread4__ big");
    const int wr = p.obj("tabwrite__ big");
    const int rec = p.recorder("msg");
    p.connect(rd, 0, rec, 0);
    p.connect(r4, 0, rec, 0);
    in_order(p, {{set, "16777216", 1}, {set, "101 102 103 104"},
                 {rd, "16777216 1"}, {rd, "16777216 3"}, {rd, "16777216 5"},
                 {r4, "16777216 1.5"}, {wr, "555 16777216 1"}});

    const int hi = p.obj("sig~ 16777216");
    const int lo1 = p.obj("sig~ 1"), lo3 = p.obj("sig~ 3"), lo125 = p.obj("sig~ 1.25");
    const int st = p.obj("tabread~~ big"), st3 = p.obj("tabread~~ big"), s4 = p.obj("tabread4~~ big");
    p.connect(hi, 0, st, 0);
    p.connect(lo1, 0, st, 1);
    p.connect(hi, 0, st3, 0);
    p.connect(lo3, 0, st3, 1);
    p.connect(hi, 0, s4, 0);
    p.connect(lo125, 0, s4, 1);
    p.connect(st, 0, p.sig_recorder("st", 64), 0);
    p.connect(st3, 0, p.sig_recorder("st3", 64), 0);
    p.connect(s4, 0, p.sig_recorder("s4", 64), 0);

    const int tw = p.obj("tabwrite~~ big");
    p.connect(p.obj("sig~ 777"), 0, tw, 0);
    at(p, 5, tw, "start 16777216 2");
    const int get = p.obj("array get big 16777216 4");
    const int un = p.obj("unpack f f f f");
    p.connect(get, 0, un, 0);
    const int after = p.recorder("after");
    for (int k = 0; k < 4; ++k) p.connect(un, k, after, 0);  // arrives last to first
    at(p, 9, get, "bang");

    auto r = run(p, with_dsp(10));
    EXPECT_TRUE(same_bits(r.values("msg"), {102, 104, 104, 102.5f}));
    EXPECT_TRUE(same_bits(r.values("st"), constant(555, 64)));
    EXPECT_TRUE(same_bits(r.values("st3"), constant(104, 64)));
    if (pdtest::in_pd64()) {
        // The polynomial with the stated constant k in exact arithmetic
        // (473.75 + 0.609375 k), which a double holds.
        EXPECT_TRUE(same_bits(r.values64("s4"),
                              std::vector<double>(64, 2035176992635.0 / 4294967296.0)));
    } else {
        EXPECT_TRUE(same_bits(r.values("s4"), constant(from_bits(0x43eced00), 64)));  // 101 555 103 104 at 0.25
    }
    EXPECT_TRUE(same_bits(r.values("after"), {777, 777, 555, 101}));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(SignalReaders, InterpolateClampAndTruncateToTheirWidths) {
    Patch p;
    p.array("c", 6, {0, 1, 8, 27, 64, 125});
    p.array("tiny", 3, {4, 5, 6});
    struct Case {
        const char *object;
        float f, r;
        float expected;
        double pd64 = NAN;  // in Pd64, where it differs: the polynomial in exact arithmetic
    } cases[] = {
        {"tabread~~ c", -0.5f, 0, 0},      {"tabread~~ c", 2, 0.75f, 8},
        {"tabread~~ c", 3, -0.25f, 8},     {"tabread~~ c", 6, 0, 125},
        {"tabread~~ c", 3e9f, 0, 125},     {"tabread~~ c", -3e9f, 0, 0},
        {"tabread4~~ c", 0.7f, 0, 1},
        {"tabread4~~ c", 1, 0.5f, from_bits(0x4057ffff), 905969601.0 / 268435456.0},
        {"tabread4~~ c", 3, -0.25f, 20.796875f, 44660948341.0 / 2147483648.0},
        {"tabread4~~ c", 4, 0, 64},        {"tabread4~~ c", 3e9f, 0, 64},  // not element 1
        {"tabread4~~ c", -3e9f, 0, 1},     {"tabread4~~ c", 1e30f, 0, 64},
        {"tabread4~~ tiny", 1, 0, 0},      // 3 points: zeros
    };
    int k = 0;
    for (const auto &c : cases) {
        const int o = p.obj(c.object);
        p.connect(p.obj("sig~ " + pdtest::num(c.f)), 0, o, 0);
        p.connect(p.obj("sig~ " + pdtest::num(c.r)), 0, o, 1);
        p.connect(o, 0, p.sig_recorder("o" + std::to_string(k++), 64), 0);
    }
    // NaN: inf - inf, fed from one signal to both inlets through *~ -1.
    // +inf: 1e39 is beyond Pd's floats, 1e999 beyond Pd64's doubles.
    const int inf = p.obj(pdtest::in_pd64() ? "sig~ 1e+999" : "sig~ 1e+39");
    const int neg = p.obj("*~ -1");
    p.connect(inf, 0, neg, 0);
    for (const char *object : {"tabread~~ c", "tabread4~~ c"}) {
        const int o = p.obj(object);
        p.connect(inf, 0, o, 0);
        p.connect(neg, 0, o, 1);
        p.connect(o, 0, p.sig_recorder("nan" + std::string(object).substr(7, 1), 64), 0);
    }
    auto r = run(p, with_dsp(3));
    k = 0;
    for (const auto &c : cases) {
        const std::string o = "o" + std::to_string(k++);
        if (pdtest::in_pd64() && !std::isnan(c.pd64)) {
            EXPECT_TRUE(same_bits(r.values64(o), std::vector<double>(64, c.pd64)))
                << c.object << " at " << c.f << " + " << c.r;
        } else {
            EXPECT_TRUE(same_bits(r.values(o), constant(c.expected, 64)))
                << c.object << " at " << c.f << " + " << c.r;
        }
    }
    EXPECT_TRUE(same_bits(r.values("nan~"), constant(0, 64)));  // element 0
    EXPECT_TRUE(same_bits(r.values("nan4"), constant(1, 64)));  // element 1
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(SignalReaders, SetToAMissingNameGivesZerosFromTheNextBlock) {
    Patch p;
    p.array("a", 8, ramp(10, 8));
    p.array("c", 6, {0, 1, 8, 27, 64, 125});
    const int rd = p.obj("tabread~~ a");
    const int r4 = p.obj("tabread4~~ c");
    p.connect(p.obj("sig~ 3"), 0, rd, 0);
    const int one = p.obj("sig~ 1"), half = p.obj("sig~ 0.5");
    p.connect(one, 0, r4, 0);
    p.connect(half, 0, r4, 1);
    p.connect(rd, 0, p.sig_recorder("rd", 320), 0);
    p.connect(r4, 0, p.sig_recorder("r4", 320), 0);
    at(p, 3, rd, "set gone");
    at(p, 3, r4, "set gone4");
    at(p, 5, rd, "set a");
    at(p, 5, r4, "set c");
    auto r = run(p, with_dsp(8));
    EXPECT_TRUE(same_bits(r.values("rd"), concat({constant(13, 128), constant(0, 64), constant(13, 128)})));
    if (pdtest::in_pd64()) {
        // 4.5 + 6.75 k in exact arithmetic, as above.
        const double v = 905969601.0 / 268435456.0;
        std::vector<double> want(128, v);
        want.resize(192, 0.0);
        want.resize(320, v);
        EXPECT_TRUE(same_bits(r.values64("r4"), want));
    } else {
        const float v = from_bits(0x4057ffff);
        EXPECT_TRUE(same_bits(r.values("r4"), concat({constant(v, 128), constant(0, 64), constant(v, 128)})));
    }
    EXPECT_EQ(r.errors(), (std::vector<std::string>{"tabread~: gone: no such array",
                                                    "tabread4~~: gone4: no such array"}))
        << r.console;
}

TEST(SignalObjects, MissingArraysAreReportedAtSetAndEachDsp) {
    Patch p;
    const int rd = p.obj("tabread~~ nothere");
    const int r4 = p.obj("tabread4~~ nothere4");
    const int tw = p.obj("tabwrite~~ nothere_w");
    const int anon = p.obj("tabread~~");
    p.obj("tabwrite~~");
    const int sink = p.obj("print~ sink");
    for (int o : {rd, r4, anon}) p.connect(o, 0, sink, 0);
    const int mark = p.obj("print mark");
    at(p, 2, mark, "1");
    at(p, 3, p.obj("t a"), "\\; pd dsp 0 \\; pd dsp 1");  // one rebuild
    at(p, 4, mark, "2");
    at(p, 5, rd, "set nothere");
    at(p, 5, tw, "bang");
    at(p, 6, mark, "3");
    auto r = run(p, with_dsp(8));
    std::vector<std::string> seen;
    for (const auto &l : r.lines)
        if (l.rfind("mark: ", 0) == 0 || l.rfind("error: ", 0) == 0) seen.push_back(l);
    const std::vector<std::string> each_dsp = {"error: tabread~: nothere: no such array",
                                               "error: tabread4~~: nothere4: no such array",
                                               "error: tabwrite~~: nothere_w: no such array"};
    // The order within one rebuild is the host's; compare as sets per stage.
    ASSERT_EQ(seen.size(), 10u) << r.console;
    auto expected_dsp = sorted(each_dsp);
    EXPECT_EQ(sorted({seen.begin(), seen.begin() + 3}), expected_dsp) << r.console;
    EXPECT_EQ(seen[3], "mark: 1");
    EXPECT_EQ(sorted({seen.begin() + 4, seen.begin() + 7}), expected_dsp) << r.console;
    EXPECT_EQ(seen[7], "mark: 2");
    EXPECT_EQ(seen[8], "error: tabread~: nothere: no such array");
    EXPECT_EQ(seen[9], "mark: 3");
}

TEST(TabwriteSignal, HundredPointsInBlocksOf64ThenIdle) {
    Patch p;
    const int count = sample_counter(p);
    // The vanilla recorder, banged again at 3 ms, is the reference.
    const int ref = p.sig_recorder("ref", 100);
    p.connect(count, 0, ref, 0);
    at(p, 3, ref, "bang");
    saved_array(p, "rec", 100);
    saved_array(p, "later", 100);
    const int tw = p.obj("tabwrite~~ rec");
    p.connect(count, 0, tw, 0);
    at(p, 3, tw, "bang");
    at(p, 8, tw, "set later");  // idle: nothing goes to the second array
    at(p, 9, tw, "stop");       // stop while idle does nothing
    auto r = run(p, with_dsp(11));
    EXPECT_TRUE(same_bits(r.values("ref"), ramp(129, 100)));
    EXPECT_TRUE(same_bits(r.values("rec"), ramp(129, 100)));
    EXPECT_TRUE(same_bits(r.values("later"), constant(0, 100)));
    EXPECT_TRUE(r.errors().empty()) << r.console;
    EXPECT_FALSE(r.has("tabwrite~~_redraw")) << r.console;
}

TEST(TabwriteSignal, StartPositionsSetAndStop) {
    Patch p;
    const int count = sample_counter(p);
    struct Case {
        const char *start;  // message at 3 ms (tick 2, counter 129..192)
        std::vector<float> expected;
    } cases[] = {
        {"start 90", concat({constant(0, 90), ramp(129, 10)})},
        {"start -5", concat({ramp(129, 64), ramp(193, 36)})},
        {"start 3 -4", concat({ramp(129, 64), ramp(193, 36)})},    // negative sum
        {"start foo 7", concat({constant(0, 7), ramp(129, 64), ramp(193, 29)})},
        {"start", concat({ramp(129, 64), ramp(193, 36)})},
        {"start 2.5 0.75", concat({constant(0, 3), ramp(129, 64), ramp(193, 33)})},
        {"start 16 0.999", concat({constant(0, 16), ramp(129, 64), ramp(193, 20)})},
        {"start 100", constant(0, 100)},                           // at the end
        {"start 3e+09", constant(0, 100)},                         // beyond 2^31: idle
        {"start 2147483520 127", constant(0, 100)},                // exactly idle
        {"start 1e+39 -1e+39", concat({ramp(129, 64), ramp(193, 36)})},  // NaN: element 0
    };
    int k = 0;
    for (const auto &c : cases) {
        const std::string name = "a" + std::to_string(k++);
        saved_array(p, name, 100);
        const int tw = p.obj("tabwrite~~ " + name);
        p.connect(count, 0, tw, 0);
        at(p, 3, tw, c.start);
    }
    // Stop after one block: elements 64.. stay 0.
    saved_array(p, "stopped", 100);
    const int ts = p.obj("tabwrite~~ stopped");
    p.connect(count, 0, ts, 0);
    at(p, 3, ts, "bang");
    at(p, 5, ts, "stop");
    // "set" while recording: the rest goes to the new array.
    saved_array(p, "first", 100);
    saved_array(p, "second", 100);
    const int tf = p.obj("tabwrite~~ first");
    p.connect(count, 0, tf, 0);
    at(p, 3, tf, "bang");
    at(p, 5, tf, "set second");
    // No array yet: the bang sets the position, recording starts at the block
    // after a "set" finds one.
    saved_array(p, "found", 100);
    const int tn = p.obj("tabwrite~~");
    p.connect(count, 0, tn, 0);
    at(p, 3, tn, "bang");
    at(p, 5, tn, "set found");
    // A bang while recording restarts at 0.
    saved_array(p, "again", 100);
    const int tr = p.obj("tabwrite~~ again");
    p.connect(count, 0, tr, 0);
    at(p, 3, tr, "start 50");
    at(p, 5, tr, "bang");

    auto r = run(p, with_dsp(12));
    k = 0;
    for (const auto &c : cases)
        EXPECT_TRUE(same_bits(r.values("a" + std::to_string(k++)), c.expected)) << c.start;
    EXPECT_TRUE(same_bits(r.values("stopped"), concat({ramp(129, 64), constant(0, 36)})));
    EXPECT_TRUE(same_bits(r.values("first"), concat({ramp(129, 64), constant(0, 36)})));
    EXPECT_TRUE(same_bits(r.values("second"), concat({constant(0, 64), ramp(193, 36)})));
    EXPECT_TRUE(same_bits(r.values("found"), concat({ramp(193, 64), ramp(257, 36)})));
    EXPECT_TRUE(same_bits(r.values("again"), concat({ramp(193, 64), ramp(257, 36)})));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(ArraysUnderDsp, ResizeRebuildsTheChainAndObjectsUseTheNewStorage) {
    // Only the table objects use these arrays in DSP, so only their marking
    // makes the host rebuild the chain on resize.
    Patch p;
    p.obj("array define rz 100");
    p.obj("array define rzw 1000");
    const int set = p.obj("array set rz");
    in_order(p, {{set, [] {
                      std::string s;
                      for (int k = 1; k <= 100; ++k) s += std::to_string(k) + " ";
                      return s;
                  }()}});
    const int rd = p.obj("tabread~~ rz");
    const int r4 = p.obj("tabread4~~ rz");
    p.connect(p.obj("sig~ 90"), 0, rd, 0);
    p.connect(p.obj("sig~ 50.5"), 0, r4, 0);
    p.connect(rd, 0, p.sig_recorder("rd", 256), 0);
    p.connect(r4, 0, p.sig_recorder("r4", 256), 0);
    const int count = sample_counter(p);
    const int tw = p.obj("tabwrite~~ rzw");
    p.connect(count, 0, tw, 0);
    at(p, 3, tw, "bang");  // tick 2 writes 0..63
    const int resize = p.obj("t a");
    at(p, 5, resize, "\\; rz resize 10 \\; rzw resize 100");  // before tick 3
    // Copy what rzw holds at the end into an array that is saved.
    saved_array(p, "copy", 100);
    const int get = p.obj("array get rzw");
    p.connect(get, 0, p.obj("array set copy"), 0);
    at(p, 7, get, "bang");
    auto r = run(p, with_dsp(8));
    EXPECT_TRUE(same_bits(r.values("rd"), concat({constant(91, 192), constant(10, 64)})));
    EXPECT_TRUE(same_bits(r.values("r4"), concat({constant(51.5f, 192), constant(9, 64)})));
    // The recording goes on in the shorter storage and ends at its end.
    EXPECT_TRUE(same_bits(r.values("copy"), ramp(129, 100)));
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(ArraysUnderDsp, DeletedArraysGiveZerosAndAreNeverWritten) {
    Patch arrs;
    arrs.obj("array define del 100");
    arrs.obj("array define delw 1000");
    Patch p;
    p.subpatch("arrs", arrs);
    const int set = p.obj("array set del");
    in_order(p, {{set, "5 6 7 8 9 10 11 12"}});
    const int rd = p.obj("tabread~~ del");
    const int r4 = p.obj("tabread4~~ del");
    p.connect(p.obj("sig~ 5"), 0, rd, 0);
    p.connect(p.obj("sig~ 2.5"), 0, r4, 0);
    p.connect(rd, 0, p.sig_recorder("rd", 256), 0);
    p.connect(r4, 0, p.sig_recorder("r4", 256), 0);
    const int count = sample_counter(p);
    const int tw = p.obj("tabwrite~~ delw");
    p.connect(count, 0, tw, 0);
    at(p, 3, tw, "bang");  // tick 2 writes 0..63 of delw
    at(p, 5, p.obj("t a"), "\\; pd-arrs clear");  // before tick 3
    at(p, 7, tw, "stop");  // still recording, but its array is gone
    at(p, 7.5, tw, "stop");  // idle now: no second report
    auto r = run(p, with_dsp(8));
    EXPECT_TRUE(same_bits(r.values("rd"), concat({constant(10, 192), constant(0, 64)})));
    EXPECT_TRUE(same_bits(r.values("r4"), concat({constant(7.5f, 192), constant(0, 64)})));
    const std::vector<std::string> expected = {"tabread~: del: no such array",
                                               "tabread4~~: del: no such array",
                                               "tabwrite~~: delw: no such array"};
    auto errors = r.errors();
    ASSERT_GE(errors.size(), 4u) << r.console;
    std::vector<std::string> at_rebuild(errors.begin(), errors.begin() + 3);
    std::sort(at_rebuild.begin(), at_rebuild.end());
    EXPECT_EQ(at_rebuild, sorted(expected)) << r.console;
    EXPECT_EQ(errors.size(), 4u) << r.console;
    EXPECT_NE(errors.back().find("tabwrite~~_redraw"), std::string::npos) << r.console;
}

}  // namespace
