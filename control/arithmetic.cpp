// add__, sub__, mul__, div__: two dp operands on four inlets, the result sent
// as its canonical split (residual first). One template serves the family;
// one help patch serves the four operators and their aliases.
#include "../core/ops.h"
#include "operands.h"

void add___setup(void) { dp_computed<qor::add_op>::setup("add__", {"+__", "+''"}, "arithmetic__"); }
void sub___setup(void) { dp_computed<qor::sub_op>::setup("sub__", {"-__", "-''"}, "arithmetic__"); }
void mul___setup(void) { dp_computed<qor::mul_op>::setup("mul__", {"*__", "*''"}, "arithmetic__"); }
void div___setup(void) { dp_computed<qor::div_op>::setup("div__", {"/__", "/''"}, "arithmetic__"); }
