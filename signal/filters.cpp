// The recursive filters with double state: rpole~~ rzero~~ rzero_rev~~
// (raw one-pole and one-zero filters with a coefficient signal pair), lop~~
// (one-pole low-pass, cutoff signal), hip~~ (one-pole one-zero high-pass),
// bp~~ (two-pole band-pass) and biquad~~ (raw biquad). Each takes its input
// as a dp pair of signals on inlets 1 and 2 and gives the result as a dp
// pair of signals; the recursions and coefficients are in filters.h.
#include <cstddef>

#include "../core/qor_dp.h"
#include "filters.h"

namespace {

using qor::filt::biquad_coefs;
using qor::filt::bp_coefs;
using qor::filt::state2;

inline const t_sample *in_vec(t_int w) { return reinterpret_cast<const t_sample *>(w); }
inline t_sample *out_vec(t_int w) { return reinterpret_cast<t_sample *>(w); }

// The recombined pair of atoms i and i + 1, each read as a number (a float or
// a symbol that spells one; 0 for a missing atom or any other).
double pair_arg(int argc, const t_atom *argv, int i) {
    return qor_dp_calc_sum(qor_dp_float_arg(argc, argv, i), qor_dp_float_arg(argc, argv, i + 1));
}

// count values from atoms: as floats, or, when there are at least
// 2 * count atoms, as count pairs (float part, residual).
void values_arg(int argc, const t_atom *argv, double *out, int count) {
    const bool pairs = argc >= 2 * count;
    for (int i = 0; i < count; ++i)
        out[i] = pairs ? pair_arg(argc, argv, 2 * i)
                       : static_cast<double>(qor_dp_float_arg(argc, argv, i));
}

// Inlet 2, the input's residual signal, and the two outlets, float part and
// residual, of every filter.
void residual_inlet(t_object *o) { inlet_new(o, &o->ob_pd, &s_signal, &s_signal); }
void pair_outlets(t_object *o) {
    outlet_new(o, &s_signal);
    outlet_new(o, &s_signal);
}

// Creation arguments 0 .. count - 1 as numbers (missing ones 0); false when
// one is there but is not a number, so that the creation refuses it as Pd
// refuses a symbol for a float argument. A symbol that spells a number is
// that number: the text an exactly saved box holds.
bool number_args(int argc, const t_atom *argv, t_float *out, int count) {
    for (int i = 0; i < count; ++i)
        if (!qor_dp_number_arg(argc, argv, i, &out[i])) return false;
    return true;
}

// A filter class: the left inlet's float (the input's float part while no
// signal is connected), the dsp method and "clear", which zeroes the state;
// creation arguments as a list (numbers, read by number_args or
// values_arg), saved with every digit.
template <class T>
t_class *filter_class(const char *name, t_newmethod make, void (*dsp)(T *, t_signal **),
                      void (*clear)(T *), const char *help) {
    t_class *c = class_new(gensym(name), make, nullptr, sizeof(T), CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(c);
    class_domainsignalin(c, static_cast<int>(offsetof(T, inlet_float)));
    class_addmethod(c, reinterpret_cast<t_method>(dsp), gensym("dsp"), A_CANT, A_NULL);
    class_addmethod(c, reinterpret_cast<t_method>(clear), gensym("clear"), A_NULL);
    class_sethelpsymbol(c, gensym(help));
    return c;
}

// ------------------------------------------------------------ raw filters

struct t_raw_filter {
    t_object x_obj;
    t_float inlet_float;
    double last;
};

// rpole~~, rzero~~ and rzero_rev~~: inlets 3 and 4 are the coefficient pair,
// signals whose constant values while unconnected are the creation
// arguments (or floats sent there).
template <class Op, t_class **Class>
struct raw_filter {
    static t_int *perform(t_int *w) {
        auto *x = reinterpret_cast<t_raw_filter *>(w[1]);
        x->last = qor::filt::raw_run<Op>(in_vec(w[2]), in_vec(w[3]), in_vec(w[4]), in_vec(w[5]),
                                         out_vec(w[6]), out_vec(w[7]), static_cast<int>(w[8]),
                                         x->last);
        return w + 9;
    }

    static void dsp(t_raw_filter *x, t_signal **sp) {
        dsp_add(perform, 8, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec, sp[3]->s_vec,
                sp[4]->s_vec, sp[5]->s_vec, static_cast<t_int>(sp[0]->s_n));
    }

    static void *make(t_symbol *, int argc, t_atom *argv) {
        t_float coef[2];
        if (!number_args(argc, argv, coef, 2)) return nullptr;
        auto *x = qor_dp_new_object<t_raw_filter>(*Class);
        if (!x) return nullptr;
        x->inlet_float = 0;
        x->last = 0;
        residual_inlet(&x->x_obj);
        signalinlet_new(&x->x_obj, coef[0]);
        signalinlet_new(&x->x_obj, coef[1]);
        pair_outlets(&x->x_obj);
        return x;
    }

    // The state (the last output of rpole~~, the last input of the others)
    // as a pair: float part, residual.
    static void set(t_raw_filter *x, t_symbol *, int argc, t_atom *argv) {
        x->last = pair_arg(argc, argv, 0);
    }

    static void clear(t_raw_filter *x) { x->last = 0; }

    static void setup(const char *name) {
        *Class = filter_class<t_raw_filter>(name, reinterpret_cast<t_newmethod>(make), dsp, clear,
                                            "rpole~~");
        class_addmethod(*Class, reinterpret_cast<t_method>(set), gensym("set"), A_GIMME, A_NULL);
    }
};

t_class *rpole_tilde_tilde_class;
t_class *rzero_tilde_tilde_class;
t_class *rzero_rev_tilde_tilde_class;

// ------------------------------------------------------------ lop~~

struct t_lop_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;
    double last;
    double conversion;  // Hz to coefficient at the chain's sample rate
};

t_class *lop_tilde_tilde_class;

void *lop_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    t_float hz;
    if (!number_args(argc, argv, &hz, 1)) return nullptr;
    auto *x = qor_dp_new_object<t_lop_tilde_tilde>(lop_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = 0;
    x->last = 0;
    x->conversion = 0;
    residual_inlet(&x->x_obj);
    signalinlet_new(&x->x_obj, hz);
    pair_outlets(&x->x_obj);
    return x;
}

t_int *lop_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_lop_tilde_tilde *>(w[1]);
    x->last = qor::filt::lop_run(in_vec(w[2]), in_vec(w[3]), in_vec(w[4]), out_vec(w[5]),
                                 out_vec(w[6]), static_cast<int>(w[7]), x->last, x->conversion);
    return w + 8;
}

