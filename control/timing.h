// Logical time for timer__, delay__ and metro__: tempo units, the clamps of
// delay and metro times, the placement of metro ticks, and the layout of
// their creation arguments. Pure and host-free: the unit tests call these
// directly, and the host glue only reads the clock and sets it.
//
// Pd counts logical time in units of 1/14112 ms (32 * 441 per ms), held in a
// double. While a clock's callback runs, the logical time is exactly the
// time the clock was set to.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qor {

// Pd's logical time units per millisecond and per second.
constexpr double time_units_per_ms = 32.0 * 441.0;
constexpr double time_units_per_second = time_units_per_ms * 1000.0;

// One tempo unit: `amount` milliseconds, or `amount` samples.
struct tempo {
    double amount;
    bool samples;
};

// The unit of a fresh object: 1 ms.
constexpr tempo tempo_default = {1.0, false};

enum class tempo_status {
    ok,
    no_unit,       // the unit name is empty
    unknown_unit,  // the unit name is none of the known ones
};

// A tempo given as an amount and a unit name, by the rules of Pd's [timer],
// [delay] and [metro]: an amount that is not above 0 counts as 1 (NaN stays
// NaN); the names are "msec" and "millisecond" exactly, and anything
// beginning with "sec", "min" or "sam" (case matters); "per" before one of
// them makes the unit the reciprocal ("120 permin" is 500 ms). An empty or
// unknown name gives 1 ms and a status the object reports. The amount is
// kept in double: "3 persec" is 1000/3 ms to double precision.
inline tempo_status tempo_parse(double amount, const char *name, tempo *out) {
    if (amount <= 0) amount = 1;
    const char *s = name ? name : "";
    bool per = false;
    if (s[0] == 'p' && s[1] == 'e' && s[2] == 'r') {
        per = true;
        s += 3;
    }
    const bool ms = !std::strcmp(s, "msec") || !std::strcmp(s, "millisecond");
    double base;
    bool samples = false;
    if (ms) base = 1;
    else if (!std::strncmp(s, "sec", 3)) base = 1000;
    else if (!std::strncmp(s, "min", 3)) base = 60000;
    else if (!std::strncmp(s, "sam", 3)) base = 1, samples = true;
    else {
        *out = tempo_default;
        return (name && *name) ? tempo_status::unknown_unit : tempo_status::no_unit;
    }
    *out = {per ? base / amount : base * amount, samples};
    return tempo_status::ok;
}

// Logical time units in one tempo unit at sample rate sr, as a clock counts
// them: a unit that is not above 0 (an infinite amount under "per") counts
// as 1 ms or 1 sample; NaN stays NaN.
inline double tempo_units(tempo t, double sr) {
    const double a = t.amount <= 0 ? 1.0 : t.amount;
    return t.samples ? a * (time_units_per_second / sr) : a * time_units_per_ms;
}

// The elapsed time in tempo units for `elapsed` logical time units, as
// [timer] reports it: samples are counted first (the units per sample are
// usually a whole number), milliseconds divided at once. The amount is used
// as it is: 0 gives infinity, NaN gives NaN.
inline double tempo_elapsed(double elapsed, tempo t, double sr) {
    if (t.samples) return (elapsed / (time_units_per_second / sr)) / t.amount;
    return elapsed / (time_units_per_ms * t.amount);
}

// A delay time as [delay] uses it: below 0 (-inf included) it is 0; NaN
// stays NaN, which never fires.
inline double delay_clamp(double d) { return d < 0 ? 0.0 : d; }

// A metro period as [metro] uses it: 0 and below (-inf included) are 1; NaN
// stays NaN, which never ticks again.
inline double metro_clamp(double p) { return p <= 0 ? 1.0 : p; }

// The shortest metro period in logical time units: one unit (about 71 ns).
// A shorter period would put an unbounded number of ticks into one block.
constexpr double metro_min_units = 1.0;

// A metro period of `p` tempo units, in logical time units.
inline double metro_period_units(double p, double units_per) {
    const double u = metro_clamp(p) * units_per;
    return u < metro_min_units ? metro_min_units : u;
}

// The logical time a clock is set to, `d` tempo units of `units_per` after
// `now`. A delay of 0 is `now` in every unit; the result is infinite or NaN
// when the clock is never to fire.
inline double delay_due(double now, double d, double units_per) {
    if (d == 0) return now;
    return now + d * units_per;
}

// Whether a clock set to `due` can ever fire: finite (so never NaN, which
// would stop every clock of Pd behind it).
inline bool due_fires(double due) { return std::isfinite(due); }

// Tick n of a metro started at `start` with a period of `period` logical
// units: start + n * period, formed once, so the ticks never drift.
inline double metro_tick_time(double start, int64_t n, double period) {
    return start + static_cast<double>(n) * period;
}

// A pending clock due at `due`, when the tempo changes at `now` from
// `old_units` to `new_units` per tempo unit: the time left keeps its count of
// tempo units, as [delay] and [metro] rescale it. Unchanged units leave it.
inline double rescale_due(double now, double due, double old_units, double new_units) {
    if (old_units == new_units) return due;
    const double left = (due - now) / old_units;
    if (!(left > 0)) return now;
    return now + left * new_units;
}

// Where the creation arguments of delay__ and metro__ sit: the time's float
// part and residual, then the tempo amount and unit. A float directly
// followed by a symbol is always the tempo (so "1000 1 sec" is 1000 seconds
// and "1000 0.5 1 sec" 1000.5 seconds); the time is then the floats before
// that amount (at most two). Without such a pair, arguments 1 and 2 are the
// time, and a third float is a tempo amount without a unit. Each index is
// -1 when absent; is_float(i) tells whether atom i is a float.
struct time_args_layout {
    int time_f = -1;
    int time_r = -1;
    int amount = -1;
    int unit = -1;
};

template <class IsFloat>
inline time_args_layout time_args(int argc, IsFloat is_float) {
    time_args_layout l;
    int k = 1;
    while (k < argc && !(!is_float(k) && is_float(k - 1))) ++k;
    int time_end;
    if (k < argc) {
        l.amount = k - 1;
        l.unit = k;
        time_end = k - 1;
    } else {
        time_end = argc < 2 ? argc : 2;
        if (argc >= 3 && is_float(2)) l.amount = 2;
    }
    if (time_end >= 1) l.time_f = 0;
    if (time_end >= 2) l.time_r = 1;
    return l;
}

}  // namespace qor
