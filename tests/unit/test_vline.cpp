// vline~~'s segment list, its per-sample stepping and its block clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "generators/vline.h"
#include "test_support.h"

using qor::vline_segment;
using qor_test::bits;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The object's running state, with the field names the stepping expects.
struct Line {
    double value = 0, inc = 0, target_time = qor::vline_idle_time, target = 0;
    vline_segment *segments = nullptr;
};

// Counts what is taken and returned, so a test sees every segment freed.
struct Pool {
    int live = 0;
    vline_segment *take() {
        ++live;
        return new vline_segment{};
    }
    auto release() {
        return [this](vline_segment *s) {
            --live;
            delete s;
        };
    }
};

struct Sched {
    double start, ramp, target;
};

void schedule(Pool &pool, Line &x, const Sched &s) {
    qor::vline_insert(x.segments, pool.take(), s.start, s.ramp < 0 ? 0 : s.ramp, s.target,
                      pool.release());
}

std::vector<double> targets(const Line &x) {
    std::vector<double> out;
    for (auto *s = x.segments; s; s = s->next) out.push_back(s->target);
    return out;
}

// Runs blocks of n samples from time t0 and returns the recombined outputs
// and the float parts.
struct Out {
    std::vector<double> v;
    std::vector<float> f, r;
};

Out run(Pool &pool, Line &x, double t0, double m, int n, int blocks) {
    Out o;
    std::vector<float> f(n), r(n);
    double t = t0;
    for (int b = 0; b < blocks; ++b) {
        t = qor::vline_run(x, t, m, f.data(), r.data(), n, pool.release());
        for (int k = 0; k < n; ++k) {
            o.v.push_back(static_cast<double>(f[k]) + static_cast<double>(r[k]));
            o.f.push_back(f[k]);
            o.r.push_back(r[k]);
        }
    }
    return o;
}

TEST(VlineInsert, WhatANewSegmentCancels) {
    struct Case {
        const char *what;
        std::vector<Sched> pending;
        Sched added;
        std::vector<double> targets_after;
    } cases[] = {
        {"later pending cancelled", {{50, 0, 1}}, {20, 0, 2}, {2}},
        {"earlier pending kept", {{20, 0, 1}}, {50, 0, 2}, {1, 2}},
        {"everything from the first later one on", {{10, 0, 1}, {30, 5, 2}, {40, 0, 3}}, {20, 5, 4}, {1, 4}},
        {"same-time ramp replaced by ramp", {{20, 5, 1}}, {20, 5, 2}, {2}},
        {"same-time ramp replaced by jump", {{20, 5, 1}}, {20, 0, 2}, {2}},
        {"same-time jump replaced by jump", {{20, 0, 1}}, {20, 0, 2}, {2}},
        {"same-time jump kept before ramp", {{20, 0, 1}}, {20, 5, 2}, {1, 2}},
        {"jump kept, ramp after it cancelled", {{20, 0, 1}, {20, 5, 2}}, {20, 7, 3}, {1, 3}},
        {"NaN start appended", {{20, 0, 1}}, {kNaN, 0, 2}, {1, 2}},
        {"NaN pending never stops the walk", {{kNaN, 0, 1}}, {0, 0, 2}, {1, 2}},
        {"NaN ramp is not a jump", {{20, 5, 1}}, {20, kNaN, 2}, {2}},
        {"pending with NaN ramp is not a ramp", {{20, kNaN, 1}}, {20, 5, 2}, {1, 2}},
    };
    for (const auto &c : cases) {
        Pool pool;
        Line x;
        for (const auto &s : c.pending) schedule(pool, x, s);
        schedule(pool, x, c.added);
        EXPECT_EQ(targets(x), c.targets_after) << c.what;
        EXPECT_EQ(pool.live, static_cast<int>(c.targets_after.size())) << c.what;
        qor::vline_free_list(x.segments, pool.release());
        EXPECT_EQ(pool.live, 0);
        EXPECT_EQ(x.segments, nullptr);
    }
}

