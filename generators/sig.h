// sig~~ and snapshot~~, the bridge between dp pairs as messages and as
// signals. Pure and host-free, so the unit tests call these directly.
#pragma once

#include "../core/dp.h"

namespace qor {

// One block of sig~~: the stored pair in every sample, as it is stored (a
// pair that is not a canonical split stays as it is).
inline void sig_fill(dp_pair p, float *out_f, float *out_r, int n) {
    for (int k = 0; k < n; ++k) {
        out_r[k] = p.r;
        out_f[k] = p.f;
    }
}

// What snapshot~~ keeps of a block of n samples (n >= 1): the pair at its
// last sample, as the two signals carry it.
inline dp_pair snapshot_take(const float *in_f, const float *in_r, int n) {
    return {in_f[n - 1], in_r[n - 1]};
}

}  // namespace qor
