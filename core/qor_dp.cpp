// The library's entry point: the exported dp functions, the inert qor_dp
// class and the loader that registers every family in a fixed order.
#include "qor_dp.h"

#include "dp.h"
#include "simd.h"
#include "qor_dp_version.h"

t_float qor_dp_cast_to_float(double d) { return qor::dp_float_part<t_float>(d); }
double qor_dp_cast_to_double(t_float f) { return static_cast<double>(f); }
t_float qor_dp_calc_residual(double d, t_float f) { return qor::dp_residual(d, f); }
double qor_dp_calc_sum(t_float f, t_float r) { return qor::dp_sum(f, r); }

namespace {

struct t_qor_dp {
    t_object x_obj;
};

t_class *qor_dp_class;

void *qor_dp_new(void) { return qor_dp_new_object<t_qor_dp>(qor_dp_class); }

// Family setup functions in registration order.
void (*const qor_dp_families[])(void) = {
#define QOR_FAMILY(setup, ...) setup,
#include "families.def"
#undef QOR_FAMILY
};

// The size of the host's float this module is compiled for.
constexpr int qor_dp_float_bits = 8 * static_cast<int>(sizeof(t_float));

}  // namespace

// The library's own class goes first: a host that refuses it (a Pd whose
// float size differs from this module's) refuses every class, so nothing
// else is registered, no alias either, and each name of the library then
// fails to create like any unknown name instead of reaching a creation
// function whose class does not exist.
void qor_dp_setup(void) {
    qor_dp_class = class_new(gensym("qor_dp"), (t_newmethod)qor_dp_new, nullptr,
                             sizeof(t_qor_dp), CLASS_NOINLET, A_NULL);
    if (!qor_dp_class) {
        pd_error(nullptr,
                 "qor_dp (R-" QOR_DP_VERSION "): this module is built for Pd with %d-bit floats "
                 "and this Pd refuses its classes; no object of qor_dp is available "
                 "(install the module for this Pd: qor_dp" QOR_DP_EXTENSION " for Pd, "
                 "qor_dp" QOR_DP_EXTENSION64 " for Pd64)",
                 qor_dp_float_bits);
        return;
    }
    // The vector path of every family's kernels, chosen once for the process;
    // Pd's -verbose shows it.
    const qor::simd::path path = qor::simd::choose_from_environment();
    logpost(nullptr, PD_VERBOSE, "qor_dp: vector path %s", qor::simd::name(path));
    for (auto setup : qor_dp_families) setup();
    post("qor_dp (R-" QOR_DP_VERSION ") library loaded! double-precision objects for Pd");
    post("  dp pairs: a float part and a residual on neighbouring inlets,");
    post("  outlets and signals, recombined and computed in double precision");
}
