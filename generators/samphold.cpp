// samphold~~: samples a dp signal pair at each strict fall of a dp control
// pair and holds it, output as a dp pair of signals. The class pointer is
// exported so that other modules can recognise samphold~~ objects.
#include <cstddef>

#include "../core/qor_dp.h"
#include "samphold.h"

QOR_EXPORT t_class *samphold_tilde_tilde_class;
t_class *samphold_tilde_tilde_class = nullptr;

namespace {

struct t_samphold_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;  // float part of the signal while nothing is connected
    t_sample *in_left_float;
    t_sample *in_left_residual;
    t_sample *in_right_float;
    t_sample *in_right_residual;
    t_sample *out_float;
    t_sample *out_residual;
    double last_control;
    double held;
};

void *samphold_tilde_tilde_new(void) {
    auto *x = qor_dp_new_object<t_samphold_tilde_tilde>(samphold_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = 0;
    for (int i = 0; i < 3; ++i) inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    x->last_control = 0.0;
    x->held = 0.0;
    return x;
}

// The first two atoms as the float part and the residual; each is used only
// if it is a number (qor_dp_atom_number), otherwise its default.
double samphold_tilde_tilde_pair(int argc, const t_atom *argv, t_float default_float) {
    t_float f = default_float;
    if (argc >= 1) qor_dp_atom_number(&argv[0], &f);
    const t_float r = qor_dp_float_arg(argc, argv, 1);
    return qor_dp_calc_sum(f, r);
}

// Held value, output from the next block on until the next fall.
void samphold_tilde_tilde_set(t_samphold_tilde_tilde *x, t_symbol *, int argc, t_atom *argv) {
    x->held = samphold_tilde_tilde_pair(argc, argv, 0);
}

// Last control value; bare, 1e20 as the host's float, so the next control
// below it takes a sample.
void samphold_tilde_tilde_reset(t_samphold_tilde_tilde *x, t_symbol *, int argc,
                                t_atom *argv) {
    x->last_control = samphold_tilde_tilde_pair(argc, argv, qor::samphold_reset_default_of<t_float>);
}

t_int *samphold_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_samphold_tilde_tilde *>(w[1]);
    const int n = static_cast<int>(w[2]);
    qor::samphold_state state{x->last_control, x->held};
    qor::samphold_fast(x->in_left_float, x->in_left_residual, x->in_right_float,
                      x->in_right_residual, x->out_float, x->out_residual, n, state);
    x->last_control = state.last_control;
    x->held = state.held;
    return w + 3;
}

// The held value and the last control run on across rebuilds.
void samphold_tilde_tilde_dsp(t_samphold_tilde_tilde *x, t_signal **sp) {
    x->in_left_float = sp[0]->s_vec;
    x->in_left_residual = sp[1]->s_vec;
    x->in_right_float = sp[2]->s_vec;
    x->in_right_residual = sp[3]->s_vec;
    x->out_float = sp[4]->s_vec;
    x->out_residual = sp[5]->s_vec;
    dsp_add(samphold_tilde_tilde_perform, 2, x, static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void samphold_tilde_tilde_setup(void) {
    samphold_tilde_tilde_class =
        class_new(gensym("samphold~~"), reinterpret_cast<t_newmethod>(samphold_tilde_tilde_new),
                  nullptr, sizeof(t_samphold_tilde_tilde), CLASS_DEFAULT, A_NULL);
    class_domainsignalin(samphold_tilde_tilde_class,
                         static_cast<int>(offsetof(t_samphold_tilde_tilde, inlet_float)));
    class_addmethod(samphold_tilde_tilde_class,
                    reinterpret_cast<t_method>(samphold_tilde_tilde_set), gensym("set"),
                    A_GIMME, A_NULL);
    class_addmethod(samphold_tilde_tilde_class,
                    reinterpret_cast<t_method>(samphold_tilde_tilde_reset), gensym("reset"),
                    A_GIMME, A_NULL);
    class_addmethod(samphold_tilde_tilde_class,
                    reinterpret_cast<t_method>(samphold_tilde_tilde_dsp), gensym("dsp"), A_CANT,
                    A_NULL);
}