void lop_tilde_tilde_dsp(t_lop_tilde_tilde *x, t_signal **sp) {
    x->conversion = qor::filt::lop_conversion(sp[0]->s_sr);
    dsp_add(lop_tilde_tilde_perform, 7, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            sp[3]->s_vec, sp[4]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

void lop_tilde_tilde_clear(t_lop_tilde_tilde *x) { x->last = 0; }

// ------------------------------------------------------------ hip~~

struct t_hip_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;
    double last;
    double hz;  // the cutoff as kept (0 and up, or NaN)
    double sr;  // 44100 until the first DSP chain
    double coef;
};

t_class *hip_tilde_tilde_class;

void hip_tilde_tilde_ft1(t_hip_tilde_tilde *x, t_floatarg hz) {
    x->hz = qor::filt::hip_cutoff(hz);
    x->coef = qor::filt::hip_coefficient(x->hz, x->sr);
}

void *hip_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    t_float hz;
    if (!number_args(argc, argv, &hz, 1)) return nullptr;
    auto *x = qor_dp_new_object<t_hip_tilde_tilde>(hip_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = 0;
    x->last = 0;
    x->sr = 44100;
    hip_tilde_tilde_ft1(x, hz);
    residual_inlet(&x->x_obj);
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_float, gensym("ft1"));
    pair_outlets(&x->x_obj);
    return x;
}

