// wrap~~: a dp value minus an integer, so that it lies in [0, 1]. Pure and
// host-free, so the unit tests call it directly.
#pragma once

#include <cmath>
#include <cstdint>

#include "../core/dp.h"
#include "whole_part.h"

namespace qor {

// d minus the truncation toward zero, one less when d <= 0: positive whole
// numbers give 0.0; 0, -0 and negative whole numbers give 1.0.
//
// Below 2^31 in magnitude the integer is the 32-bit truncation. Larger
// finite values subtract their exact whole part instead (one more when
// negative), the same rule without a 32-bit integer, so they wrap into
// [0, 1] too: 3e9 + 0.5 gives 0.5, -3e9 gives 1.0. NaN gives NaN, and so do
// the infinities.
inline double wrap_unit(double d) {
    if (std::fabs(d) < 2147483648.0) {
        int32_t j = trunc_to_i32(d);
        if (d <= 0.0) j -= 1;  // d > -2^31, so j stays in range
        return d - static_cast<double>(j);
    }
    const double fraction = d - wide_whole_part(d);
    return d <= 0.0 ? fraction + 1.0 : fraction;
}

// One block of pairs. Both inputs at k are read before either output at k
// is written, so an input may share a buffer with an output.
inline void wrap_run(const float *in_f, const float *in_r, float *out_f, float *out_r, int n) {
    for (int k = 0; k < n; ++k) {
        const dp_pair p = dp_split(wrap_unit(dp_sum(in_f[k], in_r[k])));
        out_r[k] = p.r;
        out_f[k] = p.f;
    }
}

}  // namespace qor
