// The vector paths of tabread~~ and tabread4~~ against the plain per-sample
// loops, bit for bit: every path (SSE2, AVX2 with plain loads and with the
// gather instruction where the processor has it, and the block functions
// with each path forced), block sizes 1 to 4096, indices at every edge
// (signed zeros, infinities, NaN, beyond 32 and 64 bits, 2^24 + 1, negative,
// n - 2 and above), arrays of every small size, outputs that are exactly an
// input buffer and outputs that overlap one in part. The arrays sit against
// inaccessible pages, so a load outside them ends the test with a fault.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tables/table_simd.h"
#include "test_support.h"

namespace simd = qor::simd;
using namespace qor_test;

namespace {

// Stand-in for the host's element word: the float first, 8 bytes in all on
// a 64-bit host (4 on a 32-bit one, whose readers run the plain loops).
union word {
    float w_float;
    void *w_other;
};
static_assert(sizeof(void *) != 8 || qor::tab::vector_word<word>(),
              "the stand-in has the host's layout");

// A word of another layout takes the plain loops.
struct narrow_word {
    float w_float;
};
static_assert(!qor::tab::vector_word<narrow_word>(), "4-byte words are not vectorised");

// Words of an array placed against an inaccessible page: after its last
// word (at_end) or before its first. The padding half of each word holds
// noise, which no result may depend on.
class GuardedArray {
public:
    GuardedArray(const std::vector<float> &values, bool at_end) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = values.size() * sizeof(word);
        data_pages_ = (bytes + page - 1) / page;
        if (data_pages_ == 0) data_pages_ = 1;
        size_ = (data_pages_ + 2) * page;
        void *m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) std::abort();
        base_ = static_cast<char *>(m);
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + (data_pages_ + 1) * page, page, PROT_NONE);
        char *first = base_ + page;
        char *start = at_end ? first + data_pages_ * page - bytes : first;
        words_ = reinterpret_cast<word *>(start);
        std::mt19937 rng(static_cast<unsigned>(values.size()));
        for (size_t k = 0; k < values.size(); ++k) {
            words_[k].w_other = reinterpret_cast<void *>(static_cast<uintptr_t>(uint64_t{rng()} << 32 | rng()));
            words_[k].w_float = values[k];
        }
    }
    ~GuardedArray() { munmap(base_, size_); }
    GuardedArray(const GuardedArray &) = delete;
    GuardedArray &operator=(const GuardedArray &) = delete;
    const word *words() const { return words_; }

private:
    char *base_ = nullptr;
    size_t size_ = 0;
    size_t data_pages_ = 0;
    word *words_ = nullptr;
};

const float inf = std::numeric_limits<float>::infinity();
const float qnan = std::numeric_limits<float>::quiet_NaN();

// Index pairs of n samples for an array of `count` points: edge values,
// values around the ends of the array and of the integer ranges, the
// residual moving the index across an integer, random indices inside and
// around the array, random bit patterns.
struct Indices {
    std::vector<float> f, r;
};

