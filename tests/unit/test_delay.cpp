#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "delay/delay.h"
#include "test_support.h"

using namespace qor;
using namespace qor_test;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();
const float sentinel = 12345.0f;

// A ring whose storage sits between two runs of sentinel values, so a read
// or write outside the storage shows up in the output or in the pads.
struct Ring {
    static constexpr int pad = 8192;
    std::vector<float> store;
    delay_line line;

    explicit Ring(int32_t length) : store(static_cast<size_t>(length + 4 + 2 * pad), sentinel) {
        line.length = length;
        line.samples = store.data() + pad;
        line.write_pos = 4;
        std::fill(line.samples, line.samples + length + 4, 0.0f);
    }
    bool pads_intact() const {
        for (int i = 0; i < pad; ++i)
            if (store[i] != sentinel || store[store.size() - 1 - i] != sentinel) return false;
        return true;
    }
};

bool has_sentinel(const std::vector<float> &v) {
    for (float x : v)
        if (x == sentinel) return true;
    return false;
}

// ------------------------------------------------------------ ring sizing

TEST(DelaySizing, LengthsAtTypicalRates) {
    struct Case {
        double sr, ms;
        int32_t length;
    } cases[] = {
        {44100, 0, 68},    {48000, 0, 68},    {192000, 0, 68},  {44100, -5, 68},
        {44100, nan_, 68}, {44100, -inf, 68}, {44100, 1, 108},  {44100, 10, 508},
        {44100, 1000, 44164}, {48000, 1, 112}, {1000, 0.001, 68}, {1000, 4, 68},
        {1000, 5, 72},
    };
    for (const auto &c : cases)
        EXPECT_EQ(delay_ring_length(c.sr, c.ms), c.length) << c.sr << " Hz, " << c.ms << " ms";
}

TEST(DelaySizing, LongestRingFitsA32BitByteSizeAndLongerDelaysAreRefused) {
    // The largest count that still fits: its storage's byte size fits int32.
    EXPECT_EQ(delay_ring_length(delay_max_samples), delay_max_length);
    EXPECT_LE((static_cast<int64_t>(delay_max_length) + 4) * 4,
              int64_t{std::numeric_limits<int32_t>::max()});
    EXPECT_GT((static_cast<int64_t>(delay_max_length) + 8) * 4,
              int64_t{std::numeric_limits<int32_t>::max()});
    EXPECT_EQ(delay_ring_length(delay_max_samples - 3), delay_max_length);  // rounds up to it
    // One more sample would round up past the bound.
    EXPECT_EQ(delay_ring_length(delay_max_samples + 1), 0);
    // Counts that fit int32 but whose rounding, spare samples or byte size
    // would not.
    EXPECT_EQ(delay_ring_length(int64_t{std::numeric_limits<int32_t>::max()}), 0);
    EXPECT_EQ(delay_ring_length(int64_t{std::numeric_limits<int32_t>::max()} - 60), 0);
    EXPECT_EQ(delay_ring_length(int64_t{1} << 30), 0);
    // Counts beyond int32, and delays that saturate the conversion.
    EXPECT_EQ(delay_ring_length(int64_t{1} << 40), 0);
    EXPECT_EQ(delay_ring_length(44100, 48000000), 0);  // 2116800000 samples
    EXPECT_EQ(delay_ring_length(44100, 1e30), 0);
    EXPECT_EQ(delay_ring_length(44100, inf), 0);
}

// ------------------------------------------------------------ input filter

