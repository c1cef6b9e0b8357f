// /~~: the left dp signal divided by the right one, or by a constant pair
// (multiplied by its reciprocal, once per block). A zero divisor gives +0.
// Signal variant: left and right dp pairs on four signal inlets; scalar
// variant: a constant right pair from the creation arguments, stored by the
// float inlets 3 and 4. The scheme is shared (binop.h); the operation is
// qor::sig::div_op (binop_kernels.h).
#include "binop.h"

namespace {

t_class *div_tilde_tilde_class;         // signal variant
t_class *div_scalar_tilde_tilde_class;  // scalar variant

using t_div_tilde_tilde = t_sig_binop;
using t_div_scalar_tilde_tilde = t_sig_binop_scalar;

using div_tilde_tilde = sig_binop<host_arith<qor::sig::div_op>, &div_tilde_tilde_class,
                                 &div_scalar_tilde_tilde_class>;

}  // namespace

void div_tilde_tilde_setup(void) { div_tilde_tilde::setup("/~~", "div~~"); }
