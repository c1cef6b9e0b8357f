// The pure computations of the message objects: max/min selection, the
// comparisons, integer division, whole and fractional parts, hex and decimal
// formatting, text parsing, and the random generators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "control/format.h"
#include "control/minmax.h"
#include "control/parse.h"
#include "control/random.h"
#include "core/dp.h"
#include "core/ops.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

// Runs tables of literal cases through small stateless functions and compares most results by bit
// pattern, because plain equality cannot tell -0 from +0 and fails on a NaN that equals itself.
// Inputs that stand for a float part and a residual are joined with dp_sum first, so cases such as
// 2^24 + 1 exercise values that one float cannot hold. The formatting and parsing tests meet in a
// round trip, where each rendered text must read back to the same double. The random tests follow
// a chain from seed to initial state to step to scaled value, with fixed numbers at each link.
const float finf = std::numeric_limits<float>::infinity();
const float fnan = std::numeric_limits<float>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- max/min

TEST(MinMax, SelectsAStoredPairOnRecombinedValues) {
    // Each row gives the stored pairs expected from max and from min, not just their sums. In the
    // second row both pairs add up to 1.5, so only the choice of the right pair's halves, (1.5, 0)
    // and not (1, 0.5), shows which side won.
    struct Case {
        dp_pair left, right;
        dp_pair max_expected, min_expected;
    } cases[] = {
        // 16777217 against 16777216: only the residual tells them apart.
        {{16777216.f, 1.f}, {16777216.f, 0.f}, {16777216.f, 1.f}, {16777216.f, 0.f}},
        // Equal values in different pairs: the right pair wins both.
        {{1.f, 0.5f}, {1.5f, 0.f}, {1.5f, 0.f}, {1.5f, 0.f}},
        // A non-canonical winner is sent unchanged.
        {{1.f, 0.5f}, {0.f, 0.f}, {1.f, 0.5f}, {0.f, 0.f}},
        // NaN on either side selects the right pair.
        {{finf, -finf}, {3.f, 0.f}, {3.f, 0.f}, {3.f, 0.f}},
        {{3.f, 0.f}, {fnan, 0.f}, {fnan, 0.f}, {fnan, 0.f}},
        {{-1.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {-1.f, 0.f}},
        // -0 and +0 tie: the right pair, sign included.
        {{0.f, 0.f}, {-0.f, -0.f}, {-0.f, -0.f}, {-0.f, -0.f}},
    };
    for (const auto &c : cases) {
        const dp_pair mx = select_pair<max_sel>(c.left, c.right);
        const dp_pair mn = select_pair<min_sel>(c.left, c.right);
        // The halves are compared as bits because the expected NaN would not equal itself as a
        // float, and because the last row depends on telling -0 from +0.
        EXPECT_EQ(bits(mx.f), bits(c.max_expected.f)) << c.left.f << " " << c.right.f;
        EXPECT_EQ(bits(mx.r), bits(c.max_expected.r)) << c.left.f << " " << c.right.f;
        EXPECT_EQ(bits(mn.f), bits(c.min_expected.f)) << c.left.f << " " << c.right.f;
        EXPECT_EQ(bits(mn.r), bits(c.min_expected.r)) << c.left.f << " " << c.right.f;
    }
}

// ---------------------------------------------------------------- comparisons

TEST(Compare, IeeeOnRecombinedValues) {
    // eq ne gt lt ge le, as 1 and 0.
    struct Case {
        // The digits of `expected` stand in the same order as the calls in got[]. For 2^24 + 1
        // against 2^24, "011010" means ne, gt and ge hold. A NaN on either side leaves only ne
        // true, which gives "010000".
        double a, b;
        const char *expected;
    } cases[] = {
        {dp_sum(16777216.f, 1.f), 16777216.0, "011010"},
        {16777216.0, dp_sum(16777216.f, 1.f), "010101"},
        {dp_sum(1.f, 0.5f), 1.5, "100011"},
        {-0.0, 0.0, "100011"},
        {nan_, 1.0, "010000"},
        {1.0, nan_, "010000"},
        {nan_, nan_, "010000"},
        {inf, inf, "100011"},
        {-inf, dp_sum(-3.4e38f, 0.f), "010101"},
        {dp_sum(finf, -finf), dp_sum(finf, -finf), "010000"},  // inf - inf is NaN
    };
    for (const auto &c : cases) {
        const bool got[] = {eq_cmp::test(c.a, c.b), ne_cmp::test(c.a, c.b), gt_cmp::test(c.a, c.b),
                            lt_cmp::test(c.a, c.b), ge_cmp::test(c.a, c.b), le_cmp::test(c.a, c.b)};
        // Joining the six results into one text makes a failure show the whole pattern at once.
        std::string text;
        for (bool g : got) text += g ? '1' : '0';
        EXPECT_EQ(text, c.expected) << c.a << " against " << c.b;
    }
}

// ---------------------------------------------------------------- mod and intdiv

TEST(IntegerDivision, FloorQuotientAndModulusByTheDivisorsMagnitude) {
    // 2^63 is exact as a double, while 2^63 - 1 is not. The largest double below 2^63 is 2^63 -
    // 1024 = 9223372036854774784, which is why that number appears as the modulus in the last
    // rows: rounding to nearest would give 2^63 instead.
    const double two63 = 9223372036854775808.0;
    struct Case {
        // The quotient rounds down, so the modulus is never negative. For -7 and 2 the quotient is
        // -4 and the modulus -7 + 8 = 1. For -5 and inf the divisor saturates to 2^63 - 1, the
        // quotient is -1 and the modulus is 2^63 - 6 before it is converted to a double.
        double a, b;
        double quotient, modulus;
    } cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -4, 1},
        {7, -2, 3, 1},    // the divisor by its magnitude
        {-7, -2, -4, 1},
        {-8, 2, -4, 0},
        {-1, 2, -1, 1},
        {0, 5, 0, 0},
        {-3.5, 2, -2, 1},  // both operands truncated toward zero first
        {3.9, 2.9, 1, 1},
        {-7, 0.5, -7, 0},  // a divisor that truncates to 0 counts as 1
        {5, 0, 5, 0},
        {nan_, 3, 0, 0},   // NaN counts as 0
        {7, nan_, 7, 0},
        {1099511627783.0, 10, 109951162778.0, 3},        // 2^40 + 7
        {-1099511627777.0, 2, -549755813889.0, 1},       // -(2^40 + 1)
        {-1099511627777.0, -2, -549755813889.0, 1},
        {-two63, 1, -two63, 0},                          // the most negative integer
        {-two63, -two63, -1, 0},                         // its magnitude is 2^63
        {-inf, -inf, -1, 0},                             // both saturate to -2^63
        {inf, 3, 3074457345618258602.0, 1},              // 2^63 - 1 saturated
        {-two63, 3, -3074457345618258603.0, 1},
        {-1, -two63, -1, 9223372036854774784.0},         // 2^63 - 1, held toward zero
        {1e300, -inf, 0, 9223372036854774784.0},         // 2^63 - 1 over 2^63
        {-5, inf, -1, 9223372036854774784.0},            // 2^63 - 6 under 2^63 - 1
    };
    for (const auto &c : cases) {
        const double q = intdiv_op::apply(c.a, c.b), m = mod_op::apply(c.a, c.b);
        // Comparing bits also requires every zero result to be +0, for example the modulus of -8
        // and 2.
        EXPECT_EQ(bits64(q), bits64(c.quotient)) << c.a << " div " << c.b << ": " << q;
        EXPECT_EQ(bits64(m), bits64(c.modulus)) << c.a << " mod " << c.b << ": " << m;
    }
}

