// random__: an integer from 0 to range - 1 as a dp pair. Each object runs
// its own generator; the library-wide seed generator gives every new object
// a different starting state.
#include "../core/qor_dp.h"
#include "random.h"

namespace {

struct t_random_dp {
    t_object x_obj;
    t_float x_range_f;  // range float part
    t_float x_range_r;  // range residual
    uint32_t x_state;
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

t_class *random_dp_class;

// Shared by every random__ object; advanced once per object created.
uint32_t random_dp_seed = qor::random_seed_start;

void *random_dp_new(t_symbol *, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_random_dp>(random_dp_class);
    if (!x) return nullptr;
    x->x_range_f = qor_dp_float_arg(argc, argv, 0);
    x->x_range_r = qor_dp_float_arg(argc, argv, 1);
    random_dp_seed = qor::random_next_seed(random_dp_seed);
    x->x_state = qor::random_initial_state(random_dp_seed);
    floatinlet_new(&x->x_obj, &x->x_range_f);
    floatinlet_new(&x->x_obj, &x->x_range_r);
    x->x_out_f = outlet_new(&x->x_obj, &s_float);
    x->x_out_r = outlet_new(&x->x_obj, &s_float);
    return x;
}

void random_dp_bang(t_random_dp *x) {
    const int32_t range = qor::random_range(qor_dp_calc_sum(x->x_range_f, x->x_range_r));
    x->x_state = qor::random_step(x->x_state);
    qor_dp_outlet_pair(x->x_out_f, x->x_out_r, qor::random_value(x->x_state, range));
}

void random_dp_seed_message(t_random_dp *x, t_symbol *, int argc, t_atom *argv) {
    x->x_state = qor::random_seed_state(
        qor_dp_calc_sum(qor_dp_float_arg(argc, argv, 0), qor_dp_float_arg(argc, argv, 1)));
}

}  // namespace

void random_dp_setup(void) {
    random_dp_class = class_new(gensym("random__"), (t_newmethod)random_dp_new, nullptr,
                                sizeof(t_random_dp), CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addcreator((t_newmethod)random_dp_new, gensym("random''"), A_GIMME, A_NULL);
    qor_dp_save_exactly(random_dp_class);
    class_addbang(random_dp_class, (t_method)random_dp_bang);
    class_addmethod(random_dp_class, (t_method)random_dp_seed_message, gensym("seed"), A_GIMME,
                    A_NULL);
}
