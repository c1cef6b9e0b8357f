// ftohex, dptohex, dptosym: a float's or a dp value's bit pattern in hex,
// and a dp value in 18-digit decimal, sent as symbols.
#include "../core/qor_dp.h"
#include "format.h"

namespace {

// ---------------------------------------------------------------- ftohex

struct t_ftohex {
    t_object x_obj;
};

t_class *ftohex_class;

void *ftohex_new(void) {
    auto *x = qor_dp_new_object<t_ftohex>(ftohex_class);
    if (!x) return nullptr;
    // The outlet needs no field of its own: with a single outlet, x_obj.ob_outlet is that outlet,
    // and ftohex_float sends through it.
    outlet_new(&x->x_obj, &s_symbol);
    return x;
}

void ftohex_float(t_ftohex *x, t_float f) {
    qor::format_buffer buf;
    // The overload follows the width of t_float: 1.0 gives #3F800000 where it is 32-bit and
    // #3FF0000000000000 where it is 64-bit.
    qor::format_float_hex(f, buf);
    outlet_symbol(x->x_obj.ob_outlet, gensym(buf));
}

// ---------------------------------------------------------------- dptohex

struct t_dptohex {
    t_object x_obj;
    t_float x_f;  // float part
    t_float x_r;  // residual
};

t_class *dptohex_class;

void *dptohex_new(void) {
    auto *x = qor_dp_new_object<t_dptohex>(dptohex_class);
    if (!x) return nullptr;
    // This inlet is passive: a float arriving here only overwrites x_r, and nothing is sent until
    // the left inlet gets a bang or a float.
    floatinlet_new(&x->x_obj, &x->x_r);
    outlet_new(&x->x_obj, &s_symbol);
    return x;
}

void dptohex_bang(t_dptohex *x) {
    qor::format_buffer buf;
    // The two parts are added first, so the digits encode the recombined double, not the stored
    // pair: 1 and 0 give #3FF0000000000000.
    qor::format_double_hex(qor_dp_calc_sum(x->x_f, x->x_r), buf);
    outlet_symbol(x->x_obj.ob_outlet, gensym(buf));
}

// Replaces the float part only; the residual last stored in x_r still counts, so a new pair must
// arrive residual first.
void dptohex_float(t_dptohex *x, t_float f) {
    x->x_f = f;
    dptohex_bang(x);
}

// ---------------------------------------------------------------- dptosym

struct t_dptosym {
    t_object x_obj;
    t_float x_f;  // float part
    t_float x_r;  // residual
    t_outlet *x_out_sym;
    t_outlet *x_out_msg;
};

t_class *dptosym_class;

void *dptosym_new(void) {
    auto *x = qor_dp_new_object<t_dptosym>(dptosym_class);
    if (!x) return nullptr;
    floatinlet_new(&x->x_obj, &x->x_r);
    // Creation order fixes the layout: the first outlet made is the left one. Two outlets also
    // mean each needs its own pointer.
    x->x_out_sym = outlet_new(&x->x_obj, &s_symbol);
    x->x_out_msg = outlet_new(&x->x_obj, &s_list);
    return x;
}

// The quoted text goes out on the right as a selector without arguments,
// then the plain text on the left as a symbol.
void dptosym_bang(t_dptosym *x) {
    qor::format_buffer buf;
    qor::format_double_quoted(qor_dp_calc_sum(x->x_f, x->x_r), buf);
    outlet_anything(x->x_out_msg, gensym(buf), 0, nullptr);
    // Skipping one character drops the leading quote, so one rendering serves both outlets: 0.5
    // leaves the buffer as "0.5 and this symbol as 0.5.
    outlet_symbol(x->x_out_sym, gensym(buf + 1));
}

void dptosym_float(t_dptosym *x, t_float f) {
    x->x_f = f;
    dptosym_bang(x);
}

}  // namespace

void ftohex_setup(void) {
    ftohex_class = class_new(gensym("ftohex"), (t_newmethod)ftohex_new, nullptr,
                             sizeof(t_ftohex), CLASS_DEFAULT, A_NULL);
    class_doaddfloat(ftohex_class, (t_method)ftohex_float);
}

void dptohex_setup(void) {
    dptohex_class = class_new(gensym("dptohex"), (t_newmethod)dptohex_new, nullptr,
                              sizeof(t_dptohex), CLASS_DEFAULT, A_NULL);
    class_addbang(dptohex_class, (t_method)dptohex_bang);
    class_doaddfloat(dptohex_class, (t_method)dptohex_float);
}

void dptosym_setup(void) {
    dptosym_class = class_new(gensym("dptosym"), (t_newmethod)dptosym_new, nullptr,
                              sizeof(t_dptosym), CLASS_DEFAULT, A_NULL);
    class_addbang(dptosym_class, (t_method)dptosym_bang);
    class_doaddfloat(dptosym_class, (t_method)dptosym_float);
}
