// vline~~: a piecewise-linear line in double precision, sent as a dp pair of
// signals. Each float schedules one segment (target, ramp time, delay, each a
// dp pair) on the host's logical clock; segments start and end between
// samples. The pending segments are a time-ordered list of records taken
// with getbytes and returned with freebytes.
#include "../core/qor_dp.h"
#include "vline.h"

namespace {

using qor::vline_segment;

struct t_vline_tilde_tilde {
    t_object x_obj;
    double value;           // value of the next output sample
    double inc;             // per-sample increment of the running ramp
    double reference_time;  // logical time at creation: the zero of all times
    double ms_per_sample;
    double target_time;     // end of the running segment, or idle
    double target;          // end value of the running segment
    t_float target_residual_in;
    t_float ramp_ms_in;
    t_float ramp_residual_in;
    t_float delay_ms_in;
    t_float delay_residual_in;
    vline_segment *segments;  // pending, sorted by start time
    qor::vline_clock clock;   // block start times, sub-blocks included
};

t_class *vline_tilde_tilde_class;

void vline_tilde_tilde_release(vline_segment *s) { freebytes(s, sizeof(vline_segment)); }

// "stop" and the free function: cancels every pending segment and holds the
// output at its current value.
void vline_tilde_tilde_stop(t_vline_tilde_tilde *x) {
    qor::vline_free_list(x->segments, vline_tilde_tilde_release);
    x->inc = 0;
    x->target_residual_in = 0;
    x->ramp_ms_in = 0;
    x->ramp_residual_in = 0;
    x->delay_ms_in = 0;
    x->delay_residual_in = 0;
    x->target = x->value;
    x->target_time = qor::vline_idle_time;
}

void vline_tilde_tilde_float(t_vline_tilde_tilde *x, t_float f) {
    const double now = clock_gettimesince(x->reference_time);
    const double target = qor_dp_calc_sum(f, x->target_residual_in);
    double ramp = qor_dp_calc_sum(x->ramp_ms_in, x->ramp_residual_in);
    const double delay = qor_dp_calc_sum(x->delay_ms_in, x->delay_residual_in);
    if (delay < 0) {
        // Jump at the next block, dropping everything pending.
        x->value = target;
        vline_tilde_tilde_stop(x);
        return;
    }
    const double start = now + delay;
    if (0 > ramp) ramp = 0;
    auto *seg = static_cast<vline_segment *>(getbytes(sizeof(vline_segment)));
    if (!seg) return;
    qor::vline_insert(x->segments, seg, start, ramp, target, vline_tilde_tilde_release);
    x->ramp_ms_in = 0;
    x->ramp_residual_in = 0;
    x->delay_ms_in = 0;
    x->delay_residual_in = 0;
}

t_int *vline_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_vline_tilde_tilde *>(w[1]);
    auto *out_f = reinterpret_cast<t_sample *>(w[2]);
    auto *out_r = reinterpret_cast<t_sample *>(w[3]);
    const int n = static_cast<int>(w[4]);
    const double m = x->ms_per_sample;
    const double t = x->clock.block_start(clock_gettimesince(x->reference_time), n, m);
    const bool sub_block = static_cast<double>(n) < x->clock.samples_per_tick;
    const double end =
        qor::vline_run(*x, t, m, out_f, out_r, n, vline_tilde_tilde_release, sub_block);
    if (sub_block) x->clock.block_end(end);
    return w + 5;
}

void vline_tilde_tilde_dsp(t_vline_tilde_tilde *x, t_signal **sp) {
    dsp_add(vline_tilde_tilde_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
    const double sr = static_cast<double>(sp[0]->s_sr);
    x->ms_per_sample = 1000.0 / sr;
    x->clock.configure(sr, static_cast<double>(sys_getblksize()),
                       static_cast<double>(sys_getsr()));
}

void *vline_tilde_tilde_new(void) {
    auto *x = qor_dp_new_object<t_vline_tilde_tilde>(vline_tilde_tilde_class);
    if (!x) return nullptr;
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    floatinlet_new(&x->x_obj, &x->target_residual_in);
    floatinlet_new(&x->x_obj, &x->ramp_ms_in);
    floatinlet_new(&x->x_obj, &x->ramp_residual_in);
    floatinlet_new(&x->x_obj, &x->delay_ms_in);
    floatinlet_new(&x->x_obj, &x->delay_residual_in);
    x->value = 0;
    x->inc = 0;
    x->target_time = qor::vline_idle_time;
    x->target = 0;
    x->target_residual_in = 0;
    x->ramp_ms_in = 0;
    x->ramp_residual_in = 0;
    x->delay_ms_in = 0;
    x->delay_residual_in = 0;
    x->segments = nullptr;
    x->clock = qor::vline_clock();
    x->ms_per_sample = 0;
    x->reference_time = clock_getlogicaltime();
    return x;
}

}  // namespace

void vline_tilde_tilde_setup(void) {
    vline_tilde_tilde_class =
        class_new(gensym("vline~~"), (t_newmethod)vline_tilde_tilde_new,
                  (t_method)vline_tilde_tilde_stop, sizeof(t_vline_tilde_tilde), CLASS_DEFAULT,
                  A_NULL);
    class_doaddfloat(vline_tilde_tilde_class, (t_method)vline_tilde_tilde_float);
    class_addmethod(vline_tilde_tilde_class, (t_method)vline_tilde_tilde_dsp, gensym("dsp"),
                    A_CANT, A_NULL);
    class_addmethod(vline_tilde_tilde_class, (t_method)vline_tilde_tilde_stop, gensym("stop"),
                    A_NULL);
}
