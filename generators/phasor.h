// phasor~~: the double-precision phase, its wrap into [0, 1] and the block
// loop. Pure and host-free, so the unit tests call it directly.
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "whole_part.h"

namespace qor {

// The phase minus an integer: the truncation toward zero, one less when the
// phase is negative. 0 and positive whole numbers give 0.0, negative whole
// numbers give 1.0.
//
// Below 2^31 in magnitude the integer is the 32-bit truncation. Larger
// finite phases subtract their exact whole part instead (one more for
// negative phases), which is the same rule evaluated without a 32-bit
// integer, so they wrap into [0, 1] too: 2^31 + 0.5 gives 0.5, -3e9 and
// -1e20 give 1.0, 1e20 gives 0.0. NaN gives NaN, and so do the infinities.
inline double phasor_wrap(double phase) {
    if (std::fabs(phase) < 2147483648.0) {
        int32_t i = trunc_to_i32(phase);
        if (phase < 0.0) i -= 1;  // phase > -2^31, so i stays in range
        return phase - static_cast<double>(i);
    }
    const double fraction = phase - wide_whole_part(phase);
    return phase < 0.0 ? fraction + 1.0 : fraction;
}

// One block: for each sample, read the frequency, output the wrapped phase
// as a dp pair (residual first), then advance by frequency x conv, where
// conv is the stored reciprocal of the sample rate. Returns the phase the
// next block starts from: the last wrapped phase plus the last increment,
// not wrapped again. The frequency sample k is read before output k is
// written, so freq may share a buffer with either output.
inline double phasor_run(const float *freq, float *out_f, float *out_r, int n, double phase,
                         double conv) {
    for (int k = 0; k < n; ++k) {
        const double hz = static_cast<double>(freq[k]);
        phase = phasor_wrap(phase);
        const dp_pair p = dp_split(phase);
        out_r[k] = p.r;
        out_f[k] = p.f;
        phase = phase + hz * conv;
    }
    return phase;
}

}  // namespace qor
