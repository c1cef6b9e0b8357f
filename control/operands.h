// Host glue shared by the message objects that take two dp operands on four
// inlets (add__ sub__ mul__ div__, max__ min__, the comparisons eq__ ... le__,
// mod__ intdiv__): the record, the creation (right operand from the first two
// float arguments, three passive float inlets, the float-part outlet and,
// for a pair result, the residual outlet), and the registration of a class
// with its aliases. Each family supplies its bang, which sends the result;
// dp_computed and dp_compared are the bangs of the families that compute a
// new double or a truth value. Every function here is file-local to the
// source file that includes it.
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
    t_outlet *x_out_r;  // null when the result is a single float
};

inline double dp_left(const t_dp_operands *x) { return qor_dp_calc_sum(x->x_f1, x->x_r1); }
inline double dp_right(const t_dp_operands *x) { return qor_dp_calc_sum(x->x_f2, x->x_r2); }

// Family: a type with `static void bang(t_dp_operands *)`; one class per
// instantiation. Outlets: 2 for a dp pair result, 1 for a single float.
template <class Family, int Outlets = 2>
struct dp_operands_class {
    static_assert(Outlets == 1 || Outlets == 2, "a float or a dp pair");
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
        if constexpr (Outlets == 2) x->x_out_r = outlet_new(&x->x_obj, &s_float);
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
        qor_dp_save_exactly(cls);
    }
};

template <class Family, int Outlets>
t_class *dp_operands_class<Family, Outlets>::cls;

// The result Op::apply(left, right), a new double, sent as its canonical
// split (residual first).
template <class Op>
struct dp_computed {
    static void bang(t_dp_operands *x) {
        qor_dp_outlet_pair(x->x_out_f, x->x_out_r, Op::apply(dp_left(x), dp_right(x)));
    }
    static void setup(const char *name, std::initializer_list<const char *> aliases,
                      const char *help) {
        dp_operands_class<dp_computed>::setup(name, aliases, help);
    }
};

// The truth of Cmp::test(left, right), sent as 1 or 0 on the one outlet.
template <class Cmp>
struct dp_compared {
    static void bang(t_dp_operands *x) {
        outlet_float(x->x_out_f, Cmp::test(dp_left(x), dp_right(x)) ? 1 : 0);
    }
    static void setup(const char *name, std::initializer_list<const char *> aliases,
                      const char *help) {
        dp_operands_class<dp_compared, 1>::setup(name, aliases, help);
    }
};

}  // namespace
