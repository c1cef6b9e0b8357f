// The checks of the signal operator kernels that are the same for both
// sample types (Pd's floats, Pd64's doubles), written once over a traits
// struct that says what differs: the edge values, how residuals are drawn,
// the fixed constant right pairs, the vector paths there are, seeds and
// block sizes. Every vector path and kernel set against the plain
// per-sample loops, bit for bit: block sizes 1 to 4096, inputs at an
// offset, one sample past the end checked untouched, every flush-to-zero
// and denormals-are-zero mode, outputs exactly on input buffers and
// buffers that overlap in part (which must take the plain loop).
//
// A traits struct Tr has:
//   using T; using bits_t;                 the sample and its bits
//   static T from(bits_t);                 a sample from its bits
//   static const T *edges(); n_edges       edge values
//   exponent                               random magnitudes 2^(+-exponent/3)
//   residual_zero_below, residual_small_below, residual_scale:
//       a residual is 0 where the draw k (0 to 9) is below the first, else
//       f * residual_scale * (-1..1) below the second, else any value
//   static std::vector<std::pair<T, T>> fixed_right_pairs();
//   fma_path                               whether an AVX2+FMA set exists
//   seed                                   of the inputs at each block size
//   arena_seed, alias_sizes(), kf, kr      of the buffer layout test
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/dp.h"
#include "signal/binop_simd.h"
#include "test_support.h"

namespace qor_test {
namespace binop_check {

using namespace qor::sig;
namespace simd = qor::simd;

template <class T>
struct Inputs {
    std::vector<T> v[4];  // lf, lr, rf, rr
};

// n samples of each input: edge values, random bit patterns (every class
// of sample) and random magnitudes; residuals as the traits say.
template <class Tr>
Inputs<typename Tr::T> make_inputs(int n, unsigned seed) {
    using T = typename Tr::T;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> kind(0, 9), edge(0, Tr::n_edges - 1), ex(-Tr::exponent, Tr::exponent);
    std::uniform_int_distribution<typename Tr::bits_t> any;
    std::uniform_real_distribution<T> mant(T(-1), T(1));
    auto value = [&]() -> T {
        const int k = kind(rng);
        if (k < 3) return Tr::edges()[edge(rng)];
        if (k < 5) return Tr::from(any(rng));
        return std::ldexp(mant(rng), ex(rng) / 3);
    };
    Inputs<T> in;
    for (auto &v : in.v) v.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int p = 0; p < 4; p += 2) {
            const T f = value();
            const int k = kind(rng);
            in.v[p][i] = f;
            in.v[p + 1][i] = k < Tr::residual_zero_below    ? T(0)
                             : k < Tr::residual_small_below ? f * Tr::residual_scale * mant(rng)
                                                            : value();
        }
    }
    return in;
}

// The fixed constant right pairs of the scalar variants, plus random ones.
template <class Tr>
std::vector<std::pair<typename Tr::T, typename Tr::T>> right_pairs(unsigned seed) {
    auto r = Tr::fixed_right_pairs();
    const auto rnd = make_inputs<Tr>(6, seed);
    for (int i = 0; i < 6; ++i) r.push_back({rnd.v[2][i], rnd.v[3][i]});
    return r;
}

// Whether one operation of the arithmetic at index i meets two NaNs: the
// two members of a pair, or the two combined operands (for a constant right
// pair, the left operand and the block constant). A zero divisor meets
// nothing: its result is +0.
template <class U>
bool two_nans(U x, U y) {
    return std::isnan(x) && std::isnan(y);
}

template <class Op, class T>
bool nan_open_vv(T a, T b, T c, T d) {
    const double l = qor::dp_sum(a, b), r = qor::dp_sum(c, d);
    if (std::is_same<Op, div_op>::value && r == 0.0) return false;
    return two_nans(a, b) || two_nans(c, d) || two_nans(l, r);
}

template <class Op, class T>
bool nan_open_vs(T a, T b, T c, T d) {
    const double r = qor::dp_sum(c, d);
    if (Op::zero_block(r)) return false;
    const double l = qor::dp_sum(a, b), k = Op::block_constant(r);
    return two_nans(a, b) || two_nans(c, d) || two_nans(l, k);
}

// Bits of n samples; two NaNs count as equal only where open[i] is set.
inline testing::AssertionResult same_samples(const float *a, const float *b, int n,
                                             const std::vector<char> *open = nullptr) {
    return open ? same_bits(a, b, n, nans_open_at(*open)) : same_bits(a, b, n);
}
inline testing::AssertionResult same_samples(const double *a, const double *b, int n,
                                             const std::vector<char> *open = nullptr) {
    return same_bits64(a, b, n, open);
}

