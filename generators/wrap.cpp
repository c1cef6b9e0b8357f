// wrap~~: a dp pair of signals minus an integer, into [0, 1], as a dp pair.
#include <cstddef>

#include "../core/qor_dp.h"
#include "wrap.h"

// Registers the Pd object wrap~~, which hands each block of float-part and residual samples to
// qor::wrap_fast and keeps no state between blocks. Creation adds the right inlet and both
// outlets; the dsp method then schedules the perform routine with the four buffers and the block
// size.
static_assert(sizeof(t_sample) == sizeof(float), "qor_dp needs 32-bit samples");

namespace {

struct t_wrap_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;  // float part while no signal is connected
};

t_class *wrap_tilde_tilde_class;

void *wrap_tilde_tilde_new(void) {
    auto *x = reinterpret_cast<t_wrap_tilde_tilde *>(pd_new(wrap_tilde_tilde_class));
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    x->inlet_float = 0;
    return x;
}

t_int *wrap_tilde_tilde_perform(t_int *w) {
    const auto *in_f = reinterpret_cast<const t_sample *>(w[1]);
    const auto *in_r = reinterpret_cast<const t_sample *>(w[2]);
    auto *out_f = reinterpret_cast<t_sample *>(w[3]);
    auto *out_r = reinterpret_cast<t_sample *>(w[4]);
    qor::wrap_fast(in_f, in_r, out_f, out_r, static_cast<int>(w[5]));
    // Steps past the routine's own slot and its five arguments, so it must stay one more than the
    // count given to dsp_add.
    return w + 6;
}

void wrap_tilde_tilde_dsp(t_wrap_tilde_tilde *, t_signal **sp) {
    // Pd orders sp inlets first, then outlets, left to right; an output buffer may be the same
    // memory as an input.
    dsp_add(wrap_tilde_tilde_perform, 5, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            sp[3]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void wrap_tilde_tilde_setup(void) {
    wrap_tilde_tilde_class =
        class_new(gensym("wrap~~"), reinterpret_cast<t_newmethod>(wrap_tilde_tilde_new), nullptr,
                  sizeof(t_wrap_tilde_tilde), CLASS_DEFAULT, A_NULL);
    // Makes the left inlet, which pd_new creates, accept signals.
    class_domainsignalin(wrap_tilde_tilde_class,
                         static_cast<int>(offsetof(t_wrap_tilde_tilde, inlet_float)));
    class_addmethod(wrap_tilde_tilde_class, reinterpret_cast<t_method>(wrap_tilde_tilde_dsp),
                    gensym("dsp"), A_CANT, A_NULL);
}
