// tabwrite~~: records a signal into a named array, block by block, from a
// start element (a dp pair) to the end of the array, then requests one
// redraw. The array is looked up at "set" and at every "dsp"; the recording
// plan of each block lives in table_kernels.h.
#include "../core/qor_dp.h"
#include "lookup.h"
#include "table_kernels.h"

namespace {

struct t_tabwrite_tilde_tilde {
    t_object x_obj;
    int write_position;  // next element to record; qor::tabwrite_idle when idle
    int point_count;
    t_word *words;  // borrowed from the array; null while no array is found
    t_symbol *array_name;
    t_float inlet_float;  // recorded while no signal is connected
};

t_class *tabwrite_tilde_tilde_class;

const qor::table_texts tabwrite_tilde_tilde_texts = {"tabwrite~~: %s: no such array",
                                                     "%s: bad template for tabwrite~~"};

void tabwrite_tilde_tilde_set(t_tabwrite_tilde_tilde *x, t_symbol *name) {
    x->array_name = name;
    qor::table_attach(x, name, tabwrite_tilde_tilde_texts, &x->point_count, &x->words);
}

void tabwrite_tilde_tilde_redraw(t_tabwrite_tilde_tilde *x) {
    if (auto *array = reinterpret_cast<t_garray *>(pd_findbyclass(x->array_name, garray_class)))
        garray_redraw(array);
    else
        bug("tabwrite~~_redraw");
}

void *tabwrite_tilde_tilde_new(t_symbol *name) {
    auto *x = qor_dp_new_object<t_tabwrite_tilde_tilde>(tabwrite_tilde_tilde_class);
    if (!x) return nullptr;
    x->write_position = qor::tabwrite_idle;
    x->array_name = name;
    x->words = nullptr;
    x->point_count = 0;
    x->inlet_float = 0;
    return x;
}

t_int *tabwrite_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_tabwrite_tilde_tilde *>(w[1]);
    const auto *in = reinterpret_cast<const t_sample *>(w[2]);
    const int n = static_cast<int>(w[3]);
    if (x->words) {
        const int p = x->write_position;
        const qor::tabwrite_plan plan = qor::tabwrite_block_plan(p, x->point_count, n);
        qor::tabwrite_copy(in, x->words, p, plan.copy);
        if (plan.finished) tabwrite_tilde_tilde_redraw(x);
        x->write_position = plan.next;
    }
    return w + 4;
}

void tabwrite_tilde_tilde_dsp(t_tabwrite_tilde_tilde *x, t_signal **sp) {
    tabwrite_tilde_tilde_set(x, x->array_name);
    dsp_add(tabwrite_tilde_tilde_perform, 3, x, sp[0]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

void tabwrite_tilde_tilde_bang(t_tabwrite_tilde_tilde *x) { x->write_position = 0; }

// "start f r": record from element f + r (0 when negative or absent).
void tabwrite_tilde_tilde_start(t_tabwrite_tilde_tilde *x, t_symbol *, int argc, t_atom *argv) {
    const t_float f = qor_dp_float_arg(argc, argv, 0);
    const t_float r = qor_dp_float_arg(argc, argv, 1);
    x->write_position = qor::tabwrite_start(f, r);
}

void tabwrite_tilde_tilde_stop(t_tabwrite_tilde_tilde *x) {
    if (x->write_position == qor::tabwrite_idle) return;
    tabwrite_tilde_tilde_redraw(x);
    x->write_position = qor::tabwrite_idle;
}

}  // namespace

void tabwrite_tilde_tilde_setup(void) {
    tabwrite_tilde_tilde_class =
        class_new(gensym("tabwrite~~"), (t_newmethod)tabwrite_tilde_tilde_new, nullptr,
                  sizeof(t_tabwrite_tilde_tilde), CLASS_DEFAULT, A_DEFSYM, A_NULL);
    CLASS_MAINSIGNALIN(tabwrite_tilde_tilde_class, t_tabwrite_tilde_tilde, inlet_float);
    class_addmethod(tabwrite_tilde_tilde_class, (t_method)tabwrite_tilde_tilde_dsp,
                    gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(tabwrite_tilde_tilde_class, (t_method)tabwrite_tilde_tilde_set,
                    gensym("set"), A_SYMBOL, A_NULL);
    class_addmethod(tabwrite_tilde_tilde_class, (t_method)tabwrite_tilde_tilde_start,
                    gensym("start"), A_GIMME, A_NULL);
    class_addmethod(tabwrite_tilde_tilde_class, (t_method)tabwrite_tilde_tilde_stop,
                    gensym("stop"), A_NULL);
    class_addbang(tabwrite_tilde_tilde_class, (t_method)tabwrite_tilde_tilde_bang);
}