TEST(DelayFilter, StoresOutOfRangeSamplesAsPositiveZero) {
    const float big = std::ldexp(1.0f, 65), small = std::ldexp(1.0f, -63);
    struct Case {
        float in, out;
    } cases[] = {
        {1e-20f, 0.0f},   {-1e-20f, 0.0f}, {1e20f, 0.0f},  {-1e20f, 0.0f},
        {1e-18f, 1e-18f}, {1e19f, 1e19f},  {-1e19f, -1e19f},
        {-0.0f, 0.0f},    {0.0f, 0.0f},    {1.0f, 1.0f},   {-3.5f, -3.5f},
        {small, small},   {std::nextafter(small, 0.0f), 0.0f},
        {big, 0.0f},      {std::nextafter(big, 0.0f), std::nextafter(big, 0.0f)},
        {std::numeric_limits<float>::infinity(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::denorm_min(), 0.0f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bits(delay_filter_sample(c.in)), bits(c.out)) << c.in;
}

// ------------------------------------------------------------ writer

TEST(DelayWrite, BlockEndingAtTheRingEndRefreshesTheGuards) {
    Ring r(68);
    std::vector<float> in(68);
    for (int i = 0; i < 68; ++i) in[i] = static_cast<float>(i + 1);
    delwrite_run(in.data(), 64, r.line);
    EXPECT_EQ(r.line.write_pos, 68);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.line.samples[i], 0.0f);  // no wrap yet
    delwrite_run(in.data() + 64, 4, r.line);
    EXPECT_EQ(r.line.write_pos, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.line.samples[i], r.line.samples[68 + i]);
    EXPECT_EQ(r.line.samples[0], 65.0f);
    EXPECT_EQ(r.line.samples[3], 68.0f);
    EXPECT_EQ(r.line.samples[4], 1.0f);
}

TEST(DelayWrite, BlocksLongerThanTheRingWrapInsideTheStorage) {
    for (int n : {69, 128, 200, 4096}) {
        Ring r(68);
        std::vector<float> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) in[i] = static_cast<float>(i + 1);
        delwrite_run(in.data(), n, r.line);
        EXPECT_TRUE(r.pads_intact()) << n;
        EXPECT_EQ(r.line.write_pos, 4 + n % 68) << n;
        // The element just before the write position holds the newest sample.
        const int32_t last = r.line.write_pos == 4 ? 71 : r.line.write_pos - 1;
        EXPECT_EQ(r.line.samples[last], static_cast<float>(n)) << n;
    }
}

TEST(DelayWrite, NoRingStoresNothing) {
    delay_line line{0, nullptr, 0};
    const float in[4] = {1, 2, 3, 4};
    delwrite_run(in, 4, line);
    EXPECT_EQ(line.write_pos, 0);
}

// ------------------------------------------------------------ delread~~ delay

TEST(DelreadDelay, ConversionAndClamps) {
    const float spm441 = static_cast<float>(44100 * 0.001);
    struct Case {
        double ms;
        float spm, block;
        int32_t offset, length, expected;
    } cases[] = {
        {0, spm441, 64, 0, 44164, 64},       // writer earlier: lag 0
        {1, spm441, 64, 0, 44164, 108},      // d = 44
        {0, spm441, 64, 64, 44164, 64},      // writer later: lower bound, one block
        {1, spm441, 64, 64, 44164, 64},      // d = 44 < one block
        {2, spm441, 64, 64, 44164, 88},      // d = 88
        {-10, spm441, 64, 0, 44164, 64},     // negative as 0
        {2000, spm441, 64, 0, 44164, 44100}, // beyond the ring: length - 64
        {2000, spm441, 64, 0, 508, 444},
        {1e30, spm441, 64, 0, 508, 444},     // saturates, then clamps
        {-1e30, spm441, 64, 0, 508, 64},
        {nan_, spm441, 64, 0, 508, 64},      // NaN as 0
        {inf, spm441, 64, 64, 508, 444},
        {16777217, 1.0f, 64, 0, 1 << 26, 16777280},  // float grid above 2^24
        // Rings shorter than 64 + one block: the upper bound never goes
        // below the block size.
        {0, spm441, 64, 0, 68, 64},
        {0, spm441, 64, 0, 108, 64},
        {0.5, spm441, 64, 0, 108, 64},
        {0.5, spm441, 64, 64, 108, 64},
        {2, spm441, 64, 0, 108, 64},
        {0, spm441, 32, 0, 108, 32},         // block 32: lag 0 fits under 108 - 64
        {1, spm441, 32, 0, 108, 44},         // 44 + 32 clamped to 44 >= 32
        {0, spm441, 1024, 0, 68, 1024},      // a block longer than the ring
        {0, spm441, 1024, 1024, 68, 1024},   // the same, writer later
        {100.5, 1.0f, 1.0f, 0, 0, 1},        // creation values, no ring yet (redone at dsp)
    };
    for (const auto &c : cases)
        EXPECT_EQ(delread_delay_samples(c.ms, c.spm, c.block, c.offset, c.length), c.expected)
            << c.ms << " ms, block " << c.block << ", offset " << c.offset << ", length "
            << c.length;
}

