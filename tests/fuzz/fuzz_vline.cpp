// Segment insertion and time stepping of vline~~ (generators/vline.h).
//
// Random sequences of insertions (start, ramp and target as the object gets
// them, sums of two floats: NaN, infinities, huge and tiny values; the ramp
// clamped at 0 as the object does) and blocks of arbitrary size and time, at
// sample periods of rates Pd can run at (positive finite floats). Every segment record is
// counted in and out through the Release callback, and the address
// sanitizer sees any use after release or double release.
//
// Checked: the new segment ends the list and every segment not in the list
// has been released exactly once (none leaked at the end); the start times
// that are not NaN stay in ascending order; after a block no pending
// segment starts before the block's end; a block gives the same samples and
// state as the same samples run one by one (the stepping is per sample); a
// sample at which the line goes idle holds the target exactly; with finite
// times and targets inside the float range every output is finite. With
// and without flush-to-zero. And the block clock (check_clock).
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "fuzz_support.h"
#include "generators/vline.h"

namespace {

struct counter {
    long live = 0;
};

struct line_state {
    double value = 0;
    double inc = 0;
    double target_time = qor::vline_idle_time;
    double target = 0;
    qor::vline_segment *segments = nullptr;
};

qor::vline_segment *fresh(counter &c) {
    ++c.live;
    return new qor::vline_segment{0, 0, 0, nullptr};
}

struct release {
    counter *c;
    void operator()(qor::vline_segment *s) const {
        --c->live;
        delete s;
    }
};

long list_length(const qor::vline_segment *s) {
    long n = 0;
    for (; s; s = s->next) ++n;
    return n;
}

// A deep copy of a line and its pending list.
line_state copy_of(const line_state &x, counter &c) {
    line_state y = x;
    qor::vline_segment **link = &y.segments;
    for (const qor::vline_segment *s = x.segments; s; s = s->next) {
        qor::vline_segment *t = fresh(c);
        *t = *s;
        t->next = nullptr;
        *link = t;
        link = &t->next;
    }
    return y;
}

bool same_state(const line_state &a, const line_state &b) {
    if (!fuzz::same_bits(a.value, b.value) || !fuzz::same_bits(a.inc, b.inc) ||
        !fuzz::same_bits(a.target_time, b.target_time) || !fuzz::same_bits(a.target, b.target))
        return false;
    const qor::vline_segment *s = a.segments, *t = b.segments;
    for (; s && t; s = s->next, t = t->next)
        if (!fuzz::same_bits(s->start_time, t->start_time) ||
            !fuzz::same_bits(s->target_time, t->target_time) || !fuzz::same_bits(s->target, t->target))
            return false;
    return !s && !t;
}

void check_order(const qor::vline_segment *s) {
    bool have = false;
    double last = 0;
    for (; s; s = s->next) {
        if (std::isnan(s->start_time)) continue;
        if (have) FUZZ_CHECK(last <= s->start_time);
        last = s->start_time;
        have = true;
    }
}

// The block clock: sub-blocks that tile a tick give the sample times of one
// block of the whole tick, bit for bit (the samples fall at the same times
// at every block size up to a tick); blocks of a tick or more, and every
// block under a nonsensical host rate, start at now - n samples.
void check_clock(fuzz::input &in) {
    const double host_rates[] = {44100.0, 48000.0, 1000.0, 192000.0, 22050.0, 96000.0};
    const double host_sr = host_rates[in.byte() % 6];
    const int factor_log = static_cast<int>(in.range(-2, 3));  // down 4 .. up 8
    const double sr = std::ldexp(host_sr, factor_log);
    const double tick = 64;
    const int per_tick = static_cast<int>(std::ldexp(tick, factor_log));  // this rate's tick
    const int n = 1 << in.range(0, 12);                                     // 1 .. 4096
    const double m = 1000.0 / sr;
    const double tick_ms = tick * 1000.0 / host_sr;
    const double t0 = in.flag() ? in.real() : 0.0;
    const int ticks = static_cast<int>(in.range(1, 6));
    qor::vline_clock clock, whole;
    clock.configure(sr, tick, host_sr);
    whole.configure(sr, tick, host_sr);
    for (int j = 1; j <= ticks; ++j) {
        const double now = t0 + j * tick_ms;
        if (n < per_tick) {
            // per_tick / n sub-blocks, against one block of per_tick samples.
            std::vector<double> a, b;
            double t = whole.block_start(now, per_tick, m);
            for (int k = 0; k < per_tick; ++k) a.push_back(t = t + m);
            whole.block_end(t);
            for (int blk = 0; blk < per_tick / n; ++blk) {
                double u = clock.block_start(now, n, m);
                for (int k = 0; k < n; ++k) b.push_back(u = u + m);
                clock.block_end(u);
            }
            FUZZ_CHECK(a.size() == b.size());
            for (size_t k = 0; k < a.size(); ++k) FUZZ_CHECK(fuzz::same_bits(a[k], b[k]) ||
                                                             (std::isnan(a[k]) && std::isnan(b[k])));
        } else {
            const double start = clock.block_start(now, n, m);
            const double want = now - static_cast<double>(n) * m;
            FUZZ_CHECK(fuzz::same_bits(start, want) || (std::isnan(start) && std::isnan(want)));
        }
    }
    // A nonsensical host rate: every block on the once-per-tick rule.
    qor::vline_clock odd;
    const double bad[] = {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN()};
    odd.configure(sr, tick, bad[in.byte() % 3]);
    const double now = t0 + tick_ms;
    for (int k = 0; k < 3; ++k) {
        const double start = odd.block_start(now, n, m);
        const double want = now - static_cast<double>(n) * m;
        FUZZ_CHECK(fuzz::same_bits(start, want) || (std::isnan(start) && std::isnan(want)));
        odd.block_end(start + 1.0);
    }
}

// A value sent to the object as a dp pair: the sum of two floats.
double pair(fuzz::input &in) {
    const float f = in.real_float();
    const float r = in.real_float();
    return qor::dp_sum(f, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::input in(data, size);
    counter c;
    counter copies;
    const release rel{&c};
    const release rel_copies{&copies};
    line_state x;
    // First byte: bit 0 an arbitrary start time, bit 6 the block clock
    // instead, bit 7 flush-to-zero.
    const uint8_t mode = in.byte();
    const fuzz::fp_mode fp((mode & 0x80) != 0);
    if (mode & 0x40) {
        check_clock(in);
        return 0;
    }
    double t = (mode & 1) ? in.real() : 0.0;
    // The sample period as the object computes it, 1000 / sr, from a rate
    // Pd can have: a positive finite float (the device rate, times or over
    // the resampling factor of a subpatch). Common rates often, at
    // resampling factors 1/64 .. 64; any such float too.
    const double rates[] = {44100.0, 48000.0, 96000.0, 1000.0, 192000.0, 22050.0};
    float sr;
    if (in.flag()) {
        sr = static_cast<float>(std::ldexp(rates[in.byte() % 6], static_cast<int>(in.range(-6, 6))));
    } else {
        sr = in.real_float();
        if (!(sr > 0) || !std::isfinite(sr)) sr = 44100.0f;
    }
    const double m = 1000.0 / static_cast<double>(sr);
    bool tame = std::isfinite(t);  // finite times and targets
    bool ends_at_idle_time = false;  // a segment that ends exactly at 1e20
    int ops = 0;
    while (!in.empty() && ++ops <= 200) {
        if (in.byte() % 2 == 0) {
            // Delay, ramp time and target arrive as dp pairs of floats, so
            // each is a sum of two floats: NaN, an infinity or a value of
            // magnitude 2^-149 .. 2^129, never as small as a double can be.
            // The start is the logical time plus the delay (or any time).
            const double start = in.flag() ? t + pair(in) : in.real();
            double ramp = pair(in);
            const double target = pair(in);
            if (0 > ramp) ramp = 0;
            if (!std::isfinite(start) || !std::isfinite(ramp) || !std::isfinite(start + ramp) ||
                !(std::fabs(target) <= 1e30))
                tame = false;
            if (ramp + start == qor::vline_idle_time) ends_at_idle_time = true;
            qor::vline_segment *seg = fresh(c);
            qor::vline_insert(x.segments, seg, start, ramp, target, rel);
            // The new segment is the last; the list holds every live record.
            const qor::vline_segment *tail = x.segments;
            while (tail->next) tail = tail->next;
            FUZZ_CHECK(tail == seg);
            FUZZ_CHECK(list_length(x.segments) == c.live);
            check_order(x.segments);
        } else {
            const int n = static_cast<int>(in.range(0, in.flag() ? 4096 : 70));
            // The whole block, and the same samples one by one on a copy.
            line_state y = copy_of(x, copies);
            fuzz::floats of(static_cast<size_t>(n)), orr(static_cast<size_t>(n));
            const double end = qor::vline_run(x, t, m, of.data(), orr.data(), n, rel);
            // Times from 1e20 ms on reach the idle marker itself, where a
            // running loop lands on the last target at every sample and an
            // idle block does not: not compared (3e9 years of patch time).
            const bool comparable = !(t >= qor::vline_idle_time) && !(end >= qor::vline_idle_time);
            double ty = t;
            for (int k = 0; k < n && comparable; ++k) {
                float f1 = 0, r1 = 0;
                // A segment running, or one taken at this sample.
                const long pending = list_length(y.segments);
                const bool was_running = y.target_time != qor::vline_idle_time;
                ty = qor::vline_run(y, ty, m, &f1, &r1, 1, rel_copies);
                const bool took = list_length(y.segments) != pending;
                FUZZ_CHECK(fuzz::float_bits(f1) == fuzz::float_bits(of[static_cast<size_t>(k)]));
                FUZZ_CHECK(fuzz::float_bits(r1) == fuzz::float_bits(orr[static_cast<size_t>(k)]));
                if ((was_running || took) && y.target_time == qor::vline_idle_time &&
                    !ends_at_idle_time) {
                    const qor::dp_pair p = qor::dp_split(y.target);
                    FUZZ_CHECK(fuzz::float_bits(f1) == fuzz::float_bits(p.f) &&
                               fuzz::float_bits(r1) == fuzz::float_bits(p.r));
                }
                if (tame) FUZZ_CHECK(std::isfinite(f1) && std::isfinite(r1));
            }
            if (comparable) {
                FUZZ_CHECK(fuzz::same_bits(end, ty));
                FUZZ_CHECK(same_state(x, y));
            }
            FUZZ_CHECK(list_length(x.segments) == c.live);
            if (x.segments && n > 0) FUZZ_CHECK(!(x.segments->start_time < end));
            check_order(x.segments);
            qor::vline_free_list(y.segments, rel_copies);
            FUZZ_CHECK(copies.live == 0);
            t = end;
        }
    }
    qor::vline_free_list(x.segments, rel);
    FUZZ_CHECK(c.live == 0 && x.segments == nullptr);
    return 0;
}
