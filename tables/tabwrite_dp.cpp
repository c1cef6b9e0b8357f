// tabwrite__ (alias tabwrite''): stores a float into a named array at a dp
// index set on the middle and right inlets, and requests one redraw per
// value written. The array is looked up afresh at every float.
#include "../core/qor_dp.h"
#include "lookup.h"
#include "table_kernels.h"

namespace {

struct t_tabwrite_dp {
    t_object x_obj;
    t_symbol *array_name;
    t_float index_float_part;  // middle inlet
    t_float index_residual;    // right inlet
};

t_class *tabwrite_dp_class;

const qor::table_texts tabwrite_dp_texts = {"tabwrite__: %s: no such array",
                                            "%s: bad template for tabwrite__"};

void *tabwrite_dp_new(t_symbol *name) {
    auto *x = qor_dp_new_object<t_tabwrite_dp>(tabwrite_dp_class);
    if (!x) return nullptr;
    x->array_name = name;
    floatinlet_new(&x->x_obj, &x->index_float_part);
    floatinlet_new(&x->x_obj, &x->index_residual);
    return x;
}

// The float is the value, stored unchanged. A failed lookup or an array of
// no points writes nothing and requests no redraw.
void tabwrite_dp_float(t_tabwrite_dp *x, t_float value) {
    int count = 0;
    t_word *words = nullptr;
    t_garray *array = qor::table_lookup(x, x->array_name, tabwrite_dp_texts, &count, &words);
    if (!array || count < 1) return;
    const double index = qor_dp_calc_sum(x->index_float_part, x->index_residual);
    words[qor::table_index(index, count)].w_float = value;
    garray_redraw(array);
}

void tabwrite_dp_set(t_tabwrite_dp *x, t_symbol *name) { x->array_name = name; }

}  // namespace

void tabwrite_dp_setup(void) {
    tabwrite_dp_class = class_new(gensym("tabwrite__"), (t_newmethod)tabwrite_dp_new, nullptr,
                                  sizeof(t_tabwrite_dp), CLASS_DEFAULT, A_DEFSYM, A_NULL);
    class_addcreator((t_newmethod)tabwrite_dp_new, gensym("tabwrite''"), A_DEFSYM, A_NULL);
    class_doaddfloat(tabwrite_dp_class, (t_method)tabwrite_dp_float);
    class_addmethod(tabwrite_dp_class, (t_method)tabwrite_dp_set, gensym("set"), A_SYMBOL,
                    A_NULL);
}