template <class T>
struct Family {
    const char *name;
    bool arith;  // computed results (else selected copies)
    bool (*open_vv)(T, T, T, T);  // two NaNs meet (arithmetic only)
    bool (*open_vs)(T, T, T, T);
    vv_kernel_of<T> plain_vv;  // the reference loops
    vs_kernel_of<T> plain_vs;
    std::vector<std::pair<std::string, vv_kernel_of<T>>> vv;  // the loops that must agree
    std::vector<std::pair<std::string, vs_kernel_of<T>>> vs;
};

template <class Tr, class Op, class Set, bool Arith>
Family<typename Tr::T> family(const char *name) {
    using T = typename Tr::T;
    Family<T> f;
    f.name = name;
    f.arith = Arith;
    if constexpr (Arith) {
        f.open_vv = nan_open_vv<Op, T>;
        f.open_vs = nan_open_vs<Op, T>;
        f.plain_vv = arith_vv<Op, T>;
        f.plain_vs = arith_vs<Op, T>;
        f.vv = {{"vv8", arith_vv8<Op, T>}, {"set vv", Set::vv}, {"set vv8", Set::vv8}};
        f.vs = {{"vs8", arith_vs8<Op, T>}, {"set vs", Set::vs}, {"set vs8", Set::vs8}};
#if defined(__x86_64__)
        f.vv.push_back({"sse2", x86_sse2::arith_vv<Op>});
        f.vs.push_back({"sse2", x86_sse2::arith_vs<Op>});
        if (simd::has(simd::path::avx2)) {
            f.vv.push_back({"avx2", x86_avx2::arith_vv<Op>});
            f.vs.push_back({"avx2", x86_avx2::arith_vs<Op>});
        }
        if constexpr (Tr::fma_path) {
            if (simd::has(simd::path::avx2_fma)) {
                f.vv.push_back({"avx2+fma", x86_avx2_fma::arith_vv<Op>});
                f.vs.push_back({"avx2+fma", x86_avx2_fma::arith_vs<Op>});
            }
        }
        if (simd::has(simd::path::avx512)) {
            f.vv.push_back({"avx512", x86_avx512::arith_vv<Op>});
            f.vs.push_back({"avx512", x86_avx512::arith_vs<Op>});
        }
#elif defined(__aarch64__)
        f.vv.push_back({"neon", arm_neon::arith_vv<Op>});
        f.vs.push_back({"neon", arm_neon::arith_vs<Op>});
#endif
    } else {
        f.open_vv = f.open_vs = nullptr;
        f.plain_vv = select_vv<Op, T>;
        f.plain_vs = select_vs<Op, T>;
        f.vv = {{"set vv", Set::vv}};
        f.vs = {{"set vs", Set::vs}};
#if defined(__x86_64__)
        f.vv.push_back({"sse2", x86_sse2::select_vv<Op>});
        f.vs.push_back({"sse2", x86_sse2::select_vs<Op>});
        if (simd::has(simd::path::avx2)) {
            f.vv.push_back({"avx2", x86_avx2::select_vv<Op>});
            f.vs.push_back({"avx2", x86_avx2::select_vs<Op>});
        }
        if constexpr (Tr::fma_path) {
            if (simd::has(simd::path::avx2_fma)) {
                f.vv.push_back({"avx2+fma", x86_avx2_fma::select_vv<Op>});
                f.vs.push_back({"avx2+fma", x86_avx2_fma::select_vs<Op>});
            }
        }
        if (simd::has(simd::path::avx512)) {
            f.vv.push_back({"avx512", x86_avx512::select_vv<Op>});
            f.vs.push_back({"avx512", x86_avx512::select_vs<Op>});
        }
#elif defined(__aarch64__)
        f.vv.push_back({"neon", arm_neon::select_vv<Op>});
        f.vs.push_back({"neon", arm_neon::select_vs<Op>});
#endif
    }
    return f;
}

template <class Tr>
std::vector<Family<typename Tr::T>> families() {
    using T = typename Tr::T;
    return {family<Tr, add_op, fast_arith<add_op, T>, true>("add"),
            family<Tr, sub_op, fast_arith<sub_op, T>, true>("sub"),
            family<Tr, mul_op, fast_arith<mul_op, T>, true>("mul"),
            family<Tr, div_op, fast_arith<div_op, T>, true>("div"),
            family<Tr, max_op, fast_selection<max_op, T>, false>("max"),
            family<Tr, min_op, fast_selection<min_op, T>, false>("min")};
}

