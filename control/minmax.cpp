// max__ and min__: two dp operands on four inlets, laid out like the
// arithmetic objects; the larger (or smaller) operand is sent as it is
// stored, residual first.
#include "minmax.h"
#include "operands.h"

namespace {

template <class Sel>
struct minmax_dp {
    static void bang(t_dp_operands *x) {
        using pair = qor::basic_dp_pair<t_float>;
        const pair won = qor::select_pair<Sel>(pair{x->x_f1, x->x_r1}, pair{x->x_f2, x->x_r2});
        outlet_float(x->x_out_r, won.r);
        outlet_float(x->x_out_f, won.f);
    }
    // One help patch serves both.
    static void setup(const char *name, const char *alias) {
        dp_operands_class<minmax_dp>::setup(name, {alias}, "max__");
    }
};

}  // namespace

void max_dp_setup(void) { minmax_dp<qor::max_sel>::setup("max__", "max''"); }
void min_dp_setup(void) { minmax_dp<qor::min_sel>::setup("min__", "min''"); }