TEST(VlineInsert, FillsTheRecord) {
    Pool pool;
    Line x;
    schedule(pool, x, {2.5, 10, 7});
    ASSERT_NE(x.segments, nullptr);
    EXPECT_EQ(x.segments->start_time, 2.5);
    EXPECT_EQ(x.segments->target_time, 12.5);
    EXPECT_EQ(x.segments->target, 7.0);
    EXPECT_EQ(x.segments->next, nullptr);
    qor::vline_free_list(x.segments, pool.release());
}

TEST(VlineRun, RampOfTenMsAtOneKilohertzLandsOnTheTenthSample) {
    Pool pool;
    Line x;
    schedule(pool, x, {0, 10, 1});
    Out o = run(pool, x, 0, 1, 16, 1);
    // The line adds 0.1 per sample in double: the partial sums 0.1, 0.2,
    // 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999,
    // 0.8999999999999999, each sent as a pair, which keeps 48 of their 53
    // significant bits (the last hex digit rounded to a multiple of 8,
    // carrying where it is above c); the tenth sample lands on 1.
    const double want[9] = {0x1.9999999999998p-4, 0x1.9999999999998p-3, 0x1.3333333333330p-2,
                            0x1.9999999999998p-2, 0x1.0000000000000p-1, 0x1.3333333333330p-1,
                            0x1.6666666666668p-1, 0x1.9999999999998p-1, 0x1.cccccccccccd0p-1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(o.v[k], want[k]) << k;
    for (int k = 9; k < 16; ++k) EXPECT_EQ(o.v[k], 1.0) << k;
    EXPECT_EQ(pool.live, 0);
    EXPECT_EQ(x.target_time, qor::vline_idle_time);
    EXPECT_EQ(x.inc, 0.0);
}

TEST(VlineRun, SegmentStartingBetweenSamplesEntersWithItsValueAtTheSample) {
    Pool pool;
    Line x;
    schedule(pool, x, {2.5, 4, 8});  // rate 2 per ms from 2.5 to 6.5
    Out o = run(pool, x, 0, 1, 8, 1);
    // Sample times (t_next) 1..8: start 2.5 enters at 3 with 0.5 * 2.
    const std::vector<double> want = {0, 0, 1, 3, 5, 7, 8, 8};
    EXPECT_EQ(o.v, want);
}

TEST(VlineRun, JumpThenRampVersusRampThenJump) {
    {
        Pool pool;
        Line x;
        schedule(pool, x, {0, 0, 4});
        schedule(pool, x, {0, 4, 8});
        Out o = run(pool, x, 0, 1, 6, 1);
        EXPECT_EQ(o.v, (std::vector<double>{5, 6, 7, 8, 8, 8}));  // from 4, rate 1 per ms
    }
    {
        Pool pool;
        Line x;
        schedule(pool, x, {0, 4, 8});
        schedule(pool, x, {0, 0, 4});
        Out o = run(pool, x, 0, 1, 6, 1);
        EXPECT_EQ(o.v, (std::vector<double>{4, 4, 4, 4, 4, 4}));
        EXPECT_EQ(pool.live, 0);
    }
}

TEST(VlineRun, NewSegmentStartsFromTheInterpolatedValue) {
    Pool pool;
    Line x;
    schedule(pool, x, {0, 8, 8});    // rate 1 per ms
    schedule(pool, x, {3.5, 2, 0});  // at 3.5 the line is at 3.5: down to 0 at 5.5
    Out o = run(pool, x, 0, 1, 8, 1);
    // t_next 4: the running ramp's f was 4 (3 + 1) before the new segment:
    // rate = (0 - 4) / 2 = -2, f = 0.5 * -2 + 4 = 3; then 1; lands at 6.
    EXPECT_EQ(o.v, (std::vector<double>{1, 2, 3, 3, 1, 0, 0, 0}));
}

TEST(VlineRun, SeveralSegmentsWithinOneSamplePeriodTakenInOrder) {
    Pool pool;
    Line x;
    schedule(pool, x, {0.25, 0, 10});  // jump to 10
    schedule(pool, x, {0.5, 2, 20});   // then ramp from 10 at 0.5: rate 5
    Out o = run(pool, x, 0, 1, 4, 1);
    EXPECT_EQ(o.v, (std::vector<double>{12.5, 17.5, 20, 20}));
}

TEST(VlineRun, NaNRules) {
    {   // NaN delay: never starts, later segments queue behind it.
        Pool pool;
        Line x;
        schedule(pool, x, {kNaN, 0, 5});
        schedule(pool, x, {1, 0, 6});
        Out o = run(pool, x, 0, 1, 4, 1);
        EXPECT_EQ(o.v, (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(pool.live, 2);
        qor::vline_free_list(x.segments, pool.release());
    }
    {   // NaN ramp: NaN once started, until a numeric jump.
        Pool pool;
        Line x;
        schedule(pool, x, {0, kNaN, 5});
        schedule(pool, x, {2.5, 0, 6});
        Out o = run(pool, x, 0, 1, 4, 1);
        EXPECT_TRUE(std::isnan(o.v[0]) && std::isnan(o.v[1]) && std::isnan(o.f[1]));
        EXPECT_EQ(o.v[2], 6.0);
        EXPECT_EQ(o.v[3], 6.0);
    }
    {   // A ramp from NaN stays NaN until it lands.
        Pool pool;
        Line x;
        x.value = kNaN;
        schedule(pool, x, {0, 2, 3});
        Out o = run(pool, x, 0, 1, 3, 1);
        EXPECT_TRUE(std::isnan(o.v[0]));
        EXPECT_EQ(o.v[1], 3.0);
        EXPECT_EQ(o.v[2], 3.0);
    }
}

TEST(VlineRun, OutputsTheCanonicalSplitResidualAndFloatPart) {
    Pool pool;
    Line x;
    schedule(pool, x, {0, 0, 16777217.0});
    Out o = run(pool, x, 0, 1, 2, 1);
    EXPECT_EQ(o.f, (std::vector<float>{16777216.0f, 16777216.0f}));
    EXPECT_EQ(o.r, (std::vector<float>{1.0f, 1.0f}));
}

TEST(VlineRun, IdleHoldsAndMinusZeroTurnsPositiveAfterTheFirstSample) {
    Pool pool;
    Line x;
    x.value = -0.0;
    Out o = run(pool, x, 0, 1, 3, 1);
    EXPECT_EQ(bits(o.f[0]), 0x80000000u);
    EXPECT_EQ(bits(o.f[1]), 0u);
    EXPECT_EQ(bits(o.f[2]), 0u);
    // A jump to -0 inside a block does the same as the idle path.
    Line y;
    schedule(pool, y, {0, 0, -0.0});
    Out p = run(pool, y, 0, 1, 3, 1);
    EXPECT_EQ(bits(p.f[0]), 0x80000000u);
    EXPECT_EQ(bits(p.f[1]), 0u);
    EXPECT_EQ(bits(p.f[2]), 0u);
}

TEST(VlineRun, ReturnsTheTimeAtTheBlockEnd) {
    Pool pool;
    Line x;
    std::vector<float> f(3), r(3);
    const double m = 1000.0 / 44100.0;
    const double t = qor::vline_run(x, 0.5, m, f.data(), r.data(), 3, pool.release());
    EXPECT_EQ(t, ((0.5 + m) + m) + m);
    schedule(pool, x, {100, 0, 1});
    EXPECT_EQ(qor::vline_run(x, 0.5, m, f.data(), r.data(), 3, pool.release()), ((0.5 + m) + m) + m);
    qor::vline_free_list(x.segments, pool.release());
}

// The line computed in blocks of n from successive ticks of 64 samples at
// `sr`, with a sub-block clock configured as the host would; the
// schedule is applied before the first tick.
Out run_ticks(const std::vector<Sched> &sched, double sr, double host_sr, int n, int ticks,
              double tick_ms) {
    Pool pool;
    Line x;
    for (const auto &s : sched) schedule(pool, x, s);
    qor::vline_clock clock;
    clock.configure(sr, 64, host_sr);
    const double m = 1000.0 / sr;
    const int per_tick = static_cast<int>(64 * sr / host_sr);
    Out o;
    std::vector<float> f(n), r(n);
    double now = 0;
    for (int k = 0; k < ticks; ++k) {
        now += tick_ms;
        for (int b = 0; b < std::max(1, per_tick / n); ++b) {
            const double t = clock.block_start(now, n, m);
            clock.block_end(qor::vline_run(x, t, m, f.data(), r.data(), n, pool.release()));
            for (int j = 0; j < n; ++j) {
                o.f.push_back(f[j]);
                o.r.push_back(r[j]);
            }
        }
    }
    qor::vline_free_list(x.segments, pool.release());
    return o;
}

TEST(VlineClock, SubBlocksGiveTheSameSamplesAsOneBlockPerTick) {
    // Ticks whose length is not a whole number of sample periods, as in Pd
    // at 44100 Hz, and segments between samples.
    const std::vector<Sched> sched = {{0.3, 0, 0.25}, {0.31, 2.7, 3.1}, {3.3, 0.01, -1}};
    const double tick = 64 * 1000.0 / 44100.0 + 1e-9;
    const Out ref = run_ticks(sched, 44100, 44100, 64, 3, tick);
    for (int n : {1, 2, 16, 32}) {
        const Out o = run_ticks(sched, 44100, 44100, n, 3, tick);
        EXPECT_EQ(o.f, ref.f) << n;
        EXPECT_EQ(o.r, ref.r) << n;
    }
    // The reference is the once-per-tick rule: the block starts at now - 64 m.
    Pool pool;
    Line x;
    for (const auto &s : sched) schedule(pool, x, s);
    Out direct = run(pool, x, tick - 64.0 * (1000.0 / 44100), 1000.0 / 44100, 64, 1);
    EXPECT_EQ(std::vector<float>(ref.f.begin(), ref.f.begin() + 64), direct.f);
    qor::vline_free_list(x.segments, pool.release());
}

TEST(VlineClock, UpsampledAndOverlappedBlocksRunOnTheTick) {
    // Twice the host rate: 128 samples per tick, whether they come as one
    // block of 128 (once per tick) or as blocks of 64 or 16.
    const std::vector<Sched> sched = {{10.25, 30, 1}, {70, 0, 2}};
    const Out ref = run_ticks(sched, 2000, 1000, 128, 2, 64);
    for (int n : {64, 16, 1}) {
        const Out o = run_ticks(sched, 2000, 1000, n, 2, 64);
        EXPECT_EQ(o.f, ref.f) << n;
    }
    // Sample j ends at 0.5 (j + 1) ms: the ramp from 10.25 enters at j = 20.
    EXPECT_EQ(ref.f[19], 0.0f);
    EXPECT_EQ(ref.f[20], 0x1.111112p-7f);  // 0.25 ms into a 30 ms ramp to 1: 1/120 as a float
}

TEST(VlineClock, OncePerTickOrLessUsesNowMinusTheBlock) {
    qor::vline_clock c;
    c.configure(44100, 64, 44100);
    const double m = 1000.0 / 44100;
    EXPECT_EQ(c.block_start(10, 64, m), 10 - 64.0 * m);
    EXPECT_EQ(c.block_start(10, 64, m), 10 - 64.0 * m);  // no running time kept
    EXPECT_EQ(c.block_start(10, 256, m), 10 - 256.0 * m);
    c.configure(500, 64, 1000);  // downsampled: 32 samples per tick
    EXPECT_EQ(c.block_start(10, 32, 2), 10 - 64.0);
    c.configure(44100, 64, 0);  // no host rate: the once-per-tick rule
    EXPECT_EQ(c.block_start(10, 16, m), 10 - 16.0 * m);
}

TEST(VlineClock, SubBlocksResynchroniseOnANewTickAndAfterConfigure) {
    qor::vline_clock c;
    c.configure(1000, 64, 1000);
    EXPECT_EQ(c.block_start(64, 16, 1), 0.0);
    c.block_end(16);
    EXPECT_EQ(c.block_start(64, 16, 1), 16.0);
    c.block_end(32);
    EXPECT_EQ(c.block_start(200, 16, 1), 136.0);  // a later tick (a gap): from now
    c.block_end(152);
    c.configure(1000, 64, 1000);
    EXPECT_EQ(c.block_start(200, 16, 1), 136.0);  // rebuilt: starts afresh
}

}  // namespace
