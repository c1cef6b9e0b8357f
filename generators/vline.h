// vline~~: the pending segment list and the per-sample time stepping of the
// double-precision line generator. Host-free: the object's glue and the unit
// tests both call these functions; the caller supplies how a segment record
// is released (freebytes in the host, the test's own allocator in tests).
//
// All times are double milliseconds since the object's reference time.
#pragma once

#include "../core/dp.h"

namespace qor {

// "No segment running": the double nearest 10^20.
constexpr double vline_idle_time = 1e20;

struct vline_segment {
    double target_time;  // start_time + ramp time
    double start_time;
    double target;
    vline_segment *next;
};

// Frees every segment of a list and empties it.
template <class Release>
inline void vline_free_list(vline_segment *&head, Release release) {
    vline_segment *s = head;
    head = nullptr;
    while (s) {
        vline_segment *next = s->next;
        release(s);
        s = next;
    }
}

// Puts the fresh record seg into the time-ordered list as the segment
// (start, ramp, target); ramp is already clamped at 0 by the caller.
//
// The walk stops at the first pending segment s that starts later than the
// new one, or at the same time when either the new segment is a jump or s is
// a ramp; s and everything after it are cancelled (freed). So a new segment
// cancels every later one and every one at the same time, except a pending
// jump at the same time as a new ramp: the line jumps, then ramps. Any
// comparison with a NaN is false and never stops the walk.
template <class Release>
inline void vline_insert(vline_segment *&head, vline_segment *seg, double start, double ramp,
                         double target, Release release) {
    vline_segment **link = &head;
    while (*link) {
        const vline_segment *s = *link;
        if (s->start_time > start ||
            (s->start_time == start && (ramp == 0 || s->target_time > s->start_time)))
            break;
        link = &(*link)->next;
    }
    vline_free_list(*link, release);
    seg->next = nullptr;
    seg->target = target;
    seg->start_time = start;
    seg->target_time = ramp + start;
    *link = seg;
}

// Computes one block of the line into (out_f, out_r) with the block starting
// at time t, and returns the time at the block's end (t advanced by n
// repeated additions of ms_per_sample). With keep_time false an idle block
// skips advancing the time and returns t unchanged, for callers that do not
// use the block's end.
//
// Line is any record with the fields value, inc, target_time, target (double)
// and segments (vline_segment *). At each sample the segments whose start
// lies before that sample's time are taken from the head of the list in
// order (each from the value the previous left), the running segment lands
// exactly on its target at the first sample at or past its target time, and
// the value is then written as a dp pair (residual first) and advanced by the
// increment.
// T is the host's sample type (float in Pd, double in Pd64).
template <class Line, class Release, class T>
inline double vline_run(Line &x, double t, double m, T *out_f, T *out_r, int n,
                        Release release, bool keep_time = true) {
    double f = x.value;
    double i = x.inc;
    if (!x.segments && x.target_time == vline_idle_time && i == 0) {
        // Idle: constant output. The first sample is the stored value; from
        // the second on it is value + 0 (which turns -0 into +0).
        if (n > 0) {
            const auto first = dp_split<T>(f);
            out_r[0] = first.r;
            out_f[0] = first.f;
            f = f + i;
            const auto rest = dp_split<T>(f);
            for (int k = 1; k < n; ++k) {
                out_r[k] = rest.r;
                out_f[k] = rest.f;
            }
        }
        if (keep_time)
            for (int k = 0; k < n; ++k) t = t + m;
        x.value = f;
        return t;
    }
    for (int k = 0; k < n; ++k) {
        const double t_next = t + m;
        while (x.segments && x.segments->start_time < t_next) {
            vline_segment *s = x.segments;
            if (t_next >= x.target_time) f = x.target;
            if (s->start_time >= s->target_time) {
                f = s->target;
                i = 0;
            } else {
                const double rate = (s->target - f) / (s->target_time - s->start_time);
                f = (t_next - s->start_time) * rate + f;
                i = rate * m;
            }
            x.inc = i;
            x.target = s->target;
            x.target_time = s->target_time;
            x.segments = s->next;
            release(s);
        }
        if (t_next >= x.target_time) {
            f = x.target;
            i = 0;
            x.inc = 0;
            x.target_time = vline_idle_time;
        }
        const T ff = dp_float_part<T>(f);
        out_r[k] = dp_residual(f, ff);
        out_f[k] = ff;
        f = f + i;
        t = t_next;
    }
    x.value = f;
    return t;
}

// Where each block starts in the line's time.
//
// While a block is computed, the host's logical time is the end of the
// current 64-sample scheduler tick. A block that covers a whole tick or more
// (it runs once per tick or less often) therefore starts at now - n samples.
// Blocks smaller than a tick (a subpatch with a smaller block size, overlap
// or upsampling) run several times in one tick at the same logical time;
// the first of them starts at now - one tick, and each following one starts
// where the previous one ended, so that the line's samples fall at the same
// times at every block size.
struct vline_clock {
    double samples_per_tick = 0;  // the tick in this block's samples
    double last_now = 0;          // logical time of the last sub-block
    double running = 0;           // where the last sub-block ended
    bool fresh = true;            // no sub-block since the last dsp call

    // sr: this block's sample rate; tick_samples, host_sr: the scheduler
    // tick and the host's sample rate. A nonsensical host rate keeps every
    // block on the once-per-tick rule.
    void configure(double sr, double tick_samples, double host_sr) {
        samples_per_tick = (host_sr > 0 && sr > 0) ? tick_samples * sr / host_sr : 0;
        fresh = true;
    }

    double block_start(double now, int n, double m) {
        if (!(static_cast<double>(n) < samples_per_tick)) return now - static_cast<double>(n) * m;
        if (fresh || now != last_now) {
            fresh = false;
            last_now = now;
            return now - samples_per_tick * m;
        }
        return running;
    }

    void block_end(double t) { running = t; }
};

}  // namespace qor
