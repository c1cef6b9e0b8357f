// float__, the comparisons eq__ ... le__, mod__ and intdiv__, int__ abs__
// wrap__ in the real Pd: beside their vanilla counterparts on floats below
// 2^24, and beyond 2^24 where only the dp objects can tell.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::arrival_order;
using pdtest::num;
using pdtest::Patch;
using pdtest::fire_in_order;
using pdtest::record_pair;
using pdtest::run;
using pdtest::same_bits;
using pdtest::same_pairs;

namespace {

// The text as the tests' host reads it: 1e39, +inf to Pd's floats, is finite
// to Pd64's doubles, where 1e999 is +inf.
std::string pd64_text(std::string text) {
    if (!pdtest::in_pd64()) return text;
    for (size_t at = text.find("1e+39"); at != std::string::npos; at = text.find("1e+39", at))
        text.replace(at, 5, "1e+999");
    return text;
}

// A message box that sends each value in turn.
std::string sequence(const std::vector<float> &values) {
    std::string text;
    for (float v : values) text += (text.empty() ? "" : " \\, ") + num(v);
    return text;
}

const std::vector<float> small_lefts = {-7.f,   7.f,    -1.f,      -8.f,       0.f,
                                        -3.5f,  3.5f,   2.75f,     -2.75f,     -0.5f,
                                        16777215.f, -16777215.f, 1000.25f, 16777214.f, -0.f};

// Each vanilla object and its dp counterpart, made with the same argument,
// get the same floats: the dp object sends what the vanilla one sends, with
// a residual of 0. Every name of each class is used in turn.
TEST(Compare, EqualToVanillaBelowTwoTo24) {
    struct Op {
        const char *vanilla;
        std::vector<const char *> names;
        bool pair;
    } ops[] = {
        {"==", {"eq__", "==__", "==''"}, false},  {"!=", {"ne__", "!=__", "!=''"}, false},
        {">", {"gt__", ">__", ">''"}, false},     {"<", {"lt__", "<__", "<''"}, false},
        {">=", {"ge__", ">=__", ">=''"}, false},  {"<=", {"le__", "<=__", "<=''"}, false},
        {"mod", {"mod__", "mod''"}, true},        {"div", {"intdiv__", "intdiv''"}, true},
    };
    const std::vector<float> rights = {2.f, -2.f, 0.f, 0.5f, 3.f, -3.5f, 16777215.f, 2.75f, -0.f};
    Patch p;
    const int m = p.msg(sequence(small_lefts));
    std::vector<float> wrap_lefts = small_lefts;
    wrap_lefts.pop_back();  // -0: vanilla [wrap] sends -0, wrap__ +0 (checked below)
    const int mw = p.msg(sequence(wrap_lefts));
    fire_in_order(p, {m, mw});
    std::vector<std::pair<std::string, bool>> checks;  // recorder suffix, pair result
    std::vector<std::string> what;
    for (size_t i = 0; i < std::size(ops); ++i) {
        for (size_t j = 0; j < rights.size(); ++j) {
            const std::string id = std::to_string(i) + "_" + std::to_string(j);
            const std::string arg = " " + num(rights[j]);
            const int v = p.obj(std::string(ops[i].vanilla) + arg);
            const char *name = ops[i].names[j % ops[i].names.size()];
            const int d = p.obj(name + arg);
            p.connect(m, 0, v, 0);
            p.connect(m, 0, d, 0);
            const int rv = p.recorder("v" + id), rd = p.recorder("d" + id);
            p.connect(v, 0, rv, 0);
            p.connect(d, 0, rd, 0);
            if (ops[i].pair) {
                const int rr = p.recorder("r" + id);
                p.connect(d, 1, rr, 0);
            }
            checks.push_back({id, ops[i].pair});
            what.push_back(std::string("[") + name + arg + "] against [" + ops[i].vanilla + arg + "]");
        }
    }
    const std::pair<const char *, const char *> unary[] = {
        {"int", "int__"}, {"int", "int''"}, {"abs", "abs__"}, {"abs", "abs''"},
        {"wrap", "wrap__"}, {"wrap", "wrap''"}};
    for (size_t i = 0; i < std::size(unary); ++i) {
        const std::string id = "u" + std::to_string(i);
        const int v = p.obj(unary[i].first), d = p.obj(unary[i].second);
        const int src = std::string(unary[i].first) == "wrap" ? mw : m;
        p.connect(src, 0, v, 0);
        p.connect(src, 0, d, 0);
        const int rv = p.recorder("v" + id), rd = p.recorder("d" + id), rr = p.recorder("r" + id);
        p.connect(v, 0, rv, 0);
        p.connect(d, 0, rd, 0);
        p.connect(d, 1, rr, 0);
        checks.push_back({id, true});
        what.push_back(std::string("[") + unary[i].second + "] against [" + unary[i].first + "]");
    }
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    for (size_t k = 0; k < checks.size(); ++k) {
        const std::string &id = checks[k].first;
        auto v = r.values("v" + id);
        const auto d = r.values("d" + id);
        if (what[k].find("against [int]") != std::string::npos) v = pdtest::int_zeros_positive(v);
        EXPECT_GE(v.size(), wrap_lefts.size()) << what[k];
        EXPECT_TRUE(same_bits(d, v)) << what[k];
        if (checks[k].second) {
            EXPECT_TRUE(same_bits(r.values("r" + id), std::vector<float>(v.size(), 0.f))) << what[k];
        }
    }
}

// Counting from 2^32 - 3 with [float__] and [+__ 1] (the pair's sum fed back
// into the cold inlets), [>=__ 4294967296] stops the loop: it fires exactly
// once, at 2^32, after the counter has sent 2^32 - 3 ... 2^32. The vanilla
// counter beside it starts at the float 2^32 and fires at once.
TEST(Compare, CounterPastTwoTo32StopsExactlyAtTheLimit) {
    Patch p;
    struct Counter {
        int store, step, limit, sel, until;
    };
    auto counter = [&](const char *store, const char *step, const char *limit, bool dp) {
        Counter c{p.obj(store), p.obj(step), p.obj(limit), p.obj("sel 1"), p.obj("until")};
        const int ten = p.msg("10");
        p.connect(ten, 0, c.until, 0);
        p.connect(c.until, 0, c.store, 0);
        p.connect(c.store, 0, c.step, 0);
        p.connect(c.store, 0, c.limit, 0);
        if (dp) {
            p.connect(c.store, 1, c.step, 1);
            p.connect(c.store, 1, c.limit, 1);
            p.connect(c.step, 0, c.store, 2);
            p.connect(c.step, 1, c.store, 3);
        } else {
            p.connect(c.step, 0, c.store, 1);
        }
        p.connect(c.limit, 0, c.sel, 0);
        p.connect(c.sel, 0, c.until, 1);
        return std::make_pair(c, ten);
    };
    auto [dpc, dp_go] = counter("f__ 4294967296 -3", "+__ 1", ">=__ 4294967296", true);
    auto [vc, v_go] = counter("f 4294967293", "+ 1", ">= 4294967296", false);
    record_pair(p, dpc.store);
    const int fired = p.recorder("fired"), vcount = p.recorder("vcount"), vfired = p.recorder("vfired");
    p.connect(dpc.limit, 0, fired, 0);
    p.connect(vc.store, 0, vcount, 0);
    p.connect(vc.limit, 0, vfired, 0);
    fire_in_order(p, {dp_go, v_go});
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    const float two32 = 4294967296.f;
    if (pdtest::in_pd64()) {
        // The stored pair first, as stored; then each sum d as (d, 0).
        EXPECT_TRUE(same_bits(r.values64("f"),
                              {4294967296.0, 4294967294.0, 4294967295.0, 4294967296.0}));
        EXPECT_TRUE(same_bits(r.values64("r"), {-3.0, 0.0, 0.0, 0.0}));
    } else {
        EXPECT_TRUE(same_bits(r.values("f"), {two32, two32, two32, two32}));
        EXPECT_TRUE(same_bits(r.values("r"), {-3.f, -2.f, -1.f, 0.f}));
    }
    EXPECT_TRUE(same_bits(r.values("fired"), {0.f, 0.f, 0.f, 1.f}));
    EXPECT_EQ(arrival_order(r, {"f", "r"}),
              (std::vector<std::string>{"r", "f", "r", "f", "r", "f", "r", "f"}));
    if (pdtest::in_pd64()) {
        // Pd64's own float holds 2^32 - 3: its counter counts as the dp one.
        EXPECT_TRUE(same_bits(r.values64("vcount"),
                              {4294967293.0, 4294967294.0, 4294967295.0, 4294967296.0}));
        EXPECT_TRUE(same_bits(r.values("vfired"), {0.f, 0.f, 0.f, 1.f}));
    } else {
        EXPECT_TRUE(same_bits(r.values("vcount"), {two32}));
        EXPECT_TRUE(same_bits(r.values("vfired"), {1.f}));
    }
}

// The same counter left running six steps, past 2^32: [>=__ 4294967296]
// turns from 0 to 1 exactly once, at 2^32, and [change] passes that one
// change on.
TEST(Compare, CounterRunsPastTwoTo32) {
    Patch p;
    const int six = p.msg("6"), until = p.obj("until");
    const int store = p.obj("float__ 4294967296 -3"), step = p.obj("+__ 1");
    const int limit = p.obj(">=__ 4294967296"), change = p.obj("change");
    p.connect(six, 0, until, 0);
    p.connect(until, 0, store, 0);
    p.connect(store, 0, step, 0);
    p.connect(store, 1, step, 1);
    p.connect(step, 0, store, 2);
    p.connect(step, 1, store, 3);
    p.connect(store, 0, limit, 0);
    p.connect(store, 1, limit, 1);
    p.connect(limit, 0, change, 0);
    record_pair(p, store);
    const int reached = p.recorder("reached"), changed = p.recorder("changed");
    p.connect(limit, 0, reached, 0);
    p.connect(change, 0, changed, 0);
    fire_in_order(p, {six});
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    const float two32 = 4294967296.f;
    if (pdtest::in_pd64()) {
        // The stored pair first, as stored; then each sum d as (d, 0).
        EXPECT_TRUE(same_bits(r.values64("f"), {4294967296.0, 4294967294.0, 4294967295.0,
                                                4294967296.0, 4294967297.0, 4294967298.0}));
        EXPECT_TRUE(same_bits(r.values64("r"), {-3.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    } else {
        EXPECT_TRUE(same_bits(r.values("f"), std::vector<float>(6, two32)));
        EXPECT_TRUE(same_bits(r.values("r"), {-3.f, -2.f, -1.f, 0.f, 1.f, 2.f}));
    }
    EXPECT_TRUE(same_bits(r.values("reached"), {0.f, 0.f, 0.f, 1.f, 1.f, 1.f}));
    EXPECT_TRUE(same_bits(r.values("changed"), {1.f}));  // [change] starts at 0
}

// Pairs beyond 2^24, each sent as (residual into inlet 2, then float part):
// the dp objects tell what the floats cannot.
TEST(Compare, BeyondVanilla) {
    struct Case {
        const char *object;
        float f, r;  // left operand
        std::vector<float> expected;  // outlet 0 (and 1 for pairs)
        std::vector<double> pd64 = {};  // outlet 0 in Pd64, where it differs
    } cases[] = {
        {"mod__ 10", 1099511627776.f, 7.f, {3.f, 0.f}},                   // 2^40 + 7
        {"intdiv__ 2", -1099511627776.f, -1.f, {-549755813888.f, -1.f}},  // -(2^39 + 1)
        {"intdiv'' -2", -1099511627776.f, -1.f, {-549755813888.f, -1.f}},
        {"mod__ 7", 3e9f, 0.f, {4.f, 0.f}},                               // past 2^31
        {"intdiv__ 7", 3e9f, 0.f, {428571424.f, 4.f}},                    // 428571428
        {"mod__ 16777216 1", 33554432.f, 2.f, {0.f, 0.f}},                // 2 * (2^24 + 1)
        {"mod__ 16777216 1", 33554432.f, 1.f, {16777216.f, 0.f}},         // 2^25 + 1
        {"intdiv__ -9.22337204e+18", -9.22337204e+18f, 0.f, {-1.f, 0.f}},  // -2^63 by its magnitude
        {"mod__ -9.22337204e+18", -1.f, 0.f, {9.22337204e+18f, -1024.f}},  // 2^63 - 1, held below 2^63
        {"intdiv__ 1", -9.22337204e+18f, 0.f, {-9.22337204e+18f, 0.f}},
        {"gt__ 16777216", 16777216.f, 1.f, {1.f}},
        {"gt__ 16777216", 16777216.f, 0.f, {0.f}},
        {">=__ 16777216 1", 16777216.f, 0.f, {0.f}},
        {"<__ 16777216 1", 16777216.f, 0.f, {1.f}},
        // The argument reads as the float 2^24, in Pd64 as 2^24 + 1.
        {"==__ 16777217", 16777216.f, 1.f, {0.f}, {1}},
        {"==__ 16777217", 16777216.f, 0.f, {1.f}, {0}},
        {"==__ 16777216 1", 16777216.f, 1.f, {1.f}},
        {"==__ 16777216 1", 16777216.f, 0.f, {0.f}},
        {"!=__ 16777216 1", 16777216.f, 1.f, {0.f}},
        {"<=__ 16777216 1", 16777218.f, -1.f, {1.f}},
        {"int__", 16777216.f, 1.5f, {16777216.f, 1.f}},      // 16777217.5
        {"int__", -16777216.f, -1.5f, {-16777216.f, -1.f}},
        {"int__", 1e30f, 0.f, {1e30f, 0.f}},
        {"abs__", -16777216.f, -1.f, {16777216.f, 1.f}},
        {"abs''", 16777216.f, -1.f, {16777215.f, 0.f}},      // 16777215, split again
        {"wrap__", 16777216.f, 0.25f, {0.25f, 0.f}},
        {"wrap__", -16777216.f, -0.25f, {0.75f, 0.f}},
        {"wrap__", 4294967296.f, -0.5f, {0.5f, 0.f}},
    };
    Patch p;
    std::vector<int> sources;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const int o = p.obj(c.object);
        // Written with all the digits of their exact values: Pd64 reads
        // a float's shortest text as a different double.
        const int mr = p.msg(num(static_cast<double>(c.r)));
        const int mf = p.msg(num(static_cast<double>(c.f)));
        p.connect(mr, 0, o, 1);
        p.connect(mf, 0, o, 0);
        sources.push_back(mr);
        sources.push_back(mf);
        const int r0 = p.recorder("o" + std::to_string(i));
        p.connect(o, 0, r0, 0);
        if (c.expected.size() == 2) {
            const int r1 = p.recorder("p" + std::to_string(i));
            p.connect(o, 1, r1, 0);
        }
    }
    fire_in_order(p, sources);
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const std::string at = std::string(c.object) + " of (" + num(c.f) + ", " + num(c.r) + ")";
        const std::string n = std::to_string(i);
        if (pdtest::in_pd64() && !c.pd64.empty()) {
            EXPECT_TRUE(same_bits(r.values64("o" + n), c.pd64)) << at;
        } else if (c.expected.size() == 2) {
            EXPECT_TRUE(same_pairs(r, "o" + n, "p" + n, {c.expected[0]}, {c.expected[1]})) << at;
        } else {
            EXPECT_TRUE(same_bits(r.values("o" + n), {c.expected[0]})) << at;
        }
    }
}

// NaN, infinities, signed zeros, bang, the outlets' order and count, lists
// spread over the inlets, and float__'s inlets: each object gets a sequence
// of messages "inlet value" in order.
TEST(Compare, EdgesMethodsAndInlets) {
    struct Case {
        const char *object;
        std::vector<std::pair<int, std::string>> steps;
        std::vector<float> f, r;  // outlet 0, and outlet 1 where the object has it
        std::vector<double> pd64 = {};  // outlet 0 in Pd64 (residual 0), where it differs
    } cases[] = {
        // NaN as the recombined inf - inf: false for all but ne__.
        {"eq__", {{1, "-1e+39"}, {0, "1e+39"}, {0, "bang"}}, {0.f, 0.f}, {}},
        {"ne__", {{1, "-1e+39"}, {0, "1e+39"}}, {1.f}, {}},
        {"gt__", {{1, "-1e+39"}, {0, "1e+39"}}, {0.f}, {}},
        {"lt__", {{1, "-1e+39"}, {0, "1e+39"}}, {0.f}, {}},
        {"ge__ 1e+39 -1e+39", {{0, "1"}}, {0.f}, {}},
        {"le__ 1e+39 -1e+39", {{0, "1"}}, {0.f}, {}},
        {"<=__ 1e+39", {{0, "1e+39"}}, {1.f}, {}},
        {"==__", {{0, "-0"}, {1, "-0"}, {0, "bang"}}, {1.f, 1.f}, {}},  // -0 equals 0
        {"==__ foo 0.5", {{1, "0.5"}, {0, "0"}}, {1.f}, {}},  // right operand (0, 0.5)
        {"gt__", {{2, "5"}, {3, "0.5"}, {0, "5"}, {1, "0.5"}, {0, "bang"}, {1, "0.75"}, {0, "bang"}},
         {0.f, 0.f, 1.f}, {}},
        {"lt__ 2", {{0, "1 5"}}, {0.f}, {}},  // a list: left residual 5, then float part 1
        // mod__ and intdiv__: NaN counts as 0, as does a divisor of 0 (then 1).
        {"mod__ 3", {{1, "-1e+39"}, {0, "1e+39"}}, {0.f}, {0.f}},
        {"intdiv__ 1e+39 -1e+39", {{0, "7"}, {0, "-7"}}, {7.f, -7.f}, {0.f, 0.f}},
        {"mod__", {{0, "-7"}, {0, "bang"}}, {0.f, 0.f}, {0.f, 0.f}},
        {"intdiv__ 0.5", {{0, "-7"}}, {-7.f}, {0.f}},
        {"mod__ 1e+39", {{0, "-5"}}, {9.22337204e+18f}, {-1024.f}},  // 2^63 - 6 held below 2^63 - 1
        // -(2^63 / 3 + 1) = -3074457345618258603; Pd64 sends the double
        // nearest it, which a 32-bit pair cannot hold.
        {"intdiv__ 3", {{0, "-1e+39"}}, {-3.07445744e+18f}, {9.16259717e+10f},
         {-3074457345618258603.0}},
        // int__: NaN 0, the infinities stay (residual NaN), a negative fraction +0.
        {"int__", {{1, "-1e+39"}, {0, "1e+39"}}, {0.f}, {0.f}},
        {"int__", {{0, "1e+39"}, {0, "-1e+39"}}, {INFINITY, -INFINITY}, {NAN, NAN}},
        {"int__", {{0, "-0.5"}, {0, "-0"}, {1, "-0.25"}, {0, "0"}}, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},
        {"int__ 2.5 0.75", {{0, "bang"}}, {3.f}, {0.f}},  // creation arguments: the operand
        // abs__ and wrap__.
        {"abs__", {{0, "-0"}, {0, "-1e+39"}}, {0.f, INFINITY}, {0.f, NAN}},
        {"wrap__", {{0, "-0"}, {0, "-3"}, {0, "1e+39"}}, {0.f, 0.f, NAN}, {0.f, 0.f, NAN}},
        {"wrap__", {{1, "-1e-20"}, {0, "0"}}, {1.f}, {-1.11022302e-16f}},  // held below 1
        {"wrap'' -0.25", {{0, "bang"}, {1, "0.5"}, {0, "bang"}}, {0.75f, 0.25f}, {0.f, 0.f}},
        // float__: a float sets the float part and sends; bang sends; inlet 2
        // stores the residual, inlets 3 and 4 the cold pair; sent as stored.
        {"float__", {{0, "bang"}}, {0.f}, {0.f}},
        {"float__ 1 0.5", {{0, "bang"}}, {1.f}, {0.5f}},  // not split again
        {"f__ 16777216 1", {{0, "bang"}, {1, "3"}, {0, "5"}}, {16777216.f, 5.f}, {1.f, 3.f}},
        {"float'' 7", {{2, "16777216"}, {3, "-1"}, {0, "bang"}, {2, "2"}, {0, "bang"}},
         {16777216.f, 2.f}, {-1.f, -1.f}},
        {"f'' foo 2", {{0, "bang"}, {0, "1 -0"}, {0, "1e+39"}}, {0.f, 1.f, INFINITY}, {2.f, -0.f, -0.f}},
    };
    Patch p;
    std::vector<int> sources;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const int o = p.obj(pd64_text(c.object));
        for (const auto &st : c.steps) {
            const int m = p.msg(pd64_text(st.second));
            p.connect(m, 0, o, st.first);
            sources.push_back(m);
        }
        const std::string n = std::to_string(i);
        const int rf = p.recorder("f" + n);
        p.connect(o, 0, rf, 0);
        if (!c.r.empty()) {
            const int rr = p.recorder("r" + n);
            p.connect(o, 1, rr, 0);
        }
    }
    // The comparisons have one outlet: a connection from a second one fails.
    const int eq = p.obj("eq__"), sink = p.obj("print sink");
    p.connect(eq, 1, sink, 0);
    fire_in_order(p, sources);
    auto r = run(p);
    EXPECT_EQ(r.grep("connection failed").size(), 1u) << r.console;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        const std::string n = std::to_string(i);
        // float__ sends its pair as stored, in either host.
        const bool stored = c.object[0] == 'f';
        if (pdtest::in_pd64() && !c.pd64.empty()) {
            EXPECT_TRUE(same_bits(r.values64("f" + n), c.pd64)) << c.object << " (case " << i << ")";
            EXPECT_TRUE(same_bits(r.values64("r" + n), std::vector<double>(c.pd64.size(), 0.0)))
                << c.object << " (case " << i << ")";
        } else if (!c.r.empty() && !stored) {
            EXPECT_TRUE(same_pairs(r, "f" + n, "r" + n, c.f, c.r)) << c.object << " (case " << i << ")";
        } else if (!c.r.empty()) {
            EXPECT_TRUE(same_bits(r.values("f" + n), c.f)) << c.object << " (case " << i << ")";
            EXPECT_TRUE(same_bits(r.values("r" + n), c.r)) << c.object << " (case " << i << ")";
        } else {
            EXPECT_TRUE(same_bits(r.values("f" + n), c.f)) << c.object << " (case " << i << ")";
        }
    }
}