t_int *hip_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_hip_tilde_tilde *>(w[1]);
    x->last = qor::filt::hip_run(in_vec(w[2]), in_vec(w[3]), out_vec(w[4]), out_vec(w[5]),
                                 static_cast<int>(w[6]), x->last, x->coef);
    return w + 7;
}

void hip_tilde_tilde_dsp(t_hip_tilde_tilde *x, t_signal **sp) {
    x->sr = sp[0]->s_sr;
    x->coef = qor::filt::hip_coefficient(x->hz, x->sr);
    dsp_add(hip_tilde_tilde_perform, 6, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            sp[3]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

void hip_tilde_tilde_clear(t_hip_tilde_tilde *x) { x->last = 0; }

// ------------------------------------------------------------ bp~~

struct t_bp_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;
    state2 state;
    double freq, q;  // as kept
    double sr;       // 44100 until the first DSP chain
    bp_coefs coefs;
};

t_class *bp_tilde_tilde_class;

void bp_tilde_tilde_coefs(t_bp_tilde_tilde *x, double f, double q) {
    x->freq = qor::filt::bp_frequency(f);
    x->q = qor::filt::bp_q(q);
    x->coefs = qor::filt::bp_coefficients(x->freq, x->q, x->sr);
}

void bp_tilde_tilde_ft1(t_bp_tilde_tilde *x, t_floatarg f) { bp_tilde_tilde_coefs(x, f, x->q); }
void bp_tilde_tilde_ft2(t_bp_tilde_tilde *x, t_floatarg q) {
    bp_tilde_tilde_coefs(x, x->freq, q);
}

void *bp_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    t_float fq[2];
    if (!number_args(argc, argv, fq, 2)) return nullptr;
    auto *x = qor_dp_new_object<t_bp_tilde_tilde>(bp_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = 0;
    x->state = state2{};
    x->sr = 44100;
    bp_tilde_tilde_coefs(x, fq[0], fq[1]);
    residual_inlet(&x->x_obj);
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_float, gensym("ft1"));
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_float, gensym("ft2"));
    pair_outlets(&x->x_obj);
    return x;
}

t_int *bp_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_bp_tilde_tilde *>(w[1]);
    qor::filt::bp_run(in_vec(w[2]), in_vec(w[3]), out_vec(w[4]), out_vec(w[5]),
                      static_cast<int>(w[6]), x->state, x->coefs);
    return w + 7;
}

void bp_tilde_tilde_dsp(t_bp_tilde_tilde *x, t_signal **sp) {
    x->sr = sp[0]->s_sr;
    bp_tilde_tilde_coefs(x, x->freq, x->q);
    dsp_add(bp_tilde_tilde_perform, 6, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            sp[3]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

void bp_tilde_tilde_clear(t_bp_tilde_tilde *x) { x->state = state2{}; }

// ------------------------------------------------------------ biquad~~

struct t_biquad_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;
    state2 state;
    biquad_coefs coefs;
};

t_class *biquad_tilde_tilde_class;

// fb1 fb2 ff1 ff2 ff3 as 5 floats, or (10 atoms or more) as 5 pairs; missing
// atoms and atoms that are not numbers are 0. Unstable feedback silences the filter.
void biquad_tilde_tilde_list(t_biquad_tilde_tilde *x, t_symbol *, int argc, t_atom *argv) {
    double v[5];
    values_arg(argc, argv, v, 5);
    x->coefs = qor::filt::biquad_checked(biquad_coefs{v[0], v[1], v[2], v[3], v[4]});
}

// The two state values (the last two feedback sums) as 2 floats, or (4
// atoms or more) as 2 pairs.
void biquad_tilde_tilde_set(t_biquad_tilde_tilde *x, t_symbol *, int argc, t_atom *argv) {
    double v[2];
    values_arg(argc, argv, v, 2);
    x->state.last = v[0];
    x->state.prev = v[1];
}

void *biquad_tilde_tilde_new(t_symbol *s, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_biquad_tilde_tilde>(biquad_tilde_tilde_class);
    if (!x) return nullptr;
    x->inlet_float = 0;
    x->state = state2{};
    biquad_tilde_tilde_list(x, s, argc, argv);
    residual_inlet(&x->x_obj);
    pair_outlets(&x->x_obj);
    return x;
}

t_int *biquad_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_biquad_tilde_tilde *>(w[1]);
    qor::filt::biquad_run(in_vec(w[2]), in_vec(w[3]), out_vec(w[4]), out_vec(w[5]),
                          static_cast<int>(w[6]), x->state, x->coefs);
    return w + 7;
}

