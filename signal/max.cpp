// max~~: per sample, the greater of two dp pairs, copied unchanged (ties and NaN:
// the right pair). No alias; one perform routine per variant.
// Signal variant: left and right dp pairs on four signal inlets; scalar
// variant: a constant right pair from the creation arguments, stored by the
// float inlets 3 and 4. The scheme is shared (binop.h); the operation is
// qor::sig::max_op (binop_kernels.h).
#include "binop.h"

namespace {

t_class *max_tilde_tilde_class;         // signal variant
t_class *max_scalar_tilde_tilde_class;  // scalar variant

using t_max_tilde_tilde = t_sig_binop;
using t_max_scalar_tilde_tilde = t_sig_binop_scalar;

using max_tilde_tilde = sig_binop<host_selection<qor::sig::max_op>, &max_tilde_tilde_class,
                                 &max_scalar_tilde_tilde_class>;

}  // namespace

void max_tilde_tilde_setup(void) { max_tilde_tilde::setup("max~~", nullptr); }
