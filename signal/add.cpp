// +~~: the sum of two dp signals, or of a dp signal and a constant pair.
// Signal variant: left and right dp pairs on four signal inlets; scalar
// variant: a constant right pair from the creation arguments, stored by the
// float inlets 3 and 4. The scheme is shared (binop.h); the operation is
// qor::sig::add_op (binop_kernels.h).
#include "binop.h"

namespace {

t_class *add_tilde_tilde_class;         // signal variant
t_class *add_scalar_tilde_tilde_class;  // scalar variant

using t_add_tilde_tilde = t_sig_binop;
using t_add_scalar_tilde_tilde = t_sig_binop_scalar;

using add_tilde_tilde = sig_binop<host_arith<qor::sig::add_op>, &add_tilde_tilde_class,
                                 &add_scalar_tilde_tilde_class>;

}  // namespace

void add_tilde_tilde_setup(void) { add_tilde_tilde::setup("+~~", "add~~"); }
