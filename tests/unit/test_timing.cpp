// The pure computations of timer__, delay__, metro__, sig~~ and snapshot~~:
// tempo units, the clamps of delay and metro times, tick placement, the
// rescaling of a pending clock, the creation-argument layout, and the blocks
// of the signal bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "control/timing.h"
#include "generators/sig.h"

using namespace qor;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

// The unit names as Pd 0.53's [timer 2 <name>] reads them, observed in Pd:
// after 1000 ms each timer reported 1000 / (the unit in ms), or 44100 / (the
// unit in samples); the unknown names printed "<name>: unknown time unit".
TEST(Tempo, UnitNamesAsPdReadsThem) {
    struct Case {
        const char *name;
        tempo_status status;
        double amount;  // of the unit, for the amount 2
        bool samples;
    } cases[] = {
        {"msec", tempo_status::ok, 2, false},
        {"millisecond", tempo_status::ok, 2, false},
        {"sec", tempo_status::ok, 2000, false},
        {"second", tempo_status::ok, 2000, false},
        {"seconds", tempo_status::ok, 2000, false},
        {"secx", tempo_status::ok, 2000, false},
        {"min", tempo_status::ok, 120000, false},
        {"minute", tempo_status::ok, 120000, false},
        {"mins", tempo_status::ok, 120000, false},
        {"sam", tempo_status::ok, 2, true},
        {"samp", tempo_status::ok, 2, true},
        {"samples", tempo_status::ok, 2, true},
        {"permsec", tempo_status::ok, 0.5, false},
        {"permillisecond", tempo_status::ok, 0.5, false},
        {"persec", tempo_status::ok, 500, false},
        {"persecond", tempo_status::ok, 500, false},
        {"permin", tempo_status::ok, 30000, false},
        {"perminute", tempo_status::ok, 30000, false},
        {"persamp", tempo_status::ok, 0.5, true},
        {"persample", tempo_status::ok, 0.5, true},
        // Unknown names give 1 ms.
        {"ms", tempo_status::unknown_unit, 1, false},
        {"msecs", tempo_status::unknown_unit, 1, false},
        {"milliseconds", tempo_status::unknown_unit, 1, false},
        {"MSEC", tempo_status::unknown_unit, 1, false},
        {"s", tempo_status::unknown_unit, 1, false},
        {"Sec", tempo_status::unknown_unit, 1, false},
        {"m", tempo_status::unknown_unit, 1, false},
        {"sa", tempo_status::unknown_unit, 1, false},
        {"per", tempo_status::unknown_unit, 1, false},
        {"perms", tempo_status::unknown_unit, 1, false},
        {"permilliseconds", tempo_status::unknown_unit, 1, false},
        {"persa", tempo_status::unknown_unit, 1, false},
        {"PERMIN", tempo_status::unknown_unit, 1, false},
        {"", tempo_status::no_unit, 1, false},
    };
    for (const auto &c : cases) {
        tempo t{-7, true};
        EXPECT_EQ(tempo_parse(2, c.name, &t), c.status) << c.name;
        EXPECT_EQ(t.amount, c.amount) << c.name;
        EXPECT_EQ(t.samples, c.samples) << c.name;
    }
}

TEST(Tempo, AmountsBelowOneCountAsOneAndStayInDouble) {
    tempo t;
    for (double a : {0.0, -0.0, -3.0, -inf}) {
        tempo_parse(a, "sec", &t);
        EXPECT_EQ(t.amount, 1000) << a;
        tempo_parse(a, "permin", &t);
        EXPECT_EQ(t.amount, 60000) << a;
    }
    tempo_parse(nan_, "sec", &t);
    EXPECT_TRUE(std::isnan(t.amount));
    // 1000 / 3 to double precision (a float would hold 333.333343505859375).
    tempo_parse(3, "persec", &t);
    EXPECT_EQ(t.amount, 333.33333333333331);
    // An infinite amount under "per" gives a unit of 0.
    tempo_parse(inf, "persec", &t);
    EXPECT_EQ(t.amount, 0);
}

