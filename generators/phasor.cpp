// phasor~~: a sawtooth phase accumulator with a double phase, output as a
// dp pair of signals. The frequency is one ordinary signal; "ft1" (the
// right inlet) sets the phase.
#include <cstddef>

#include "../core/qor_dp.h"
#include "phasor.h"

namespace {

struct t_phasor_tilde_tilde {
    t_object x_obj;
    double phase;         // the next sample is wrapped from this
    double conv;          // seconds per sample, refreshed by every dsp call
    t_float inlet_float;  // frequency while no signal is connected
};

t_class *phasor_tilde_tilde_class;

// Argument: the frequency, refused (as Pd refuses it for [phasor~]) when it
// is not a number.
void *phasor_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    t_float hz;
    if (!qor_dp_number_arg(argc, argv, 0, &hz)) return nullptr;
    auto *x = qor_dp_new_object<t_phasor_tilde_tilde>(phasor_tilde_tilde_class);
    if (!x) return nullptr;
    x->phase = 0.0;
    x->conv = 0.0;
    x->inlet_float = hz;
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_float, gensym("ft1"));
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    return x;
}

t_int *phasor_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_phasor_tilde_tilde *>(w[1]);
    const auto *freq = reinterpret_cast<const t_sample *>(w[2]);
    auto *out_f = reinterpret_cast<t_sample *>(w[3]);
    auto *out_r = reinterpret_cast<t_sample *>(w[4]);
    const int n = static_cast<int>(w[5]);
    x->phase = qor::phasor_fast(freq, out_f, out_r, n, x->phase, x->conv);
    return w + 6;
}

void phasor_tilde_tilde_dsp(t_phasor_tilde_tilde *x, t_signal **sp) {
    // The phase is left alone: it runs on across rebuilds of the chain.
    x->conv = 1.0 / static_cast<double>(sp[0]->s_sr);
    dsp_add(phasor_tilde_tilde_perform, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

// Takes effect at the next sample computed, and is wrapped only then.
void phasor_tilde_tilde_ft1(t_phasor_tilde_tilde *x, t_floatarg phase) {
    x->phase = static_cast<double>(phase);
}

}  // namespace

void phasor_tilde_tilde_setup(void) {
    phasor_tilde_tilde_class =
        class_new(gensym("phasor~~"), reinterpret_cast<t_newmethod>(phasor_tilde_tilde_new),
                  nullptr, sizeof(t_phasor_tilde_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(phasor_tilde_tilde_class);
    class_domainsignalin(phasor_tilde_tilde_class,
                         static_cast<int>(offsetof(t_phasor_tilde_tilde, inlet_float)));
    class_addmethod(phasor_tilde_tilde_class,
                    reinterpret_cast<t_method>(phasor_tilde_tilde_dsp), gensym("dsp"), A_CANT,
                    A_NULL);
    class_addmethod(phasor_tilde_tilde_class,
                    reinterpret_cast<t_method>(phasor_tilde_tilde_ft1), gensym("ft1"), A_FLOAT,
                    A_NULL);
}
