// The message objects in the real Pd: max__/min__, ftohex, dptohex,
// dptosym, symtodp and random__.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::run;
using pdtest::arrival_order;
using pdtest::fire_in_order;
using pdtest::record_pair;
using pdtest::same_bits;

namespace {

// A message box of the text's character codes and a [list tosymbol]
// (followed by [list trim] for a selector): bang `in`, and `out` sends the
// text as a symbol, or as a selector without arguments.
struct TextSource {
    int in, out;
};

TextSource text_source(Patch &p, const std::string &text, bool selector = false) {
    std::string codes;
    for (unsigned char c : text) codes += (codes.empty() ? "" : " ") + std::to_string(c);
    const int m = p.msg(codes);
    const int ts = p.obj("list tosymbol");
    p.connect(m, 0, ts, 0);
    if (!selector) return {m, ts};
    const int trim = p.obj("list trim");
    p.connect(ts, 0, trim, 0);
    return {m, trim};
}

TEST(Messages, EveryNameCreates) {
    Patch p;
    for (const char *name : {"ftohex", "symtodp", "dptosym", "dptohex", "max__", "max''",
                             "min__", "min''", "random__", "random''"})
        p.obj(name);
    auto r = run(p);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// ---------------------------------------------------------------- max/min

// Stores the messages "inlet value" into an object, then sends the left
// float, and returns what both outlets received.
struct Out {
    std::vector<float> f, r;
    std::vector<std::string> order;
};

Out feed(const std::string &object, const std::vector<std::string> &before,
         const std::string &left) {
    Patch p;
    const int o = p.obj(object);
    record_pair(p, o);
    std::vector<int> sources;
    for (const auto &b : before) {
        const int m = p.msg(b.substr(2));
        p.connect(m, 0, o, std::stoi(b.substr(0, 1)));
        sources.push_back(m);
    }
    const int m = p.msg(left);
    p.connect(m, 0, o, 0);
    sources.push_back(m);
    fire_in_order(p, sources);
    auto res = run(p);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    return {res.values("f"), res.values("r"), arrival_order(res, {"f", "r"})};
}

TEST(MinMax, SendsTheStoredWinnerResidualFirst) {
    struct Case {
        const char *object;
        std::vector<std::string> before;
        const char *left;
        float f, r;
    } cases[] = {
        {"max__ 16777216", {"1 1"}, "16777216", 16777216.f, 1.f},  // left 16777217 wins
        {"min__ 16777216", {"1 1"}, "16777216", 16777216.f, 0.f},
        {"max'' 1.5", {"1 0.5"}, "1", 1.5f, 0.f},                 // tie: right pair
        {"min'' 1.5", {"1 0.5"}, "1", 1.5f, 0.f},
        {"max__", {"1 0.5"}, "1", 1.f, 0.5f},                     // non-canonical winner
        {"max__", {"1 -1e+39"}, "1e+39", 0.f, 0.f},               // NaN on the left
        {"min__", {"1 -1e+39"}, "1e+39", 0.f, 0.f},
        {"max__", {}, "-1", 0.f, 0.f},
        {"min__", {}, "-1", -1.f, 0.f},
        {"min__ foo 0.5", {}, "1", 0.f, 0.5f},                    // right (0, 0.5)
        {"max__", {"2 16777216", "3 3"}, "16777218", 16777216.f, 3.f},
    };
    for (const auto &c : cases) {
        Out out = feed(c.object, c.before, c.left);
        EXPECT_TRUE(same_bits(out.f, {c.f})) << c.object << " " << c.left;
        EXPECT_TRUE(same_bits(out.r, {c.r})) << c.object << " " << c.left;
        EXPECT_EQ(out.order, (std::vector<std::string>{"r", "f"})) << c.object;
    }
}

// Each class name and alias selects as its class: 7 on the left against the
// argument 2.
TEST(MinMax, EveryNameSelectsAsItsClass) {
    const std::pair<const char *, float> names[] = {
        {"max__", 7.f}, {"max''", 7.f}, {"min__", 2.f}, {"min''", 2.f}};
    Patch p;
    const int m = p.msg("7");
    p.connect(p.loadbang(), 0, m, 0);
    for (size_t i = 0; i < std::size(names); ++i) {
        const int o = p.obj(std::string(names[i].first) + " 2");
        p.connect(m, 0, o, 0);
        const int rf = p.recorder("f" + std::to_string(i));
        p.connect(o, 0, rf, 0);
    }
    auto r = run(p);
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_TRUE(same_bits(r.values("f" + std::to_string(i)), {names[i].second}))
            << names[i].first;
}

TEST(MinMax, NaNOnTheRightIsSentAndBangRepeats) {
    Patch p;
    // (+inf, -inf): 1e39 is beyond Pd's floats, 1e999 beyond Pd64's doubles.
    const int o = p.obj(pdtest::in_pd64() ? "max__ 1e+999 -1e+999" : "max__ 1e+39 -1e+39");
    record_pair(p, o);
    const int m = p.msg("5"), b = p.msg("bang");
    p.connect(m, 0, o, 0);
    p.connect(b, 0, o, 0);
    fire_in_order(p, {m, b});
    auto r = run(p);
    const float inf = INFINITY;
    EXPECT_TRUE(same_bits(r.values("f"), {inf, inf}));
    EXPECT_TRUE(same_bits(r.values("r"), {-inf, -inf}));
}

// ---------------------------------------------------------------- formatting

TEST(Format, FtohexRendersFloatBitsAndHasNoBang) {
    Patch p;
    const int o = p.obj("ftohex");
    const int pr = p.obj("print H");
    p.connect(o, 0, pr, 0);
    std::vector<int> sources;
    for (const char *v : {"1", "0", "-2.5", "0.1", "-0", "bang"}) {
        sources.push_back(p.msg(v));
        p.connect(sources.back(), 0, o, 0);
    }
    fire_in_order(p, sources);
    auto r = run(p);
    if (pdtest::in_pd64()) {
        // Pd64's floats are doubles: their 64 bits, 16 digits.
        EXPECT_EQ(r.printed("H"),
                  (std::vector<std::string>{"symbol #3FF0000000000000", "symbol #0000000000000000",
                                            "symbol #C004000000000000", "symbol #3FB999999999999A",
                                            "symbol #8000000000000000"}));
    } else {
        EXPECT_EQ(r.printed("H"), (std::vector<std::string>{"symbol #3F800000", "symbol #00000000",
                                                            "symbol #C0200000", "symbol #3DCCCCCD",
                                                            "symbol #80000000"}));
    }
    EXPECT_TRUE(r.has("no method for 'bang'")) << r.console;
}

TEST(Format, DptohexRendersTheRecombinedDouble) {
    Patch p;
    const int o = p.obj("dptohex");
    const int pr = p.obj("print H");
    p.connect(o, 0, pr, 0);
    std::vector<int> sources;
    // bang fresh; (1, 0); (16777216, 1); (-0, -0); (-0, 0); bang repeats.
    const std::pair<int, const char *> steps[] = {
        {0, "bang"}, {1, "0"}, {0, "1"},  {1, "1"},  {0, "16777216"},
        {1, "-0"},   {0, "-0"}, {1, "0"}, {0, "-0"}, {0, "bang"}};
    for (const auto &st : steps) {
        sources.push_back(p.msg(st.second));
        p.connect(sources.back(), 0, o, st.first);
    }
    fire_in_order(p, sources);
    auto r = run(p);
    EXPECT_EQ(r.printed("H"),
              (std::vector<std::string>{"symbol #0000000000000000", "symbol #3FF0000000000000",
                                        "symbol #4170000010000000", "symbol #8000000000000000",
                                        "symbol #0000000000000000", "symbol #0000000000000000"}))
        << r.console;
}

TEST(Format, DptosymSendsTheQuotedSelectorBeforeThePlainSymbol) {
    Patch p;
    const int o = p.obj("dptosym");
    const int pl = p.obj("print L"), pr = p.obj("print R");
    p.connect(o, 0, pl, 0);
    p.connect(o, 1, pr, 0);
    const int fresh = p.msg("bang");
    p.connect(fresh, 0, o, 0);
    const int r1 = p.msg("1"), f1 = p.msg("16777216");
    p.connect(r1, 0, o, 1);
    p.connect(f1, 0, o, 0);
    const int r2 = p.msg("-0"), f2 = p.msg("-0");
    p.connect(r2, 0, o, 1);
    p.connect(f2, 0, o, 0);
    // +inf: 1e39 is beyond Pd's floats, 1e999 beyond Pd64's doubles too.
    const int r3 = p.msg("0"), f3 = p.msg(pdtest::in_pd64() ? "1e+999" : "1e+39");
    p.connect(r3, 0, o, 1);
    p.connect(f3, 0, o, 0);
    fire_in_order(p, {fresh, r1, f1, r2, f2, r3, f3});
    auto r = run(p);
    EXPECT_EQ(r.printed("R"), (std::vector<std::string>{"\"0", "\"16777217", "\"-0", "\"inf"}))
        << r.console;
    EXPECT_EQ(r.printed("L"), (std::vector<std::string>{"symbol 0", "symbol 16777217",
                                                        "symbol -0", "symbol inf"}));
    EXPECT_EQ(arrival_order(r, {"L", "R"}),
              (std::vector<std::string>{"R", "L", "R", "L", "R", "L", "R", "L"}));
}

// ---------------------------------------------------------------- symtodp

TEST(Symtodp, MethodsStoreAndSend) {
    Patch p;
    const int o = p.obj("symtodp");
    record_pair(p, o);
    std::vector<int> sources;
    auto text = [&](const std::string &t, bool selector = false) {
        TextSource s = text_source(p, t, selector);
        p.connect(s.out, 0, o, 0);
        sources.push_back(s.in);
    };
    auto message = [&](const std::string &m) {
        sources.push_back(p.msg(m));
        p.connect(sources.back(), 0, o, 0);
    };
    message("bang");           // fresh: 0
    text("16777217");          // 16777216 + 1
    message("bang");           // the same again
    message("123456 789");     // 123456789
    message("1 0.5");          // 10.5
    message("1234567");        // a float: itself
    message("list 1234567");   // 1.23457e+06
    message("list 16777216");  // 1.67772e+07
    message("list a b");       // 0
    message("list");           // nothing
    text("abc");               // nothing
    message("foo 1 2");        // plain selector: nothing
    text("\"abc");             // nothing
    text("-abc");              // 0
    text("1.5xyz");            // 1.5
    message("0.1");            // float: itself
    text("\"-2.5", true);      // quoted selector
    text("16777219", true);    // unquoted selector: nothing
    text("\"33554435");        // quoted symbol
    message("bang");
    fire_in_order(p, sources);
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    if (pdtest::in_pd64()) {
        // The doubles themselves, residual 0; the lists' "%g" text is the
        // same, and the float message 0.1 is the double 0.1 there.
        EXPECT_EQ(r.values64("f"),
                  (std::vector<double>{0, 16777217, 16777217, 123456789, 10.5, 1234567, 1234570,
                                       16777200, 0, 0, 1.5, 0.1, -2.5, 33554435, 33554435}));
        EXPECT_EQ(r.values64("r"), std::vector<double>(15, 0.0));
    } else {
        EXPECT_TRUE(same_bits(r.values("f"),
                              {0.f, 16777216.f, 16777216.f, 123456792.f, 10.5f, 1234567.f, 1234570.f,
                               16777200.f, 0.f, 0.f, 1.5f, 0.1f, -2.5f, 33554436.f, 33554436.f}));
        EXPECT_TRUE(same_bits(r.values("r"),
                              {0.f, 1.f, 1.f, -3.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, -1.f,
                               -1.f}));
    }
    const auto o2 = arrival_order(r, {"f", "r"});
    ASSERT_EQ(o2.size(), 30u);
    for (size_t i = 0; i < o2.size(); i += 2) EXPECT_EQ(o2[i] + o2[i + 1], "rf") << i;
}

// Symbols inside a list are skipped, not taken as its end; a quoted
// selector's arguments are ignored.
TEST(Symtodp, ListsSkipSymbolsAndSelectorArgumentsAreIgnored) {
    Patch p;
    const int o = p.obj("symtodp");
    record_pair(p, o);
    const int l1 = p.msg("12 x 34"), l2 = p.msg("list x 5 y");
    p.connect(l1, 0, o, 0);
    p.connect(l2, 0, o, 0);
    // The selector "2.5 followed by the arguments 9 and 16777217.
    const int codes = p.msg("34 50 46 53");
    const int ts = p.obj("list tosymbol"), app = p.obj("list append 9 16777217");
    const int trim = p.obj("list trim");
    p.connect(codes, 0, ts, 0);
    p.connect(ts, 0, app, 0);
    p.connect(app, 0, trim, 0);
    p.connect(trim, 0, o, 0);
    fire_in_order(p, {l1, l2, codes});
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    EXPECT_TRUE(same_bits(r.values("f"), {1234.f, 5.f, 2.5f}));
    EXPECT_TRUE(same_bits(r.values("r"), {0.f, 0.f, 0.f}));
}

TEST(Symtodp, LongSymbolsSelectorsAndListsAreSafe) {
    Patch p;
    const int o = p.obj("symtodp");
    record_pair(p, o);
    std::vector<int> sources;
    TextSource s1 = text_source(p, "1.5" + std::string(3000, 'x'));
    TextSource s2 = text_source(p, "\"25" + std::string(3000, '0') + "e-3000", true);
    TextSource s3 = text_source(p, std::string(3000, '9'));
    for (auto s : {s1, s2, s3}) {
        p.connect(s.out, 0, o, 0);
        sources.push_back(s.in);
    }
    std::string ended = "1.5", nines = "9";
    for (int i = 1; i < 1000; ++i) ended += " -1", nines += " 9";
    for (const auto &m : {ended, nines}) {
        sources.push_back(p.msg(m));
        p.connect(sources.back(), 0, o, 0);
    }
    fire_in_order(p, sources);
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    const float inf = INFINITY;
    // inf splits into (inf, NaN) in Pd, (inf, 0) in Pd64.
    EXPECT_TRUE(pdtest::same_pairs(r, "f", "r", {1.5f, 25.f, inf, 1.5f, inf},
                                   {0.f, 0.f, NAN, 0.f, NAN}));
}

// symtodp reads 123456789.123456789 (a symbol built from character codes);
// dptosym renders the pair it sends; both of dptosym's texts read back into
// the same pair.
TEST(Symtodp, RoundTripThroughDptosym) {
    Patch p;
    TextSource s = text_source(p, "123456789.123456789");
    const int in = p.obj("symtodp"), d = p.obj("dptosym");
    const int from_sym = p.obj("symtodp"), from_sel = p.obj("symtodp");
    p.connect(s.out, 0, in, 0);
    p.connect(in, 0, d, 0);
    p.connect(in, 1, d, 1);
    p.connect(d, 0, from_sym, 0);
    p.connect(d, 1, from_sel, 0);
    const int rf = p.recorder("f"), rr = p.recorder("r");
    p.connect(in, 0, rf, 0);
    p.connect(in, 1, rr, 0);
    const int af = p.recorder("af"), ar = p.recorder("ar");
    p.connect(from_sym, 0, af, 0);
    p.connect(from_sym, 1, ar, 0);
    const int bf = p.recorder("bf"), br = p.recorder("br");
    p.connect(from_sel, 0, bf, 0);
    p.connect(from_sel, 1, br, 0);
    const int pl = p.obj("print L");
    p.connect(d, 0, pl, 0);
    fire_in_order(p, {s.in});
    auto r = run(p);
    if (pdtest::in_pd64()) {
        // The double nearest the text, 123456789.12345679104..., residual
        // 0; the text of that double and the two texts read back into it.
        const double d = 123456789.123456789;
        EXPECT_EQ(r.printed("L"), (std::vector<std::string>{"symbol 123456789.123456791"}));
        for (const char *f : {"f", "af", "bf"}) EXPECT_TRUE(same_bits(r.values64(f), {d})) << f;
        for (const char *res : {"r", "ar", "br"})
            EXPECT_TRUE(same_bits(r.values64(res), {0.0})) << res;
        return;
    }
    EXPECT_TRUE(same_bits(r.values("f"), {123456792.f}));
    EXPECT_TRUE(same_bits(r.values("r"), {-2.87654328f}));
    EXPECT_EQ(r.printed("L"), (std::vector<std::string>{"symbol 123456789.123456717"}));
    // 123456789.123456717 splits back into the same pair.
    for (const char *f : {"af", "bf"}) EXPECT_TRUE(same_bits(r.values(f), {123456792.f})) << f;
    for (const char *res : {"ar", "br"}) EXPECT_TRUE(same_bits(r.values(res), {-2.87654328f})) << res;
}

// A dp pair from +__ goes through dptosym and back through symtodp.
TEST(Symtodp, ChainedPairs) {
    Patch p;
    const int m = p.msg("16777216");
    const int add = p.obj("+__ 1 0.25"), d = p.obj("dptosym"), back = p.obj("symtodp");
    const int mx = p.obj("max__ 0");
    p.connect(m, 0, add, 0);
    p.connect(add, 0, d, 0);
    p.connect(add, 1, d, 1);
    p.connect(d, 1, back, 0);
    p.connect(back, 0, mx, 0);
    p.connect(back, 1, mx, 1);
    record_pair(p, mx);
    const int pl = p.obj("print L");
    p.connect(d, 0, pl, 0);
    fire_in_order(p, {m});
    auto r = run(p);
    EXPECT_EQ(r.printed("L"), (std::vector<std::string>{"symbol 16777217.25"}));
    // 16777217.25 splits canonically into 16777218 and -0.75.
    EXPECT_TRUE(pdtest::same_pairs(r, "f", "r", {16777218.f}, {-0.75f}));
}

// ---------------------------------------------------------------- random

// Pd's [random] generator (x_misc.c), which random__ follows: before each
// draw an object's state s becomes s * 472940017 + 832416023 (mod 2^32),
// and the draw is floor(range * s / 2^32). Written here in exact integer
// arithmetic, for one range per draw; Random.ReferenceIsVanillaRandom
// checks it against vanilla [random] in the same patch.
std::vector<double> reference_draws(uint32_t state, const std::vector<int32_t> &ranges) {
    std::vector<double> out;
    for (int32_t range : ranges) {
        state = state * 472940017u + 832416023u;
        out.push_back(static_cast<double>((static_cast<uint64_t>(state) * static_cast<uint64_t>(range)) >> 32));
    }
    return out;
}

std::vector<double> reference_draws(uint32_t state, int32_t range, int n) {
    return reference_draws(state, std::vector<int32_t>(static_cast<size_t>(n), range));
}

// A whole number below 2^31 as a pair: the nearest float and the rest,
// both exact.
void expect_pairs(const pdtest::Result &r, const std::string &fname, const std::string &rname,
                  const std::vector<double> &expected) {
    if (pdtest::in_pd64()) {
        // In Pd64 each draw goes out as the double itself and residual 0.
        EXPECT_EQ(r.values64(fname), expected) << fname;
        EXPECT_EQ(r.values64(rname), std::vector<double>(expected.size(), 0.0)) << rname;
        return;
    }
    std::vector<float> f, res;
    for (double d : expected) {
        const float hi = static_cast<float>(d);
        f.push_back(hi);
        res.push_back(static_cast<float>(d - static_cast<double>(hi)));
    }
    EXPECT_TRUE(same_bits(r.values(fname), f)) << fname;
    EXPECT_TRUE(same_bits(r.values(rname), res)) << rname;
}

// The reference above draws what vanilla [random] draws, seeded alike, at
// ranges where every draw is a float: the widest (2^24, which shows the top
// 24 bits of each state), an odd one, and 1.
TEST(Random, ReferenceIsVanillaRandom) {
    Patch p;
    const int seed = p.msg("seed 5"), bang = p.msg("bang");
    const struct {
        const char *name;
        int32_t range;
    } cases[] = {{"wide", 16777216}, {"odd", 1000}, {"one", 1}};
    for (const auto &c : cases) {
        const int o = p.obj("random " + std::to_string(c.range));
        p.connect(seed, 0, o, 0);
        p.connect(bang, 0, o, 0);
        p.connect(o, 0, p.recorder(c.name), 0);
    }
    fire_in_order(p, {seed, bang, bang, bang, bang, bang, bang, bang, bang});
    auto r = run(p);
    for (const auto &c : cases) {
        std::vector<float> want;
        for (double d : reference_draws(5u, c.range, 8)) want.push_back(static_cast<float>(d));
        EXPECT_TRUE(same_bits(r.values(c.name), want)) << c.name;
    }
}

TEST(Random, FirstObjectInAFreshPdDrawsSeven) {
    Patch p;
    const int o = p.obj("random__ 10");
    record_pair(p, o);
    const int b = p.msg("bang");
    p.connect(b, 0, o, 0);
    fire_in_order(p, {b});
    auto r = run(p);
    EXPECT_TRUE(same_bits(r.values("f"), {7.f}));
    EXPECT_TRUE(same_bits(r.values("r"), {0.f}));
    EXPECT_EQ(arrival_order(r, {"f", "r"}), (std::vector<std::string>{"r", "f"}));
}

TEST(Random, StartingStatesFollowTheSeedGenerator) {
    // Range 2^31 - 1 as the pair (2^31, -1): the draws pin down the states
    // 1837411132 and 70583715 of the first two objects.
    Patch p;
    const int a = p.obj("random__ 2147483648 -1"), b = p.obj("random'' 2147483648 -1");
    record_pair(p, a);
    const int bf = p.recorder("bf"), br = p.recorder("br");
    p.connect(b, 0, bf, 0);
    p.connect(b, 1, br, 0);
    const int bang = p.msg("bang");
    p.connect(bang, 0, a, 0);
    p.connect(bang, 0, b, 0);
    fire_in_order(p, {bang, bang, bang});
    auto r = run(p);
    const auto first = reference_draws(1837411132u, 2147483647, 3);
    EXPECT_EQ(first[0], 1596953672.0);
    expect_pairs(r, "f", "r", first);
    expect_pairs(r, "bf", "br", reference_draws(70583715u, 2147483647, 3));
}

TEST(Random, SeedMakesSequencesReproducible) {
    Patch p;
    const int a = p.obj("random__ 1000"), b = p.obj("random__ 1000");
    record_pair(p, a);
    const int bf = p.recorder("bf"), br = p.recorder("br");
    p.connect(b, 0, bf, 0);
    p.connect(b, 1, br, 0);
    const int ba = p.msg("bang"), bb = p.msg("bang"), seed = p.msg("seed 5");
    p.connect(ba, 0, a, 0);
    p.connect(bb, 0, b, 0);
    p.connect(seed, 0, a, 0);
    p.connect(seed, 0, b, 0);
    // Vanilla [random 1000] beside them, seeded alike.
    const int v = p.obj("random 1000");
    const int rv = p.recorder("v");
    p.connect(v, 0, rv, 0);
    p.connect(seed, 0, v, 0);
    const int bv = p.msg("bang");
    p.connect(bv, 0, v, 0);
    // a draws three times, b once; both are seeded with 5 and draw four,
    // and so does the vanilla one.
    fire_in_order(p, {ba, ba, ba, bb, seed, ba, ba, ba, ba, bb, bb, bb, bb, bv, bv, bv, bv});
    auto r = run(p);
    auto fa = r.values("f"), fb = r.values("bf");
    ASSERT_EQ(fa.size(), 7u);
    ASSERT_EQ(fb.size(), 5u);
    EXPECT_TRUE(same_bits(std::vector<float>(fa.begin() + 3, fa.end()),
                          std::vector<float>(fb.begin() + 1, fb.end())));
    EXPECT_TRUE(same_bits(std::vector<float>(fb.begin() + 1, fb.end()), r.values("v")));
}

TEST(Random, SeedArgumentsAndOutOfRangeSeeds) {
    struct Case {
        const char *seed;
        uint32_t state;
    } cases[] = {
        {"seed", 0u},           {"seed 1 0.5", 1u},           {"seed -1", 0xFFFFFFFFu},
        {"seed foo 7", 7u},     {"seed 3e+09", 0x7FFFFFFFu}, {"seed -3e+09", 0x80000000u},
        {"seed 1e+39 -1e+39", 0u},  // NaN
    };
    Patch p;
    const int o = p.obj("random__ 2147483648 -1");
    record_pair(p, o);
    const int bang = p.msg("bang");
    p.connect(bang, 0, o, 0);
    std::vector<int> sources;
    std::vector<double> expected;
    for (const auto &c : cases) {
        const int m = p.msg(c.seed);
        p.connect(m, 0, o, 0);
        sources.push_back(m);
        sources.push_back(bang);
        expected.push_back(reference_draws(c.state, 2147483647, 1)[0]);
    }
    fire_in_order(p, sources);
    auto r = run(p);
    EXPECT_TRUE(r.errors().empty()) << r.console;
    expect_pairs(r, "f", "r", expected);
}

TEST(Random, Ranges) {
    struct Case {
        const char *object;
        int32_t range;
    } cases[] = {
        {"random__", 1},
        {"random__ 0.5", 1},
        {"random__ -5", 1},
        {"random__ 2 0.9", 2},
        {"random__ 16777216 1", 16777217},
        {"random__ 33554432", 33554432},
        {"random__ 1e+39 -1e+39", 1},  // NaN
        {"random__ 1e+39", 2147483647},  // inf
        {"random__ 5e+09", 2147483647},
    };
    for (const auto &c : cases) {
        Patch p;
        const int o = p.obj(c.object);
        record_pair(p, o);
        const int s = p.msg("seed 5"), b = p.msg("bang");
        p.connect(s, 0, o, 0);
        p.connect(b, 0, o, 0);
        fire_in_order(p, {s, b, b, b, b, b, b, b, b});
        auto r = run(p);
        expect_pairs(r, "f", "r", reference_draws(5u, c.range, 8));
    }
}

TEST(Random, RangeOf2To25SendsResiduals) {
    Patch p;
    const int o = p.obj("random__");
    record_pair(p, o);
    const int rf = p.msg("33554432"), s = p.msg("seed 5"), b = p.msg("bang");
    p.connect(rf, 0, o, 1);  // the range through its inlets
    p.connect(s, 0, o, 0);
    p.connect(b, 0, o, 0);
    std::vector<int> sources = {rf, s};
    for (int i = 0; i < 32; ++i) sources.push_back(b);
    fire_in_order(p, sources);
    auto r = run(p);
    const auto expected = reference_draws(5u, 33554432, 32);
    expect_pairs(r, "f", "r", expected);
    int beyond_floats = 0;  // draws that a 32-bit pair carries with a residual
    for (double x : expected) beyond_floats += static_cast<double>(static_cast<float>(x)) != x;
    EXPECT_GT(beyond_floats, 0);
}

TEST(Random, NoFloatMethodAndRangeChangesKeepTheState) {
    Patch p;
    const int o = p.obj("random__ 10");
    record_pair(p, o);
    const int f = p.msg("3"), s = p.msg("seed 9"), b = p.msg("bang");
    const int big = p.msg("16777216"), res = p.msg("1");
    p.connect(f, 0, o, 0);
    p.connect(s, 0, o, 0);
    p.connect(b, 0, o, 0);
    p.connect(big, 0, o, 1);
    p.connect(res, 0, o, 2);
    fire_in_order(p, {f, s, b, big, res, b});
    auto r = run(p);
    EXPECT_TRUE(r.has("no method for 'float'")) << r.console;
    expect_pairs(r, "f", "r", reference_draws(9u, {10, 16777217}));
}

}  // namespace

namespace {

// The demo patch prints the dp count as exact text past 2^24.
TEST(Demo, PrintsTheExactDpCount) {
    // The demo counts at load; the run then closes it.
    auto r = pdtest::run_files({QOR_SOURCE_DIR "/examples/demo.pd"},
                               "-path " + pdtest::module_dir() + " -lib qor_dp");
    EXPECT_EQ(r.printed("dp_count"),
              (std::vector<std::string>{"symbol 16777214", "symbol 16777215", "symbol 16777216",
                                        "symbol 16777217", "symbol 16777218", "symbol 16777219"}));
    // Pd's float counter stops at 2^24; Pd64's counts on, its floats being
    // doubles.
    EXPECT_EQ(r.printed("float_count_minus_16777216"),
              pdtest::in_pd64() ? (std::vector<std::string>{"-2", "-1", "0", "1", "2", "3"})
                                : (std::vector<std::string>{"-2", "-1", "0", "0", "0", "0"}));
}

}  // namespace
