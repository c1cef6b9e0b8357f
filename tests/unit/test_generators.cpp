// The per-sample rules of phasor~~, wrap~~, samphold~~ and print~~.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "generators/phasor.h"
#include "generators/print.h"
#include "generators/samphold.h"
#include "generators/wrap.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const float nanf_ = std::numeric_limits<float>::quiet_NaN();

// Compares doubles bit for bit; any two NaNs are equal.
void expect_same(double actual, double expected, const char *what, double input) {
    if (std::isnan(actual) && std::isnan(expected)) return;
    EXPECT_EQ(bits64(actual), bits64(expected))
        << what << "(" << input << ") = " << actual << ", expected " << expected;
}

TEST(PhasorWrap, TableOfPhases) {
    struct Case {
        double phase, wrapped;
    } cases[] = {
        {0.0, 0.0},
        {-0.0, -0.0},  // -0 - 0 keeps the sign
        {0.25, 0.25},
        {1.0, 0.0},
        {7.0, 0.0},
        {-1.0, 1.0},  // negative whole numbers give 1.0
        {-5.0, 1.0},
        {-0.25, 0.75},
        {2.75, 0.75},
        {-1e-20, 1.0},  // too close below 0: the subtraction rounds to 1.0
        {2147483647.5, 0.5},
        {-2147483647.5, 0.5},
        // Beyond the 32-bit range: the same rule, with the exact whole part.
        {2147483648.5, 0.5},
        {-2147483648.0, 1.0},
        {3e9 + 0.25, 0.25},
        {-3e9 - 0.25, 0.75},
        {-3e9, 1.0},
        {1e20, 0.0},
        {-1e20, 1.0},
        {1e300, 0.0},
        {inf, nan_},
        {-inf, nan_},
        {nan_, nan_},
    };
    for (const auto &c : cases) expect_same(phasor_wrap(c.phase), c.wrapped, "phasor_wrap", c.phase);
}

// Inside the 32-bit range the wrap is the value minus (truncation, one less
// when negative), evaluated exactly as written.
TEST(PhasorWrap, MatchesTheLiteralRuleInsideTheRange) {
    uint64_t s = 12345;
    for (int i = 0; i < 20000; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const double scale = std::ldexp(1.0, static_cast<int>(s >> 59) + 1);  // 2 .. 2^32
        double x = (static_cast<double>(s >> 11) * 0x1p-53 * 2.0 - 1.0) * scale;
        if (std::fabs(x) >= 2147483648.0) x = std::fmod(x, 2147483648.0);
        int32_t j = static_cast<int32_t>(x);
        if (x < 0.0) --j;
        expect_same(phasor_wrap(x), x - static_cast<double>(j), "phasor_wrap", x);
    }
}

TEST(PhasorRun, QuarterSteps) {
    // Sample rate 2^16: the reciprocal is exact, so 2^14 Hz steps by 0.25.
    std::vector<float> freq(9, 16384.0f), f(9), r(9);
    const double next = phasor_run(freq.data(), f.data(), r.data(), 9, 0.0, 1.0 / 65536.0);
    const float expected[] = {0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(bits(f[k]), bits(expected[k])) << k;
        EXPECT_EQ(bits(r[k]), 0u) << k;
    }
    // The last wrapped phase plus the last increment, not wrapped again.
    EXPECT_EQ(next, 0.25);
    EXPECT_EQ(phasor_run(freq.data(), f.data(), r.data(), 2, 0.5, 1.0 / 65536.0), 1.0);
}

TEST(PhasorRun, IncrementIsFrequencyTimesStoredReciprocal) {
    // Find a frequency where f * (1 / sr) and f / sr differ, so the test can
    // tell the two apart.
    const double sr = 44100.0, conv = 1.0 / sr;
    float hz = 0;
    for (int i = 1; i < 1000 && hz == 0; ++i)
        if (i * conv != i / sr) hz = static_cast<float>(i);
    ASSERT_NE(hz, 0.0f);
    float f, r;
    EXPECT_EQ(phasor_run(&hz, &f, &r, 1, 0.0, conv), static_cast<double>(hz) * conv);
}

TEST(PhasorRun, ZeroSamplesLeaveThePhaseAndNaNPersists) {
    float f = 0, r = 0, freq = 0;
    EXPECT_EQ(phasor_run(&freq, &f, &r, 0, 5.5, 0.001), 5.5);

    std::vector<float> in = {100.0f, nanf_, 100.0f, 0.0f}, of(4), orr(4);
    const double next = phasor_run(in.data(), of.data(), orr.data(), 4, 0.0, 1.0 / 1000.0);
    EXPECT_EQ(of[0], 0.0f);
    EXPECT_EQ(of[1], 0.1f);
    for (int k = 2; k < 4; ++k) EXPECT_TRUE(std::isnan(of[k]) && std::isnan(orr[k])) << k;
    EXPECT_TRUE(std::isnan(next));
}

