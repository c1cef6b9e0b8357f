// phasor~~: a sawtooth phase accumulator with a double phase, output as a
// dp pair of signals. The frequency is one ordinary signal; "ft1" (the
// right inlet) sets the phase. The host side is the one of every phase class
// (core/phase_object.h); the block rule lives in phasor.h.
#include "../core/phase_object.h"
#include "phasor.h"

namespace {

t_class *phasor_tilde_tilde_class;

// Argument: the frequency, refused (as Pd refuses it for [phasor~]) when it
// is not a number.
void *phasor_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    return qor::phase_object_from_args<qor::phase_record>(phasor_tilde_tilde_class, argc, argv);
}

}  // namespace

void phasor_tilde_tilde_setup(void) {
    phasor_tilde_tilde_class = qor::phase_kernel_class_new<qor::phasor_fast>(
        "phasor~~", reinterpret_cast<t_newmethod>(phasor_tilde_tilde_new));
}