void biquad_tilde_tilde_dsp(t_biquad_tilde_tilde *x, t_signal **sp) {
    dsp_add(biquad_tilde_tilde_perform, 6, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            sp[3]->s_vec, static_cast<t_int>(sp[0]->s_n));
}

// Always zero, whatever arguments come with it.
void biquad_tilde_tilde_clear(t_biquad_tilde_tilde *x) { x->state = state2{}; }

}  // namespace

void filter_tilde_tilde_setup(void) {
    raw_filter<qor::filt::rpole_op, &rpole_tilde_tilde_class>::setup("rpole~~");
    raw_filter<qor::filt::rzero_op, &rzero_tilde_tilde_class>::setup("rzero~~");
    raw_filter<qor::filt::rzero_rev_op, &rzero_rev_tilde_tilde_class>::setup("rzero_rev~~");

    lop_tilde_tilde_class = filter_class<t_lop_tilde_tilde>(
        "lop~~", reinterpret_cast<t_newmethod>(lop_tilde_tilde_new), lop_tilde_tilde_dsp,
        lop_tilde_tilde_clear, "filters~~");

    hip_tilde_tilde_class = filter_class<t_hip_tilde_tilde>(
        "hip~~", reinterpret_cast<t_newmethod>(hip_tilde_tilde_new), hip_tilde_tilde_dsp,
        hip_tilde_tilde_clear, "filters~~");
    class_addmethod(hip_tilde_tilde_class, reinterpret_cast<t_method>(hip_tilde_tilde_ft1),
                    gensym("ft1"), A_FLOAT, A_NULL);

    bp_tilde_tilde_class = filter_class<t_bp_tilde_tilde>(
        "bp~~", reinterpret_cast<t_newmethod>(bp_tilde_tilde_new), bp_tilde_tilde_dsp,
        bp_tilde_tilde_clear, "filters~~");
    class_addmethod(bp_tilde_tilde_class, reinterpret_cast<t_method>(bp_tilde_tilde_ft1),
                    gensym("ft1"), A_FLOAT, A_NULL);
    class_addmethod(bp_tilde_tilde_class, reinterpret_cast<t_method>(bp_tilde_tilde_ft2),
                    gensym("ft2"), A_FLOAT, A_NULL);

    biquad_tilde_tilde_class = filter_class<t_biquad_tilde_tilde>(
        "biquad~~", reinterpret_cast<t_newmethod>(biquad_tilde_tilde_new), biquad_tilde_tilde_dsp,
        biquad_tilde_tilde_clear, "filters~~");
    class_addlist(biquad_tilde_tilde_class, reinterpret_cast<t_method>(biquad_tilde_tilde_list));
    class_addmethod(biquad_tilde_tilde_class, reinterpret_cast<t_method>(biquad_tilde_tilde_set),
                    gensym("set"), A_GIMME, A_NULL);
}
