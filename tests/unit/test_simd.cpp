// The choice of kernel per path (core/simd.h): a path without a kernel of
// its own takes the one of the next path below, never one above.
#include <gtest/gtest.h>

#include "core/simd.h"

namespace {

using qor::simd::path;
using qor::simd::path_table;

using kernel = int (*)();
int plain() { return 0; }
int sse2() { return 1; }
int avx2() { return 2; }
int avx2_fma() { return 3; }
int avx512() { return 4; }

TEST(SimdPaths, MissingKernelsTakeTheNextPathBelow) {
    const path all[] = {path::scalar, path::sse2, path::avx2, path::avx2_fma, path::avx512};
    struct Case {
        path_table<kernel> table;
        int want[5];  // the kernel run on each path
    } cases[] = {
        {{plain}, {0, 0, 0, 0, 0}},
        {{plain, sse2}, {0, 1, 1, 1, 1}},
        {{plain, sse2, avx2}, {0, 1, 2, 2, 2}},
        {{plain, sse2, avx2, avx2_fma}, {0, 1, 2, 3, 3}},
        {{plain, sse2, avx2, avx2_fma, avx512}, {0, 1, 2, 3, 4}},
        {{plain, sse2, avx2, nullptr, avx512}, {0, 1, 2, 2, 4}},
        {{plain, nullptr, nullptr, avx2_fma}, {0, 0, 0, 3, 3}},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(cases[c].table.at(all[i])(), cases[c].want[i]) << c << " " << i;
}

}  // namespace