Indices make_indices(int n, int32_t count, unsigned seed) {
    std::mt19937 rng(seed);
    const float c = static_cast<float>(count);
    const std::pair<float, float> edges[] = {
        {0.0f, 0.0f}, {-0.0f, 0.0f}, {-0.0f, -0.0f}, {0.0f, -0.0f}, {inf, 0.0f}, {-inf, 0.0f},
        {qnan, 0.0f}, {0.0f, qnan}, {from_bits(0xFFC12345u), 0.0f}, {inf, -inf},
        {16777216.0f, 1.0f}, {16777216.0f, 1.25f}, {16777216.0f, -1.0f},
        {2147483648.0f, 0.0f}, {2147483648.0f, -1.0f}, {2147483648.0f, -0.5f}, {-2147483648.0f, 0.0f},
        {-2147483648.0f, -1.0f}, {4294967296.0f, 0.0f}, {3e9f, 0.0f}, {-3e9f, 0.0f},
        {9223372036854775808.0f, 0.0f}, {9223372036854775808.0f, -1.0f}, {-9223372036854775808.0f, 0.0f},
        {-9223372036854775808.0f, -1e12f}, {1e30f, 0.0f}, {-1e30f, 0.0f},
        {std::numeric_limits<float>::max(), 0.0f}, {-0.5f, 0.0f}, {-0.9f, 0.0f}, {-1.0f, 0.0f},
        {-3.0f, 0.0f}, {0.7f, 0.0f}, {1.0f, 0.0f}, {1.0f, -1e-9f}, {1.0f, 1e-9f}, {0.999999f, 0.0f},
        {1.25f, 0.0f}, {1.5f, 0.0f}, {3.0f, -0.25f}, {1e-30f, 0.0f},
        {std::numeric_limits<float>::denorm_min(), 0.0f},
        {c - 3.0f, 0.0f}, {c - 3.0f, -1e-7f}, {c - 2.5f, 0.0f}, {c - 2.0f, 0.0f}, {c - 2.0f, -1e-7f},
        {c - 2.0f, 1e-7f}, {c - 1.5f, 0.0f}, {c - 1.0f, 0.0f}, {c - 1.0f, -1e-7f}, {c, 0.0f},
        {c, -0.25f}, {c + 0.5f, 0.0f}, {c + 1000.0f, 0.0f},
    };
    const int n_edges = sizeof edges / sizeof edges[0];
    std::uniform_int_distribution<int> kind(0, 9), edge(0, n_edges - 1);
    std::uniform_int_distribution<uint32_t> any;
    std::uniform_real_distribution<float> inside(-2.0f, c + 2.0f), small(-1e-3f, 1e-3f);
    Indices in;
    in.f.resize(static_cast<size_t>(n));
    in.r.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const int what = kind(rng);
        float f, r;
        if (what < 3) {
            f = edges[edge(rng)].first;
            r = edges[edge(rng)].second;
        } else if (what < 4) {
            f = from_bits(any(rng));
            r = what == 3 && kind(rng) < 5 ? from_bits(any(rng)) : 0.0f;
        } else if (what < 6) {  // the residual across an integer
            f = std::floor(inside(rng));
            r = small(rng);
        } else {
            f = inside(rng);
            r = small(rng) * 1e-4f;
        }
        in.f[static_cast<size_t>(k)] = f;
        in.r[static_cast<size_t>(k)] = r;
    }
    return in;
}

// Element values: ordinary values, and for the interpolation also the
// values that meet overflow, NaN and signed zeros in its arithmetic.
std::vector<float> make_values(int32_t count, bool edges, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> v(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> kind(0, 19);
    const float special[] = {0.0f, -0.0f, inf, -inf, qnan, 3e38f, -3e38f, 1e-38f, 16777217.0f, 1e-30f};
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<float> out(static_cast<size_t>(count));
    for (auto &x : out) x = edges && kind(rng) == 0 ? special[pick(rng)] : v(rng);
    return out;
}

using block_fn = void (*)(const float *, const float *, float *, int, const word *, int32_t);

// A loop that must agree with the plain one: the block function (on the
// path in force) or one vector kernel called directly.
struct Loop {
    std::string name;
    block_fn run;
};

#if defined(__x86_64__)
void sse2_tabread(const float *xf, const float *xr, float *out, int n, const word *w, int32_t count) {
    qor::tab::x86_sse2::tabread(xf, xr, out, n, reinterpret_cast<const float *>(w), count);
}
void avx2_tabread(const float *xf, const float *xr, float *out, int n, const word *w, int32_t count) {
    qor::tab::x86_avx2::tabread<false>(xf, xr, out, n, reinterpret_cast<const float *>(w), count);
}
void avx2_tabread_gather(const float *xf, const float *xr, float *out, int n, const word *w, int32_t count) {
    qor::tab::x86_avx2::tabread<true>(xf, xr, out, n, reinterpret_cast<const float *>(w), count);
}
void sse2_tabread4(const float *xf, const float *xr, float *out, int n, const word *w, int32_t count) {
    qor::tab::x86_sse2::tabread4(xf, xr, out, n, reinterpret_cast<const float *>(w), count);
}
void avx2_tabread4(const float *xf, const float *xr, float *out, int n, const word *w, int32_t count) {
    qor::tab::x86_avx2::tabread4(xf, xr, out, n, reinterpret_cast<const float *>(w), count);
}
#elif defined(__aarch64__)
void neon_tabread(const float *xf, const float *xr, float *out, int n, const word *w, int32_t count) {
    qor::tab::arm_neon::tabread(xf, xr, out, n, reinterpret_cast<const float *>(w), count);
}
#endif

struct Reader {
    const char *name;
    bool interpolates;
    int32_t min_points;  // the vector kernels' precondition
    block_fn plain;
    block_fn fast;
    std::vector<Loop> kernels;  // called directly (arrays of min_points or more)
};

std::vector<Reader> readers() {
    Reader rd{"tabread~~", false, 1, qor::tabread_block<word>, qor::tab::tabread_block_fast<word>, {}};
    Reader r4{"tabread4~~", true, 4, qor::tabread4_block<word>, qor::tab::tabread4_block_fast<word>, {}};
#if defined(__x86_64__)
    rd.kernels.push_back({"sse2", sse2_tabread});
    r4.kernels.push_back({"sse2", sse2_tabread4});
    if (have_avx2()) {
        rd.kernels.push_back({"avx2", avx2_tabread});
        rd.kernels.push_back({"avx2 gather", avx2_tabread_gather});
        r4.kernels.push_back({"avx2", avx2_tabread4});
    }
#elif defined(__aarch64__)
    rd.kernels.push_back({"neon", neon_tabread});
#endif
    return {rd, r4};
}

const int32_t array_sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 1000, 4096};

