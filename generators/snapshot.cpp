// snapshot~~: a dp pair of signals read back into messages. Each block keeps
// the pair at its last sample; bang sends the kept pair, residual first, as
// the signals carried it. "set f r" replaces the kept pair until the next
// block.
#include <cstddef>

#include "../core/qor_dp.h"
#include "sig.h"

namespace {

struct t_snapshot_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;  // float part while no signal is connected
    t_float x_f;          // kept float part
    t_float x_r;          // kept residual
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

t_class *snapshot_tilde_tilde_class;

void *snapshot_tilde_tilde_new(void) {
    auto *x = qor_dp_new_object<t_snapshot_tilde_tilde>(snapshot_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = 0;
    x->x_f = 0;
    x->x_r = 0;
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    x->x_out_f = outlet_new(&x->x_obj, &s_float);
    x->x_out_r = outlet_new(&x->x_obj, &s_float);
    return x;
}

void snapshot_tilde_tilde_bang(t_snapshot_tilde_tilde *x) {
    const t_float f = x->x_f, r = x->x_r;
    outlet_float(x->x_out_r, r);
    outlet_float(x->x_out_f, f);
}

// The pair sent by the next bang: float part and residual, 0 when missing or
// not a number.
void snapshot_tilde_tilde_set(t_snapshot_tilde_tilde *x, t_symbol *, int argc, t_atom *argv) {
    x->x_f = qor_dp_float_arg(argc, argv, 0);
    x->x_r = qor_dp_float_arg(argc, argv, 1);
}

t_int *snapshot_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_snapshot_tilde_tilde *>(w[1]);
    const auto p = qor::snapshot_take(reinterpret_cast<const t_sample *>(w[2]),
                                              reinterpret_cast<const t_sample *>(w[3]),
                                              static_cast<int>(w[4]));
    x->x_f = p.f;
    x->x_r = p.r;
    return w + 5;
}

void snapshot_tilde_tilde_dsp(t_snapshot_tilde_tilde *x, t_signal **sp) {
    dsp_add(snapshot_tilde_tilde_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void snapshot_tilde_tilde_setup(void) {
    snapshot_tilde_tilde_class = class_new(
        gensym("snapshot~~"), reinterpret_cast<t_newmethod>(snapshot_tilde_tilde_new), nullptr,
        sizeof(t_snapshot_tilde_tilde), CLASS_DEFAULT, A_NULL);
    class_domainsignalin(snapshot_tilde_tilde_class,
                         static_cast<int>(offsetof(t_snapshot_tilde_tilde, inlet_float)));
    class_addbang(snapshot_tilde_tilde_class,
                  reinterpret_cast<t_method>(snapshot_tilde_tilde_bang));
    class_addmethod(snapshot_tilde_tilde_class,
                    reinterpret_cast<t_method>(snapshot_tilde_tilde_set), gensym("set"), A_GIMME,
                    A_NULL);
    class_addmethod(snapshot_tilde_tilde_class,
                    reinterpret_cast<t_method>(snapshot_tilde_tilde_dsp), gensym("dsp"), A_CANT,
                    A_NULL);
}
