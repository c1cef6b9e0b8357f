// The filters' pure computations (signal/filters.h): Pd64's reset rule at
// its exact bounds, the coefficient rules against literals, and the block
// loops against exact dyadic responses and long double recursions, with the
// outputs in the input buffers, in Pd (float samples) and Pd64 (double).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/dp.h"
#include "core/dp_block.h"
#include "core/simd.h"
#include "signal/filters.h"

namespace {

using namespace qor;
using namespace qor::filt;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(FilterReset, KeepsExactlyTheMagnitudesPd64Keeps) {
    struct Case {
        double d;
        bool flushed;
    } cases[] = {
        {1.0, false},
        {-123456.789, false},
        {std::ldexp(1.0, -511), false},
        {-std::ldexp(1.0, -511), false},
        {std::nextafter(std::ldexp(1.0, -511), 0.0), true},
        {std::ldexp(1.0, -600), true},
        {std::nextafter(std::ldexp(1.0, 513), 0.0), false},
        {std::ldexp(1.0, 512), false},
        {std::ldexp(1.0, 513), true},
        {-std::ldexp(1.0, 513), true},
        {std::numeric_limits<double>::max(), true},
        {std::numeric_limits<double>::denorm_min(), true},
        {0.0, true},
        {-0.0, true},
        {inf, true},
        {-inf, true},
        {nan, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dp_big_or_small(c.d), c.flushed) << c.d;
        const double kept = dp_flushed(c.d);
        if (c.flushed) {
            EXPECT_EQ(kept, 0.0) << c.d;
            EXPECT_FALSE(std::signbit(kept)) << c.d;
        } else {
            EXPECT_EQ(kept, c.d);
        }
    }
}

TEST(FilterCoefficients, ClipAsTheVanillaFormulasDo) {
    const double conv = lop_conversion(44100);
    EXPECT_EQ(conv, 6.28318 / 44100);
    EXPECT_EQ(lop_coefficient(1000, conv), 1000 * (6.28318 / 44100));
    EXPECT_EQ(lop_coefficient(1e6, conv), 1.0);
    EXPECT_EQ(lop_coefficient(-5, conv), 0.0);
    EXPECT_TRUE(std::isnan(lop_coefficient(nan, conv)));
    EXPECT_EQ(hip_cutoff(-3), 0.0);
    EXPECT_TRUE(std::isnan(hip_cutoff(nan)));
    EXPECT_EQ(hip_coefficient(0, 44100), 1.0);
    EXPECT_EQ(hip_coefficient(1000, 44100), 1 - 1000 * 6.28318 / 44100);
    EXPECT_EQ(hip_coefficient(1e6, 44100), 0.0);
    EXPECT_EQ(bp_frequency(0.0005), 10.0);
    EXPECT_EQ(bp_frequency(-1), 10.0);
    EXPECT_EQ(bp_frequency(440), 440.0);
    EXPECT_EQ(bp_q(-2), 0.0);
    // bp~'s cosine: its Taylor polynomial to x^6, within x^8 / 8! of the
    // cosine on [-pi/2, pi/2] (the bound 1.570795, as bp~ computes it in
    // single precision), 0 beyond.
    for (double x : {0.0, 0.1, -0.5, 1.0, 1.5, -1.57}) {
        EXPECT_NEAR(bp_qcos(x), std::cos(x), std::pow(x, 8) / 40320 + 1e-16) << x;
    }
    EXPECT_EQ(bp_qcos(1.5708), 0.0);
    EXPECT_EQ(bp_qcos(-2), 0.0);
    // A q below 0.001 makes 1 - r = 1: no feedback, gain 2.
    const bp_coefs open = bp_coefficients(1000, 0, 44100);
    EXPECT_EQ(open.coef1, 0.0);
    EXPECT_EQ(open.coef2, -0.0);
    EXPECT_EQ(open.gain, 2.0);
}

TEST(FilterCoefficients, BiquadKeepsStableFeedbackAndSilencesTheRest) {
    struct Case {
        double fb1, fb2;
        bool stable;
    } cases[] = {
        {1.7, -0.85, true},     // complex poles inside the circle
        {0, -1, true},          // on it
        {0, -1.0001, false},    // outside
        {0.5, 0, true},         // real poles
        {2, -1, true},          // a double pole at 1
        {3, 0, false},          // a real pole at 3
        {-2.0001, -1, false},
        {1.9981488003611318, -0.99815054300859, true},  // 20 Hz at 96 kHz, beyond a float
        {nan, 0, false},
        {0, nan, false},
        {inf, 0, false},
    };
    for (const auto &c : cases) {
        const biquad_coefs k = biquad_checked({c.fb1, c.fb2, 0.25, 0.5, 0.75});
        if (c.stable) {
            EXPECT_EQ(k.fb1, c.fb1);
            EXPECT_EQ(k.fb2, c.fb2);
            EXPECT_EQ(k.ff3, 0.75);
        } else {
            EXPECT_EQ(k.fb1, 0.0) << c.fb1 << " " << c.fb2;
            EXPECT_EQ(k.fb2, 0.0);
            EXPECT_EQ(k.ff1, 0.0);
            EXPECT_EQ(k.ff2, 0.0);
            EXPECT_EQ(k.ff3, 0.0);
        }
    }
}

// n samples of a pair signal (f, r) of the host type T.
template <class T>
struct pairs {
    std::vector<T> f, r;
    pairs(int n, T vf, T vr) : f(n, vf), r(n, vr) {}
    double at(int k) const { return dp_sum(f[k], r[k]); }
};

// The raw filters fed (1, 2^-30) with the coefficient 0.5 as the pair
// (0.25, 0.25): rpole~ gives x (2 - 2^-k), rzero~ x then x / 2, rzero_rev~
// -x / 2 then x / 2, exactly as pairs; the outputs written over the inputs.
template <class T>
void raw_filters_give_their_dyadic_responses() {
    constexpr int n = 40;
    const long double x = 1 + std::ldexp(1.0L, -30);
    const T tiny = static_cast<T>(std::ldexp(1.0, -30));
    pairs<T> c(n, 0.25, 0.25);
    {
        pairs<T> io(n, 1, tiny);
        const double last = raw_run<rpole_op>(io.f.data(), io.r.data(), c.f.data(), c.r.data(),
                                              io.f.data(), io.r.data(), n, 0.0);
        for (int k = 0; k < n; ++k) {
            const long double e = x * (2 - std::ldexp(1.0L, -k));
            // exact while 2 - 2^-k and the 2^-30 part fit 48 bits (or 53)
            EXPECT_NEAR(io.at(k), static_cast<double>(e), 1e-15) << k;
        }
        EXPECT_EQ(last, io.at(n - 1));
        if (sizeof(T) == sizeof(double)) {
            EXPECT_EQ(io.r, std::vector<T>(n, 0));
        }
    }
    {
        pairs<T> io(n, 1, tiny);
        const double last = raw_run<rzero_op>(io.f.data(), io.r.data(), c.f.data(), c.r.data(),
                                              io.f.data(), io.r.data(), n, 0.0);
        EXPECT_EQ(io.at(0), static_cast<double>(x));
        for (int k = 1; k < n; ++k) EXPECT_EQ(io.at(k), static_cast<double>(x / 2)) << k;
        EXPECT_EQ(last, static_cast<double>(x));
    }
    {
        pairs<T> io(n, 1, tiny);
        raw_run<rzero_rev_op>(io.f.data(), io.r.data(), c.f.data(), c.r.data(), io.f.data(),
                              io.r.data(), n, 3.0);
        EXPECT_EQ(io.at(0), static_cast<double>(3 - x / 2));
        for (int k = 1; k < n; ++k) EXPECT_EQ(io.at(k), static_cast<double>(x / 2)) << k;
    }
}

TEST(FilterBlocks, RawFiltersGiveTheirDyadicResponses) {
    raw_filters_give_their_dyadic_responses<float>();
    raw_filters_give_their_dyadic_responses<double>();
}

TEST(FilterBlocks, OnlyRpoleResetsItsStateAtTheBlockEnd) {
    float xf[4] = {1, 1, 1, 1}, xr[4] = {0, 0, 0, 0}, cf[4] = {2, 2, 2, 2}, cr[4] = {0, 0, 0, 0};
    float of[4], orr[4];
    // From 2^511: 2^512 + 1, 2^513 + 3, ...: past 2^513, reset at the end.
    EXPECT_EQ(raw_run<rpole_op>(xf, xr, cf, cr, of, orr, 4, std::ldexp(1.0, 511)), 0.0);
    EXPECT_EQ(raw_run<rpole_op>(xf, xr, cf, cr, of, orr, 1, std::ldexp(1.0, 510)),
              std::ldexp(1.0, 511) + 1);
    EXPECT_EQ(raw_run<rpole_op>(xf, xr, cf, cr, of, orr, 4, nan), 0.0);
    EXPECT_TRUE(std::isnan(of[3]));
    // rzero~ keeps the last input, whatever it is: the next block replaces it.
    float big[4] = {1, 1, 1, 3e38f};
    const double last = raw_run<rzero_op>(big, xr, cf, cr, of, orr, 4, 0);
    EXPECT_EQ(last, static_cast<double>(3e38f));
}

// lop~, hip~, bp~ and biquad~ against their recursions in long double, from
// the coefficients the block loops are given: the same to the double's
// precision, for a step of (1, 2^-30); the state each returns is its last
// one.
TEST(FilterBlocks, LopHipBpAndBiquadFollowTheirRecursions) {
    constexpr int n = 256;
    const float tiny = std::ldexp(1.0f, -30);
    const long double x = 1 + static_cast<long double>(tiny);
    auto close = [](double a, long double e) {
        return std::fabs(a - e) <= 1e-13L * std::max(1.0L, std::fabs(e));
    };
    {
        pairs<float> io(n, 1, tiny);
        std::vector<float> hz(n, 440);
        const double conv = lop_conversion(48000);
        const double last = lop_run(io.f.data(), io.r.data(), hz.data(), io.f.data(), io.r.data(), n,
                                    0.0, conv);
        const long double c = 440 * (6.28318L / 48000);
        long double y = 0;
        for (int k = 0; k < n; ++k) {
            y = c * x + (1 - c) * y;
            EXPECT_TRUE(close(io.at(k), y)) << "lop~ " << k;
        }
        EXPECT_TRUE(close(last, y));
    }
    {
        pairs<float> io(n, 1, tiny);
        const double coef = hip_coefficient(500, 44100);
        hip_run(io.f.data(), io.r.data(), io.f.data(), io.r.data(), n, 0.0, coef);
        long double w1 = 0;
        for (int k = 0; k < n; ++k) {
            const long double w = x + coef * w1;
            EXPECT_TRUE(close(io.at(k), 0.5L * (1 + coef) * (w - w1))) << "hip~ " << k;
            w1 = w;
        }
        // At a coefficient of 1 the input passes and the state is 0.
        pairs<float> pass(4, 16777216, 1);
        std::vector<float> of(4), orr(4);
        EXPECT_EQ(hip_run(pass.f.data(), pass.r.data(), of.data(), orr.data(), 4, 5.0, 1.0), 0.0);
        EXPECT_EQ(of, std::vector<float>(4, 16777216));
        EXPECT_EQ(orr, std::vector<float>(4, 1));
    }
    {
        pairs<float> io(n, 1, tiny);
        const bp_coefs c = bp_coefficients(1000, 5, 44100);
        state2 s;
        bp_run(io.f.data(), io.r.data(), io.f.data(), io.r.data(), n, s, c);
        long double w1 = 0, w2 = 0;
        for (int k = 0; k < n; ++k) {
            const long double w = x + c.coef1 * w1 + c.coef2 * w2;
            EXPECT_TRUE(close(io.at(k), c.gain * w)) << "bp~ " << k;
            w2 = w1;
            w1 = w;
        }
        EXPECT_TRUE(close(s.last, w1));
        EXPECT_TRUE(close(s.prev, w2));
    }
    {
        pairs<float> io(n, 1, tiny);
        const biquad_coefs c{1.7, -0.85, 0.3, 0.2, 0.1};
        state2 s;
        biquad_run(io.f.data(), io.r.data(), io.f.data(), io.r.data(), n, s, c);
        long double w1 = 0, w2 = 0;
        for (int k = 0; k < n; ++k) {
            const long double w = x + c.fb1 * w1 + c.fb2 * w2;
            EXPECT_TRUE(close(io.at(k), c.ff1 * w + c.ff2 * w1 + c.ff3 * w2)) << "biquad~ " << k;
            w2 = w1;
            w1 = w;
        }
    }
}

// biquad~ resets its feedback sum at the sample where it leaves Pd64's
// range: a NaN state gives NaN output for at most two samples, then the
// response from rest.
TEST(FilterBlocks, BiquadResetsAtTheSample) {
    double xf[6] = {1, 1, 1, 1, 1, 1}, xr[6] = {0, 0, 0, 0, 0, 0}, of[6], orr[6];
    state2 s{nan, nan};
    biquad_run(xf, xr, of, orr, 6, s, biquad_coefs{0.5, 0, 1, 0, 0});
    // w = 1 + 0.5 * NaN is reset to 0 at sample 0, and at sample 1, where
    // the NaN is the older state (0 * NaN); the outputs of both read a NaN
    // state; then 1, 1.5, 1.75, ... from rest.
    EXPECT_TRUE(std::isnan(of[0]));
    EXPECT_TRUE(std::isnan(of[1]));
    EXPECT_EQ(of[2], 1.0);
    EXPECT_EQ(of[3], 1.5);
    EXPECT_EQ(of[5], 1.875);
    EXPECT_EQ(s.last, 1.875);
    EXPECT_EQ(s.prev, 1.75);
}

// The vector loops of core/dp_block.h against the plain ones, bit for bit,
// at every path this machine has, at lengths around the vector widths, on
// values that include what a split cannot keep (beyond the float range,
// subnormal residuals, infinities, NaN, -0).
TEST(DpBlock, EveryPathWidensAndSplitsAsThePlainLoops) {
    const float special[] = {0.0f, -0.0f, 1.0f, 16777216.0f, 3e38f, -3e38f, 1e-38f, 1.5e-45f,
                             static_cast<float>(inf), static_cast<float>(-inf),
                             static_cast<float>(nan), 0.1f, -7.25f};
    const double dspecial[] = {0.1, 1e300, -1e-300, 16777217.0, 3.5e38, inf, nan, -0.0,
                               123456789.123456789, 1e-40};
    const simd::path saved = simd::current();
    for (int n : {1, 3, 4, 7, 8, 9, 63, 64}) {
        std::vector<float> f(n), r(n);
        std::vector<double> y(n);
        for (int k = 0; k < n; ++k) {
            f[k] = special[k % 13];
            r[k] = special[(k * 5 + 3) % 13] * 1e-8f;
            y[k] = dspecial[(k * 3) % 10] * (1 + k * 1e-9);
        }
        std::vector<double> want(n);
        std::vector<float> want_f(n), want_r(n);
        blk::widen_plain(f.data(), r.data(), want.data(), n);
        blk::split_plain(y.data(), want_f.data(), want_r.data(), n);
        for (simd::path p : {simd::path::scalar, simd::path::sse2, simd::path::avx2_fma, simd::path::avx512}) {
            if (!simd::has(p)) continue;
            simd::force(p);
            std::vector<double> got(n);
            std::vector<float> got_f(n), got_r(n);
            blk::widen(f.data(), r.data(), got.data(), n);
            blk::split(y.data(), got_f.data(), got_r.data(), n);
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), n * sizeof(double))) << simd::name(p) << " " << n;
            EXPECT_EQ(0, std::memcmp(got_f.data(), want_f.data(), n * sizeof(float))) << simd::name(p) << " " << n;
            EXPECT_EQ(0, std::memcmp(got_r.data(), want_r.data(), n * sizeof(float))) << simd::name(p) << " " << n;
        }
    }
    simd::force(saved);
}

