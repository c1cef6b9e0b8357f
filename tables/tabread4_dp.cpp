// tabread4__ (alias tabread4''): sends the four-point interpolation of a
// named array at a dp index. The array is looked up afresh at every float.
#include "../core/qor_dp.h"
#include "lookup.h"
#include "table_kernels.h"

namespace {

struct t_tabread4_dp {
    t_object x_obj;
    t_symbol *array_name;
    t_float index_residual;  // written straight in by the right inlet
};

t_class *tabread4_dp_class;

const qor::table_texts tabread4_dp_texts = {"tabread4__: %s: no such array",
                                            "%s: bad template for tabread4__"};

void *tabread4_dp_new(t_symbol *name) {
    auto *x = qor_dp_new_object<t_tabread4_dp>(tabread4_dp_class);
    if (!x) return nullptr;
    x->array_name = name;
    floatinlet_new(&x->x_obj, &x->index_residual);
    outlet_new(&x->x_obj, &s_float);
    return x;
}

void tabread4_dp_free(t_tabread4_dp *) {}

// The float is the index's float part. A failed lookup sends nothing; an
// array too small for the four-point window (0 to 3 points) sends 0.
void tabread4_dp_float(t_tabread4_dp *x, t_float f) {
    int count = 0;
    t_word *words = nullptr;
    if (!qor::table_lookup(x, x->array_name, tabread4_dp_texts, &count, &words)) return;
    if (count < qor::interp4_min_points) {
        outlet_float(x->x_obj.ob_outlet, 0);
        return;
    }
    const double index = qor_dp_calc_sum(f, x->index_residual);
    outlet_float(x->x_obj.ob_outlet, qor::interp4_at(words, qor::window4_i32(index, count)));
}

void tabread4_dp_set(t_tabread4_dp *x, t_symbol *name) { x->array_name = name; }

}  // namespace

void tabread4_dp_setup(void) {
    tabread4_dp_class = class_new(gensym("tabread4__"), (t_newmethod)tabread4_dp_new,
                                  (t_method)tabread4_dp_free, sizeof(t_tabread4_dp),
                                  CLASS_DEFAULT, A_DEFSYM, A_NULL);
    class_addcreator((t_newmethod)tabread4_dp_new, gensym("tabread4''"), A_DEFSYM, A_NULL);
    class_doaddfloat(tabread4_dp_class, (t_method)tabread4_dp_float);
    class_addmethod(tabread4_dp_class, (t_method)tabread4_dp_set, gensym("set"), A_SYMBOL,
                    A_NULL);
}
