// timer__, delay__ and metro__: Pd's [timer], [delay] and [metro] with their
// times as dp pairs. The times are recombined in double and the clocks set
// from Pd's double logical time, so nothing is rounded to a float between
// the patch and the clock: timer__ reports elapsed times as dp pairs, and
// metro__ places tick n at its start plus n periods.
#include <cstdint>
#include <initializer_list>

#include "../core/qor_dp.h"
#include "timing.h"

namespace {

// The console reports of a tempo that could not be read, as Pd's own time
// objects print them; the tempo is then 1 ms.
void timing_report(void *x, qor::tempo_status status, t_symbol *unit) {
    if (status == qor::tempo_status::unknown_unit)
        pd_error(x, "%s: unknown time unit", unit->s_name);
    else if (status == qor::tempo_status::no_unit)
        pd_error(x, "tempo setting needs time unit ('sec', 'samp', 'permin', etc.");
}

qor::tempo timing_tempo(void *x, t_floatarg amount, t_symbol *unit) {
    qor::tempo t;
    timing_report(x, qor::tempo_parse(amount, unit ? unit->s_name : "", &t), unit);
    return t;
}

double timing_units(qor::tempo t) { return qor::tempo_units(t, sys_getsr()); }

// The time and tempo of delay__ and metro__ from their creation arguments;
// a tempo amount of 0 leaves the unit at 1 ms, as in Pd's objects.
void timing_args(void *x, int argc, const t_atom *argv, t_float *f, t_float *r,
                 qor::tempo *t) {
    const qor::time_args_layout l =
        qor::time_args(argc, [argv](int i) { t_float v; return qor_dp_atom_number(&argv[i], &v); });
    *f = l.time_f >= 0 ? qor_dp_float_arg(argc, argv, l.time_f) : 0;
    *r = l.time_r >= 0 ? qor_dp_float_arg(argc, argv, l.time_r) : 0;
    *t = qor::tempo_default;
    if (l.amount < 0) return;
    const t_float amount = qor_dp_float_arg(argc, argv, l.amount);
    if (amount == 0) return;
    t_symbol *unit = l.unit >= 0 ? atom_getsymbolarg(l.unit, argc, const_cast<t_atom *>(argv))
                                 : &s_;
    *t = timing_tempo(x, amount, unit);
}

// ------------------------------------------------------------ timer__

struct t_timer_dp {
    t_object x_obj;
    double x_settime;      // logical time of the last reset or tempo change
    double x_moreelapsed;  // tempo units counted before x_settime
    qor::tempo x_tempo;
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

t_class *timer_dp_class;

double timer_dp_since(const t_timer_dp *x) {
    return qor::tempo_elapsed(clock_getlogicaltime() - x->x_settime, x->x_tempo, sys_getsr());
}

void timer_dp_bang(t_timer_dp *x) {
    x->x_settime = clock_getlogicaltime();
    x->x_moreelapsed = 0;
}

void timer_dp_bang2(t_timer_dp *x) {
    qor_dp_outlet_pair(x->x_out_f, x->x_out_r, timer_dp_since(x) + x->x_moreelapsed);
}

// The time so far is kept in the old unit; the new one counts from now.
void timer_dp_tempo(t_timer_dp *x, t_symbol *unit, t_floatarg amount) {
    x->x_moreelapsed += timer_dp_since(x);
    x->x_settime = clock_getlogicaltime();
    x->x_tempo = timing_tempo(x, amount, unit);
}

// Arguments: tempo amount and unit, [timer__ 1 sec]; refused (as Pd refuses
// them for [timer]) when the amount is not a number or the unit a float.
void *timer_dp_new(t_symbol *, int argc, t_atom *argv) {
    t_float amount;
    t_symbol *unit;
    if (!qor_dp_number_arg(argc, argv, 0, &amount) || !qor_dp_symbol_arg(argc, argv, 1, &unit))
        return nullptr;
    auto *x = qor_dp_new_object<t_timer_dp>(timer_dp_class);
    if (!x) return nullptr;
    x->x_tempo = qor::tempo_default;
    timer_dp_bang(x);
    x->x_out_f = outlet_new(&x->x_obj, &s_float);
    x->x_out_r = outlet_new(&x->x_obj, &s_float);
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_bang, gensym("bang2"));
    if (amount != 0) timer_dp_tempo(x, unit, amount);
    return x;
}

// ------------------------------------------------------------ delay__

struct t_delay_dp {
    t_object x_obj;
    t_float x_f;  // delay time, float part (left inlet, inlet 3)
    t_float x_r;  // delay time, residual (inlets 2 and 4)
    qor::tempo x_tempo;
    t_clock *x_clock;
    double x_due;    // logical time the clock is set to
    bool x_pending;  // whether it is set
};

t_class *delay_dp_class;

void delay_dp_unset(t_delay_dp *x) {
    clock_unset(x->x_clock);
    x->x_pending = false;
}

void delay_dp_set(t_delay_dp *x, double due) {
    if (!qor::due_fires(due)) return delay_dp_unset(x);
    clock_set(x->x_clock, due);
    x->x_due = due;
    x->x_pending = true;
}

void delay_dp_tick(t_delay_dp *x) {
    x->x_pending = false;
    outlet_bang(x->x_obj.ob_outlet);
}

void delay_dp_bang(t_delay_dp *x) {
    const double d = qor::delay_clamp(qor_dp_calc_sum(x->x_f, x->x_r));
    delay_dp_set(x, qor::delay_due(clock_getlogicaltime(), d, timing_units(x->x_tempo)));
}

void delay_dp_float(t_delay_dp *x, t_floatarg f) {
    x->x_f = f;
    delay_dp_bang(x);
}

void delay_dp_stop(t_delay_dp *x) { delay_dp_unset(x); }

// A pending delay keeps its count of tempo units left, in the new unit.
void delay_dp_tempo(t_delay_dp *x, t_symbol *unit, t_floatarg amount) {
    const double old_units = timing_units(x->x_tempo);
    x->x_tempo = timing_tempo(x, amount, unit);
    if (x->x_pending)
        delay_dp_set(x, qor::rescale_due(clock_getlogicaltime(), x->x_due, old_units,
                                         timing_units(x->x_tempo)));
}

void *delay_dp_new(t_symbol *, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_delay_dp>(delay_dp_class);
    if (!x) return nullptr;
    x->x_clock = clock_new(x, reinterpret_cast<t_method>(delay_dp_tick));
    x->x_pending = false;
    x->x_due = 0;
    timing_args(x, argc, argv, &x->x_f, &x->x_r, &x->x_tempo);
    floatinlet_new(&x->x_obj, &x->x_r);
    floatinlet_new(&x->x_obj, &x->x_f);
    floatinlet_new(&x->x_obj, &x->x_r);
    outlet_new(&x->x_obj, &s_bang);
    return x;
}

void delay_dp_free(t_delay_dp *x) { clock_free(x->x_clock); }

// ------------------------------------------------------------ metro__

struct t_metro_dp {
    t_object x_obj;
    t_float x_f;  // period, float part (inlet 2)
    t_float x_r;  // period, residual (inlet 3)
    qor::tempo x_tempo;
    t_clock *x_clock;
    double x_start;   // logical time of tick 0 of the current run
    double x_period;  // period of the current run, logical time units
    int64_t x_count;  // number of the pending tick in the current run
    double x_due;     // logical time the clock is set to
    bool x_pending;
    bool x_restart;   // the tempo changed: the next tick starts a new run
    bool x_hit;       // started or stopped while its bang was out
};

t_class *metro_dp_class;

double metro_dp_period(const t_metro_dp *x) {
    return qor::metro_period_units(qor_dp_calc_sum(x->x_f, x->x_r), timing_units(x->x_tempo));
}

void metro_dp_unset(t_metro_dp *x) {
    clock_unset(x->x_clock);
    x->x_pending = false;
}

void metro_dp_set(t_metro_dp *x, double due) {
    if (!qor::due_fires(due)) return metro_dp_unset(x);
    clock_set(x->x_clock, due);
    x->x_due = due;
    x->x_pending = true;
}

// After a tick's bang: the next tick of the run, or, when the period or the
// tempo changed, tick 1 of a new run from this tick (a new period takes
// effect from the tick after the one that was pending, as in [metro]).
void metro_dp_next(t_metro_dp *x) {
    const double period = metro_dp_period(x);
    if (x->x_restart || !(period == x->x_period)) {
        x->x_start = clock_getlogicaltime();
        x->x_period = period;
        x->x_count = 0;
        x->x_restart = false;
    }
    x->x_count += 1;
    metro_dp_set(x, qor::metro_tick_time(x->x_start, x->x_count, x->x_period));
}

void metro_dp_tick(t_metro_dp *x) {
    x->x_pending = false;
    x->x_hit = false;
    outlet_bang(x->x_obj.ob_outlet);
    if (!x->x_hit) metro_dp_next(x);
}

// A nonzero float starts a run with a tick now; 0 stops.
void metro_dp_float(t_metro_dp *x, t_floatarg f) {
    if (f != 0) {
        x->x_start = clock_getlogicaltime();
        x->x_period = metro_dp_period(x);
        x->x_count = 0;
        x->x_restart = false;
        metro_dp_tick(x);
    } else {
        metro_dp_unset(x);
    }
    x->x_hit = true;
}

void metro_dp_bang(t_metro_dp *x) { metro_dp_float(x, 1); }

void metro_dp_stop(t_metro_dp *x) { metro_dp_float(x, 0); }

// The pending tick keeps its count of tempo units left, in the new unit;
// the run starts again from that tick.
void metro_dp_tempo(t_metro_dp *x, t_symbol *unit, t_floatarg amount) {
    const double old_units = timing_units(x->x_tempo);
    x->x_tempo = timing_tempo(x, amount, unit);
    const double new_units = timing_units(x->x_tempo);
    if (x->x_pending && !(old_units == new_units)) {
        x->x_restart = true;
        metro_dp_set(x, qor::rescale_due(clock_getlogicaltime(), x->x_due, old_units, new_units));
    }
}

void *metro_dp_new(t_symbol *, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_metro_dp>(metro_dp_class);
    if (!x) return nullptr;
    x->x_clock = clock_new(x, reinterpret_cast<t_method>(metro_dp_tick));
    x->x_pending = false;
    x->x_restart = false;
    x->x_hit = false;
    x->x_start = 0;
    x->x_period = 0;
    x->x_count = 0;
    x->x_due = 0;
    timing_args(x, argc, argv, &x->x_f, &x->x_r, &x->x_tempo);
    floatinlet_new(&x->x_obj, &x->x_f);
    floatinlet_new(&x->x_obj, &x->x_r);
    outlet_new(&x->x_obj, &s_bang);
    return x;
}

void metro_dp_free(t_metro_dp *x) { clock_free(x->x_clock); }

}  // namespace

