// min~~: per sample, the smaller of two dp pairs, copied unchanged (ties and NaN:
// the right pair). No alias; one perform routine per variant.
// Signal variant: left and right dp pairs on four signal inlets; scalar
// variant: a constant right pair from the creation arguments, stored by the
// float inlets 3 and 4. The scheme is shared (binop.h); the operation is
// qor::sig::min_op (binop_kernels.h).
#include "binop.h"

namespace {

t_class *min_tilde_tilde_class;         // signal variant
t_class *min_scalar_tilde_tilde_class;  // scalar variant

using t_min_tilde_tilde = t_sig_binop;
using t_min_scalar_tilde_tilde = t_sig_binop_scalar;

using min_tilde_tilde = sig_binop<host_selection<qor::sig::min_op>, &min_tilde_tilde_class,
                                 &min_scalar_tilde_tilde_class>;

}  // namespace

void min_tilde_tilde_setup(void) { min_tilde_tilde::setup("min~~", nullptr); }