// Results are compared bit for bit; for the interpolation two NaNs count as
// equal (any_nans: a computed NaN's payload depends on which operand the
// processor propagates, which the order of operations does not fix). Read
// elements are compared strictly.
void compare_every_size(bool ftz) {
    PathGuard guard;
    FlushToZero *mode = ftz ? new FlushToZero : nullptr;
    for (const Reader &rdr : readers()) {
        for (int32_t count : array_sizes) {
            const std::vector<float> values = make_values(count, rdr.interpolates, 7u + static_cast<unsigned>(count));
            for (bool at_end : {true, false}) {
                const GuardedArray array(values, at_end);
                for (int n : block_sizes({127, 128, 129, 255, 256, 257, 1000, 1023, 1024, 1025, 4093, 4095, 4096})) {
                    const Indices in = make_indices(n + 3, count, 100u * static_cast<unsigned>(count) + static_cast<unsigned>(n));
                    for (int offset : {0, 3}) {
                        const float *xf = in.f.data() + offset, *xr = in.r.data() + offset;
                        std::vector<float> want(static_cast<size_t>(n) + 1, 99.0f), got(want.size());
                        rdr.plain(xf, xr, want.data(), n, array.words(), count);
                        std::vector<Loop> loops;
                        if (count >= rdr.min_points) loops = rdr.kernels;
                        for (simd::path p : paths()) {
                            simd::force(p);
                            std::fill(got.begin(), got.end(), 99.0f);
                            rdr.fast(xf, xr, got.data(), n, array.words(), count);
                            const std::string what = std::string(rdr.name) + " block function, path " + path_name(p) +
                                                     ", " + std::to_string(count) + " points, n " + std::to_string(n) +
                                                     ", offset " + std::to_string(offset) + (at_end ? ", at end" : "") +
                                                     (ftz ? ", flush-to-zero" : "");
                            ASSERT_TRUE(same_bits(got.data(), want.data(), n + 1, any_nans(rdr.interpolates))) << what;
                        }
                        for (const Loop &k : loops) {
                            std::fill(got.begin(), got.end(), 99.0f);
                            k.run(xf, xr, got.data(), n, array.words(), count);
                            ASSERT_TRUE(same_bits(got.data(), want.data(), n + 1, any_nans(rdr.interpolates)))
                                << rdr.name << " " << k.name << ", " << count << " points, n " << n << ", offset "
                                << offset << (at_end ? ", at end" : "") << (ftz ? ", flush-to-zero" : "");
                        }
                    }
                }
            }
        }
    }
    delete mode;
}

TEST(TableSimd, EveryPathMatchesThePlainLoopsAtEveryBlockAndArraySize) { compare_every_size(false); }

TEST(TableSimd, EveryPathMatchesThePlainLoopsWithFlushToZero) { compare_every_size(true); }

