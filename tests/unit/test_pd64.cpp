// The pure computations over Pd64's 64-bit floats: the same templates as
// in Pd, instantiated with double. Expected values come from exact
// arithmetic, the host's stated rules and long double references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "control/format.h"
#include "control/parse.h"
#include "core/dp.h"
#include "delay/delay.h"
#include "generators/samphold.h"
#include "generators/sig.h"
#include "signal/binop_kernels.h"
#include "tables/table_kernels.h"

namespace {

using namespace qor;

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Pd64's element word: the double first.
union word64 {
    double w_float;
    void *w_gpointer;
};

TEST(Pd64Pairs, TheCanonicalSplitIsTheDoubleAndZero) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double d : {0.1, 16777217.0, 123456789.12345679, -0.0, 1e-320, 1e308, inf, -inf}) {
        const dp_pair64 p = dp_split<double>(d);
        EXPECT_EQ(bits(p.f), bits(d)) << d;
        EXPECT_EQ(bits(p.r), 0u) << d;  // +0, for the infinities too
    }
    const dp_pair64 n = dp_split<double>(std::nan(""));
    EXPECT_TRUE(std::isnan(n.f));
    EXPECT_EQ(bits(n.r), 0u);
    // A pair with a residual recombines as always.
    EXPECT_EQ(dp_sum(dp_pair64{16777216.0, 1.5}), 16777217.5);
    EXPECT_EQ(dp_sum(0.1, 0.2), 0.1 + 0.2);
}

// Pd64's own filter (PD_BIGORSMALL for doubles) keeps the exponents
// -511 to 512 and zeroes the rest, with zeros, subnormals, inf and NaN.
TEST(Pd64Delay, WriterFilterKeepsExponentsFromMinus511To512) {
    EXPECT_EQ(delay_filter_sample(std::ldexp(1.0, -511)), std::ldexp(1.0, -511));
    EXPECT_EQ(delay_filter_sample(std::ldexp(1.0, 512)), std::ldexp(1.0, 512));
    EXPECT_EQ(delay_filter_sample(-std::ldexp(1.9, 512)), -std::ldexp(1.9, 512));
    EXPECT_EQ(delay_filter_sample(0.1), 0.1);
    for (double d : {std::ldexp(1.9, -512), std::ldexp(1.0, 513), -std::ldexp(1.0, 600), 1e-320,
                     std::numeric_limits<double>::infinity(), std::nan(""), -0.0}) {
        EXPECT_EQ(bits(delay_filter_sample(d)), 0u) << d;
    }
    // A ring of doubles: values a float cannot hold come back unchanged.
    std::vector<double> storage(8 + 4, 0.0);
    basic_delay_line<double> line{8, storage.data(), 4};
    const double in[3] = {0.1, 16777217.5, -1e300 * 1e-200};
    delwrite_run(in, 3, line);
    double out[3];
    delread_run(out, 3, line, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], in[k]);
}

TEST(Pd64Tables, ReadersAndWriterKeepDoubles) {
    std::vector<word64> w(8);
    for (int i = 0; i < 8; ++i) w[i].w_float = 16777216.0 + 0.1 * i;
    const double xf[4] = {2.0, 2.5, -1.0, 1e10}, xr[4] = {0, 0.25, 0, 0};
    double out[4];
    tabread_block(xf, xr, out, 4, w.data(), 8);
    EXPECT_EQ(out[0], w[2].w_float);
    EXPECT_EQ(out[1], w[2].w_float);
    EXPECT_EQ(out[2], w[0].w_float);
    EXPECT_EQ(out[3], w[7].w_float);
    // Four-point interpolation, differences in double, against long double.
    const double a = 1.1, b = 16777216.3, c = 16777217.7, e = 3.9, t = 0.375;
    const long double cb = static_cast<long double>(c) - b;
    const long double k = -0.16666670143604279L;
    const long double full =
        b + t * (cb + (1 - t) * k *
                          ((2.0L * a + e - 3.0L * b) + (static_cast<long double>(e) - a - 3 * cb) * t));
    EXPECT_NEAR(interp4<double>(a, b, c, e, t), static_cast<double>(full), 1e-8);
    EXPECT_NE(interp4<double>(a, b, c, e, t), static_cast<double>(interp4<float>(
                                                  static_cast<float>(a), static_cast<float>(b),
                                                  static_cast<float>(c), static_cast<float>(e), t)));
    std::vector<word64> dst(4);
    const double rec[2] = {0.1, 16777217.5};
    tabwrite_copy(rec, dst.data(), 1, 2);
    EXPECT_EQ(dst[1].w_float, 0.1);
    EXPECT_EQ(dst[2].w_float, 16777217.5);
}

TEST(Pd64Signal, OperatorsSendTheResultAndZero) {
    const double lf[3] = {0.1, 16777216.0, 1e300}, lr[3] = {0, 1, 0};
    const double rf[3] = {0.2, 1.0, 1e300}, rr[3] = {0, 0, 0};
    double of[3], orr[3];
    sig::arith_vv<sig::add_op>(lf, lr, rf, rr, of, orr, 3);
    EXPECT_EQ(of[0], 0.1 + 0.2);
    EXPECT_EQ(of[1], 16777218.0);
    EXPECT_EQ(of[2], 2e300);
    for (double r : orr) EXPECT_EQ(bits(r), 0u);
    sig::arith_vs<sig::div_op, double>(lf, lr, 3.0, 0.0, of, orr, 3);
    EXPECT_EQ(of[0], 0.1 * (1.0 / 3.0));
    for (double r : orr) EXPECT_EQ(bits(r), 0u);
    // sig~~ and snapshot~~ keep a pair as it is.
    double sf[4], sr[4];
    sig_fill(dp_pair64{0.1, 0.5}, sf, sr, 4);
    EXPECT_EQ(sf[3], 0.1);
    EXPECT_EQ(sr[3], 0.5);
    const dp_pair64 last = snapshot_take(sf, sr, 4);
    EXPECT_EQ(last.f, 0.1);
    EXPECT_EQ(last.r, 0.5);
    // samphold~~'s bare reset: the double 1e20 in Pd64.
    EXPECT_EQ(samphold_reset_default_of<double>, 1e20);
    EXPECT_NE(static_cast<double>(samphold_reset_default_of<float>), 1e20);
}

TEST(Pd64Text, FtohexShowsTheDoubleAndListsRenderIt) {
    format_buffer buf;
    format_float_hex(0.1, buf);
    EXPECT_STREQ(buf, "#3FB999999999999A");
    format_float_hex(0.1f, buf);
    EXPECT_STREQ(buf, "#3DCCCCCD");
    list_text t;
    t.append(0.1);
    t.append(123456789.123);
    EXPECT_STREQ(t.text(), "0.11.23457e+08");
}

}  // namespace
