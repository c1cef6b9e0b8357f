// The library in the real Pd: loading, the banner, the exported symbols and
// the message-domain arithmetic.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::arrival_order;
using pdtest::Patch;
using pdtest::record_pair;
using pdtest::run;
using pdtest::same_bits;

namespace {

TEST(Loader, BannerAndEveryArithmeticNameCreates) {
    Patch p;
    for (const char *name : {"qor_dp", "add__", "+__", "+''", "sub__", "-__", "-''", "mul__",
                             "*__", "*''", "div__", "/__", "/''"})
        p.obj(name);
    auto r = run(p);
    ASSERT_FALSE(r.grep("qor_dp (R-1.19) library loaded!").empty()) << r.console;
    EXPECT_EQ(r.grep("qor_dp (R-1.19) library loaded!")[0].rfind("qor_dp (R-1.19) library loaded!", 0), 0u);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(Loader, QorDpObjectHasNoInletsOrOutlets) {
    Patch p;
    const int q = p.obj("qor_dp");
    const int m = p.msg("1");
    const int add = p.obj("+__");
    p.connect(m, 0, q, 0);  // no inlet
    p.connect(q, 0, add, 0);  // no outlet
    p.connect(m, 0, add, 0);  // an ordinary class has its main inlet
    auto r = run(p);
    EXPECT_EQ(r.grep("connection failed").size(), 2u) << r.console;
}

TEST(Loader, ExportsExactlyTheListedSymbols) {
    // The symbols of core/exports.txt and every setup function of the table.
    std::set<std::string> expected;
    std::ifstream list(QOR_EXTRA_EXPORTS_FILE);
    for (std::string s; std::getline(list, s);)
        if (!s.empty() && s[0] != '#') expected.insert(s);
    for (const auto &f : pdtest::families()) expected.insert(f.setup);
    std::set<std::string> actual;
    for (const auto &e : pdtest::exported_symbols(pdtest::module_file())) actual.insert(e.first);
    EXPECT_EQ(actual, expected);
}

// Sends the message texts into the left inlet of an object, one after the
// other, and records both outlets: as 32-bit floats in Pd (f, r), as the
// host's doubles in Pd64 (f64, r64, where f and r stay empty).
struct Pair {
    std::vector<float> f, r;
    std::vector<std::string> order;
    std::vector<double> f64, r64;
};

Pair feed(const std::string &object, const std::vector<std::string> &before,
          const std::string &left) {
    Patch p;
    const int o = p.obj(object);
    record_pair(p, o);
    // Messages of the form "inlet value" go to that inlet, in order; then
    // the left float.
    int prev = p.loadbang();
    for (const auto &b : before) {
        const int t = p.obj("t b b");
        p.connect(prev, 0, t, 0);
        const int m = p.msg(b.substr(2));
        p.connect(t, 1, m, 0);
        p.connect(m, 0, o, std::stoi(b.substr(0, 1)));
        prev = t;
    }
    const int m = p.msg(left);
    p.connect(prev, 0, m, 0);
    p.connect(m, 0, o, 0);
    auto res = run(p);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    if (pdtest::in_pd64())
        return {{}, {}, arrival_order(res, {"f", "r"}), res.values64("f"), res.values64("r")};
    return {res.values("f"), res.values("r"), arrival_order(res, {"f", "r"}), {}, {}};
}

// In Pd64 a result d goes out as (d, 0): the float part is d itself.
void expect_pd64_pair(const Pair &out, double d, const std::string &what) {
    ASSERT_EQ(out.f64.size(), 1u) << what;
    ASSERT_EQ(out.r64.size(), 1u) << what;
    if (std::isnan(d)) EXPECT_TRUE(std::isnan(out.f64[0])) << what << ": " << out.f64[0];
    else EXPECT_EQ(out.f64[0], d) << what;
    EXPECT_EQ(out.r64[0], 0.0) << what;
}

TEST(Arithmetic, CarriesTwoTo24PlusOneAndSendsResidualFirst) {
    Pair out = feed("+__ 1", {}, "16777216");
    if (pdtest::in_pd64()) {
        expect_pd64_pair(out, 16777217.0, "+__ 1");
    } else {
        EXPECT_TRUE(same_bits(out.f, {16777216.0f}));
        EXPECT_TRUE(same_bits(out.r, {1.0f}));
    }
    EXPECT_EQ(out.order, (std::vector<std::string>{"r", "f"}));
}

TEST(Arithmetic, TableOfResults) {
    struct Case {
        const char *object;
        std::vector<std::string> before;
        const char *left;
        float f, r;  // in Pd
        double d;    // in Pd64, sent as (d, 0)
    } cases[] = {
        {"-__ 3", {}, "1", -2.0f, 0.0f, -2.0},
        {"/__ 3", {}, "1", 0.333333343f, static_cast<float>(1.0 / 3.0 - static_cast<double>(0.333333343f)), 1.0 / 3.0},
        {"/__ 1 -1", {}, "5", 0.0f, 0.0f, 0.0},             // divisor sums to zero
        {"/__", {}, "1e+30", 0.0f, 0.0f, 0.0},              // zero divisor
        {"+__", {"1 0.5"}, "1", 1.5f, 0.0f, 1.5},           // stored left residual kept
        {"+__ foo 0.5", {}, "1", 1.5f, 0.0f, 1.5},          // non-float first argument: right = (0, 0.5)
        {"*__ 16777216 1", {}, "3", 50331652.0f, -1.0f, 50331651.0},  // 50331651
        {"+__", {"2 16777216", "3 1"}, "0", 16777216.0f, 1.0f, 16777217.0},  // right pair through inlets
        {"mul__", {}, "123", 0.0f, 0.0f, 0.0},
        // Pd64 reads 0.1 as the double 0.1; Pd as the float nearest it.
        {"+__ 0.2", {}, "0.1", 0.300000012f, static_cast<float>(static_cast<double>(0.1f) + static_cast<double>(0.2f) - static_cast<double>(0.300000012f)), 0.1 + 0.2},
    };
    for (const auto &c : cases) {
        Pair out = feed(c.object, c.before, c.left);
        if (pdtest::in_pd64()) {
            expect_pd64_pair(out, c.d, std::string(c.object) + " " + c.left);
            continue;
        }
        EXPECT_TRUE(same_bits(out.f, {c.f})) << c.object << " " << c.left;
        EXPECT_TRUE(same_bits(out.r, {c.r})) << c.object << " " << c.left;
    }
}

TEST(Arithmetic, NaNDivisorDividesAndInfiniteLeftTimesZeroIsNaN) {
    if (pdtest::in_pd64()) {
        // Pd64 reads 1e39 as a finite double; 1e999 is +inf there. inf - inf
        // recombines to NaN, sent as (NaN, 0); inf times 0 is NaN too.
        expect_pd64_pair(feed("/__", {"2 1e+999", "3 -1e+999"}, "1"), NAN, "/__ (inf, -inf)");
        expect_pd64_pair(feed("*__", {}, "1e+999"), NAN, "*__ inf by 0");
        expect_pd64_pair(feed("*__", {}, "1e+39"), 0.0, "*__ 1e39 by 0");
        return;
    }
    // 1e39 in a patch is read as +inf; inf - inf recombines to NaN.
    Pair out = feed("/__", {"2 1e+39", "3 -1e+39"}, "1");
    ASSERT_EQ(out.f.size(), 1u);
    EXPECT_TRUE(std::isnan(out.f[0]) && std::isnan(out.r[0]));
    out = feed("*__", {}, "1e+39");
    ASSERT_EQ(out.f.size(), 1u);
    EXPECT_TRUE(std::isnan(out.f[0]) && std::isnan(out.r[0]));
}

TEST(Arithmetic, ChainedObjectsPassThePair) {
    // (16777216 + 1) + 1 = 16777218 exactly; then - 16777216 = 2.
    Patch p;
    const int m = p.msg("16777216");
    const int a = p.obj("+__ 1"), b = p.obj("+'' 1"), c = p.obj("-'' 16777216");
    const int rf = p.recorder("f"), rr = p.recorder("r");
    p.connect(p.loadbang(), 0, m, 0);
    p.connect(m, 0, a, 0);
    p.connect(a, 0, b, 0);
    p.connect(a, 1, b, 1);
    p.connect(b, 0, c, 0);
    p.connect(b, 1, c, 1);
    p.connect(c, 0, rf, 0);
    p.connect(c, 1, rr, 0);
    auto r = run(p);
    EXPECT_TRUE(same_bits(r.values("f"), {2.0f}));
    EXPECT_TRUE(same_bits(r.values("r"), {0.0f}));
}

// Every class name and alias computes its own operation: 7 on the left with
// the argument 2.
TEST(Arithmetic, EveryNameComputesItsOperation) {
    const std::pair<const char *, float> names[] = {
        {"add__", 9.f},  {"+__", 9.f},  {"+''", 9.f},  {"sub__", 5.f}, {"-__", 5.f},
        {"-''", 5.f},    {"mul__", 14.f}, {"*__", 14.f}, {"*''", 14.f}, {"div__", 3.5f},
        {"/__", 3.5f},   {"/''", 3.5f}};
    Patch p;
    const int m = p.msg("7");
    p.connect(p.loadbang(), 0, m, 0);
    for (size_t i = 0; i < std::size(names); ++i) {
        const int o = p.obj(std::string(names[i].first) + " 2");
        p.connect(m, 0, o, 0);
        const std::string n = std::to_string(i);
        const int rf = p.recorder("f" + n), rr = p.recorder("r" + n);
        p.connect(o, 0, rf, 0);
        p.connect(o, 1, rr, 0);
    }
    auto r = run(p);
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(same_bits(r.values("f" + n), {names[i].second})) << names[i].first;
        EXPECT_TRUE(same_bits(r.values("r" + n), {0.f})) << names[i].first;
    }
}

// With no list method of its own, a list goes through Pd's default
// distribution over the inlets ("1 2": left residual 2, then float 1).
TEST(Arithmetic, BangRepeatsListsDistributeAndSymbolsAreRefused) {
    Patch p;
    const int a = p.obj("+__ 2");
    const int m1 = p.msg("1"), b = p.msg("bang"), l = p.msg("1 2"), s = p.msg("symbol x");
    const int rf = p.recorder("f");
    p.connect(a, 0, rf, 0);
    const int t = p.obj("t b b b b");
    p.connect(p.loadbang(), 0, t, 0);
    p.connect(t, 3, m1, 0);
    p.connect(t, 2, b, 0);
    p.connect(t, 1, l, 0);
    p.connect(t, 0, s, 0);
    for (int m : {m1, b, l, s}) p.connect(m, 0, a, 0);
    auto r = run(p);
    EXPECT_TRUE(same_bits(r.values("f"), {3.0f, 3.0f, 5.0f}));
    EXPECT_TRUE(r.has("no method for 'symbol'")) << r.console;
}

}  // namespace