// Known results through every path, so that agreement is not agreement on
// a wrong value: the end rules, 2^31 and beyond, NaN, the interpolation.
TEST(TableSimd, EdgeResultsThroughEveryPath) {
    PathGuard guard;
    const std::vector<float> c = {0, 1, 8, 27, 64, 125};
    const GuardedArray array(c, true);
    struct Case {
        float f, r;
        float rd, r4;
    } cases[] = {
        {-0.5f, 0, 0, 1},          {-0.0f, 0, 0, 1},          {2, 0.75f, 8, qor::interp4(1, 8, 27, 64, 0.75)},
        {3, -0.25f, 8, 20.796875f}, {6, 0, 125, 64},           {3e9f, 0, 125, 64},
        {-3e9f, 0, 0, 1},          {1e30f, 0, 125, 64},        {inf, 0, 125, 64},
        {-inf, 0, 0, 1},           {inf, -inf, 0, 1},          {qnan, 0, 0, 1},
        {1, 0.5f, 1, from_bits(0x4057ffff)},                   {4, 0, 64, 64},
        {3.999f, 0, 27, qor::interp4(8, 27, 64, 125, static_cast<double>(3.999f) - 3.0)},
        {9223372036854775808.0f, 0, 125, 64},                  {2147483648.0f, -1.0f, 125, 64},
    };
    const int n = sizeof cases / sizeof cases[0];
    std::vector<float> xf(n), xr(n), out(n);
    for (int k = 0; k < n; ++k) {
        xf[k] = cases[k].f;
        xr[k] = cases[k].r;
    }
    for (simd::path p : paths()) {
        simd::force(p);
        qor::tab::tabread_block_fast(xf.data(), xr.data(), out.data(), n, array.words(), 6);
        for (int k = 0; k < n; ++k) EXPECT_EQ(bits(out[k]), bits(cases[k].rd)) << path_name(p) << " tabread~~ " << k;
        qor::tab::tabread4_block_fast(xf.data(), xr.data(), out.data(), n, array.words(), 6);
        for (int k = 0; k < n; ++k) EXPECT_EQ(bits(out[k]), bits(cases[k].r4)) << path_name(p) << " tabread4~~ " << k;
    }
}

// Element 2^24 + 1 and its neighbours, which no single float index names,
// in an array of 2^24 + 8 points (only the pages touched are ever backed).
TEST(TableSimd, ReadsAboveTwoTo24ThroughEveryPath) {
    PathGuard guard;
    const int32_t count = 16777224;
    word *w = static_cast<word *>(std::calloc(static_cast<size_t>(count), sizeof(word)));
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 4; ++k) w[16777216 + k].w_float = static_cast<float>(101 + k);
    w[16777217].w_float = 555;
    const int n = 16;
    std::vector<float> xf(n, 16777216.0f), r1(n, 1.0f), r3(n, 3.0f), r125(n, 1.25f), out(n);
    for (simd::path p : paths()) {
        simd::force(p);
        qor::tab::tabread_block_fast(xf.data(), r1.data(), out.data(), n, w, count);
        EXPECT_TRUE(same_bits(out.data(), std::vector<float>(n, 555.0f).data(), n)) << path_name(p);
        qor::tab::tabread_block_fast(xf.data(), r3.data(), out.data(), n, w, count);
        EXPECT_TRUE(same_bits(out.data(), std::vector<float>(n, 104.0f).data(), n)) << path_name(p);
        qor::tab::tabread4_block_fast(xf.data(), r125.data(), out.data(), n, w, count);
        EXPECT_TRUE(same_bits(out.data(), std::vector<float>(n, from_bits(0x43eced00)).data(), n))
            << path_name(p);  // 101 555 103 104 at 0.25
    }
    std::free(w);
}

// No array, or one smaller than the window: zeros on every path.
TEST(TableSimd, NoArrayOrTooFewPointsGivesZerosThroughEveryPath) {
    PathGuard guard;
    const GuardedArray array({5, 6, 7}, true);
    const int n = 20;
    std::vector<float> xf(n, 1.5f), xr(n, 0.0f), out(n);
    for (simd::path p : paths()) {
        simd::force(p);
        for (int32_t count = 0; count < 4; ++count) {
            out.assign(n, 9.0f);
            qor::tab::tabread4_block_fast(xf.data(), xr.data(), out.data(), n, count ? array.words() : nullptr, count);
            EXPECT_EQ(out, std::vector<float>(n, 0.0f)) << path_name(p) << " " << count;
        }
        out.assign(n, 9.0f);
        qor::tab::tabread_block_fast(xf.data(), xr.data(), out.data(), n, array.words(), 0);
        EXPECT_EQ(out, std::vector<float>(n, 0.0f)) << path_name(p);
        out.assign(n, 9.0f);
        qor::tab::tabread_block_fast<word>(xf.data(), xr.data(), out.data(), n, nullptr, 3);
        EXPECT_EQ(out, std::vector<float>(n, 0.0f)) << path_name(p);
    }
}