// Results are compared bit for bit, the sign of zero included. Where one
// operation meets two NaNs, IEEE 754 leaves open which of them comes out (and
// so its sign and payload), and the compiler may swap the operands of + and
// *: at the indices marked by open_at two NaNs count as equal. Everywhere
// else a NaN must match bit for bit, so a single NaN operand keeps its
// payload and sign, and selected samples, which are copies, are compared
// strictly.
//
// The indices of n samples where the choice between two NaNs is open
// (constant right pair: scalar_variant with (c, d)); none for selections.
template <class T>
std::vector<char> open_at(const Family<T> &fam, const T *lf, const T *lr, const T *rf, const T *rr, int n,
                          bool scalar_variant = false, T c = 0, T d = 0) {
    std::vector<char> o(static_cast<size_t>(n), 0);
    if (!fam.arith) return o;
    for (int i = 0; i < n; ++i)
        o[static_cast<size_t>(i)] = scalar_variant ? fam.open_vs(lf[i], lr[i], c, d)
                                                   : fam.open_vv(lf[i], lr[i], rf[i], rr[i]);
    return o;
}

// Every loop of a family against its plain loop at one block size, inputs
// starting at an offset (unaligned) into their buffers, one sample past the
// end checked untouched.
template <class Tr>
void compare_all(const Family<typename Tr::T> &fam, const Inputs<typename Tr::T> &in, int n, int offset,
                 const std::string &what) {
    using T = typename Tr::T;
    const T *lf = in.v[0].data() + offset, *lr = in.v[1].data() + offset;
    const T *rf = in.v[2].data() + offset, *rr = in.v[3].data() + offset;
    std::vector<T> ef(n + 1, T(99)), er(n + 1, T(99)), of(n + 1), orr(n + 1);
    fam.plain_vv(lf, lr, rf, rr, ef.data(), er.data(), n);
    const std::vector<char> open = open_at(fam, lf, lr, rf, rr, n);
    for (const auto &k : fam.vv) {
        std::fill(of.begin(), of.end(), T(99));
        std::fill(orr.begin(), orr.end(), T(99));
        k.second(lf, lr, rf, rr, of.data(), orr.data(), n);
        ASSERT_TRUE(same_samples(of.data(), ef.data(), n + 1, &open)) << fam.name << " " << k.first << " float part, " << what;
        ASSERT_TRUE(same_samples(orr.data(), er.data(), n + 1, &open)) << fam.name << " " << k.first << " residual, " << what;
    }
    for (const auto &rp : right_pairs<Tr>(static_cast<unsigned>(n))) {
        std::fill(ef.begin(), ef.end(), T(99));
        std::fill(er.begin(), er.end(), T(99));
        fam.plain_vs(lf, lr, rp.first, rp.second, ef.data(), er.data(), n);
        const std::vector<char> open_c = open_at<T>(fam, lf, lr, nullptr, nullptr, n, true, rp.first, rp.second);
        for (const auto &k : fam.vs) {
            std::fill(of.begin(), of.end(), T(99));
            std::fill(orr.begin(), orr.end(), T(99));
            k.second(lf, lr, rp.first, rp.second, of.data(), orr.data(), n);
            ASSERT_TRUE(same_samples(of.data(), ef.data(), n + 1, &open_c))
                << fam.name << " " << k.first << " float part, right " << rp.first << " " << rp.second << ", " << what;
            ASSERT_TRUE(same_samples(orr.data(), er.data(), n + 1, &open_c))
                << fam.name << " " << k.first << " residual, right " << rp.first << " " << rp.second << ", " << what;
        }
    }
}

// The MXCSR bits flush-to-zero (0x8000) and denormals-are-zero (0x0040), for
// the lifetime of the object. On arm64 one bit, FPCR's FZ, does both: it is
// set for either (as Pd sets it).
struct MxcsrBits {
#if defined(__x86_64__)
    unsigned saved = _mm_getcsr();
    explicit MxcsrBits(unsigned bits) { _mm_setcsr((saved & ~0x8040u) | bits); }
    ~MxcsrBits() { _mm_setcsr(saved); }
#elif defined(__aarch64__)
    unsigned saved = __builtin_aarch64_get_fpcr();
    explicit MxcsrBits(unsigned bits) {
        __builtin_aarch64_set_fpcr(bits ? saved | (1u << 24) : saved & ~(1u << 24));
    }
    ~MxcsrBits() { __builtin_aarch64_set_fpcr(saved); }
#else
    explicit MxcsrBits(unsigned) {}
#endif
};

