// cos~~: the cosine of a phase in cycles given as a dp pair of signals,
// cos(2 pi x) in double precision, as a dp pair. The rule lives in cos.h.
#include <cstddef>

#include "../core/qor_dp.h"
#include "cos.h"

namespace {

struct t_cos_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;  // phase float part while no signal is connected
};

t_class *cos_tilde_tilde_class;

// Argument: the phase float part while no signal is connected, refused (as
// Pd refuses it for [cos~]) when it is not a number; taken as a list so that
// a number saved as text reads back.
void *cos_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    t_float phase;
    if (!qor_dp_number_arg(argc, argv, 0, &phase)) return nullptr;
    auto *x = qor_dp_new_object<t_cos_tilde_tilde>(cos_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = phase;
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    return x;
}

t_int *cos_tilde_tilde_perform(t_int *w) {
    qor::cos_block_fast(reinterpret_cast<const t_sample *>(w[1]),
                        reinterpret_cast<const t_sample *>(w[2]),
                        reinterpret_cast<t_sample *>(w[3]), reinterpret_cast<t_sample *>(w[4]),
                        static_cast<int>(w[5]));
    return w + 6;
}

void cos_tilde_tilde_dsp(t_cos_tilde_tilde *, t_signal **sp) {
    dsp_add(cos_tilde_tilde_perform, 5, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec, sp[3]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void cos_tilde_tilde_setup(void) {
    cos_tilde_tilde_class =
        class_new(gensym("cos~~"), reinterpret_cast<t_newmethod>(cos_tilde_tilde_new), nullptr,
                  sizeof(t_cos_tilde_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(cos_tilde_tilde_class);
    class_domainsignalin(cos_tilde_tilde_class,
                         static_cast<int>(offsetof(t_cos_tilde_tilde, inlet_float)));
    class_addmethod(cos_tilde_tilde_class, reinterpret_cast<t_method>(cos_tilde_tilde_dsp),
                    gensym("dsp"), A_CANT, A_NULL);
    class_sethelpsymbol(cos_tilde_tilde_class, gensym("osc~~"));  // one help for both
}