void timer_dp_setup(void) {
    timer_dp_class = class_new(gensym("timer__"), reinterpret_cast<t_newmethod>(timer_dp_new),
                               nullptr, sizeof(t_timer_dp), CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addcreator(reinterpret_cast<t_newmethod>(timer_dp_new), gensym("timer''"), A_GIMME,
                     A_NULL);
    qor_dp_save_exactly(timer_dp_class);
    class_addbang(timer_dp_class, reinterpret_cast<t_method>(timer_dp_bang));
    class_addmethod(timer_dp_class, reinterpret_cast<t_method>(timer_dp_bang2), gensym("bang2"),
                    A_NULL);
    class_addmethod(timer_dp_class, reinterpret_cast<t_method>(timer_dp_tempo), gensym("tempo"),
                    A_FLOAT, A_SYMBOL, A_NULL);
}

void delay_dp_setup(void) {
    delay_dp_class = class_new(gensym("delay__"), reinterpret_cast<t_newmethod>(delay_dp_new),
                               reinterpret_cast<t_method>(delay_dp_free), sizeof(t_delay_dp),
                               CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(delay_dp_class);
    for (const char *alias : {"del__", "delay''", "del''"})
        class_addcreator(reinterpret_cast<t_newmethod>(delay_dp_new), gensym(alias), A_GIMME,
                         A_NULL);
    class_addbang(delay_dp_class, reinterpret_cast<t_method>(delay_dp_bang));
    class_doaddfloat(delay_dp_class, reinterpret_cast<t_method>(delay_dp_float));
    class_addmethod(delay_dp_class, reinterpret_cast<t_method>(delay_dp_stop), gensym("stop"),
                    A_NULL);
    class_addmethod(delay_dp_class, reinterpret_cast<t_method>(delay_dp_tempo), gensym("tempo"),
                    A_FLOAT, A_SYMBOL, A_NULL);
}

void metro_dp_setup(void) {
    metro_dp_class = class_new(gensym("metro__"), reinterpret_cast<t_newmethod>(metro_dp_new),
                               reinterpret_cast<t_method>(metro_dp_free), sizeof(t_metro_dp),
                               CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(metro_dp_class);
    class_addcreator(reinterpret_cast<t_newmethod>(metro_dp_new), gensym("metro''"), A_GIMME,
                     A_NULL);
    class_addbang(metro_dp_class, reinterpret_cast<t_method>(metro_dp_bang));
    class_doaddfloat(metro_dp_class, reinterpret_cast<t_method>(metro_dp_float));
    class_addmethod(metro_dp_class, reinterpret_cast<t_method>(metro_dp_stop), gensym("stop"),
                    A_NULL);
    class_addmethod(metro_dp_class, reinterpret_cast<t_method>(metro_dp_tempo), gensym("tempo"),
                    A_FLOAT, A_SYMBOL, A_NULL);
}
