// float__ (aliases f__, float'', f''): stores a dp pair and sends it, as
// stored (not split again), residual first. Inlet 1: a float sets the float
// part and sends; bang sends. Inlet 2 stores the residual; inlets 3 and 4
// store the float part and the residual without sending (the cold pair that
// closes a counter loop through [+__ 1]). The creation arguments give the
// initial pair.
#include <initializer_list>

#include "../core/qor_dp.h"

namespace {

struct t_float_dp {
    t_object x_obj;
    t_float x_f;  // stored float part
    t_float x_r;  // stored residual
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

t_class *float_dp_class;

void *float_dp_new(t_symbol *, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_float_dp>(float_dp_class);
    if (!x) return nullptr;
    x->x_f = qor_dp_float_arg(argc, argv, 0);
    x->x_r = qor_dp_float_arg(argc, argv, 1);
    floatinlet_new(&x->x_obj, &x->x_r);
    floatinlet_new(&x->x_obj, &x->x_f);
    floatinlet_new(&x->x_obj, &x->x_r);
    x->x_out_f = outlet_new(&x->x_obj, &s_float);
    x->x_out_r = outlet_new(&x->x_obj, &s_float);
    return x;
}

void float_dp_bang(t_float_dp *x) {
    outlet_float(x->x_out_r, x->x_r);
    outlet_float(x->x_out_f, x->x_f);
}

void float_dp_float(t_float_dp *x, t_float f) {
    x->x_f = f;
    float_dp_bang(x);
}

}  // namespace

void float_dp_setup(void) {
    float_dp_class = class_new(gensym("float__"), (t_newmethod)float_dp_new, nullptr,
                               sizeof(t_float_dp), CLASS_DEFAULT, A_GIMME, A_NULL);
    for (const char *alias : {"f__", "float''", "f''"})
        class_addcreator((t_newmethod)float_dp_new, gensym(alias), A_GIMME, A_NULL);
    class_addbang(float_dp_class, (t_method)float_dp_bang);
    class_doaddfloat(float_dp_class, (t_method)float_dp_float);
    class_sethelpsymbol(float_dp_class, gensym("float__"));
    qor_dp_save_exactly(float_dp_class);
}
