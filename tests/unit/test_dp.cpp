/*
 * Pins down, value by value, how a double is carried as a float plus a float residual and what the
 * message arithmetic does with the doubles recombined from such pairs. dp_split makes the pair,
 * dp_sum adds it back in double, and the operations work on plain doubles. Results are compared by
 * bit pattern where the sign of a zero or the payload of a NaN matters, and with isnan where NaN
 * has to be accepted, since NaN never equals itself. The tests share no state, so their order is
 * free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/ops.h"
#include "core/dp.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

TEST(DpSplit, CanonicalSplitsOfTypicalValues) {
    struct Case {
        double d;
        float f, r;
    } cases[] = {
        {16777217.0, 16777216.0f, 1.0f},
        {123456789.12345679, 123456792.0f, -2.8765432834625244f},
        {0.1, 0.100000001490116119384765625f, -1.4901161193847656e-09f},
        // 1/3 = 0x1.5555555555555p-2: the float 0x1.555556p-2 and the rest,
        // -0x1.5555556p-27 exactly, rounded to the float -0x1.555556p-27.
        {0x1.5555555555555p-2, 0x1.555556p-2f, -0x1.555556p-27f},
        {1.5, 1.5f, 0.0f},
        {-3.0, -3.0f, 0.0f},
        {0.0, 0.0f, 0.0f},
        {1e-50, 0.0f, 0.0f},  // too small for a float: (0, 0)
    };
    for (const auto &c : cases) {
        // The residual is what the float part missed: near 123456789 floats are 8 apart, so f
        // lands on 123456792 and r is about -2.877. Comparing bits also requires the zero residual
        // of 1.5 to be +0, which EXPECT_EQ on floats would not.
        const dp_pair p = dp_split(c.d);
        EXPECT_EQ(bits(p.f), bits(c.f)) << c.d;
        EXPECT_EQ(bits(p.r), bits(c.r)) << c.d;
    }
}

TEST(DpSplit, RecombinationIsExactFor2To24Plus1ButNotAlwaysTheSameDouble) {
    EXPECT_EQ(dp_sum(dp_split(16777217.0)), 16777217.0);
    // The residual is itself rounded to a float. For 0.1 that error is larger than the spacing of
    // doubles there, so the sum comes back just below 0.1; for 16777217 the residual is exactly 1
    // and nothing is lost.
    EXPECT_EQ(dp_sum(dp_split(0.1)), 0.09999999999999998);
    EXPECT_NE(dp_sum(dp_split(0.1)), 0.1);
    // Non-canonical pairs stand for the same value.
    EXPECT_EQ(dp_sum(1.0f, 0.5f), 1.5);
    EXPECT_EQ(dp_sum(1.5f, 0.0f), 1.5);
}

TEST(DpSplit, OverflowInfinityAndNaN) {
    // Finite but beyond the float range: float part inf, residual -inf.
    dp_pair p = dp_split(1e39);
    EXPECT_EQ(p.f, std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.r, -std::numeric_limits<float>::infinity());
    // The parts are infinities of opposite sign, so a finite double beyond the float range
    // recombines to NaN, not to infinity.
    EXPECT_TRUE(std::isnan(dp_sum(p)));
    p = dp_split(-1e39);
    EXPECT_EQ(p.f, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.r, std::numeric_limits<float>::infinity());
    // Infinite: residual NaN. NaN: both NaN.
    p = dp_split(-inf);
    EXPECT_EQ(p.f, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(p.r));
    p = dp_split(nan_);
    EXPECT_TRUE(std::isnan(p.f));
    EXPECT_TRUE(std::isnan(p.r));
}

TEST(Truncation, SaturatesAndMapsNaNToZero) {
    struct Case {
        double d;
        int32_t i32;
        int64_t i64;
    } cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {1.9, 1, 1},
        {-1.9, -1, -1},
        {2147483647.0, 2147483647, 2147483647LL},
        {2147483647.5, 2147483647, 2147483647LL},
        {2147483648.0, 2147483647, 2147483648LL},
        {-2147483648.0, -2147483648LL, -2147483648LL},
        {-2147483649.0, -2147483648LL, -2147483649LL},
        {3e9, 2147483647, 3000000000LL},
        {1e19, 2147483647, std::numeric_limits<int64_t>::max()},
        {-1e19, -2147483648LL, std::numeric_limits<int64_t>::min()},
        {inf, 2147483647, std::numeric_limits<int64_t>::max()},
        {-inf, -2147483648LL, std::numeric_limits<int64_t>::min()},
        {nan_, 0, 0},
    };
    for (const auto &c : cases) {
        // A plain cast of NaN or of an out-of-range double is undefined in C++, hence the defined
        // results here. The two widths clamp separately: 3e9 stops at 2147483647 in 32 bits but is
        // kept whole in 64.
        EXPECT_EQ(trunc_to_i32(c.d), c.i32) << c.d;
        EXPECT_EQ(trunc_to_i64(c.d), c.i64) << c.d;
    }
}

TEST(MessageArithmetic, OperationsOnRecombinedValues) {
    // In float this sum would round back to 16777216.
    EXPECT_EQ(add_op::apply(16777216.0, 1.0), 16777217.0);
    EXPECT_EQ(sub_op::apply(1.0, 3.0), -2.0);  // left minus right
    EXPECT_EQ(div_op::apply(1.0, 3.0), 0x1.5555555555555p-2);  // 1/3, correctly rounded
    EXPECT_EQ(mul_op::apply(16777217.0, 16777217.0), 281475010265089.0);  // (2^24 + 1)^2, exact
}

TEST(MessageArithmetic, DivisionByZeroGivesZeroAndNaNDivisorDivides) {
    // The last divisor is a zero made of two nonzero parts, so the zero test has to look at the
    // sum.
    for (double b : {0.0, -0.0, dp_sum(1.0f, -1.0f)}) {
        for (double a : {1.0, -5.0, inf, -inf, nan_}) {
            const double r = div_op::apply(a, b);
            EXPECT_EQ(r, 0.0);
            // EXPECT_EQ accepts -0.0 as equal to 0.0; this line settles the sign, also for -5 / 0.
            EXPECT_FALSE(std::signbit(r));
        }
    }
    EXPECT_TRUE(std::isnan(div_op::apply(1.0, nan_)));
    EXPECT_TRUE(std::isnan(mul_op::apply(inf, 0.0)));
    EXPECT_EQ(mul_op::apply(12345.0, 0.0), 0.0);
}

// Every invalid operation of a message object sends x86-64's default NaN,
// #FFF8000000000000, on every platform; a NaN that comes in, and every
// other value, passes as it is.
TEST(MessageNan, InvalidOperationsGiveOneNanOnEveryPlatform) {
    volatile double big = inf;  // computed at run time, on this processor
    const double made[] = {add_op::apply(big, -big), sub_op::apply(big, big),
                           mul_op::apply(big, 0.0), div_op::apply(big, big)};
    for (double d : made) EXPECT_EQ(bits64(qor::dp_message_nan(d)), 0xFFF8000000000000ull) << hex64(d);
    for (uint64_t u : {0x7FF8000000000001ull, 0xFFF8000000000000ull, 0x7FF4000000000000ull,
                       0xFFFC123456789ABCull, 0x0000000000000000ull, 0x8000000000000000ull,
                       0x7FF0000000000000ull, 0x3FF0000000000000ull}) {
        double d;
        // Copying the bytes keeps the exact pattern, payload included.
        std::memcpy(&d, &u, sizeof d);
        EXPECT_EQ(bits64(qor::dp_message_nan(d)), u) << hex64(d);
    }
}

}  // namespace
