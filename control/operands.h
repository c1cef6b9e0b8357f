// Host glue shared by the message objects that take two dp operands on four
// inlets (add__ sub__ mul__ div__, max__ min__): the record, the creation
// (right operand from the first two float arguments, three passive float
// inlets, float-part and residual outlets), and the registration of a class
// with its aliases. Each family supplies its bang, which sends the result.
// Every function here is file-local to the source file that includes it.
#pragma once

#include <initializer_list>

#include "../core/qor_dp.h"

namespace {

struct t_dp_operands {
    t_object x_obj;
    t_float x_f1;  // left float part
    t_float x_r1;  // left residual
    t_float x_f2;  // right float part
    t_float x_r2;  // right residual
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

// Family: a type with `static void bang(t_dp_operands *)`; one class per
// instantiation.
template <class Family>
struct dp_operands_class {
    static t_class *cls;

    static void *make(t_symbol *, int argc, t_atom *argv) {
        auto *x = qor_dp_new_object<t_dp_operands>(cls);
        if (!x) return nullptr;
        x->x_f2 = qor_dp_float_arg(argc, argv, 0);
        x->x_r2 = qor_dp_float_arg(argc, argv, 1);
        floatinlet_new(&x->x_obj, &x->x_r1);
        floatinlet_new(&x->x_obj, &x->x_f2);
        floatinlet_new(&x->x_obj, &x->x_r2);
        x->x_out_f = outlet_new(&x->x_obj, &s_float);
        x->x_out_r = outlet_new(&x->x_obj, &s_float);
        return x;
    }

    // A float on the left inlet replaces the left float part (the left
    // residual keeps what inlet 2 stored), then computes as bang does.
    static void set_float(t_dp_operands *x, t_float f) {
        x->x_f1 = f;
        Family::bang(x);
    }

    static void setup(const char *name, std::initializer_list<const char *> aliases,
                      const char *help) {
        cls = class_new(gensym(name), (t_newmethod)make, nullptr, sizeof(t_dp_operands),
                        CLASS_DEFAULT, A_GIMME, A_NULL);
        for (const char *alias : aliases)
            class_addcreator((t_newmethod)make, gensym(alias), A_GIMME, A_NULL);
        class_addbang(cls, (t_method)Family::bang);
        class_doaddfloat(cls, (t_method)set_float);
        class_sethelpsymbol(cls, gensym(help));
    }
};

template <class Family>
t_class *dp_operands_class<Family>::cls;

}  // namespace
