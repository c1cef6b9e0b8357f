// max__ and min__: two dp operands on four inlets, laid out like the
// arithmetic objects; the larger (or smaller) operand is sent as it is
// stored, residual first.
#include "../core/qor_dp.h"
#include "minmax.h"

namespace {

struct t_minmax_dp {
    t_object x_obj;
    t_float x_f1;  // left float part
    t_float x_r1;  // left residual
    t_float x_f2;  // right float part
    t_float x_r2;  // right residual
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

template <class Sel>
struct minmax_dp {
    static t_class *cls;

    static void *make(t_symbol *, int argc, t_atom *argv) {
        auto *x = reinterpret_cast<t_minmax_dp *>(pd_new(cls));
        x->x_f2 = qor_dp_float_arg(argc, argv, 0);
        x->x_r2 = qor_dp_float_arg(argc, argv, 1);
        floatinlet_new(&x->x_obj, &x->x_r1);
        floatinlet_new(&x->x_obj, &x->x_f2);
        floatinlet_new(&x->x_obj, &x->x_r2);
        x->x_out_f = outlet_new(&x->x_obj, &s_float);
        x->x_out_r = outlet_new(&x->x_obj, &s_float);
        return x;
    }

    static void bang(t_minmax_dp *x) {
        const qor::dp_pair won =
            qor::select_pair<Sel>({x->x_f1, x->x_r1}, {x->x_f2, x->x_r2});
        outlet_float(x->x_out_r, won.r);
        outlet_float(x->x_out_f, won.f);
    }

    static void set_float(t_minmax_dp *x, t_float f) {
        x->x_f1 = f;
        bang(x);
    }

    static void setup(const char *name, const char *alias) {
        cls = class_new(gensym(name), (t_newmethod)make, nullptr, sizeof(t_minmax_dp),
                        CLASS_DEFAULT, A_GIMME, A_NULL);
        class_addcreator((t_newmethod)make, gensym(alias), A_GIMME, A_NULL);
        class_sethelpsymbol(cls, gensym("max__"));  // one help patch for both
        class_addbang(cls, (t_method)bang);
        class_doaddfloat(cls, (t_method)set_float);
    }
};

template <class Sel>
t_class *minmax_dp<Sel>::cls;

}  // namespace

void max_dp_setup(void) { minmax_dp<qor::max_sel>::setup("max__", "max''"); }
void min_dp_setup(void) { minmax_dp<qor::min_sel>::setup("min__", "min''"); }
