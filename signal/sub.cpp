// -~~: the left dp signal minus the right one, or minus a constant pair.
// Signal variant: left and right dp pairs on four signal inlets; scalar
// variant: a constant right pair from the creation arguments, stored by the
// float inlets 3 and 4. The scheme is shared (binop.h); the operation is
// qor::sig::sub_op (binop_kernels.h).
#include "binop.h"

namespace {

t_class *sub_tilde_tilde_class;         // signal variant
t_class *sub_scalar_tilde_tilde_class;  // scalar variant

using t_sub_tilde_tilde = t_sig_binop;
using t_sub_scalar_tilde_tilde = t_sig_binop_scalar;

using sub_tilde_tilde = sig_binop<host_arith<qor::sig::sub_op>, &sub_tilde_tilde_class,
                                 &sub_scalar_tilde_tilde_class>;

}  // namespace

void sub_tilde_tilde_setup(void) { sub_tilde_tilde::setup("-~~", "sub~~"); }
