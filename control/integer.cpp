// mod__ and intdiv__: two dp operands on four inlets, laid out like the
// arithmetic objects, divided as 64-bit integers (core/ops.h states the
// rule); the modulus or the quotient is sent as its canonical split,
// residual first. One help patch serves both.
#include "../core/ops.h"
#include "operands.h"

void mod_dp_setup(void) { dp_computed<qor::mod_op>::setup("mod__", {"mod''"}, "mod__"); }
void intdiv_dp_setup(void) { dp_computed<qor::intdiv_op>::setup("intdiv__", {"intdiv''"}, "mod__"); }
