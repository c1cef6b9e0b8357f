// int__, abs__, wrap__: one dp operand on two inlets (float part, active;
// residual, passive), the result of the rule in core/ops.h sent as its
// canonical split, residual first. The creation arguments give the operand
// a bang computes with before any float arrives. One help patch serves the
// three.
#include "../core/ops.h"
#include "../core/qor_dp.h"

namespace {

struct t_dp_unary {
    t_object x_obj;
    t_float x_f;  // float part of the operand
    t_float x_r;  // residual of the operand
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

// One class per rule.
template <class Op>
struct dp_unary_class {
    static t_class *cls;

    static void *make(t_symbol *, int argc, t_atom *argv) {
        auto *x = qor_dp_new_object<t_dp_unary>(cls);
        if (!x) return nullptr;
        x->x_f = qor_dp_float_arg(argc, argv, 0);
        x->x_r = qor_dp_float_arg(argc, argv, 1);
        floatinlet_new(&x->x_obj, &x->x_r);
        x->x_out_f = outlet_new(&x->x_obj, &s_float);
        x->x_out_r = outlet_new(&x->x_obj, &s_float);
        return x;
    }

    static void bang(t_dp_unary *x) {
        qor_dp_outlet_pair(x->x_out_f, x->x_out_r, Op::apply(qor_dp_calc_sum(x->x_f, x->x_r)));
    }

    // The float part replaces the stored one (the residual keeps what inlet 2
    // stored), then the result is sent as bang sends it.
    static void set_float(t_dp_unary *x, t_float f) {
        x->x_f = f;
        bang(x);
    }

    static void setup(const char *name, const char *alias) {
        cls = class_new(gensym(name), (t_newmethod)make, nullptr, sizeof(t_dp_unary),
                        CLASS_DEFAULT, A_GIMME, A_NULL);
        class_addcreator((t_newmethod)make, gensym(alias), A_GIMME, A_NULL);
        class_addbang(cls, (t_method)bang);
        class_doaddfloat(cls, (t_method)set_float);
        class_sethelpsymbol(cls, gensym("int__"));
        qor_dp_save_exactly(cls);
    }
};

template <class Op>
t_class *dp_unary_class<Op>::cls;

}  // namespace

void int_dp_setup(void) { dp_unary_class<qor::int_part>::setup("int__", "int''"); }
void abs_dp_setup(void) { dp_unary_class<qor::magnitude>::setup("abs__", "abs''"); }
void wrap_dp_setup(void) { dp_unary_class<qor::wrap_unit_interval>::setup("wrap__", "wrap''"); }