TEST(Tempo, LogicalTimeUnitsPerTempoUnit) {
    EXPECT_EQ(tempo_units({1, false}, 44100), 14112);
    EXPECT_EQ(tempo_units({1000, false}, 44100), 14112000);
    EXPECT_EQ(tempo_units({1, true}, 44100), 320);
    EXPECT_EQ(tempo_units({1, true}, 48000), 294);
    EXPECT_EQ(tempo_units({64, true}, 1000), 903168);
    // A unit of 0 counts as 1 ms or 1 sample, as Pd's clocks take it.
    EXPECT_EQ(tempo_units({0, false}, 44100), 14112);
    EXPECT_EQ(tempo_units({0, true}, 44100), 320);
    EXPECT_TRUE(std::isnan(tempo_units({nan_, false}, 44100)));
    EXPECT_EQ(tempo_units({inf, false}, 44100), inf);
}

TEST(Tempo, ElapsedTimeInTempoUnits) {
    // One second of logical time.
    const double second = 14112000;
    EXPECT_EQ(tempo_elapsed(second, {1, false}, 44100), 1000);
    EXPECT_EQ(tempo_elapsed(second, {1000, false}, 44100), 1);
    EXPECT_EQ(tempo_elapsed(second, {1, true}, 44100), 44100);
    EXPECT_EQ(tempo_elapsed(second, {2, true}, 48000), 24000);
    // Ten hours and a fraction of a millisecond, to the last bit of a double.
    EXPECT_EQ(tempo_elapsed(36000001.875 * 14112, {1, false}, 44100), 36000001.875);
    // As [timer] reports them: a unit of 0 gives infinity, NaN gives NaN.
    EXPECT_EQ(tempo_elapsed(second, {0, false}, 44100), inf);
    EXPECT_TRUE(std::isnan(tempo_elapsed(second, {nan_, false}, 44100)));
}

TEST(Clamps, DelayAndMetroTimesBelowTheMinimum) {
    EXPECT_EQ(delay_clamp(-1), 0);
    EXPECT_EQ(delay_clamp(-inf), 0);
    EXPECT_EQ(delay_clamp(0.25), 0.25);
    EXPECT_EQ(delay_clamp(inf), inf);
    EXPECT_TRUE(std::isnan(delay_clamp(nan_)));
    EXPECT_EQ(metro_clamp(0), 1);
    EXPECT_EQ(metro_clamp(-5), 1);
    EXPECT_EQ(metro_clamp(-inf), 1);
    EXPECT_EQ(metro_clamp(0.25), 0.25);
    EXPECT_TRUE(std::isnan(metro_clamp(nan_)));
    // Periods in logical time units, never below one unit.
    EXPECT_EQ(metro_period_units(10, 14112), 141120);
    EXPECT_EQ(metro_period_units(0, 14112), 14112);
    EXPECT_EQ(metro_period_units(1e-30, 14112), 1);
    EXPECT_EQ(metro_period_units(1e-5, 14112), 1);
    EXPECT_EQ(metro_period_units(0.5, 1e-40), 1);
    EXPECT_EQ(metro_period_units(inf, 14112), inf);
    EXPECT_TRUE(std::isnan(metro_period_units(nan_, 14112)));
    EXPECT_TRUE(std::isnan(metro_period_units(1, nan_)));
}

// The clock times that never fire are the NaN and infinite ones; a delay of
// 0 fires at once in every unit, an infinite one included.
TEST(Clamps, DueTimesAndWhichOfThemFire) {
    EXPECT_EQ(delay_due(1000, 0, 14112), 1000);
    EXPECT_EQ(delay_due(1000, 0, inf), 1000);
    EXPECT_EQ(delay_due(1000, 2, 14112), 1000 + 28224);
    EXPECT_EQ(delay_due(1000, 2, inf), inf);
    EXPECT_TRUE(std::isnan(delay_due(1000, nan_, 14112)));
    EXPECT_TRUE(std::isnan(delay_due(1000, 1, nan_)));
    EXPECT_TRUE(due_fires(0));
    EXPECT_TRUE(due_fires(1e300));
    EXPECT_FALSE(due_fires(inf));
    EXPECT_FALSE(due_fires(nan_));
}

// Tick n is placed from the start, so the ticks do not drift: with the
// period 1000/3 ms as a dp pair (the split of the double nearest 1000/3),
// tick 10800 is within a microsecond of 3600000 ms, where adding a float
// period tick after tick is 3.5 ms early.
TEST(MetroTicks, PlacedFromTheStartTheyNeverDrift) {
    const double third = 1000.0 / 3.0;
    const float f = static_cast<float>(third);
    const float r = static_cast<float>(third - f);
    const double period = (static_cast<double>(f) + static_cast<double>(r)) * 14112;
    const double start = 123456789;
    EXPECT_EQ(metro_tick_time(start, 0, period), start);
    const double t = metro_tick_time(start, 10800, period);
    EXPECT_LT(std::fabs((t - start) / 14112 - 3600000), 1e-3);
    double added = start;
    const double float_period = static_cast<double>(333.333f) * 14112;
    for (int n = 0; n < 10800; ++n) added += float_period;
    EXPECT_GT(3600000 - (added - start) / 14112, 3.5);
    // A whole-numbered period lands exactly, however far from the start.
    EXPECT_EQ(metro_tick_time(0, int64_t(1) << 40, 20480), 20480.0 * 1099511627776.0);
}

