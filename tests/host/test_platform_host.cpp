// What must read the same on every platform the library is built for
// (x86-64, arm64, armv7 Linux): exact sums past 2^24, and the NaN rule. The
// message objects send one NaN everywhere, x86-64's #FFF8000000000000; the
// signal objects send the processor's own (sign set on x86-64, clear on ARM),
// as their vector loops make it.
#include <cstring>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::RunOptions;

namespace {

uint64_t bits64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Infinity as the host reads it: 1e39 is beyond Pd's floats, 1e999 beyond
// Pd64's doubles too.
std::string inf_text() { return pdtest::in_pd64() ? "1e+999" : "1e+39"; }

// [dptohex] and [dptosym] on the pair object o sends, printed as H and S.
void show_pair(Patch &p, int o, const std::string &h, const std::string &s) {
    const int hex = p.obj("dptohex"), sym = p.obj("dptosym");
    p.connect(o, 1, hex, 1);
    p.connect(o, 1, sym, 1);
    p.connect(o, 0, hex, 0);
    p.connect(o, 0, sym, 0);
    p.connect(hex, 0, p.obj("print " + h), 0);
    p.connect(sym, 0, p.obj("print " + s), 0);
}

// 2^24 + 1 + 1 is exact as a dp pair and as text, in Pd and in Pd64 alike:
// (16777218, 0) either way.
TEST(Platform, SumPastTwoTo24IsExactAsText) {
    Patch p;
    const int one = p.msg("1");
    const int add = p.obj("+__ 16777216 1");
    p.connect(p.loadbang(), 0, one, 0);
    p.connect(one, 0, add, 0);
    pdtest::record_pair(p, add);
    show_pair(p, add, "H", "S");
    const auto r = pdtest::run(p);
    EXPECT_TRUE(pdtest::same_bits(r.values("f"), std::vector<float>{16777218.f}));
    EXPECT_TRUE(pdtest::same_bits(r.values("r"), std::vector<float>{0.f}));
    EXPECT_EQ(r.printed("S"), std::vector<std::string>{"symbol 16777218"}) << r.console;
    EXPECT_EQ(r.printed("H"), std::vector<std::string>{"symbol #4170000020000000"}) << r.console;
}

// inf + (-inf) in a message object: the NaN with the sign set, on every
// platform, in its float part and its residual (Pd64: residual 0), and as
// text. The same sum in a signal object: the processor's NaN.
TEST(Platform, MessageNanIsOneOnEveryPlatformSignalNanIsTheProcessors) {
    Patch p;
    const int inf = p.msg(inf_text());
    const int add = p.obj("+__ -" + inf_text());
    p.connect(p.loadbang(), 0, inf, 0);
    p.connect(inf, 0, add, 0);
    pdtest::record_pair(p, add);
    show_pair(p, add, "H", "S");

    const int sig = p.obj("sig~");
    p.connect(inf, 0, sig, 0);
    const int sadd = p.obj("+~~ -" + inf_text());
    p.connect(sig, 0, sadd, 0);
    const int snap = p.obj("snapshot~~");
    p.connect(sadd, 0, snap, 0);
    p.connect(sadd, 1, snap, 1);
    const int later = p.obj("delay 5");
    p.connect(p.loadbang(), 0, later, 0);
    p.connect(later, 0, snap, 0);
    show_pair(p, snap, "SH", "SS");
    RunOptions o;
    o.dsp = true;
    const auto r = pdtest::run(p, o);

    const auto f = r.values64("f"), res = r.values64("r");
    ASSERT_EQ(f.size(), 1u) << r.console;
    ASSERT_EQ(res.size(), 1u) << r.console;
    if (pdtest::in_pd64()) {
        EXPECT_EQ(bits64(f[0]), 0xFFF8000000000000ull);
        EXPECT_EQ(bits64(res[0]), 0u);
    } else {
        EXPECT_EQ(pdtest::bits(static_cast<float>(f[0])), 0xFFC00000u);
        EXPECT_EQ(pdtest::bits(static_cast<float>(res[0])), 0xFFC00000u);
    }
    EXPECT_EQ(r.printed("H"), std::vector<std::string>{"symbol #FFF8000000000000"}) << r.console;
    EXPECT_EQ(r.printed("S"), std::vector<std::string>{"symbol -nan"}) << r.console;

    const bool arm = pdtest::pd_platform() == "linux-arm64" || pdtest::pd_platform() == "linux-armv7";
    EXPECT_EQ(r.printed("SH"), std::vector<std::string>{arm ? "symbol #7FF8000000000000"
                                                             : "symbol #FFF8000000000000"})
        << r.console;
    EXPECT_EQ(r.printed("SS"), std::vector<std::string>{arm ? "symbol nan" : "symbol -nan"})
        << r.console;
}

}  // namespace
