// tabosc4~~: a wavetable oscillator whose phase is a double (the phase of
// phasor~~), read from a named array of N + 3 points through the four-point
// rule of tabread4~~ at index 1 + N * phase, output as a dp pair of signals.
// The frequency is one ordinary signal; "ft1" (the right inlet) sets the
// phase, "set" the array, which is looked up at "set" and at every "dsp".
// The block rule lives in tabosc4.h.
#include "../core/phase_object.h"
#include "lookup.h"
#include "tabosc4.h"

namespace {

struct t_tabosc4_tilde_tilde {
    qor::phase_object base;
    int point_count;
    t_word *words;  // borrowed from the array; null while no array is found
    t_symbol *array_name;
};

t_class *tabosc4_tilde_tilde_class;

const qor::table_texts tabosc4_tilde_tilde_texts = {"tabosc4~~: %s: no such array",
                                                    "%s: bad template for tabosc4~~"};

void tabosc4_tilde_tilde_set(t_tabosc4_tilde_tilde *x, t_symbol *name) {
    x->array_name = name;
    qor::table_attach(x, name, tabosc4_tilde_tilde_texts, &x->point_count, &x->words);
}

void *tabosc4_tilde_tilde_new(t_symbol *name) {
    auto *x = qor::phase_object_new<t_tabosc4_tilde_tilde>(tabosc4_tilde_tilde_class, 0);
    if (!x) return nullptr;
    x->array_name = name;
    x->point_count = 0;
    x->words = nullptr;
    return x;
}

t_int *tabosc4_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_tabosc4_tilde_tilde *>(w[1]);
    x->base.phase = qor::tabosc4_fast(reinterpret_cast<const t_sample *>(w[2]),
                                      reinterpret_cast<t_sample *>(w[3]),
                                      reinterpret_cast<t_sample *>(w[4]), static_cast<int>(w[5]),
                                      x->base.phase, x->base.conv, x->words, x->point_count);
    return w + 6;
}

void tabosc4_tilde_tilde_dsp(t_tabosc4_tilde_tilde *x, t_signal **sp) {
    qor::phase_object_dsp(&x->base, sp);
    tabosc4_tilde_tilde_set(x, x->array_name);
    dsp_add(tabosc4_tilde_tilde_perform, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void tabosc4_tilde_tilde_setup(void) {
    tabosc4_tilde_tilde_class = qor::phase_class_new<t_tabosc4_tilde_tilde>(
        "tabosc4~~", reinterpret_cast<t_newmethod>(tabosc4_tilde_tilde_new), A_DEFSYM);
    class_addmethod(tabosc4_tilde_tilde_class, reinterpret_cast<t_method>(tabosc4_tilde_tilde_dsp),
                    gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(tabosc4_tilde_tilde_class, reinterpret_cast<t_method>(tabosc4_tilde_tilde_set),
                    gensym("set"), A_SYMBOL, A_NULL);
}
