// The text a saved argument is written as, and its reading: Pd's number
// grammar, the shortest text that reads back bit for bit, and the spellings
// of the infinities and NaNs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>

#include "core/exact_text.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

// v is written as `text`, which reads back to v bit for bit.
template <class T>
void expect_text(T v, const char *text) {
    char buf[exact_text_size];
    exact_text(v, buf);
    EXPECT_STREQ(buf, text);
    T back = 12345;
    ASSERT_TRUE(read_number_text(buf, &back)) << buf;
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << buf;
}

// What Pd's parser reads as a number, from its scanner's states (m_binbuf.c):
// the cases that look alike but differ.
TEST(ExactText, PdNumberGrammar) {
    for (const char *s : {"0", "-0", "16777217", "1.", "-1.", ".5", "-.5", "1.5e3", "1e+30",
                          "1E-30", "5.e2", "1e999", "00012"})
        EXPECT_TRUE(pd_number_text(s)) << s;
    for (const char *s : {"", "-", ".", "+1", "1e", "1e+", ".e5", "e5", "1.2.3", "--1", "inf",
                          "-inf", "nan", "0x10", "1,5", "1 5", "1e5.5", "1-", "1.5f"})
        EXPECT_FALSE(pd_number_text(s)) << s;
}

// The text of each float: the shortest that reads back, the digits stated
// literally (no 6-digit text keeps these values).
TEST(ExactText, ShortestTextThatReadsBack32) {
    struct Case {
        float v;
        const char *text;
    } cases[] = {
        {16777216.0f, "16777216"},
        {16777218.0f, "16777218"},
        {0.1f, "0.1"},
        {-1.4901161193847656e-09f, "-1.4901161e-09"},
        {1e-30f, "1e-30"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {FLT_MAX, "3.4028235e+38"},
        {0x1p103f, "1.0141205e+31"},
        {3600000.5f, "3600000.5"},
        {1234.56789f, "1234.5679"},
        {0.333333343f, "0.33333334"},
        {std::numeric_limits<float>::infinity(), "1e999"},
        {-std::numeric_limits<float>::infinity(), "-1e999"},
    };
    for (const auto &c : cases) expect_text(c.v, c.text);
}

TEST(ExactText, ShortestTextThatReadsBack64) {
    struct Case {
        double v;
        const char *text;
    } cases[] = {
        {16777217.0, "16777217"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456789.12345679, "123456789.12345679"},
        {-0.0, "-0"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {3600000.123456789, "3600000.123456789"},
        {std::numeric_limits<double>::infinity(), "1e999"},
    };
    for (const auto &c : cases) expect_text(c.v, c.text);
}

// NaNs: the default quiet ones of either sign by name, any other by its
// bits; each reads back bit for bit.
TEST(ExactText, NanSpellings) {
    struct Case {
        uint32_t bits;
        const char *text;
    } cases[] = {
        {0x7fc00000u, "nan"},
        {0xffc00000u, "-nan"},
        {0x7fc00001u, "nan:7fc00001"},
        {0xff800001u, "nan:ff800001"},  // a signalling NaN, negative
    };
    for (const auto &c : cases) {
        char buf[exact_text_size];
        exact_text(from_bits(c.bits), buf);
        EXPECT_STREQ(buf, c.text);
        float back = 0;
        ASSERT_TRUE(read_number_text(buf, &back)) << buf;
        EXPECT_EQ(bits(back), c.bits) << buf;
    }
    char buf[exact_text_size];
    exact_text(-std::numeric_limits<double>::quiet_NaN(), buf);
    EXPECT_STREQ(buf, "-nan");
    double d = 0;
    ASSERT_TRUE(read_number_text("nan:7ff0000000000001", &d));
    EXPECT_EQ(bits64(d), 0x7ff0000000000001ull);
}

// Text that is neither a number to Pd nor a NaN spelling is not a number,
// and what Pd reads as a number is read as Pd reads it (atof, then rounded
// to the float).
TEST(ExactText, ReadingOtherText) {
    for (const char *s : {"foo", "inf", "-inf", "+1", "nan:", "nan:7fc0000", "nan:7fc000001",
                          "nan:7FC00001", "nan:3f800000", "-nan:7fc00001", "nanx", "1e"}) {
        float f = 42;
        EXPECT_FALSE(read_number_text(s, &f)) << s;
        EXPECT_EQ(f, 42) << s;
    }
    float f = 0;
    ASSERT_TRUE(read_number_text("16777217", &f));
    EXPECT_EQ(f, 16777216.0f);
    ASSERT_TRUE(read_number_text("1e-50", &f));
    EXPECT_EQ(bits(f), 0u);
    ASSERT_TRUE(read_number_text("-1e999", &f));
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
    // More digits than a float holds: the float nearest the text.
    ASSERT_TRUE(read_number_text("0.1000000015", &f));
    EXPECT_EQ(f, 0.1f);
}

// Every float of a sweep over the exponents (and its neighbours) reads back
// from its text, which has at most 9 significant digits.
TEST(ExactText, EveryFloatOfASweepReadsBack) {
    for (uint32_t e = 1; e < 255; ++e)
        for (uint32_t m : {0u, 1u, 0x2aaaaau, 0x555555u, 0x7ffffeu, 0x7fffffu})
            for (uint32_t sign : {0u, 0x80000000u}) {
                const float v = from_bits(sign | (e << 23) | m);
                char buf[exact_text_size];
                exact_text(v, buf);
                float back = 0;
                ASSERT_TRUE(read_number_text(buf, &back)) << buf;
                ASSERT_EQ(bits(back), bits(v)) << buf;
            }
}

}  // namespace
