// tabread__ (alias tabread''): sends the element of a named array at a dp
// index. The array is looked up afresh at every float, nothing is kept.
#include "../core/qor_dp.h"
#include "lookup.h"
#include "table_kernels.h"

namespace {

struct t_tabread_dp {
    t_object x_obj;
    t_symbol *array_name;
    t_float index_residual;  // written straight in by the right inlet
};

t_class *tabread_dp_class;

const qor::table_texts tabread_dp_texts = {"tabread__: %s: no such array",
                                           "%s: bad template for tabread__"};

void *tabread_dp_new(t_symbol *name) {
    auto *x = qor_dp_new_object<t_tabread_dp>(tabread_dp_class);
    if (!x) return nullptr;
    x->array_name = name;
    floatinlet_new(&x->x_obj, &x->index_residual);
    outlet_new(&x->x_obj, &s_float);
    return x;
}

void tabread_dp_free(t_tabread_dp *) {}

// The float is the index's float part. A failed lookup sends nothing; an
// array of no points sends 0.
void tabread_dp_float(t_tabread_dp *x, t_float f) {
    int count = 0;
    t_word *words = nullptr;
    if (!qor::table_lookup(x, x->array_name, tabread_dp_texts, &count, &words)) return;
    if (count < 1) {
        outlet_float(x->x_obj.ob_outlet, 0);
        return;
    }
    const double index = qor_dp_calc_sum(f, x->index_residual);
    outlet_float(x->x_obj.ob_outlet, words[qor::table_index(index, count)].w_float);
}

void tabread_dp_set(t_tabread_dp *x, t_symbol *name) { x->array_name = name; }

}  // namespace

void tabread_dp_setup(void) {
    tabread_dp_class = class_new(gensym("tabread__"), (t_newmethod)tabread_dp_new,
                                 (t_method)tabread_dp_free, sizeof(t_tabread_dp), CLASS_DEFAULT,
                                 A_DEFSYM, A_NULL);
    class_addcreator((t_newmethod)tabread_dp_new, gensym("tabread''"), A_DEFSYM, A_NULL);
    class_doaddfloat(tabread_dp_class, (t_method)tabread_dp_float);
    class_addmethod(tabread_dp_class, (t_method)tabread_dp_set, gensym("set"), A_SYMBOL, A_NULL);
}
