// sig~~: a constant dp pair as two signals, float part and residual, as
// stored; a float on the left inlet sets the float part, one on the right
// inlet the residual, each used from the next block on, as sig~ does.
#include "../core/qor_dp.h"
#include "sig.h"

namespace {

struct t_sig_tilde_tilde {
    t_object x_obj;
    t_float x_f;  // float part
    t_float x_r;  // residual
};

t_class *sig_tilde_tilde_class;

// Creation arguments: the float part and the residual (0 when missing or
// not a number).
void *sig_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_sig_tilde_tilde>(sig_tilde_tilde_class);
    if (!x) return nullptr;
    x->x_f = qor_dp_float_arg(argc, argv, 0);
    x->x_r = qor_dp_float_arg(argc, argv, 1);
    floatinlet_new(&x->x_obj, &x->x_r);
    outlet_new(&x->x_obj, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    return x;
}

void sig_tilde_tilde_float(t_sig_tilde_tilde *x, t_floatarg f) { x->x_f = f; }

t_int *sig_tilde_tilde_perform(t_int *w) {
    const auto *x = reinterpret_cast<const t_sig_tilde_tilde *>(w[1]);
    qor::sig_fill_fast(qor::basic_dp_pair<t_sample>{x->x_f, x->x_r},
                       reinterpret_cast<t_sample *>(w[2]), reinterpret_cast<t_sample *>(w[3]),
                       static_cast<int>(w[4]));
    return w + 5;
}

void sig_tilde_tilde_dsp(t_sig_tilde_tilde *x, t_signal **sp) {
    dsp_add(sig_tilde_tilde_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void sig_tilde_tilde_setup(void) {
    sig_tilde_tilde_class =
        class_new(gensym("sig~~"), reinterpret_cast<t_newmethod>(sig_tilde_tilde_new), nullptr,
                  sizeof(t_sig_tilde_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(sig_tilde_tilde_class);
    class_doaddfloat(sig_tilde_tilde_class, reinterpret_cast<t_method>(sig_tilde_tilde_float));
    class_addmethod(sig_tilde_tilde_class, reinterpret_cast<t_method>(sig_tilde_tilde_dsp),
                    gensym("dsp"), A_CANT, A_NULL);
}
