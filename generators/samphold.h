// samphold~~: sample a dp signal when a dp control falls. Pure and
// host-free, so the unit tests call it directly.
#pragma once

#include "../core/dp.h"

namespace qor {

// What a bare "reset" stores as the last control value: the float nearest
// 1e20 (100000002004087734272 as a double), so that the next control sample
// below it counts as a fall.
constexpr float samphold_reset_default = 1e20f;

// A fall is a strict drop of the recombined control; never with NaN.
inline bool samphold_falls(double previous, double control) { return previous > control; }

struct samphold_state {
    double last_control;  // control value of the last sample processed
    double held;          // value being held
};

// One block. The signal is read only at the samples where the control
// falls; all inputs at k are read before the outputs at k are written, so
// any input may share a buffer with an output.
inline void samphold_run(const float *sig_f, const float *sig_r, const float *ctl_f,
                         const float *ctl_r, float *out_f, float *out_r, int n,
                         samphold_state &state) {
    double prev = state.last_control;
    double held = state.held;
    for (int k = 0; k < n; ++k) {
        const double c = dp_sum(ctl_f[k], ctl_r[k]);
        if (samphold_falls(prev, c)) held = dp_sum(sig_f[k], sig_r[k]);
        const dp_pair p = dp_split(held);
        out_r[k] = p.r;
        out_f[k] = p.f;
        prev = c;
    }
    state.last_control = prev;
    state.held = held;
}

}  // namespace qor