// Each filter's block loop gives the same bits with the SSE2 widening and
// splitting of blk::map_pairs as on the plain loops (QOR_DP_SIMD=scalar), at
// lengths around its step of 4, on inputs with large, tiny and non-finite
// values, outputs over the inputs.
TEST(DpBlock, FiltersGiveTheSameBitsOnEveryPath) {
    const float special[] = {0.3f, -1.0f, 16777216.0f, 3e38f, 1e-30f, 7.5f, -0.0f,
                             static_cast<float>(inf), static_cast<float>(nan), 0.1f, 2.0f};
    const simd::path saved = simd::current();
    for (int n : {1, 3, 4, 5, 8, 63, 64}) {
        std::vector<float> xf(n), xr(n), cf(n), cr(n), hz(n);
        for (int k = 0; k < n; ++k) {
            xf[k] = special[k % 11];
            xr[k] = special[(k * 7 + 2) % 11] * 1e-9f;
            cf[k] = k % 5 == 4 ? special[k % 11] : 0.9f - 0.01f * k;
            cr[k] = 1e-9f * k;
            hz[k] = k < n / 2 ? 1000.0f : 20.0f;
        }
        // Every filter on the inputs, its outputs written over a copy of
        // them; the outputs and the final state of each, as bits.
        auto run_all = [&]() {
            std::vector<float> out;
            std::vector<double> states;
            auto one = [&](auto &&run) {
                std::vector<float> f = xf, r = xr;
                states.push_back(run(f.data(), r.data()));
                out.insert(out.end(), f.begin(), f.end());
                out.insert(out.end(), r.begin(), r.end());
            };
            one([&](float *f, float *r) {
                return raw_run<rpole_op>(f, r, cf.data(), cr.data(), f, r, n, 0.5);
            });
            one([&](float *f, float *r) {
                return raw_run<rzero_op>(f, r, cf.data(), cr.data(), f, r, n, 0.5);
            });
            one([&](float *f, float *r) {
                return lop_run(f, r, hz.data(), f, r, n, 0.25, lop_conversion(44100));
            });
            one([&](float *f, float *r) {
                return hip_run(f, r, f, r, n, 0.25, hip_coefficient(100, 44100));
            });
            one([&](float *f, float *r) {
                state2 s{0.1, -0.2};
                bp_run(f, r, f, r, n, s, bp_coefficients(1000, 5, 44100));
                return s.last + s.prev;
            });
            one([&](float *f, float *r) {
                state2 s{0.1, -0.2};
                biquad_run(f, r, f, r, n, s, biquad_coefs{1.7, -0.85, 0.3, 0.2, 0.1});
                return s.last + s.prev;
            });
            return std::make_pair(out, states);
        };
        simd::force(simd::path::scalar);
        const auto want = run_all();
        for (simd::path p : {simd::path::sse2, simd::path::avx2_fma, simd::path::avx512}) {
            if (!simd::has(p)) continue;
            simd::force(p);
            const auto got = run_all();
            ASSERT_EQ(got.first.size(), want.first.size());
            EXPECT_EQ(0, std::memcmp(got.first.data(), want.first.data(), got.first.size() * sizeof(float)))
                << simd::name(p) << " " << n;
            EXPECT_EQ(0, std::memcmp(got.second.data(), want.second.data(),
                                     got.second.size() * sizeof(double)))
                << simd::name(p) << " " << n;
        }
    }
    simd::force(saved);
}

}  // namespace