// Chained through pairs, each object sends the residual before the float
// part: float__ into int__ into mod__, recorded at every stage.
TEST(Compare, PairsLeaveResidualFirst) {
    Patch p;
    const int f = p.obj("float__ 16777216 3.5"), i = p.obj("int__"), m = p.obj("mod__ 16777216");
    p.connect(f, 0, i, 0);
    p.connect(f, 1, i, 1);
    p.connect(i, 0, m, 0);
    p.connect(i, 1, m, 1);
    const int rf = p.recorder("f"), rr = p.recorder("r"), mf = p.recorder("mf"), mr = p.recorder("mr");
    p.connect(i, 0, rf, 0);
    p.connect(i, 1, rr, 0);
    p.connect(m, 0, mf, 0);
    p.connect(m, 1, mr, 0);
    const int b = p.msg("bang");
    p.connect(b, 0, f, 0);
    fire_in_order(p, {b});
    auto r = run(p);
    // 16777219.5 truncates to 16777219, whose nearest float is 16777220.
    EXPECT_TRUE(same_pairs(r, "f", "r", {16777220.f}, {-1.f}));
    EXPECT_TRUE(same_pairs(r, "mf", "mr", {3.f}, {0.f}));
    EXPECT_EQ(arrival_order(r, {"f", "r"}), (std::vector<std::string>{"r", "f"}));
    EXPECT_EQ(arrival_order(r, {"mf", "mr"}), (std::vector<std::string>{"mr", "mf"}));
}

}  // namespace