TEST(PhasorRun, FrequencySharingAnOutputBuffer) {
    // Pd may hand the input vector to an outlet: each frequency is read
    // before the outputs at its index are written.
    const float hz[] = {16384.0f, 0.0f, 16384.0f, 16384.0f};
    for (int shared = 0; shared < 2; ++shared) {
        std::vector<float> a(hz, hz + 4), other(4);
        float *out_f = shared == 0 ? a.data() : other.data();
        float *out_r = shared == 0 ? other.data() : a.data();
        phasor_run(a.data(), out_f, out_r, 4, 0.0, 1.0 / 65536.0);
        const float expected[] = {0.0f, 0.25f, 0.25f, 0.5f};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(bits(out_f[k]), bits(expected[k])) << shared << " " << k;
            EXPECT_EQ(bits(out_r[k]), 0u) << shared << " " << k;
        }
    }
}

TEST(Wrap, TableOfValues) {
    struct Case {
        double d, wrapped;
    } cases[] = {
        {2.5, 0.5},
        {3.0, 0.0},
        {0.0, 1.0},   // the test is d <= 0: unlike the phasor, 0 gives 1.0
        {-0.0, 1.0},
        {-2.0, 1.0},
        {-0.25, 0.75},
        {16777216.25, 0.25},
        {-1e-20, 1.0},
        {2147483647.5, 0.5},
        {-2147483647.5, 0.5},
        {2147483648.0, 0.0},
        {-2147483648.0, 1.0},
        {3e9 + 0.5, 0.5},
        {-3e9 + 0.25, 0.25},
        {-3e9, 1.0},
        {1e20, 0.0},
        {-1e20, 1.0},
        {-1e300, 1.0},
        {inf, nan_},
        {-inf, nan_},
        {nan_, nan_},
    };
    for (const auto &c : cases) expect_same(wrap_unit(c.d), c.wrapped, "wrap_unit", c.d);
}

TEST(Wrap, PairsThroughTheBlockLoop) {
    const float tenth = 0.1f;
    struct Case {
        float in_f, in_r, out_f, out_r;
    } cases[] = {
        {2.5f, 0, 0.5f, 0},
        {3, 0, 0, 0},
        {0, 0, 1, 0},
        {-2, 0, 1, 0},
        {-0.25f, 0, 0.75f, 0},
        {16777216.0f, 0.25f, 0.25f, 0},  // the residual's fraction survives
        {1000000.0f, tenth, tenth, 0},
        {1.0f, 0.5f, 0.5f, 0},  // a pair need not be canonical
        {3000000000.0f, 0.5f, 0.5f, 0},
        // Just below 0.1: positive, so the wrap is the value and its split is
        // the pair itself.
        {tenth, static_cast<float>(0.1 - static_cast<double>(tenth)), tenth,
         static_cast<float>(0.1 - static_cast<double>(tenth))},
    };
    const int n = sizeof cases / sizeof cases[0];
    for (int shared = 0; shared < 3; ++shared) {
        std::vector<float> in_f(n), in_r(n), a(n), b(n);
        for (int k = 0; k < n; ++k) {
            in_f[k] = cases[k].in_f;
            in_r[k] = cases[k].in_r;
        }
        // 0: separate buffers; 1: outputs over the inputs; 2: crossed over.
        float *out_f = shared == 0 ? a.data() : shared == 1 ? in_f.data() : in_r.data();
        float *out_r = shared == 0 ? b.data() : shared == 1 ? in_r.data() : in_f.data();
        wrap_run(in_f.data(), in_r.data(), out_f, out_r, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(bits(out_f[k]), bits(cases[k].out_f)) << shared << " " << k;
            EXPECT_EQ(bits(out_r[k]), bits(cases[k].out_r)) << shared << " " << k;
        }
    }
}

TEST(Samphold, FallsAreStrictDropsOfTheRecombinedControl) {
    EXPECT_TRUE(samphold_falls(1.0, 0.5));
    EXPECT_FALSE(samphold_falls(1.0, 1.0));
    EXPECT_FALSE(samphold_falls(0.5, 1.0));
    EXPECT_FALSE(samphold_falls(nan_, 0.0));
    EXPECT_FALSE(samphold_falls(0.0, nan_));
    // The float nearest 1e20 lies above the double 1e20.
    EXPECT_EQ(static_cast<double>(samphold_reset_default), 100000002004087734272.0);
    EXPECT_TRUE(samphold_falls(samphold_reset_default, 1e20));
}