// A pending clock keeps its count of tempo units left: [delay 1000] given
// "tempo 2 msec" after 250 ms fires at 1750 ms in Pd.
TEST(MetroTicks, PendingClockRescaledOnATempoChange) {
    const double ms = 14112;
    EXPECT_EQ(rescale_due(250 * ms, 1000 * ms, ms, 2 * ms), 1750 * ms);
    EXPECT_EQ(rescale_due(250 * ms, 1000 * ms, 2 * ms, ms), 625 * ms);
    EXPECT_EQ(rescale_due(250 * ms, 1000 * ms, ms, ms), 1000 * ms);
    EXPECT_EQ(rescale_due(250 * ms, 250 * ms, ms, inf), 250 * ms);
    EXPECT_EQ(rescale_due(250 * ms, 1000 * ms, ms, inf), inf);
    EXPECT_TRUE(std::isnan(rescale_due(250 * ms, 1000 * ms, ms, nan_)));
}

// Atoms as text: a word that parses as a number is a float.
time_args_layout layout_of(const std::vector<std::string> &atoms) {
    return time_args(static_cast<int>(atoms.size()), [&](int i) {
        const std::string &a = atoms[static_cast<size_t>(i)];
        return !a.empty() && (std::isdigit(static_cast<unsigned char>(a[0])) || a[0] == '-');
    });
}

TEST(TimeArgs, AFloatBeforeAUnitIsAlwaysTheTempo) {
    struct Case {
        std::vector<std::string> atoms;
        int f, r, amount, unit;
    } cases[] = {
        {{}, -1, -1, -1, -1},
        {{"1000"}, 0, -1, -1, -1},
        {{"1000", "0.5"}, 0, 1, -1, -1},
        {{"1000", "1", "sec"}, 0, -1, 1, 2},
        {{"1000", "0.5", "1", "sec"}, 0, 1, 2, 3},
        {{"1000", "0.5", "2"}, 0, 1, 2, -1},
        {{"1000", "0.5", "2", "3"}, 0, 1, 2, -1},
        {{"1000", "sec"}, -1, -1, 0, 1},
        {{"1", "2", "3", "4", "sec"}, 0, 1, 3, 4},
        {{"foo", "5"}, 0, 1, -1, -1},
        {{"foo", "sec"}, 0, 1, -1, -1},
        {{"foo", "sec", "bar"}, 0, 1, -1, -1},
        {{"sec", "5", "msec"}, 0, -1, 1, 2},
        {{"1000", "0.5", "foo", "2"}, 0, -1, 1, 2},
    };
    for (const auto &c : cases) {
        const time_args_layout l = layout_of(c.atoms);
        std::string text;
        for (const auto &a : c.atoms) text += a + " ";
        EXPECT_EQ(l.time_f, c.f) << text;
        EXPECT_EQ(l.time_r, c.r) << text;
        EXPECT_EQ(l.amount, c.amount) << text;
        EXPECT_EQ(l.unit, c.unit) << text;
    }
}

TEST(SignalBridge, SigFillsTheStoredPairAndSnapshotKeepsTheLastSample) {
    for (int n : {1, 2, 64, 4096}) {
        std::vector<float> f(static_cast<size_t>(n), -1), r(static_cast<size_t>(n), -1);
        // Not a canonical split: sent as stored.
        sig_fill({1.0f, 0.5f}, f.data(), r.data(), n);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(f[static_cast<size_t>(k)], 1.0f);
            ASSERT_EQ(r[static_cast<size_t>(k)], 0.5f);
        }
        f.back() = 16777216.0f;
        r.back() = 1.0f;
        const dp_pair p = snapshot_take(f.data(), r.data(), n);
        EXPECT_EQ(p.f, 16777216.0f);
        EXPECT_EQ(p.r, 1.0f);
    }
}

}  // namespace
