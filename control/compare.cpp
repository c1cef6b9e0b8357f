// eq__ ne__ gt__ lt__ ge__ le__: two dp operands on four inlets, laid out
// like the arithmetic objects, compared as doubles (IEEE: a NaN makes every
// test false but ne__); the one outlet sends 1 or 0. One help patch serves
// the six and their aliases.
#include "../core/ops.h"
#include "operands.h"

namespace {
constexpr const char *compare_help = "compare__";
}  // namespace

void eq_dp_setup(void) { dp_compared<qor::eq_cmp>::setup("eq__", {"==__", "==''"}, compare_help); }
void ne_dp_setup(void) { dp_compared<qor::ne_cmp>::setup("ne__", {"!=__", "!=''"}, compare_help); }
void gt_dp_setup(void) { dp_compared<qor::gt_cmp>::setup("gt__", {">__", ">''"}, compare_help); }
void lt_dp_setup(void) { dp_compared<qor::lt_cmp>::setup("lt__", {"<__", "<''"}, compare_help); }
void ge_dp_setup(void) { dp_compared<qor::ge_cmp>::setup("ge__", {">=__", ">=''"}, compare_help); }
void le_dp_setup(void) { dp_compared<qor::le_cmp>::setup("le__", {"<=__", "<=''"}, compare_help); }