TEST(Samphold, BlockLoop) {
    // Control: fresh state, 0 -> 3 (rise), 3 (equal), 2 (fall), residual-only
    // fall, NaN (no fall), 5 after NaN (no fall), 4 (fall).
    const float ctl_f[] = {3, 3, 2, 2, nanf_, 5, 4};
    const float ctl_r[] = {0, 0, 0.5f, 0.25f, 0, 0, 0};
    const float sig_f[] = {10, 11, 16777216.0f, 13, 14, 15, 16};
    const float sig_r[] = {0, 0, 3, 0.5f, 0, 0, 0};
    const float out_f[] = {0, 0, 16777220.0f, 13.5f, 13.5f, 13.5f, 16};
    const float out_r[] = {0, 0, -1, 0, 0, 0, 0};
    samphold_state st{0.0, 0.0};
    std::vector<float> of(7), orr(7);
    samphold_run(sig_f, sig_r, ctl_f, ctl_r, of.data(), orr.data(), 7, st);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(bits(of[k]), bits(out_f[k])) << k;
        EXPECT_EQ(bits(orr[k]), bits(out_r[k])) << k;
    }
    EXPECT_EQ(st.last_control, 4.0);
    EXPECT_EQ(st.held, 16.0);

    // A block of 0 samples changes nothing.
    samphold_run(sig_f, sig_r, ctl_f, ctl_r, of.data(), orr.data(), 0, st);
    EXPECT_EQ(st.last_control, 4.0);
    EXPECT_EQ(st.held, 16.0);
    // The state carries into the next block: 4 -> 3.5 is a fall.
    const float c2 = 3.5f, zero = 0, s2 = 0.25f;
    float f2, r2;
    samphold_run(&s2, &zero, &c2, &zero, &f2, &r2, 1, st);
    EXPECT_EQ(f2, 0.25f);
    EXPECT_EQ(st.last_control, 3.5);
}

TEST(Samphold, InputsSharingOutputBuffers) {
    // Every input in turn shares its buffer with the float-part output and
    // then with the residual output.
    const float ctl_f0[] = {1, 0, 0, -1};
    const float sig_f0[] = {5, 6, 7, 8};
    for (int which = 0; which < 8; ++which) {
        std::vector<float> in[4] = {{sig_f0, sig_f0 + 4}, {0, 0, 0, 0}, {ctl_f0, ctl_f0 + 4},
                                    {0, 0, 0, 0}};
        std::vector<float> spare(4);
        float *out_f = which < 4 ? in[which].data() : spare.data();
        float *out_r = which < 4 ? spare.data() : in[which - 4].data();
        samphold_state st{2.0, 0.0};
        samphold_run(in[0].data(), in[1].data(), in[2].data(), in[3].data(), out_f, out_r, 4, st);
        const float expected[] = {5, 6, 6, 8};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out_f[k], expected[k]) << which << " " << k;
            EXPECT_EQ(bits(out_r[k]), 0u) << which << " " << k;
        }
    }
}

TEST(Print, CountFromFloat) {
    struct Case {
        float f;
        int32_t count;
    } cases[] = {
        {1, 1},
        {2.9f, 2},
        {0.5f, 0},
        {0, 0},
        {-0.0f, 0},
        {-1, 0},
        {nanf_, 0},
        {2147483648.0f, 2147483647},
        {3e9f, 2147483647},
        {std::numeric_limits<float>::infinity(), 2147483647},
        {-3e9f, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(print_count(c.f), c.count) << c.f;
}

// The lines of a block, as the object sends them to the console.
std::vector<std::string> lines(const std::vector<float> &f, const std::vector<float> &r) {
    std::vector<std::string> out;
    print_lines(f.data(), r.data(), static_cast<int>(f.size()), [&](int count, const double *v) {
        char buf[128];
        print_line_text(buf, sizeof buf, count, v);
        out.push_back(buf);
    });
    return out;
}

TEST(Print, LinesOfFourWithAShorterLastLine) {
    const std::string big = "16777217            ";  // 2^24 + 1 in 20 characters
    EXPECT_EQ(lines(std::vector<float>(6, 16777216.0f), std::vector<float>(6, 1.0f)),
              (std::vector<std::string>{big + " " + big + " " + big + " " + big, big + " " + big}));
    EXPECT_EQ(lines({0.5f}, {0}), std::vector<std::string>{"0.5                 "});
    EXPECT_EQ(lines({1, 2, 3}, {0, 0, 0}),
              std::vector<std::string>{"1                    2                    3                   "});
    EXPECT_TRUE(lines({}, {}).empty());
    EXPECT_EQ(lines(std::vector<float>(64, 1.0f), std::vector<float>(64, 0.0f)).size(), 16u);
}

TEST(Print, FourteenDigitsAndExponentNotation) {
    // 0.1f is 0.100000001490116119...: 14 significant digits are shown.
    // 1e14 and above, and nonzero values below 1e-4, use exponent notation.
    EXPECT_EQ(lines({0.1f, 100000000000000.0f, 0.25f, 0x1p-20f}, {0, 0, 0, 0}),
              std::vector<std::string>{"0.10000000149012     1.0000000037683e+14  "
                                       "0.25                 9.5367431640625e-07 "});
    // 2^24 + 2^-20 = 16777216.00000095367431640625, rounded to 14 digits.
    EXPECT_EQ(lines({16777216.0f}, {0x1p-20f}), std::vector<std::string>{"16777216.000001     "});
    EXPECT_EQ(lines({-1234.5f}, {0.0625f}), std::vector<std::string>{"-1234.4375          "});
}

}  // namespace
