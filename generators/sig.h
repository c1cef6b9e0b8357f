// sig~~ and snapshot~~, the bridge between dp pairs as messages and as
// signals. Pure and host-free, so the unit tests call these directly.
#pragma once

#include "../core/dp.h"

namespace qor {

// One block of sig~~: the stored pair in every sample, as it is stored (a
// pair that is not a canonical split stays as it is). T is the host's
// sample type (float in Pd, double in Pd64).
template <class T>
inline void sig_fill(basic_dp_pair<T> p, T *out_f, T *out_r, int n) {
    for (int k = 0; k < n; ++k) {
        out_r[k] = p.r;
        out_f[k] = p.f;
    }
}

// What snapshot~~ keeps of a block of n samples (n >= 1): the pair at its
// last sample, as the two signals carry it.
template <class T>
inline basic_dp_pair<T> snapshot_take(const T *in_f, const T *in_r, int n) {
    return {in_f[n - 1], in_r[n - 1]};
}

}  // namespace qor
