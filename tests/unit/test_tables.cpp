// Index, interpolation and recording rules of the table objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tables/table_kernels.h"
#include "test_support.h"

namespace {

using qor::dp_sum;
using qor_test::bits;
using qor_test::from_bits;

// Stand-in for the host's element word: the float first, 8 bytes in all.
union word {
    float w_float;
    void *w_other;
};

std::vector<word> words_of(const std::vector<float> &v) {
    std::vector<word> w(v.size());
    for (size_t k = 0; k < v.size(); ++k) w[k].w_float = v[k];
    return w;
}

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(TableIndex, TruncatesTowardZeroThenClamps) {
    struct Case {
        double x;
        int32_t n;
        int32_t i;
    } cases[] = {
        {0.0, 10, 0},         {-0.5, 10, 0},     {-0.9, 10, 0},          {-3.0, 10, 0},
        {2.999, 10, 2},       {9.0, 10, 9},      {9.99, 10, 9},          {10.0, 10, 9},
        {1e6, 10, 9},         {3e9, 10, 9},      {-3e9, 10, 0},          {1e300, 10, 9},
        {-1e300, 10, 0},      {nan, 10, 0},      {INFINITY, 10, 9},      {-INFINITY, 10, 0},
        {5.0, 1, 0},          {-5.0, 1, 0},
        // Above 2^24, where a float index skips integers.
        {dp_sum(16777216.0f, 1.0f), 16777220, 16777217},
        {dp_sum(16777216.0f, 3.0f), 16777220, 16777219},
        {dp_sum(16777216.0f, 5.0f), 16777220, 16777219},
        // The residual alone moves the index below an integer.
        {dp_sum(3.0f, -0.25f), 10, 2},
        {2147483647.0, 2147483647, 2147483646},
    };
    for (const auto &c : cases) EXPECT_EQ(qor::table_index(c.x, c.n), c.i) << c.x << " n=" << c.n;
}

TEST(Window4, ClampsBelowOneAndFromTheEnd) {
    struct Case {
        double x;
        int64_t i;
        double t;
    } cases[] = {
        {0.7, 1, 0.0},   {-5.0, 1, 0.0},  {-0.5, 1, 0.0}, {0.0, 1, 0.0},
        {1.0, 1, 0.0},   {1.25, 1, 0.25}, {1.5, 1, 0.5},  {dp_sum(3.0f, -0.25f), 2, 0.75},
        {6.5, 6, 0.5},   {7.0, 7, 0.0},   {7.75, 7, 0.75}, {8.0, 7, 1.0},  // n - 2
        {9.5, 7, 1.0},   {100.0, 7, 1.0}, {3e9, 7, 1.0},  {-3e9, 1, 0.0},
        {1e300, 7, 1.0}, {-1e300, 1, 0.0}, {nan, 1, 0.0}, {INFINITY, 7, 1.0},
    };
    for (const auto &c : cases) {
        for (const qor::window4 w : {qor::window4_i32(c.x, 10), qor::window4_i64(c.x, 10)}) {
            EXPECT_EQ(w.i, c.i) << c.x;
            EXPECT_EQ(w.t, c.t) << c.x;
        }
    }
}

TEST(Window4, SixtyFourBitIndexReachesPastTwoTo31) {
    // An array this long cannot exist, but the 64-bit rule interpolates
    // beyond 2^31 where the 32-bit one has saturated.
    const double x = 3000000000.5;
    const qor::window4 w = qor::window4_i64(x, 2147483647);
    EXPECT_EQ(w.i, 2147483644);
    EXPECT_EQ(w.t, 1.0);
    const qor::window4 v = qor::window4_i64(2147483000.25, 2147483647);
    EXPECT_EQ(v.i, 2147483000);
    EXPECT_EQ(v.t, 0.25);
}

TEST(Interp4, ValuesInTheStatedOrder) {
    struct Case {
        float a, b, c, e;
        double t;
        uint32_t y;
    } cases[] = {
        {10, 11, 12, 13, 0.25, 0x41340000},  // linear: 11.25 exactly
        {10, 11, 12, 13, 0.0, 0x41300000},   // t = 0: b
        {1, 4, 9, 16, 0.25, 0x40a20000},     // quadratic: 2.25^2 = 5.0625
        {0, 1, 8, 27, 0.75, 0x40ab8000},     // cubic: 1.75^3 = 5.359375
        // 0.1666667 instead of 1/6 shows: 1.5^3 = 3.375 comes out one ulp low,
        {0, 1, 8, 27, 0.5, 0x4057ffff},
        // and -0.375 three ulps away from it.
        {0, 0, 0, 6, 0.5, 0xbec00003},
        // t = 1 gives (float)(b + (float)(c - b)): 16777218 - 1 rounds in
        // float to 16777216, so the end value is not c.
        {0, 1, 16777218, 0, 1.0, 0x4b800000},
        // Cases whose last bit depends on where each rounding happens:
        // the polynomial in double, not in float,
        {1, -1, 0, -2, 0.9, 0xbd83126e},
        // r and y nested as stated, not multiplied out,
        {4, 0, 3, 3, 0.1, 0x3e199997},
        // g, p and q rounded to float at each step (3.0 as a float),
        {-1460215, 3951842, -2334003, 2118188, 0.6, 0x4810b5ca},
        // and q summed as (a + a) + e.
        {-15576162, -2752637, 14662158, -4982273, 0.3, 0x4a6d1c41},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bits(qor::interp4(c.a, c.b, c.c, c.e, c.t)), c.y)
            << c.a << " " << c.b << " " << c.c << " " << c.e << " t=" << c.t;
}

TEST(TabreadBlock, ReadsClampedElementsInPlace) {
    const auto w = words_of({10, 11, 12, 13, 14, 15});
    // The output shares the float-part buffer.
    std::vector<float> xf = {-0.5f, 2.0f, 3.0f, 5.0f, 9.0f, 1e30f, -3e9f};
    std::vector<float> xr = {0.0f, 0.75f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
    qor::tabread_block(xf.data(), xr.data(), xf.data(), 7, w.data(), 6);
    EXPECT_EQ(xf, (std::vector<float>{10, 12, 12, 15, 15, 15, 10}));
}

TEST(TabreadBlock, NoArrayOrNoPointsGivesZeros) {
    const auto w = words_of({10, 11});
    std::vector<float> xf(5, 1.0f), xr(5, 0.0f), out(5, 7.0f);
    qor::tabread_block<word>(xf.data(), xr.data(), out.data(), 5, nullptr, 2);
    EXPECT_EQ(out, std::vector<float>(5, 0.0f));
    out.assign(5, 7.0f);
    qor::tabread_block(xf.data(), xr.data(), out.data(), 5, w.data(), 0);
    EXPECT_EQ(out, std::vector<float>(5, 0.0f));
    out.assign(5, 7.0f);
    qor::tabread_block(xf.data(), xr.data(), out.data(), 0, w.data(), 2);  // empty block
    EXPECT_EQ(out, std::vector<float>(5, 7.0f));
}

TEST(Tabread4Block, InterpolatesAndClampsInPlace) {
    const auto w = words_of({0, 1, 8, 27, 64, 125});
    // The output shares the residual buffer.
    // Index 1.75 (as 2 - 0.25 and as 1 + 0.75) reads the window 0 1 8 27 at
    // 0.75: 1.75^3 = 5.359375 exactly; index 1.5 gives 1.5^3 = 3.375 one
    // ulp low (the cases of Interp4.ValuesInTheStatedOrder).
    std::vector<float> xf = {-5.0f, 1.0f, 1.0f, 2.0f, 4.0f, 100.0f, 3e9f, 1.0f};
    std::vector<float> xr = {0.0f, 0.5f, 0.0f, -0.25f, 0.0f, 0.0f, 0.0f, 0.75f};
    qor::tabread4_block(xf.data(), xr.data(), xr.data(), 8, w.data(), 6);
    const std::vector<float> expected = {1.0f, from_bits(0x4057ffff), 1.0f, 5.359375f,
                                         64.0f, 64.0f, 64.0f, 5.359375f};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(bits(xr[k]), bits(expected[k])) << k;
}

TEST(Tabread4Block, FractionIsKeptInDouble) {
    // x = 1.015625 + 3.6e-8: the fraction 0.015625036 rounded to float
    // would give 0x447f3d30.
    const auto w = words_of({0, 1000, 3000, 7000, 0, 0});
    const float xf = 1.015625f, xr = 3.6e-8f;
    float out = 0;
    qor::tabread4_block(&xf, &xr, &out, 1, w.data(), 6);
    EXPECT_EQ(bits(out), 0x447f3d31u);
}

TEST(Tabread4Block, ArraysShorterThanTheWindowGiveZeros) {
    const auto w = words_of({5, 6, 7, 8});
    std::vector<float> xf = {0.0f, 1.5f, 2.0f, 10.0f}, xr(4, 0.0f), out(4, 9.0f);
    for (int32_t count = 0; count < 4; ++count) {
        out.assign(4, 9.0f);
        qor::tabread4_block(xf.data(), xr.data(), out.data(), 4, w.data(), count);
        EXPECT_EQ(out, std::vector<float>(4, 0.0f)) << count;
    }
    qor::tabread4_block(xf.data(), xr.data(), out.data(), 4, w.data(), 4);
    EXPECT_EQ(out, (std::vector<float>{6, 6.5f, 7, 7}));
    out.assign(4, 9.0f);
    qor::tabread4_block<word>(xf.data(), xr.data(), out.data(), 4, nullptr, 4);
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
}

TEST(TabwriteStart, TruncatesTheSumAndSaturatesToIdle) {
    struct Case {
        float f, r;
        int32_t p;
    } cases[] = {
        {0, 0, 0},
        {5.9f, 0, 5},
        {-5, 0, 0},
        {3, -4, 0},  // negative sum
        {16777216.0f, 5, 16777221},
        {2147483520.0f, 127, 2147483647},  // exactly idle
        {3e9f, 0, qor::tabwrite_idle},
        {-3e9f, 0, 0},
        {INFINITY, 0, qor::tabwrite_idle},
        {INFINITY, -INFINITY, 0},  // NaN
    };
    for (const auto &c : cases) EXPECT_EQ(qor::tabwrite_start(c.f, c.r), c.p) << c.f << " " << c.r;
}

TEST(TabwritePlan, OneHundredPointsInBlocksOf64) {
    struct Case {
        int32_t p, count;
        int n;
        int32_t copy, next;
        bool finished;
    } cases[] = {
        {0, 100, 64, 64, 64, false},
        {64, 100, 64, 36, qor::tabwrite_idle, true},
        {qor::tabwrite_idle, 100, 64, 0, qor::tabwrite_idle, false},
        {100, 100, 64, 0, qor::tabwrite_idle, false},   // at the end: idle, no redraw
        {5000, 100, 64, 0, qor::tabwrite_idle, false},  // beyond
        {99, 100, 64, 1, qor::tabwrite_idle, true},
        {0, 64, 64, 64, qor::tabwrite_idle, true},      // exact fit
        {0, 0, 64, 0, qor::tabwrite_idle, false},       // no points
        {10, 100, 0, 0, 10, false},                      // empty block
        {2147483000, 2147483647, 1024, 647, qor::tabwrite_idle, true},
    };
    for (const auto &c : cases) {
        const qor::tabwrite_plan plan = qor::tabwrite_block_plan(c.p, c.count, c.n);
        EXPECT_EQ(plan.copy, c.copy) << c.p << " " << c.count;
        EXPECT_EQ(plan.next, c.next) << c.p << " " << c.count;
        EXPECT_EQ(plan.finished, c.finished) << c.p << " " << c.count;
    }
}

TEST(TabwriteCopy, KeepsEveryBitAndStaysInRange) {
    const std::vector<float> in = {from_bits(0x7fa00001),  // signalling NaN payload
                                   -0.0f, from_bits(0x00000001), INFINITY, 1.5f};
    auto w = words_of(std::vector<float>(8, 9.0f));
    qor::tabwrite_copy(in.data(), w.data(), 2, 5);
    const uint32_t expected[] = {bits(9.0f), bits(9.0f), 0x7fa00001, 0x80000000,
                                 0x00000001, bits(INFINITY), bits(1.5f), bits(9.0f)};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bits(w[k].w_float), expected[k]) << k;
}

}  // namespace