// ------------------------------------------------------------ delread~~ reads

// Writes `blocks` blocks of a counter into the ring, reading after each
// write (the writer earlier in the chain); returns the whole output.
template <class Read>
std::vector<float> run_writer_first(Ring &r, int n, int blocks, std::vector<float> &input,
                                    Read read) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        std::vector<float> in(static_cast<size_t>(n)), o(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) in[k] = static_cast<float>(b * n + k + 1);
        delwrite_run(in.data(), n, r.line);
        read(o.data(), n);
        input.insert(input.end(), in.begin(), in.end());
        out.insert(out.end(), o.begin(), o.end());
    }
    return out;
}

std::vector<float> lagged(const std::vector<float> &in, size_t lag) {
    std::vector<float> e(in.size(), 0.0f);
    for (size_t k = lag; k < in.size(); ++k) e[k] = in[k - lag];
    return e;
}

TEST(DelreadRun, LagsByTheDelayMinusOneBlockWhenTheWriterRunsFirst) {
    for (int32_t delay : {64, 108, 444}) {
        Ring r(508);
        std::vector<float> in;
        auto out = run_writer_first(r, 64, 20, in, [&](float *o, int n) {
            delread_run(o, n, r.line, delay);
        });
        EXPECT_EQ(out, lagged(in, static_cast<size_t>(delay - 64))) << delay;
    }
}

TEST(DelreadRun, ShortRingsKeepTheLagInOrder) {
    // Ring 68 (0 ms) and 108 (1 ms at 44100 Hz), block 64, delay 0 and
    // 0.5 ms: the writer earlier gives the input unchanged, later one block.
    for (int32_t length : {68, 108})
        for (double ms : {0.0, 0.5})
            for (bool writer_first : {true, false}) {
                Ring r(length);
                const int32_t delay = delread_delay_samples(ms, 44.1f, 64, writer_first ? 0 : 64, length);
                std::vector<float> in, out;
                for (int b = 0; b < 8; ++b) {
                    std::vector<float> x(64), o(64);
                    for (int k = 0; k < 64; ++k) x[k] = static_cast<float>(b * 64 + k + 1);
                    if (writer_first) delwrite_run(x.data(), 64, r.line);
                    delread_run(o.data(), 64, r.line, delay);
                    if (!writer_first) delwrite_run(x.data(), 64, r.line);
                    in.insert(in.end(), x.begin(), x.end());
                    out.insert(out.end(), o.begin(), o.end());
                }
                EXPECT_EQ(out, lagged(in, writer_first ? 0 : 64))
                    << length << " " << ms << " " << writer_first;
            }
}

TEST(DelreadRun, BlocksLongerThanTheRingGiveSilence) {
    for (int n : {69, 72, 73, 128, 4096}) {
        Ring r(68);
        std::vector<float> in;
        auto out = run_writer_first(r, n, 3, in, [&](float *o, int nn) {
            delread_run(o, nn, r.line, delread_delay_samples(0, 44.1f, static_cast<float>(nn), 0, 68));
        });
        EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f)) << n;
        EXPECT_TRUE(r.pads_intact());
    }
}