// Every family on every path at every block size, in one MXCSR mode.
template <class Tr>
void compare_every_size(unsigned mxcsr) {
    PathGuard guard;
    MxcsrBits mode(mxcsr);
    const auto fams = families<Tr>();
    for (simd::path p : paths()) {
        ASSERT_EQ(simd::force(p), p);
        for (int n : block_sizes()) {
            const auto in = make_inputs<Tr>(n + 3, Tr::seed + static_cast<unsigned>(n));
            for (const auto &fam : fams) {
                for (int offset : {0, 3}) {
                    const std::string what = std::string("path ") + path_name(p) + ", n " + std::to_string(n) +
                                             ", offset " + std::to_string(offset) + ", mxcsr bits " + std::to_string(mxcsr);
                    compare_all<Tr>(fam, in, n, offset, what);
                    if (testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
}

// Layouts here place the six arrays lf, lr, rf, rr, of, orr in one arena.
// Runs the kernel on a copy of `arena` with the layout (vs: the constant
// right pair (Tr::kf, Tr::kr), the right arrays unused).
template <class Tr>
std::vector<typename Tr::T> run_in(const std::vector<typename Tr::T> &arena, const Layout &l, int n,
                                   vv_kernel_of<typename Tr::T> vv, vs_kernel_of<typename Tr::T> vs) {
    using T = typename Tr::T;
    std::vector<T> a = arena;
    T *p[6];
    for (int j = 0; j < 6; ++j) p[j] = a.data() + l.at[j];
    if (vv) vv(p[0], p[1], p[2], p[3], p[4], p[5], n);
    else vs(p[0], p[1], Tr::kf, Tr::kr, p[4], p[5], n);
    return a;
}

// Outputs that are exactly input buffers (each way the host may share them,
// both outputs in one buffer too): every loop gives what the plain
// per-sample loop gives with the same buffers. Buffers that overlap in
// part: the kernel sets, which check the buffers, do.
template <class Tr>
void aliased_and_overlapping_buffers() {
    using T = typename Tr::T;
    PathGuard guard;
    const int stride = 5000;
    const Layout exact[] = {
        {"separate", {0, stride, 2 * stride, 3 * stride, 4 * stride, 5 * stride}},
        {"of=lf orr=lr", {0, stride, 2 * stride, 3 * stride, 0, stride}},
        {"of=lr orr=lf", {0, stride, 2 * stride, 3 * stride, stride, 0}},
        {"of=rr orr=rf", {0, stride, 2 * stride, 3 * stride, 3 * stride, 2 * stride}},
        {"of=rf orr=rr", {0, stride, 2 * stride, 3 * stride, 2 * stride, 3 * stride}},
        {"of=lf", {0, stride, 2 * stride, 3 * stride, 0, 5 * stride}},
        {"orr=rr", {0, stride, 2 * stride, 3 * stride, 4 * stride, 3 * stride}},
        {"of=rf orr=lf", {0, stride, 2 * stride, 3 * stride, 2 * stride, 0}},
        {"of=orr", {0, stride, 2 * stride, 3 * stride, 4 * stride, 4 * stride}},
        {"of=orr=lr", {0, stride, 2 * stride, 3 * stride, stride, stride}},
        {"lf=rf of=lf", {0, stride, 0, 3 * stride, 0, 5 * stride}},
    };
    const Layout overlap[] = {
        {"of=lf+1", {0, stride, 2 * stride, 3 * stride, 1, 5 * stride}},
        {"of=lf-3", {10, stride, 2 * stride, 3 * stride, 7, 5 * stride}},
        {"orr=lr+5", {0, stride, 2 * stride, 3 * stride, 4 * stride, stride + 5}},
        {"orr=of+1", {0, stride, 2 * stride, 3 * stride, 4 * stride, 4 * stride + 1}},
        {"of=rr+2 orr=rf-2", {0, stride, 2 * stride + 10, 3 * stride, 3 * stride + 2, 2 * stride + 8}},
    };
    std::mt19937 rng(Tr::arena_seed);
    std::uniform_real_distribution<T> u(T(-4), T(4));
    std::vector<T> arena(6 * stride + 16);
    for (auto &x : arena) x = u(rng);
    const auto fams = families<Tr>();
    for (simd::path p : paths()) {
        simd::force(p);
        for (int n : Tr::alias_sizes()) {
            for (const auto &fam : fams) {
                for (bool scalar_variant : {false, true}) {
                    const vv_kernel_of<T> plain_vv = scalar_variant ? nullptr : fam.plain_vv;
                    const vs_kernel_of<T> plain_vs = scalar_variant ? fam.plain_vs : nullptr;
                    // exact: the vector loops alone must agree too; with
                    // overlap only the kernel sets, which check the buffers.
                    auto check = [&](const Layout &l, bool exact) {
                        const std::vector<T> want = run_in<Tr>(arena, l, n, plain_vv, plain_vs);
                        const size_t count = scalar_variant ? fam.vs.size() : fam.vv.size();
                        for (size_t j = 0; j < count; ++j) {
                            const std::string kname = scalar_variant ? fam.vs[j].first : fam.vv[j].first;
                            if (!exact && kname.compare(0, 4, "set ") != 0 && kname != "vv8" && kname != "vs8") continue;
                            const std::vector<T> got =
                                scalar_variant ? run_in<Tr>(arena, l, n, nullptr, fam.vs[j].second)
                                               : run_in<Tr>(arena, l, n, fam.vv[j].second, nullptr);
                            ASSERT_TRUE(same_samples(got.data(), want.data(), static_cast<int>(want.size())))
                                << fam.name << (scalar_variant ? " scalar " : " signal ") << kname << ", "
                                << l.name << ", n " << n << ", path " << path_name(p);
                        }
                    };
                    for (const Layout &l : exact) check(l, true);
                    for (const Layout &l : overlap) check(l, false);
                }
            }
        }
    }
}

// The vector loops themselves, with exactly aliased buffers, give the
// per-sample results (they read a whole step before writing it).
template <class Tr>
void vector_loops_with_exact_aliasing() {
    using T = typename Tr::T;
    const auto fams = families<Tr>();
    for (int n : {4, 8, 12, 64, 1000}) {
        const auto in = make_inputs<Tr>(n, 9u + static_cast<unsigned>(n));
        for (const auto &fam : fams) {
            std::vector<T> ef(n), er(n);
            fam.plain_vv(in.v[0].data(), in.v[1].data(), in.v[2].data(), in.v[3].data(), ef.data(), er.data(), n);
            const std::vector<char> open = open_at(fam, in.v[0].data(), in.v[1].data(), in.v[2].data(), in.v[3].data(), n);
            for (const auto &k : fam.vv) {
                for (int of_on : {0, 1, 2, 3}) {
                    auto io = in;
                    const int orr_on = of_on ^ 1;  // the pair's other member
                    T *p[4] = {io.v[0].data(), io.v[1].data(), io.v[2].data(), io.v[3].data()};
                    k.second(p[0], p[1], p[2], p[3], p[of_on], p[orr_on], n);
                    ASSERT_TRUE(same_samples(p[of_on], ef.data(), n, &open)) << fam.name << " " << k.first << " n " << n << " of on " << of_on;
                    ASSERT_TRUE(same_samples(p[orr_on], er.data(), n, &open)) << fam.name << " " << k.first << " n " << n << " of on " << of_on;
                }
            }
        }
    }
}

// The overlap cases above are ones where a vector loop run regardless would
// give other results: the fallback matters, and the kernel set sees the
// overlap and runs the plain loop.
template <class T>
void partial_overlap_would_change_the_vector_loops_results() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    namespace vector_loops = x86_sse2;
#else
    namespace vector_loops = arm_neon;
#endif
    std::vector<T> a(64), b(64, T(0)), pr(64), vr(64);
    for (int i = 0; i < 64; ++i) a[i] = static_cast<T>(i + 1);
    std::vector<T> plain = a, vec = a, set = a;
    arith_vv<add_op, T>(plain.data(), b.data(), b.data(), b.data(), plain.data() + 1, pr.data(), 32);
    vector_loops::arith_vv<add_op>(vec.data(), b.data(), b.data(), b.data(), vec.data() + 1, vr.data(), 32);
    EXPECT_FALSE(same_samples(plain.data(), vec.data(), 64));
    PathGuard guard;
    simd::force(simd::path::sse2);
    fast_arith<add_op, T>::vv(set.data(), b.data(), b.data(), b.data(), set.data() + 1, vr.data(), 32);
    EXPECT_TRUE(same_samples(set.data(), plain.data(), 64));
#else
    GTEST_SKIP() << "no vector loops on this machine";
#endif
}

}  // namespace binop_check
}  // namespace qor_test
