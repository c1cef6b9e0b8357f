// print~~: the print count and the grouping of a block into console lines.
// Pure and host-free, so the unit tests call it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../core/dp.h"

namespace qor {

// The console text of a line of 1 to 4 values (count), each in 14
// significant digits and padded to 20 characters, as snprintf writes it
// into buf (size bytes); returns what snprintf returns.
inline int print_line_text(char *buf, size_t size, int count, const double *v) {
    switch (count) {
        case 1: return std::snprintf(buf, size, "%-20.14g", v[0]);
        case 2: return std::snprintf(buf, size, "%-20.14g %-20.14g", v[0], v[1]);
        case 3: return std::snprintf(buf, size, "%-20.14g %-20.14g %-20.14g", v[0], v[1], v[2]);
        default:
            return std::snprintf(buf, size, "%-20.14g %-20.14g %-20.14g %-20.14g", v[0], v[1], v[2],
                                 v[3]);
    }
}

// The number of blocks a float asks for: its truncation toward zero when it
// is above 0, else 0 (which cancels). The truncation saturates, so 2^31 and
// more (and +inf) ask for 2147483647 blocks; NaN is not above 0 and asks
// for none.
inline int32_t print_count(float f) { return f > 0.0f ? trunc_to_i32(f) : 0; }

// Walks one block of n pairs as console lines: line(count, values) is called
// with 4 recombined values while at least 4 remain, then once with the 1 to
// 3 left over, if any.
template <class Line>
void print_lines(const float *in_f, const float *in_r, int n, Line &&line) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const double v[4] = {dp_sum(in_f[k], in_r[k]), dp_sum(in_f[k + 1], in_r[k + 1]),
                             dp_sum(in_f[k + 2], in_r[k + 2]), dp_sum(in_f[k + 3], in_r[k + 3])};
        line(4, v);
    }
    if (k < n) {
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        const int count = n - k;
        for (int i = 0; i < count; ++i) v[i] = dp_sum(in_f[k + i], in_r[k + i]);
        line(count, v);
    }
}

}  // namespace qor