TEST(DelreadRun, DelaysOutsideTheRingStayInsideTheStorage) {
    // A delay computed against another length (the ring changed since).
    for (int32_t delay : {-1000, -64, -1, 0, 1, 507, 508, 509, 600, 1 << 30}) {
        Ring r(508);
        std::vector<float> in;
        auto out = run_writer_first(r, 64, 12, in, [&](float *o, int n) {
            delread_run(o, n, r.line, delay);
        });
        EXPECT_FALSE(has_sentinel(out)) << delay;
        EXPECT_TRUE(r.pads_intact());
    }
}

// ------------------------------------------------------------ vd~~

TEST(VdInterpolate, MeetsTheMiddleSamplesAndFollowsTheStatedOrder) {
    struct Case {
        float a, b, c, dd, f, out;
    } cases[] = {
        {3, 2, 1, 0, 0.0f, 2.0f},       // f = 0: b
        {7, -2, 5, 11, 0.0f, -2.0f},
        {7, -2, 5, 11, 1.0f, 5.0f},     // f = 1: c
        {3, 2, 1, 0, 0.5f, 1.5f},       // a line stays a line
        {1, 0, 1, 4, 0.5f, 0.24999994039535522f},  // f^2: 0.25 with K = -1/6
    };
    for (const auto &c : cases)
        EXPECT_EQ(bits(vd_interpolate(c.a, c.b, c.c, c.dd, c.f)), bits(c.out))
            << c.a << " " << c.b << " " << c.c << " " << c.dd << " f " << c.f;
}

TEST(VdInterpolate, KeepsEachStepInItsOwnPrecision) {
    // Inputs where computing any step in the other precision (the float
    // steps in double, the double steps in float, or the terms of the float
    // sum regrouped) changes the bits of the result.
    struct Case {
        float a, b, c, dd, f;
        uint32_t out;
    } cases[] = {
        {0.014871466f, -828.10553f, -0.860289156f, 0.102094509f, 0.826852143f, 0xc31a6a75u},
        {-0.752396107f, 0.000261251844f, 0.000895417877f, 0.171082839f, 0.976255119f, 0x3b27c93bu},
        {0.000163200326f, -0.624257922f, 0.0954889283f, 0.000128736589f, 0.205958709f, 0xbf03d42au},
        {360.799957f, 554.45752f, 171.123734f, -0.276835293f, 0.794379473f, 0x438143cfu},
        {-68.02108f, -0.376295358f, -795.624756f, 480.702454f, 0.828855395f, 0xc4354ce8u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bits(vd_interpolate(c.a, c.b, c.c, c.dd, c.f)), c.out)
            << c.a << " " << c.b << " " << c.c << " " << c.dd << " f " << c.f;
}

TEST(VdInterpolate, IsTheCubicThroughTheFourSamples) {
    // Lagrange through a at -1, b at 0, c at 1, dd at 2.
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (int i = 0; i < 1000; ++i) {
        const float a = rnd(), b = rnd(), c = rnd(), dd = rnd(), f = (rnd() + 1.0f) * 0.5f;
        const double x = f;
        const double ref = a * (-x * (x - 1) * (x - 2) / 6) + b * ((x + 1) * (x - 1) * (x - 2) / 2) +
                           c * (-(x + 1) * x * (x - 2) / 2) + dd * ((x + 1) * x * (x - 1) / 6);
        EXPECT_NEAR(vd_interpolate(a, b, c, dd, f), ref, 1e-5);
    }
}

// vd~~ with a constant delay (ms as a pair) over blocks of a counter, the
// writer earlier in the chain (offset 0) or later (offset n: read first).
std::vector<float> run_vd(Ring &r, int n, int blocks, float ms_f, float ms_r, float spm,
                          bool writer_first, std::vector<float> &input) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        std::vector<float> in(static_cast<size_t>(n)), o(static_cast<size_t>(n));
        std::vector<float> left(static_cast<size_t>(n), ms_f), right(static_cast<size_t>(n), ms_r);
        for (int k = 0; k < n; ++k) in[k] = static_cast<float>(b * n + k + 1);
        if (writer_first) delwrite_run(in.data(), n, r.line);
        vd_run(left.data(), right.data(), o.data(), n, r.line, spm, writer_first ? 0 : n);
        if (!writer_first) delwrite_run(in.data(), n, r.line);
        input.insert(input.end(), in.begin(), in.end());
        out.insert(out.end(), o.begin(), o.end());
    }
    return out;
}