// For every pair of small integers (and halves), the quotient and modulus
// satisfy a = q * |b| + m with 0 <= m < |b| (b = 0 counting as 1), checked in
// exact integer arithmetic apart from the rule.
TEST(IntegerDivision, SmallOperandsSatisfyTheDivisionIdentity) {
    for (int ia = -40; ia <= 40; ++ia) {
        for (int ib = -9; ib <= 9; ++ib) {
            // The magnitude is worked out here in integers, so the check does not lean on how the
            // operators treat the divisor. With ia = -7 and ib = -2, mag is 2, q is -4 and m is 1,
            // and -4 * 2 + 1 gives back -7.
            const long long mag = ib == 0 ? 1 : (ib < 0 ? -ib : ib);
            const long long q = static_cast<long long>(intdiv_op::apply(ia, ib));
            const long long m = static_cast<long long>(mod_op::apply(ia, ib));
            EXPECT_EQ(q * mag + m, ia) << ia << " " << ib;
            EXPECT_TRUE(m >= 0 && m < mag) << ia << " " << ib;
            // Halves truncate toward zero before dividing.
            const double ha = ia + (ia < 0 ? -0.5 : 0.5);
            // The divisor is moved a quarter away from zero, so it truncates back to ib: -2
            // becomes -2.25, and 0 stays 0. With -3.5 for -3 as the dividend as well, the quotient
            // must equal the one already found for the whole operands.
            EXPECT_EQ(intdiv_op::apply(ha, ib + 0.25 * (ib > 0) - 0.25 * (ib < 0)), q) << ha;
        }
    }
}

