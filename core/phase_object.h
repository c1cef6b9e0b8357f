// The host side shared by the classes that run the phase of core/phase.h
// (phasor~~, osc~~, tabosc4~~): the record's phase fields, the inlets and
// outlets, the sample period taken at "dsp" and the "ft1" method that sets
// the phase. Each class's record starts with a phase_object.
#pragma once

#include <cstddef>

#include "qor_dp.h"

namespace qor {

struct phase_object {
    t_object x_obj;
    double phase;         // the next sample is wrapped from this
    double conv;          // seconds per sample, refreshed by every dsp call
    t_float inlet_float;  // frequency while no signal is connected
};

// A fresh object of class c (a record starting with phase_object) with
// frequency hz, phase 0, the phase inlet and the two outlets of the pair;
// null when the host refused the class.
template <class T>
inline T *phase_object_new(t_class *c, t_floatarg hz) {
    auto *x = qor_dp_new_object<T>(c);
    if (!x) return nullptr;
    phase_object *p = &x->base;
    p->phase = 0.0;
    p->conv = 0.0;
    p->inlet_float = hz;
    inlet_new(&p->x_obj, &p->x_obj.ob_pd, &s_float, gensym("ft1"));
    outlet_new(&p->x_obj, &s_signal);
    outlet_new(&p->x_obj, &s_signal);
    return x;
}

// At every dsp call: the period of the frequency signal. The phase is left
// alone: it runs on across rebuilds of the chain.
inline void phase_object_dsp(phase_object *x, t_signal **sp) {
    x->conv = 1.0 / static_cast<double>(sp[0]->s_sr);
}

// "ft1": takes effect at the next sample computed, and is wrapped only then.
inline void phase_object_ft1(phase_object *x, t_floatarg phase) {
    x->phase = static_cast<double>(phase);
}

// The same from the creation arguments of a class whose argument is the
// frequency, taken as a list so that a number saved as text reads back
// (qor_dp_number_arg): null, refusing the creation as Pd refuses it for
// [phasor~], when the argument is not a number.
template <class T>
inline T *phase_object_from_args(t_class *c, int argc, const t_atom *argv) {
    t_float hz;
    if (!qor_dp_number_arg(argc, argv, 0, &hz)) return nullptr;
    return phase_object_new<T>(c, hz);
}

// The class `name` of records T (their first member `base`, a phase_object),
// with the creation argument `arg` (A_GIMME: the frequency, read by
// phase_object_from_args and saved with every digit; A_DEFSYM: a name), the
// frequency inlet and "ft1"; the caller adds "dsp" and its other methods.
template <class T>
inline t_class *phase_class_new(const char *name, t_newmethod maker, t_atomtype arg) {
    static_assert(offsetof(T, base) == 0, "the phase fields come first");
    t_class *c = class_new(gensym(name), maker, nullptr, sizeof(T), CLASS_DEFAULT, arg, A_NULL);
    if (arg == A_GIMME) qor_dp_save_exactly(c);
    class_domainsignalin(c, static_cast<int>(offsetof(phase_object, inlet_float)));
    class_addmethod(c, reinterpret_cast<t_method>(phase_object_ft1), gensym("ft1"), A_FLOAT,
                    A_NULL);
    return c;
}

// Records of a class whose perform routine is one kernel call over the
// block: kernel(frequency, float parts, residuals, n, phase, conv) returning
// the next phase.
struct phase_record {
    phase_object base;
};

using phase_kernel = double (*)(const t_sample *, t_sample *, t_sample *, int, double, double);

template <phase_kernel Kernel>
t_int *phase_kernel_perform(t_int *w) {
    auto *x = reinterpret_cast<phase_object *>(w[1]);
    x->phase = Kernel(reinterpret_cast<const t_sample *>(w[2]), reinterpret_cast<t_sample *>(w[3]),
                      reinterpret_cast<t_sample *>(w[4]), static_cast<int>(w[5]), x->phase,
                      x->conv);
    return w + 6;
}

template <phase_kernel Kernel>
void phase_kernel_dsp(phase_record *x, t_signal **sp) {
    phase_object_dsp(&x->base, sp);
    dsp_add(phase_kernel_perform<Kernel>, 5, x, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

// The whole class of such a kernel, its argument the frequency.
template <phase_kernel Kernel>
inline t_class *phase_kernel_class_new(const char *name, t_newmethod maker) {
    t_class *c = phase_class_new<phase_record>(name, maker, A_GIMME);
    class_addmethod(c, reinterpret_cast<t_method>(phase_kernel_dsp<Kernel>), gensym("dsp"),
                    A_CANT, A_NULL);
    return c;
}

}  // namespace qor