TEST(VdRun, WholeSampleDelaysReproduceTheInput) {
    struct Case {
        float ms_f, ms_r, spm;
        bool writer_first;
        size_t lag;
    } cases[] = {
        {1, 0, 48, true, 48},        // 1 ms at 48000 Hz
        {2, 0, 48, false, 96},       // writer later: t = 96 - 64, plus one block
        {0.5f, 0.5f, 48, true, 48},  // the pair is summed
        {2, 0, 1, true, 2},
        {1e30f, 0, 48, true, 443},   // beyond the ring: length - n - 1
        {std::numeric_limits<float>::infinity(), 0, 48, true, 443},
    };
    for (const auto &c : cases) {
        Ring r(508);
        std::vector<float> in;
        auto out = run_vd(r, 64, 16, c.ms_f, c.ms_r, c.spm, c.writer_first, in);
        EXPECT_EQ(out, lagged(in, c.lag)) << c.ms_f << " + " << c.ms_r << " ms, lag " << c.lag;
    }
}

TEST(VdRun, TheResidualOfTheDelayCountsBeyondFloatPrecision) {
    // 1000 ms + 0.00001 ms: as floats the sum would be 1000 exactly (48000
    // samples, no interpolation); in double it is 48000.00048 samples, which
    // puts a ramp input 0.00048 below the sample 48000 earlier (several
    // units in the last place at these magnitudes).
    const float ms_r = 0.00001f;
    ASSERT_EQ(1000.0f + ms_r, 1000.0f);
    const int32_t length = delay_ring_length(48000, 1001);
    Ring r(length);
    std::vector<float> in;
    auto out = run_vd(r, 64, 760, 1000.0f, ms_r, 48, true, in);
    const auto exact = lagged(in, 48000);
    for (size_t k = 48004; k < out.size(); ++k) {
        ASSERT_LT(out[k], exact[k]) << k;
        ASSERT_GT(out[k], exact[k] - 0.002f) << k;
    }
}

TEST(VdRun, ZeroAndNaNDelaysReadAtTheLowerBound) {
    Ring r0(508), rn(508);
    std::vector<float> in0, inn;
    auto zero = run_vd(r0, 64, 4, 0, 0, 48, true, in0);
    auto nan = run_vd(rn, 64, 4, std::numeric_limits<float>::quiet_NaN(), 0, 48, true, inn);
    EXPECT_EQ(zero, nan);
    // t = 1.00001: between the previous input and the one before, close to
    // the previous one.
    for (size_t k = 3; k < zero.size(); ++k) {
        EXPECT_LT(zero[k], in0[k - 1]) << k;
        EXPECT_GT(zero[k], in0[k - 1] - 0.001f) << k;
    }
}

TEST(VdRun, LargeBlocksStayInsideTheStorage) {
    // n = length - 1: the limit is 0 and the reads stay inside; n >= length:
    // silence.
    for (int n : {67, 68, 69, 128, 4096}) {
        for (bool writer_first : {true, false}) {
            Ring r(68);
            std::vector<float> in;
            auto out = run_vd(r, n, 3, 5, 0, 44.1f, writer_first, in);
            EXPECT_FALSE(has_sentinel(out)) << n;
            EXPECT_TRUE(r.pads_intact()) << n;
            if (n >= 68) {
                EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f)) << n;
            }
        }
    }
}

TEST(VdRun, NoRingGivesSilence) {
    delay_line line{0, nullptr, 0};
    float left[4] = {1, 1, 1, 1}, right[4] = {0, 0, 0, 0}, out[4] = {9, 9, 9, 9};
    vd_run(left, right, out, 4, line, 48, 0);
    for (float o : out) EXPECT_EQ(o, 0.0f);
}

}  // namespace
