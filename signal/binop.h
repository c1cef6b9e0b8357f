// Host glue shared by the signal operators +~~ -~~ *~~ /~~ max~~ min~~.
//
// Each operator registers two classes under one name: the signal variant
// (four signal inlets: left pair, right pair) and the scalar variant (two
// signal inlets for the left pair, two float inlets that store the right
// pair). One creation function picks the variant from the creation
// arguments. The families differ only in their kernel set (binop_kernels.h,
// with the vector paths of binop_simd.h in front), which this template runs;
// each family's source file instantiates it once, so every function here is
// file-local to that source file.
#pragma once

#include <cstddef>
#include <type_traits>

#include "../core/qor_dp.h"
#include "binop_simd.h"

static_assert(std::is_same<t_sample, float>::value, "the kernels take 32-bit samples");

namespace {

// Record of the signal variant.
struct t_sig_binop {
    t_object x_obj;
    t_float inlet_float;  // constant left float part while inlet 1 is unconnected
    t_sample *in_left_float;
    t_sample *in_left_residual;
    t_sample *in_right_float;
    t_sample *in_right_residual;
    t_sample *out_float;
    t_sample *out_residual;
};

// Record of the scalar variant; inlets 3 and 4 store straight into the
// right pair, which the perform routine reads at the start of each block.
struct t_sig_binop_scalar {
    t_object x_obj;
    t_float inlet_float;
    t_sample *in_left_float;
    t_sample *in_left_residual;
    t_sample *out_float;
    t_sample *out_residual;
    t_float right_float;
    t_float right_residual;
};

// One float argument, or two or more whose first two are floats, give the
// scalar variant; anything else gives the signal variant.
inline bool sig_binop_is_scalar(int argc, const t_atom *argv) {
    if (argc == 1) return argv[0].a_type == A_FLOAT;
    return argc >= 2 && argv[0].a_type == A_FLOAT && argv[1].a_type == A_FLOAT;
}

template <class Kernels, t_class **SignalClass, t_class **ScalarClass>
struct sig_binop {
    static t_int *perform(t_int *w) {
        auto *x = reinterpret_cast<t_sig_binop *>(w[1]);
        const int n = static_cast<int>(w[2]);
        Kernels::vv(x->in_left_float, x->in_left_residual, x->in_right_float,
                    x->in_right_residual, x->out_float, x->out_residual, n);
        return w + 3;
    }

    static t_int *perform8(t_int *w) {
        auto *x = reinterpret_cast<t_sig_binop *>(w[1]);
        const int n = static_cast<int>(w[2]);
        Kernels::vv8(x->in_left_float, x->in_left_residual, x->in_right_float,
                     x->in_right_residual, x->out_float, x->out_residual, n);
        return w + 3;
    }

    static t_int *scalar_perform(t_int *w) {
        auto *x = reinterpret_cast<t_sig_binop_scalar *>(w[1]);
        const int n = static_cast<int>(w[2]);
        Kernels::vs(x->in_left_float, x->in_left_residual, x->right_float, x->right_residual,
                    x->out_float, x->out_residual, n);
        return w + 3;
    }

    static t_int *scalar_perform8(t_int *w) {
        auto *x = reinterpret_cast<t_sig_binop_scalar *>(w[1]);
        const int n = static_cast<int>(w[2]);
        Kernels::vs8(x->in_left_float, x->in_left_residual, x->right_float, x->right_residual,
                     x->out_float, x->out_residual, n);
        return w + 3;
    }

    // The unrolled routine serves every block size that is a multiple of 8
    // (0 included), where the family has one.
    static t_perfroutine choose(t_perfroutine plain, t_perfroutine unrolled, int n) {
        return (Kernels::unrolled && n % 8 == 0) ? unrolled : plain;
    }

    static void dsp(t_sig_binop *x, t_signal **sp) {
        x->in_left_float = sp[0]->s_vec;
        x->in_left_residual = sp[1]->s_vec;
        x->in_right_float = sp[2]->s_vec;
        x->in_right_residual = sp[3]->s_vec;
        x->out_float = sp[4]->s_vec;
        x->out_residual = sp[5]->s_vec;
        const int n = sp[0]->s_n;
        t_perfroutine f;
        if constexpr (Kernels::unrolled) f = choose(perform, perform8, n);
        else f = perform;
        dsp_add(f, 2, x, static_cast<t_int>(n));
    }

    static void scalar_dsp(t_sig_binop_scalar *x, t_signal **sp) {
        x->in_left_float = sp[0]->s_vec;
        x->in_left_residual = sp[1]->s_vec;
        x->out_float = sp[2]->s_vec;
        x->out_residual = sp[3]->s_vec;
        const int n = sp[0]->s_n;
        t_perfroutine f;
        if constexpr (Kernels::unrolled) f = choose(scalar_perform, scalar_perform8, n);
        else f = scalar_perform;
        dsp_add(f, 2, x, static_cast<t_int>(n));
    }

    static void signal_inlet(t_object *o) { inlet_new(o, &o->ob_pd, &s_signal, &s_signal); }

    static void *make(t_symbol *, int argc, t_atom *argv) {
        if (sig_binop_is_scalar(argc, argv)) {
            auto *x = reinterpret_cast<t_sig_binop_scalar *>(pd_new(*ScalarClass));
            signal_inlet(&x->x_obj);
            floatinlet_new(&x->x_obj, &x->right_float);
            floatinlet_new(&x->x_obj, &x->right_residual);
            // Stored as given: the pair is not re-split.
            x->right_float = atom_getfloatarg(0, argc, argv);
            x->right_residual = argc >= 2 ? atom_getfloatarg(1, argc, argv) : 0;
            outlet_new(&x->x_obj, &s_signal);
            outlet_new(&x->x_obj, &s_signal);
            x->inlet_float = 0;
            return x;
        }
        auto *x = reinterpret_cast<t_sig_binop *>(pd_new(*SignalClass));
        signal_inlet(&x->x_obj);
        signal_inlet(&x->x_obj);
        signal_inlet(&x->x_obj);
        outlet_new(&x->x_obj, &s_signal);
        outlet_new(&x->x_obj, &s_signal);
        x->inlet_float = 0;
        return x;
    }

    // Registers the signal variant (with the creation function and the alias,
    // if any), then the scalar variant, both under `name`. All six operators
    // share the help patch arithmetic~~-help.pd ("/~~" cannot name a file).
    static void setup(const char *name, const char *alias) {
        t_class *c = class_new(gensym(name), reinterpret_cast<t_newmethod>(make), nullptr,
                               sizeof(t_sig_binop), CLASS_DEFAULT, A_GIMME, A_NULL);
        *SignalClass = c;
        if (alias) class_addcreator(reinterpret_cast<t_newmethod>(make), gensym(alias), A_GIMME, A_NULL);
        class_domainsignalin(c, static_cast<int>(offsetof(t_sig_binop, inlet_float)));
        class_addmethod(c, reinterpret_cast<t_method>(dsp), gensym("dsp"), A_CANT, A_NULL);
        class_sethelpsymbol(c, gensym("arithmetic~~"));

        c = class_new(gensym(name), nullptr, nullptr, sizeof(t_sig_binop_scalar), CLASS_DEFAULT,
                      A_NULL);
        *ScalarClass = c;
        class_domainsignalin(c, static_cast<int>(offsetof(t_sig_binop_scalar, inlet_float)));
        class_addmethod(c, reinterpret_cast<t_method>(scalar_dsp), gensym("dsp"), A_CANT, A_NULL);
        class_sethelpsymbol(c, gensym("arithmetic~~"));
    }
};

}  // namespace
