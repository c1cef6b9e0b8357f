// tabread4~~: four-point interpolation of a named array once per sample at a
// dp index given as a pair of signals. The index is truncated to 64 bits, so
// indices from 2^31 up read the end of the array. The array is looked up at
// "set" and at every "dsp"; the block rule lives in table_kernels.h, its
// vector paths in table_simd.h.
#include "../core/qor_dp.h"
#include "lookup.h"
#include "table_simd.h"

namespace {

struct t_tabread4_tilde_tilde {
    t_object x_obj;
    int point_count;
    t_word *words;  // borrowed from the array; null while no array is found
    t_symbol *array_name;
    t_float inlet_float;  // index float part while no signal is connected
};

t_class *tabread4_tilde_tilde_class;

const qor::table_texts tabread4_tilde_tilde_texts = {"tabread4~~: %s: no such array",
                                                     "%s: bad template for tabread4~~"};

void tabread4_tilde_tilde_set(t_tabread4_tilde_tilde *x, t_symbol *name) {
    x->array_name = name;
    qor::table_attach(x, name, tabread4_tilde_tilde_texts, &x->point_count, &x->words);
}

void *tabread4_tilde_tilde_new(t_symbol *name) {
    auto *x = reinterpret_cast<t_tabread4_tilde_tilde *>(pd_new(tabread4_tilde_tilde_class));
    x->array_name = name;
    x->point_count = 0;
    x->words = nullptr;
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    x->inlet_float = 0;
    return x;
}

void tabread4_tilde_tilde_free(t_tabread4_tilde_tilde *) {}

t_int *tabread4_tilde_tilde_perform(t_int *w) {
    const auto *x = reinterpret_cast<t_tabread4_tilde_tilde *>(w[1]);
    qor::tab::tabread4_block_fast(reinterpret_cast<const t_sample *>(w[2]),
                                  reinterpret_cast<const t_sample *>(w[3]),
                                  reinterpret_cast<t_sample *>(w[4]), static_cast<int>(w[5]),
                                  x->words, x->point_count);
    return w + 6;
}

void tabread4_tilde_tilde_dsp(t_tabread4_tilde_tilde *x, t_signal **sp) {
    tabread4_tilde_tilde_set(x, x->array_name);
    dsp_add(tabread4_tilde_tilde_perform, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void tabread4_tilde_tilde_setup(void) {
    tabread4_tilde_tilde_class =
        class_new(gensym("tabread4~~"), (t_newmethod)tabread4_tilde_tilde_new,
                  (t_method)tabread4_tilde_tilde_free, sizeof(t_tabread4_tilde_tilde),
                  CLASS_DEFAULT, A_DEFSYM, A_NULL);
    CLASS_MAINSIGNALIN(tabread4_tilde_tilde_class, t_tabread4_tilde_tilde, inlet_float);
    class_addmethod(tabread4_tilde_tilde_class, (t_method)tabread4_tilde_tilde_dsp,
                    gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(tabread4_tilde_tilde_class, (t_method)tabread4_tilde_tilde_set,
                    gensym("set"), A_SYMBOL, A_NULL);
}