// ---------------------------------------------------------------- int, abs, wrap

TEST(Unary, WholePartMagnitudeAndWrap) {
    // This is 1 - 2^-53, the largest double below 1. The last row of the table reaches the same
    // value exactly, while -2^-60 gets there only because the result is held below 1.
    const double below_one = 0x1.fffffffffffffp-1;
    struct Case {
        // The whole part truncates toward zero, but the wrap measures up from the next lower
        // integer: -2.75 gives -2 and, from -3, 0.25. Expected zeros are +0 in every column, since
        // the comparison is by bits.
        double a;
        double whole, mag, wrapped;
    } cases[] = {
        {2.75, 2, 2.75, 0.75},
        {-2.75, -2, 2.75, 0.25},
        {-0.5, 0.0, 0.5, 0.5},          // int of a negative fraction is +0
        {-0.0, 0.0, 0.0, 0.0},          // +0 throughout
        {0.0, 0.0, 0.0, 0.0},
        {3, 3, 3, 0.0},                 // a whole number wraps to +0
        {-3, -3, 3, 0.0},
        {dp_sum(16777216.f, 1.5f), 16777217, 16777217.5, 0.5},
        {dp_sum(-16777216.f, -1.25f), -16777217, 16777217.25, 0.75},
        {1e300, 1e300, 1e300, 0.0},
        {inf, inf, inf, nan_},
        {-inf, -inf, inf, nan_},
        {nan_, 0.0, nan_, nan_},
        {-0x1p-60, 0.0, 0x1p-60, below_one},  // 1 - 2^-60 rounds to 1: held below 1
        {-0x1p-53, 0.0, 0x1p-53, 1.0 - 0x1p-53},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bits64(int_part::apply(c.a)), bits64(c.whole)) << "int " << c.a;
        const double m = magnitude::apply(c.a), w = wrap_unit_interval::apply(c.a);
        // An expected NaN is tested with isnan because its sign and payload are not part of the
        // rule. The whole part needs no such branch, as it turns NaN into 0.
        if (std::isnan(c.mag)) EXPECT_TRUE(std::isnan(m)) << "abs " << c.a;
        else EXPECT_EQ(bits64(m), bits64(c.mag)) << "abs " << c.a;
        if (std::isnan(c.wrapped)) EXPECT_TRUE(std::isnan(w)) << "wrap " << c.a;
        else EXPECT_EQ(bits64(w), bits64(c.wrapped)) << "wrap " << c.a;
    }
}

// wrap stays in [0, 1) for values near whole numbers of either sign.
TEST(Unary, WrapStaysBelowOne) {
    // The offsets matter most at k = 0, where -2^-80 would wrap to 1 - 2^-80, which rounds to 1.
    // From 1e6 upward all four offsets are too small to change k, so those cases check whole
    // numbers, which must not wrap to 1 either.
    for (double k : {0.0, 1.0, -1.0, 1e6, -1e6, 4294967296.0, -4294967296.0}) {
        for (double e : {0x1p-80, 0x1p-54, 0x1p-53, 1e-12}) {
            for (double a : {k + e, k - e}) {
                const double w = wrap_unit_interval::apply(a);
                EXPECT_TRUE(w >= 0.0 && w < 1.0) << a << " -> " << w;
            }
        }
    }
}

// ---------------------------------------------------------------- formatting

