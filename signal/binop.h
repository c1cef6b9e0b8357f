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
#include <utility>

#include "../core/qor_dp.h"
#include "binop_simd.h"

namespace {

// The kernel set each family runs on the host's samples (float in Pd, double
// in Pd64, whose split is the result and a zero residual), the vector paths in
// front of the plain loops.
template <class Op>
using host_arith = qor::sig::fast_arith<Op, t_sample>;
template <class Op>
using host_selection = qor::sig::fast_selection<Op, t_sample>;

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
    t_float v;
    if (argc == 1) return qor_dp_atom_number(&argv[0], &v);
    return argc >= 2 && qor_dp_atom_number(&argv[0], &v) && qor_dp_atom_number(&argv[1], &v);
}

template <class Kernels, t_class **SignalClass, t_class **ScalarClass>
struct sig_binop {
    // The perform routines, one per kernel: the kernel is called directly.
    template <qor::sig::vv_kernel_of<t_sample> K>
    static t_int *perform(t_int *w) {
        auto *x = reinterpret_cast<t_sig_binop *>(w[1]);
        K(x->in_left_float, x->in_left_residual, x->in_right_float, x->in_right_residual,
          x->out_float, x->out_residual, static_cast<int>(w[2]));
        return w + 3;
    }

    template <qor::sig::vs_kernel_of<t_sample> K>
    static t_int *scalar_perform(t_int *w) {
        auto *x = reinterpret_cast<t_sig_binop_scalar *>(w[1]);
        K(x->in_left_float, x->in_left_residual, x->right_float, x->right_residual, x->out_float,
          x->out_residual, static_cast<int>(w[2]));
        return w + 3;
    }

    // The perform routine of every path, for the kernels of Paths.
    template <class Paths, std::size_t... P>
    static constexpr qor::simd::path_table<t_perfroutine> performs(std::index_sequence<P...>) {
        return {perform<Paths::vv.at(static_cast<qor::simd::path>(P))>...};
    }
    template <class Paths, std::size_t... P>
    static constexpr qor::simd::path_table<t_perfroutine> scalar_performs(std::index_sequence<P...>) {
        return {scalar_perform<Paths::vs.at(static_cast<qor::simd::path>(P))>...};
    }
    using all_paths = std::make_index_sequence<qor::simd::path_count>;
    static constexpr qor::simd::path_table<t_perfroutine> performs_plain =
        performs<typename Kernels::paths>(all_paths{});
    static constexpr qor::simd::path_table<t_perfroutine> performs8 =
        performs<typename Kernels::paths8>(all_paths{});
    static constexpr qor::simd::path_table<t_perfroutine> scalar_performs_plain =
        scalar_performs<typename Kernels::paths>(all_paths{});
    static constexpr qor::simd::path_table<t_perfroutine> scalar_performs8 =
        scalar_performs<typename Kernels::paths8>(all_paths{});

    // The kernel is chosen here, once per DSP chain: the vector path when the
    // buffers allow a vector step (they stay the same until the chain is
    // rebuilt), and for the plain loops the unrolled twin at every block size
    // that is a multiple of 8 (0 included), where the family has one.
    static void dsp(t_sig_binop *x, t_signal **sp) {
        x->in_left_float = sp[0]->s_vec;
        x->in_left_residual = sp[1]->s_vec;
        x->in_right_float = sp[2]->s_vec;
        x->in_right_residual = sp[3]->s_vec;
        x->out_float = sp[4]->s_vec;
        x->out_residual = sp[5]->s_vec;
        const int n = sp[0]->s_n;
        const qor::simd::path p =
            qor::sig::path_for(x->in_left_float, x->in_left_residual, x->in_right_float,
                               x->in_right_residual, x->out_float, x->out_residual, n);
        const auto &table = (Kernels::unrolled && n % 8 == 0) ? performs8 : performs_plain;
        dsp_add(table.at(p), 2, x, static_cast<t_int>(n));
    }

    static void scalar_dsp(t_sig_binop_scalar *x, t_signal **sp) {
        x->in_left_float = sp[0]->s_vec;
        x->in_left_residual = sp[1]->s_vec;
        x->out_float = sp[2]->s_vec;
        x->out_residual = sp[3]->s_vec;
        const int n = sp[0]->s_n;
        const qor::simd::path p = qor::sig::path_for(x->in_left_float, x->in_left_residual,
                                                     x->out_float, x->out_residual, n);
        const auto &table = (Kernels::unrolled && n % 8 == 0) ? scalar_performs8
                                                              : scalar_performs_plain;
        dsp_add(table.at(p), 2, x, static_cast<t_int>(n));
    }

    static void signal_inlet(t_object *o) { inlet_new(o, &o->ob_pd, &s_signal, &s_signal); }

    static void *make(t_symbol *, int argc, t_atom *argv) {
        if (sig_binop_is_scalar(argc, argv)) {
            auto *x = qor_dp_new_object<t_sig_binop_scalar>(*ScalarClass);
            if (!x) return nullptr;
            signal_inlet(&x->x_obj);
            floatinlet_new(&x->x_obj, &x->right_float);
            floatinlet_new(&x->x_obj, &x->right_residual);
            // Stored as given: the pair is not re-split.
            x->right_float = qor_dp_float_arg(argc, argv, 0);
            x->right_residual = qor_dp_float_arg(argc, argv, 1);
            outlet_new(&x->x_obj, &s_signal);
            outlet_new(&x->x_obj, &s_signal);
            x->inlet_float = 0;
            return x;
        }
        auto *x = qor_dp_new_object<t_sig_binop>(*SignalClass);
        if (!x) return nullptr;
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
        qor_dp_save_exactly(c);

        c = class_new(gensym(name), nullptr, nullptr, sizeof(t_sig_binop_scalar), CLASS_DEFAULT,
                      A_NULL);
        *ScalarClass = c;
        qor_dp_save_exactly(c);
        class_domainsignalin(c, static_cast<int>(offsetof(t_sig_binop_scalar, inlet_float)));
        class_addmethod(c, reinterpret_cast<t_method>(scalar_dsp), gensym("dsp"), A_CANT, A_NULL);
        class_sethelpsymbol(c, gensym("arithmetic~~"));
    }
};

}  // namespace
