// add__, sub__, mul__, div__: two dp operands on four inlets, the result sent
// as its canonical split (residual first). One template serves the family.
#include "../core/ops.h"
#include "operands.h"

namespace {

template <class Op>
struct binop_dp {
    static void bang(t_dp_operands *x) {
        const double a = qor_dp_calc_sum(x->x_f1, x->x_r1);
        const double b = qor_dp_calc_sum(x->x_f2, x->x_r2);
        qor_dp_outlet_pair(x->x_out_f, x->x_out_r, Op::apply(a, b));
    }
    // One help patch serves the four operators and their aliases.
    static void setup(const char *name, const char *op_alias, const char *quote_alias) {
        dp_operands_class<binop_dp>::setup(name, {op_alias, quote_alias}, "arithmetic__");
    }
};

}  // namespace

void add___setup(void) { binop_dp<qor::add_op>::setup("add__", "+__", "+''"); }
void sub___setup(void) { binop_dp<qor::sub_op>::setup("sub__", "-__", "-''"); }
void mul___setup(void) { binop_dp<qor::mul_op>::setup("mul__", "*__", "*''"); }
void div___setup(void) { binop_dp<qor::div_op>::setup("div__", "/__", "/''"); }