TEST(Format, FloatHex) {
    // The text is a # and the eight upper-case hex digits of the float's bits. For -2.5 = -1.25 *
    // 2^1 the sign bit is set, the exponent field is 128 and the fraction is 0.25, which gives
    // C0200000.
    struct Case {
        float f;
        const char *text;
    } cases[] = {
        {1.f, "#3F800000"}, {0.f, "#00000000"}, {-2.5f, "#C0200000"},
        {0.1f, "#3DCCCCCD"}, {-0.f, "#80000000"}, {finf, "#7F800000"},
    };
    for (const auto &c : cases) {
        format_buffer buf;
        format_float_hex(c.f, buf);
        EXPECT_STREQ(buf, c.text);
    }
}

// The pair is summed before it is formatted, so the digits belong to the double. 2^24 + 1 has
// exponent field 417 and a fraction of 2^-24, which is bit 28, hence 4170000010000000. Only two
// negative halves give -0, since -0 + 0 is +0.
TEST(Format, DoubleHexUpperWordFirst) {
    struct Case {
        dp_pair p;
        const char *text;
    } cases[] = {
        {{1.f, 0.f}, "#3FF0000000000000"},
        {{16777216.f, 1.f}, "#4170000010000000"},
        {{-0.f, -0.f}, "#8000000000000000"},
        {{-0.f, 0.f}, "#0000000000000000"},
        {{0.f, 0.f}, "#0000000000000000"},
        {{-2.f, 0.f}, "#C000000000000000"},
    };
    for (const auto &c : cases) {
        format_buffer buf;
        format_double_hex(dp_sum(c.p), buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(Format, QuotedEighteenDigits) {
    struct Case {
        double d;
        const char *text;
    } cases[] = {
        {dp_sum(16777216.f, 1.f), "\"16777217"},
        {dp_sum(dp_split(0.1)), "\"0.0999999999999999778"},
        {dp_sum(dp_split(123456789.123456789)), "\"123456789.123456717"},
        {dp_sum(-0.f, -0.f), "\"-0"},
        {dp_sum(-0.f, 0.f), "\"0"},
        {1.5, "\"1.5"},
        {1e300, "\"1.00000000000000005e+300"},
        {inf, "\"inf"},
        {-inf, "\"-inf"},
    };
    for (const auto &c : cases) {
        format_buffer buf;
        format_double_quoted(c.d, buf);
        EXPECT_STREQ(buf, c.text);
    }
    // A NaN by its sign alone, whatever the C library's printf writes.
    const double nans[] = {std::copysign(nan_, 1.0), std::copysign(nan_, -1.0)};
    // copysign sets the sign of both NaNs explicitly, because the sign of quiet_NaN() is not
    // something to rely on. The buffer is reused, so the second call must replace the whole first
    // text.
    format_buffer buf;
    format_double_quoted(nans[0], buf);
    EXPECT_STREQ(buf, "\"nan");
    format_double_quoted(nans[1], buf);
    EXPECT_STREQ(buf, "\"-nan");
}

TEST(Format, LongestRenderingsFitTheBuffer) {
    format_buffer buf;
    format_double_quoted(-2.2250738585072014e-308, buf);
    // A negative value with 18 digits and a three-digit exponent takes 26 characters: the quote,
    // the minus sign, the point, 18 digits and e-308. A length below size - 1 leaves one byte
    // spare after the terminator.
    EXPECT_LT(std::strlen(buf), format_buffer_size - 1);
    format_double_hex(-nan_, buf);
    // One # and sixteen hex digits, whatever the value.
    EXPECT_EQ(std::strlen(buf), 17u);
}

// ---------------------------------------------------------------- parsing

TEST(Parse, SymbolTexts) {
    // A text qualifies by its first character, after one optional quote: a digit, a sign or a
    // point. What follows is then read as far as it forms a number, so "1.5xyz" gives 1.5 and
    // "-abc" gives 0 though it is accepted. A leading space is refused.
    struct Case {
        std::string text;
        bool accepted;
        double value;
    } cases[] = {
        {"16777217", true, 16777217.0},
        {"1.5xyz", true, 1.5},
        {"-abc", true, 0.0},  // qualifies, holds no number
        {"abc", false, 0.0},
        {"", false, 0.0},
        {"\"16777217", true, 16777217.0},
        {"\"-0.5", true, -0.5},
        {"\"abc", false, 0.0},
        {"\"", false, 0.0},
        {"+", true, 0.0},
        {".", true, 0.0},
        {".25", true, 0.25},
        {"+7e2", true, 700.0},
        {"0x10", true, 16.0},
        {"1e999", true, inf},
        {"-inf", true, -inf},
        {"123456789.123456789", true, 123456789.123456789},
        {" 5", false, 0.0},
    };
    for (const auto &c : cases) {
        // 42 is a marker: a refused text must return false and leave the caller's value untouched.
        double d = 42.0;
        EXPECT_EQ(parse_symbol_text(c.text.c_str(), &d), c.accepted) << c.text;
        if (c.accepted) EXPECT_EQ(bits64(d), bits64(c.value)) << c.text;
        else EXPECT_EQ(d, 42.0) << c.text;
    }
}

// The quote is required here, so "16777217" and "-5", which parse_symbol_text accepts, are
// refused. After the quote the same first characters qualify.
TEST(Parse, SelectorsQualifyOnlyQuoted) {
    struct Case {
        std::string text;
        bool accepted;
        double value;
    } cases[] = {
        {"\"16777217", true, 16777217.0},
        {"\"-abc", true, 0.0},
        {"\".5", true, 0.5},
        {"16777217", false, 0.0},
        {"-5", false, 0.0},
        {"foo", false, 0.0},
        {"\"foo", false, 0.0},
        {"\"", false, 0.0},
    };
    for (const auto &c : cases) {
        double d = 42.0;
        EXPECT_EQ(parse_selector_text(c.text.c_str(), &d), c.accepted) << c.text;
        EXPECT_EQ(bits64(d), bits64(c.accepted ? c.value : 42.0)) << c.text;
    }
}

TEST(Parse, LongTextsAreReadInPlace) {
    double d = 0;
    // The tail of 20000 characters must neither be refused nor disturb the number in front of it.
    std::string t = "1.5" + std::string(20000, 'x');
    ASSERT_TRUE(parse_symbol_text(t.c_str(), &d));
    EXPECT_EQ(d, 1.5);
    // The exponent stands at the very end, so a reader that cut the text short would see only 25
    // and a long run of zeros, which overflows to infinity. The result 25 shows that the whole
    // text was read.
    t = "\"25" + std::string(20000, '0') + "e-20000";  // 25 * 10^20000 * 10^-20000
    ASSERT_TRUE(parse_selector_text(t.c_str(), &d));
    EXPECT_EQ(d, 25.0);
    // 5000 nines are far beyond the largest double, about 1.8e308, so the value saturates to
    // infinity and the text still counts as accepted.
    t = std::string(5000, '9');
    ASSERT_TRUE(parse_symbol_text(t.c_str(), &d));
    EXPECT_EQ(d, inf);
}

TEST(Parse, BothRenderingsOfDptosymReadBackExactly) {
    // Doubles that pairs stand for: sums of two floats of every kind.
    std::vector<double> values = {0.0, -0.0, 16777217.0, dp_sum(dp_split(0.1)),
                                  dp_sum(dp_split(123456789.123456789)),
                                  dp_sum(3.40282347e38f, 1e30f), dp_sum(1.17549435e-38f, 0.f),
                                  -dp_sum(dp_split(6.02214076e23))};
    // A fixed start makes every run test the same 20000 values.
    uint32_t s = 12345;
    for (int i = 0; i < 20000; ++i) {
        s = s * 1664525u + 1013904223u;
        float f;
        // The mask clears the sign and the lowest exponent bit, so the exponent field cannot reach
        // 255 and neither infinity nor NaN can form. The sign is put back on the next line.
        uint32_t u = s & 0x7F7FFFFFu;  // finite floats, both signs via the next bit
        if (s & 0x80000000u) u |= 0x80000000u;
        std::memcpy(&f, &u, 4);
        // The factor runs from 0 to 255, so the residual goes from zero up to about 4.3e-6 of the
        // float part. That covers pairs whose residual lies below the float's last bit and pairs
        // whose halves overlap.
        const float r = static_cast<float>(static_cast<double>(f) * 1.7e-8 * ((s >> 8) & 0xFF));
        values.push_back(dp_sum(f, r));
    }
    for (double v : values) {
        format_buffer buf;
        format_double_quoted(v, buf);
        double from_symbol = 1, from_selector = 1;
        // buf + 1 skips the quote, so the symbol parser sees the bare number, while the selector
        // parser below gets the quoted text it requires.
        ASSERT_TRUE(parse_symbol_text(buf + 1, &from_symbol)) << buf;
        ASSERT_TRUE(parse_selector_text(buf, &from_selector)) << buf;
        EXPECT_EQ(bits64(from_symbol), bits64(v)) << buf;
        EXPECT_EQ(bits64(from_selector), bits64(v)) << buf;
    }
}

// Builds a list text by appending the pieces in order; append itself decides when the text is
// full, so callers check length() and full() afterwards.
list_text text_of(const std::vector<float> &pieces) {
    list_text t;
    for (float f : pieces) t.append(f);
    return t;
}

TEST(ParseList, PiecesJoinWithoutSeparators) {
    struct Case {
        // Each piece is written with six significant digits and the value is read from the joined
        // text, not from the floats. So 1234567 becomes 1.23457e+06 and reads as 1234570, and 1
        // followed by 0.5 reads as 10.5. An empty list gives an empty text and 0.
        std::vector<float> pieces;
        const char *text;
        double value;
    } cases[] = {
        {{123456.f, 789.f}, "123456789", 123456789.0},
        {{1.f, 0.5f}, "10.5", 10.5},
        {{1234567.f}, "1.23457e+06", 1234570.0},
        {{16777216.f}, "1.67772e+07", 16777200.0},
        {{1.f, -2.f}, "1-2", 1.0},  // a later minus sign ends the number
        {{-12.f, 34.f}, "-1234", -1234.0},
        {{}, "", 0.0},
    };
    for (const auto &c : cases) {
        const list_text t = text_of(c.pieces);
        EXPECT_STREQ(t.text(), c.text);
        EXPECT_EQ(t.value(), c.value) << c.text;
        EXPECT_FALSE(t.full());
    }
}

TEST(ParseList, EightyThreeLongestPiecesFit) {
    // -1.23457e+06 is 12 characters, the longest rendering of a float.
    const list_text t = text_of(std::vector<float>(83, -1234567.f));
    // 83 pieces take 996 characters, and one more would need 1008, past the limit of 999. Three
    // characters stay free, yet full() is false until a piece has been refused.
    EXPECT_EQ(t.length(), 83u * 12u);
    EXPECT_FALSE(t.full());
    // The minus sign of the second piece ends the number, so only the first piece counts.
    EXPECT_EQ(t.value(), -1234570.0);
    const list_text t84 = text_of(std::vector<float>(84, -1234567.f));
    EXPECT_EQ(t84.length(), 83u * 12u);  // the 84th piece does not fit
    EXPECT_TRUE(t84.full());
}

TEST(ParseList, AppendingStopsAtTheLimitWithWholePieces) {
    // 1000 single digits: the text fills to 999 characters.
    list_text t = text_of(std::vector<float>(1000, 9.f));
    EXPECT_EQ(t.length(), 999u);
    EXPECT_EQ(std::string(t.text()), std::string(999, '9'));
    // A number of 999 nines exceeds the range of a double and reads as infinity.
    EXPECT_EQ(t.value(), inf);
    // 998 characters, then a two-character piece that does not fit: it is
    // dropped, and so is every later piece, even one that would fit.
    std::vector<float> pieces(499, 10.f);
    // The 499 tens fill 998 characters. 25 would need two more and is refused; 7 would need just
    // one.
    pieces.push_back(25.f);
    pieces.push_back(7.f);
    t = text_of(pieces);
    EXPECT_EQ(t.length(), 998u);
    // The last character kept is the 0 of the final 10, which shows that no part of 25 was
    // written.
    EXPECT_EQ(t.text()[997], '0');
    EXPECT_TRUE(t.full());
    // A number ended early reads the same however long the list.
    std::vector<float> ended = {1.5f};
    ended.resize(1000, -1.f);
    t = text_of(ended);
    // 1.5 takes three characters and each -1 takes two, so 498 of the 999 negative pieces fit and
    // fill the text to exactly 999.
    EXPECT_EQ(t.length(), 3u + 2u * 498u);
    EXPECT_EQ(t.value(), 1.5);
}

// ---------------------------------------------------------------- random

TEST(Random, SeedGeneratorAndFirstStates) {
    // The seed advances once for each initial state, and the state is derived from the advanced
    // seed. The order matters: the first state comes after one advance, not from the start value
    // itself.
    uint32_t seed = random_seed_start;
    EXPECT_EQ(seed, 1489853723u);
    seed = random_next_seed(seed);
    EXPECT_EQ(random_initial_state(seed), 1837411132u);
    seed = random_next_seed(seed);
    EXPECT_EQ(random_initial_state(seed), 70583715u);
}

// Starts from the first state found in the test above. The results agree with floor(state * range
// / 2^32): 3193907347 * 10 / 2^32 is about 7.44, which gives 7.
TEST(Random, FirstDrawOfTheFirstObject) {
    const uint32_t state = random_step(1837411132u);
    EXPECT_EQ(state, 3193907347u);
    EXPECT_EQ(random_value(state, 10), 7.0);
    EXPECT_EQ(random_value(state, 2147483647), 1596953672.0);
}

TEST(Random, Ranges) {
    // The argument is truncated toward zero and then held between 1 and 2^31 - 1, so a range is
    // never empty: 2.9 gives 2, while 0.5, negative values and NaN give 1.
    struct Case {
        double d;
        int32_t range;
    } cases[] = {
        {10.0, 10},        {0.0, 1},          {0.5, 1},
        {-5.0, 1},         {2.9, 2},          {16777217.0, 16777217},
        {33554432.0, 33554432}, {nan_, 1},    {2147483648.0, 2147483647},
        {1e30, 2147483647}, {inf, 2147483647}, {-1e30, 1},
        {-inf, 1},         {2147483647.0, 2147483647},
    };
    for (const auto &c : cases) EXPECT_EQ(random_range(c.d), c.range) << c.d;
}

TEST(Random, SeedStates) {
    // The argument is truncated to a signed 32-bit integer, saturating at both ends, and its bits
    // become the state. So -1.5 becomes -1 and then 0xFFFFFFFF, and 3e9 becomes 0x7FFFFFFF. NaN
    // counts as 0.
    struct Case {
        double d;
        uint32_t state;
    } cases[] = {
        {0.0, 0u},          {5.0, 5u},           {1.5, 1u},
        {-1.0, 0xFFFFFFFFu}, {-1.5, 0xFFFFFFFFu}, {nan_, 0u},
        {3e9, 0x7FFFFFFFu}, {-3e9, 0x80000000u}, {inf, 0x7FFFFFFFu},
    };
    for (const auto &c : cases) EXPECT_EQ(random_seed_state(c.d), c.state) << c.d;
}

TEST(Random, ValuesStayBelowTheRange) {
    for (int32_t range : {1, 2, 10, 16777217, 33554432, 2147483647})
        for (uint32_t state : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
            const double v = random_value(state, range);
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, static_cast<double>(range)) << state << " " << range;
            EXPECT_EQ(v, std::floor(v));
        }
    // The highest state must give range - 1 and not the range itself: (2^32 - 1) * (2^31 - 1) /
    // 2^32 is just over 2147483646.5, which rounds down to 2147483646.
    EXPECT_EQ(random_value(0xFFFFFFFFu, 2147483647), 2147483646.0);
}

// Between 2^24 and 2^25 floats are 2 apart, so an odd draw needs a residual of 1 or -1, while
// smaller or even draws need none.
TEST(Random, RangeBeyond2To24GivesIntegerResiduals) {
    uint32_t state = random_seed_state(5.0);
    int with_residual = 0;
    for (int i = 0; i < 64; ++i) {
        state = random_step(state);
        const double k = random_value(state, 33554432);
        const dp_pair p = dp_split(k);
        EXPECT_EQ(dp_sum(p), k);
        EXPECT_EQ(p.r, std::floor(p.r));
        if (p.r != 0.f) ++with_residual;
    }
    // Without this count the loop could pass on draws that all fit in one float and never test a
    // residual.
    EXPECT_GT(with_residual, 0);
    // 16777217 itself goes out as float part 16777216 and residual 1.
    const dp_pair p = dp_split(16777217.0);
    // 16777217 lies halfway between the floats 16777216 and 16777218, and the tie goes to the even
    // significand, 16777216.
    EXPECT_EQ(p.f, 16777216.f);
    EXPECT_EQ(p.r, 1.f);
}

}  // namespace
