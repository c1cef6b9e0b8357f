// add__, sub__, mul__, div__: two dp operands on four inlets, the result sent
// as its canonical split (residual first). One template serves the family.
#include "../core/qor_dp.h"
#include "arithmetic.h"

namespace {

struct t_binop_dp {
    t_object x_obj;
    t_float x_f1;  // left float part
    t_float x_r1;  // left residual
    t_float x_f2;  // right float part
    t_float x_r2;  // right residual
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

template <class Op>
struct binop_dp {
    static t_class *cls;

    static void *make(t_symbol *, int argc, t_atom *argv) {
        auto *x = reinterpret_cast<t_binop_dp *>(pd_new(cls));
        x->x_f2 = qor_dp_float_arg(argc, argv, 0);
        x->x_r2 = qor_dp_float_arg(argc, argv, 1);
        floatinlet_new(&x->x_obj, &x->x_r1);
        floatinlet_new(&x->x_obj, &x->x_f2);
        floatinlet_new(&x->x_obj, &x->x_r2);
        x->x_out_f = outlet_new(&x->x_obj, &s_float);
        x->x_out_r = outlet_new(&x->x_obj, &s_float);
        return x;
    }

    static void bang(t_binop_dp *x) {
        const double a = qor_dp_calc_sum(x->x_f1, x->x_r1);
        const double b = qor_dp_calc_sum(x->x_f2, x->x_r2);
        qor_dp_outlet_pair(x->x_out_f, x->x_out_r, Op::apply(a, b));
    }

    static void set_float(t_binop_dp *x, t_float f) {
        x->x_f1 = f;
        bang(x);
    }

    static void setup(const char *name, const char *op_alias, const char *quote_alias) {
        cls = class_new(gensym(name), (t_newmethod)make, nullptr, sizeof(t_binop_dp),
                        CLASS_DEFAULT, A_GIMME, A_NULL);
        class_addcreator((t_newmethod)make, gensym(op_alias), A_GIMME, A_NULL);
        class_addcreator((t_newmethod)make, gensym(quote_alias), A_GIMME, A_NULL);
        class_addbang(cls, (t_method)bang);
        class_doaddfloat(cls, (t_method)set_float);
        // One help patch serves the four operators and their aliases.
        class_sethelpsymbol(cls, gensym("arithmetic__"));
    }
};

template <class Op>
t_class *binop_dp<Op>::cls;

}  // namespace

void add___setup(void) { binop_dp<qor::add_op>::setup("add__", "+__", "+''"); }
void sub___setup(void) { binop_dp<qor::sub_op>::setup("sub__", "-__", "-''"); }
void mul___setup(void) { binop_dp<qor::mul_op>::setup("mul__", "*__", "*''"); }
void div___setup(void) { binop_dp<qor::div_op>::setup("div__", "/__", "/''"); }
