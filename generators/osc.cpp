// osc~~: phasor~~ followed by cos~~ in one object: the cosine of a double
// phase, output as a dp pair of signals. The frequency is one ordinary
// signal; "ft1" (the right inlet) sets the phase. The host side is the one of
// every phase class (core/phase_object.h); the block rule lives in cos.h.
#include "../core/phase_object.h"
#include "cos.h"

namespace {

t_class *osc_tilde_tilde_class;

// Argument: the frequency, refused (as Pd refuses it for [osc~]) when it is
// not a number.
void *osc_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    return qor::phase_object_from_args<qor::phase_record>(osc_tilde_tilde_class, argc, argv);
}

}  // namespace

void osc_tilde_tilde_setup(void) {
    osc_tilde_tilde_class = qor::phase_kernel_class_new<qor::osc_fast>(
        "osc~~", reinterpret_cast<t_newmethod>(osc_tilde_tilde_new));
}
