// The library's shared host-side header: the exported dp functions and the
// family setup functions that the loader calls.
#pragma once

#include <m_pd.h>

#include "export.h"

QOR_EXPORT t_float qor_dp_cast_to_float(double d);
QOR_EXPORT double qor_dp_cast_to_double(t_float f);
QOR_EXPORT t_float qor_dp_calc_residual(double d, t_float f);
QOR_EXPORT double qor_dp_calc_sum(t_float f, t_float r);

// Sends d from a message object as its canonical split: residual on the
// right outlet first, then the float part on the left one.
inline void qor_dp_outlet_pair(t_outlet *float_part, t_outlet *residual, double d) {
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

// Reads creation argument i as a float, 0 when it is missing or not a float.
inline t_float qor_dp_float_arg(int argc, const t_atom *argv, int i) {
    return (i < argc && argv[i].a_type == A_FLOAT) ? argv[i].a_w.w_float : 0;
}

// The library entry point and the family setup functions it calls.
QOR_EXPORT void qor_dp_setup(void);
#define QOR_FAMILY(setup, ...) QOR_EXPORT void setup(void);
#include "families.def"
#undef QOR_FAMILY
