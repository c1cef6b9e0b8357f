// The library's shared host-side header: the exported dp functions and the
// family setup functions that the loader calls.
#pragma once

#include <m_pd.h>

#include "dp.h"
#include "exact_text.h"
#include "export.h"

QOR_EXPORT t_float qor_dp_cast_to_float(double d);
QOR_EXPORT double qor_dp_cast_to_double(t_float f);
QOR_EXPORT t_float qor_dp_calc_residual(double d, t_float f);
QOR_EXPORT double qor_dp_calc_sum(t_float f, t_float r);

// Sends d from a message object as its canonical split: residual on the
// right outlet first, then the float part on the left one. A NaN goes out as
// the one x86-64 makes (dp_message_nan in dp.h).
inline void qor_dp_outlet_pair(t_outlet *float_part, t_outlet *residual, double d) {
    d = qor::dp_message_nan(d);
    const t_float f = qor_dp_cast_to_float(d);
    outlet_float(residual, qor_dp_calc_residual(d, f));
    outlet_float(float_part, f);
}

// A fresh zero-filled object of class c, header first, or null when c was
// never registered (the host refused it) or the host gave no object. A
// creation function returns null then, which the host reports as it does
// for a name it cannot create.
template <class T>
inline T *qor_dp_new_object(t_class *c) {
    return c ? reinterpret_cast<T *>(pd_new(c)) : nullptr;
}

// Atom a as a number: a float as it is, or a symbol whose text Pd's parser
// reads as a number (or one of the NaN spellings of core/exact_text.h) as
// exactly that number. The library saves its objects' numeric arguments as
// such text (qor_dp_save_exactly), and copy, paste, duplicate, undo and redo
// hand them back as symbols, without parsing them: read so, they give the
// object what the same text read from a file gives it. False for any other
// atom (*out untouched).
inline bool qor_dp_atom_number(const t_atom *a, t_float *out) {
    if (a->a_type == A_FLOAT) {
        *out = a->a_w.w_float;
        return true;
    }
    return a->a_type == A_SYMBOL && qor::read_number_text(a->a_w.w_symbol->s_name, out);
}

// Reads argument i as a number (qor_dp_atom_number), 0 when it is missing or
// not a number.
inline t_float qor_dp_float_arg(int argc, const t_atom *argv, int i) {
    t_float f = 0;
    if (i < argc) qor_dp_atom_number(&argv[i], &f);
    return f;
}

// Typed creation arguments as Pd's object maker checks them for a class
// registered with A_DEFFLOAT and A_DEFSYM, for the classes that take their
// arguments as a list so that a number saved as text reads back: false when
// argument i is there but of the wrong kind (the creation function then
// refuses, as Pd refuses such a list). A number: missing is 0, else
// qor_dp_atom_number. A symbol: missing or a float 0 (an unfilled $ argument)
// is the empty symbol, another float is refused; any symbol is taken as
// itself, also one that spells a number (a delay line named "1e3").
inline bool qor_dp_number_arg(int argc, const t_atom *argv, int i, t_float *out) {
    *out = 0;
    return i >= argc || qor_dp_atom_number(&argv[i], out);
}

inline bool qor_dp_symbol_arg(int argc, const t_atom *argv, int i, t_symbol **out) {
    *out = &s_;
    if (i >= argc) return true;
    if (argv[i].a_type == A_SYMBOL) {
        *out = argv[i].a_w.w_symbol;
        return true;
    }
    return argv[i].a_type == A_FLOAT && argv[i].a_w.w_float == 0;
}

// Makes Pd save the objects of class c (in a patch file, and in the copies
// that copy, paste, duplicate and undo make) with every float of their box
// written as the shortest text that reads back to the same float
// (core/exact_text.h), where Pd's own saving keeps 6 digits. Every class
// whose creation arguments hold numbers calls it once, after class_new; it
// reads its arguments with qor_dp_atom_number (or the helpers above), which
// read that text back. Also makes the box show those digits (see
// core/exact_save.cpp).
void qor_dp_save_exactly(t_class *c);

// The library entry point and the family setup functions it calls.
QOR_EXPORT void qor_dp_setup(void);
#define QOR_FAMILY(setup, ...) QOR_EXPORT void setup(void);
#include "families.def"
#undef QOR_FAMILY