// The output as exactly an input buffer (as Pd may hand it out) keeps the
// vector path and gives the separate-buffer results; an output that
// overlaps an input in part gives what the plain loop gives with the same
// buffers.
TEST(TableSimd, AliasedAndOverlappingBuffersGiveThePlainLoopsResults) {
    PathGuard guard;
    const int32_t count = 100;
    const GuardedArray array(make_values(count, true, 3), false);
    const int stride = 5000;
    const Layout layouts[] = {  // xf, xr, out
        {"separate", {0, stride, 2 * stride}}, {"out=xf", {0, stride, 0}},       {"out=xr", {0, stride, stride}},
        {"xf=xr=out", {0, 0, 0}},              {"out=xf+1", {0, stride, 1}},     {"out=xf-3", {10, stride, 7}},
        {"out=xr+5", {0, stride, stride + 5}}, {"out=xr-1", {0, stride + 1, stride}},
    };
    for (const Reader &rdr : readers()) {
        for (int n : {1, 3, 4, 7, 8, 9, 16, 63, 64, 65, 1024, 4096}) {
            const Indices in = make_indices(n, count, 77u + static_cast<unsigned>(n));
            std::vector<float> arena(3 * stride);
            for (int k = 0; k < n; ++k) {
                arena[static_cast<size_t>(k)] = in.f[static_cast<size_t>(k)];
                arena[static_cast<size_t>(stride + k)] = in.r[static_cast<size_t>(k)];
            }
            for (const Layout &l : layouts) {
                std::vector<float> want = arena;
                // The plain loop with this layout's buffers.
                rdr.plain(want.data() + l.at[0], want.data() + l.at[1], want.data() + l.at[2], n, array.words(), count);
                for (simd::path p : paths()) {
                    simd::force(p);
                    std::vector<float> got = arena;
                    rdr.fast(got.data() + l.at[0], got.data() + l.at[1], got.data() + l.at[2], n, array.words(), count);
                    ASSERT_TRUE(same_bits(got.data(), want.data(), 3 * stride, any_nans(rdr.interpolates)))
                        << rdr.name << " " << l.name << ", n " << n << ", path " << path_name(p);
                }
            }
        }
    }
}

TEST(TableSimd, BufferCheckTellsExactAliasingFromOverlap) {
    float arena[64];
    const float *xf = arena, *xr = arena + 16;
    EXPECT_TRUE(qor::tab::vector_safe(xf, xr, arena + 32, 16));
    EXPECT_TRUE(qor::tab::vector_safe(xf, xr, arena, 16));
    EXPECT_TRUE(qor::tab::vector_safe(xf, xr, arena + 16, 16));
    EXPECT_TRUE(qor::tab::vector_safe(xf, xf, arena, 16));
    EXPECT_FALSE(qor::tab::vector_safe(xf, xr, arena + 1, 16));
    EXPECT_FALSE(qor::tab::vector_safe(xf, xr, arena + 8, 16));
    EXPECT_FALSE(qor::tab::vector_safe(xf, xr, arena + 31, 16));
    EXPECT_TRUE(qor::tab::vector_safe(xf, xr, arena + 32, 16));
}

// Words of another layout compile and read through the plain loops.
TEST(TableSimd, OtherWordLayoutsTakeThePlainLoops) {
    const narrow_word w[6] = {{0}, {1}, {8}, {27}, {64}, {125}};
    const float xf[5] = {-1, 2, 1, 9, 3}, xr[5] = {0, 0.75f, 0.5f, 0, -0.25f};
    float out[5];
    qor::tab::tabread_block_fast(xf, xr, out, 5, w, 6);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{0, 8, 1, 125, 8}));
    qor::tab::tabread4_block_fast(xf, xr, out, 5, w, 6);
    EXPECT_EQ(bits(out[2]), 0x4057ffffu);
    EXPECT_EQ(out[3], 64.0f);
    EXPECT_EQ(out[4], 20.796875f);
}

}  // namespace
