// The dp arithmetic kernels of +~~ -~~ *~~ /~~ max~~ min~~
// (signal/binop_kernels.h, signal/binop_simd.h), on every path.
//
// Each input gives an operator, a sample count (any, not only multiples of
// 8), the four input signals or the constant pair (edge values often: NaN,
// infinities, subnormals, values beyond the float range), a buffer layout
// (outputs apart from the inputs, exactly on them, both outputs on one
// buffer, or overlapping an input by one sample) and the MXCSR mode (with or
// without flush-to-zero / denormals-are-zero, as in Pd). Every buffer is an
// exactly sized heap block.
//
// Checked, against the per-sample rule written out here from the header's
// text (split of l op r in double; a divisor equal to zero gives +0; a
// constant divisor is the product with 1 / R, a zero one fills +0; max/min
// copy the winning pair bit for bit, the right one on ties and NaN): the
// plain loop, the unrolled loop, the kernel of every vector path the
// processor has (SSE2, AVX2 with and without FMA, AVX-512F) called directly,
// and the dispatching kernel sets with each path forced. Arithmetic results
// match bit for bit except that any two NaNs count as equal; selections
// match bit for bit, NaNs included.
//
// The rest of the input, read as doubles, runs the same checks on the
// kernels over Pd64's doubles (split (d, 0)), on the same layout and mode.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fuzz_support.h"
#include "signal/binop_simd.h"

namespace {

using namespace qor::sig;

const qor::simd::path all_paths[] = {qor::simd::path::scalar, qor::simd::path::sse2,
                                     qor::simd::path::avx2, qor::simd::path::avx2_fma,
                                     qor::simd::path::avx512};

// The documented rule for one sample.
template <class Op>
double arith_rule(float lf, float lr, float rf, float rr) {
    const double l = qor::dp_sum(lf, lr), r = qor::dp_sum(rf, rr);
    if (std::is_same<Op, add_op>::value) return l + r;
    if (std::is_same<Op, sub_op>::value) return l - r;
    if (std::is_same<Op, mul_op>::value) return l * r;
    return r == 0.0 ? 0.0 : l / r;
}

template <class Op>
double arith_rule_vs(float lf, float lr, float rf, float rr) {
    const double l = qor::dp_sum(lf, lr), r = qor::dp_sum(rf, rr);
    if (std::is_same<Op, add_op>::value) return l + r;
    if (std::is_same<Op, sub_op>::value) return l - r;
    if (std::is_same<Op, mul_op>::value) return l * r;
    return r == 0.0 ? 0.0 : l * (1.0 / r);
}

template <class Op>
bool left_rule(double l, double r) {
    return std::is_same<Op, max_op>::value ? l > r : l < r;
}

enum class layout { apart, on_left, on_right, swapped, one_buffer, shifted, count };

// n doubles on the heap, exactly.
struct doubles {
    explicit doubles(size_t n) : p_(static_cast<double *>(std::malloc(n * sizeof(double)))) {}
    ~doubles() { std::free(p_); }
    doubles(const doubles &) = delete;
    doubles &operator=(const doubles &) = delete;
    double *data() { return p_; }
    double &operator[](size_t i) { return p_[i]; }

private:
    double *p_;
};

// The heap buffers of each sample type.
template <class T> struct heap_of;
template <> struct heap_of<float> { using type = fuzz::floats; };
template <> struct heap_of<double> { using type = doubles; };

template <class T>
struct signals_of {
    std::vector<T> lf, lr, rf, rr;
    T kf = 0, kr = 0;  // the constant pair
};
using signals = signals_of<float>;
using signals64 = signals_of<double>;

template <class T>
struct result_of {
    std::vector<T> f, r;
};
using result = result_of<float>;
using result64 = result_of<double>;

// Runs kernel `run` with the buffers laid out as `lay`; returns the outputs.
template <class T, class Run>
result_of<T> run_on(const signals_of<T> &s, int n, layout lay, bool constant, Run run) {
    const size_t un = static_cast<size_t>(n);
    const int shift = lay == layout::shifted ? 1 : 0;
    typename heap_of<T>::type lf(un + static_cast<size_t>(shift)), lr(un), rf(un), rr(un), of(un), orr(un);
    for (size_t k = 0; k < un; ++k) {
        lf[k + static_cast<size_t>(shift)] = s.lf[k];
        lr[k] = s.lr[k];
        rf[k] = s.rf[k];
        rr[k] = s.rr[k];
    }
    if (shift) lf[0] = T(0);
    const T *a = lf.data() + shift;
    T *o = of.data(), *e = orr.data();
    switch (lay) {
        case layout::apart: break;
        case layout::on_left: o = lf.data(); e = lr.data(); break;
        case layout::on_right:
            if (constant) { o = lf.data(); e = lr.data(); } else { o = rf.data(); e = rr.data(); }
            break;
        case layout::swapped: o = lr.data(); e = lf.data(); break;
        case layout::one_buffer: e = o; break;
        case layout::shifted: o = lf.data(); break;  // one sample before the left float part
        case layout::count: break;
    }
    run(a, lr.data(), rf.data(), rr.data(), o, e);
    result_of<T> out;
    out.f.assign(o, o + n);
    out.r.assign(e, e + n);
    return out;
}

template <class Op, bool Arith>
void check_op(const signals &s, int n, layout lay) {
    using namespace qor;
    // The rule on the untouched inputs: the expected outputs for every
    // layout in which each index is read before it is written (all but the
    // shifted one, whose reference is the plain loop on the same layout).
    result want;
    want.f.resize(static_cast<size_t>(n));
    want.r.resize(static_cast<size_t>(n));
    result want_vs = want;
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        if (Arith) {
            const dp_pair p = dp_split(arith_rule<Op>(s.lf[k], s.lr[k], s.rf[k], s.rr[k]));
            want.f[k] = p.f;
            want.r[k] = p.r;
            const dp_pair q = dp_split(arith_rule_vs<Op>(s.lf[k], s.lr[k], s.kf, s.kr));
            want_vs.f[k] = q.f;
            want_vs.r[k] = q.r;
        } else {
            const bool left = left_rule<Op>(dp_sum(s.lf[k], s.lr[k]), dp_sum(s.rf[k], s.rr[k]));
            want.f[k] = left ? s.lf[k] : s.rf[k];
            want.r[k] = left ? s.lr[k] : s.rr[k];
            const bool left_k = left_rule<Op>(dp_sum(s.lf[k], s.lr[k]), dp_sum(s.kf, s.kr));
            want_vs.f[k] = left_k ? s.lf[k] : s.kf;
            want_vs.r[k] = left_k ? s.lr[k] : s.kr;
        }
        if (lay == layout::one_buffer) {  // the float part is written last
            want.r[k] = want.f[k];
            want_vs.r[k] = want_vs.f[k];
        }
    }
    auto same = [&](const result &a, const result &b) {
        if (Arith)
            return fuzz::same_results(a.f.data(), b.f.data(), n) &&
                   fuzz::same_results(a.r.data(), b.r.data(), n);
        return fuzz::same_bits(a.f.data(), b.f.data(), n) && fuzz::same_bits(a.r.data(), b.r.data(), n);
    };
    const float kf = s.kf, kr = s.kr;
    using vv = void (*)(const float *, const float *, const float *, const float *, float *, float *, int);
    using vs = void (*)(const float *, const float *, float, float, float *, float *, int);
    std::vector<vv> vvs;
    std::vector<vs> vss;
    vv plain_vv;
    vs plain_vs;
    if constexpr (Arith) {
        plain_vv = arith_vv<Op>;
        plain_vs = arith_vs<Op>;
        vvs = {arith_vv8<Op>, fast_arith<Op>::vv, fast_arith<Op>::vv8};
        vss = {arith_vs8<Op>, fast_arith<Op>::vs, fast_arith<Op>::vs8};
    } else {
        plain_vv = select_vv<Op>;
        plain_vs = select_vs<Op>;
        vvs = {fast_selection<Op>::vv};
        vss = {fast_selection<Op>::vs};
    }
    // Kernels called directly (no buffer test): only where that is allowed.
    const bool direct_ok = lay != layout::shifted;
    std::vector<vv> direct_vv;
    std::vector<vs> direct_vs;
    // The vector kernel of every path this machine has (the scalar entry is
    // the plain loop).
    using paths = typename std::conditional<Arith, fast_arith<Op>, fast_selection<Op>>::type::paths;
    for (simd::path p : all_paths)
        if (p != simd::path::scalar && simd::has(p)) {
            direct_vv.push_back(paths::vv.at(p));
            direct_vs.push_back(paths::vs.at(p));
        }
    // Signal by signal.
    const result plain = run_on(s, n, lay, false, [&](const float *a, const float *b, const float *c,
                                                      const float *d, float *o, float *e) {
        plain_vv(a, b, c, d, o, e, n);
    });
    if (lay != layout::shifted) FUZZ_CHECK(same(plain, want));
    for (simd::path p : all_paths) {
        simd::force(p);
        for (vv k : vvs) {
            const result got = run_on(s, n, lay, false, [&](const float *a, const float *b,
                                                            const float *c, const float *d,
                                                            float *o, float *e) { k(a, b, c, d, o, e, n); });
            FUZZ_CHECK(same(got, plain));
        }
    }
    if (direct_ok)
        for (vv k : direct_vv) {
            const result got = run_on(s, n, lay, false, [&](const float *a, const float *b,
                                                            const float *c, const float *d,
                                                            float *o, float *e) { k(a, b, c, d, o, e, n); });
            FUZZ_CHECK(same(got, plain));
        }
    // Signal by constant.
    const result plain_k = run_on(s, n, lay, true, [&](const float *a, const float *b, const float *,
                                                       const float *, float *o, float *e) {
        plain_vs(a, b, kf, kr, o, e, n);
    });
    if (lay != layout::shifted) FUZZ_CHECK(same(plain_k, want_vs));
    for (simd::path p : all_paths) {
        simd::force(p);
        for (vs k : vss) {
            const result got = run_on(s, n, lay, true, [&](const float *a, const float *b, const float *,
                                                           const float *, float *o, float *e) {
                k(a, b, kf, kr, o, e, n);
            });
            FUZZ_CHECK(same(got, plain_k));
        }
    }
    if (direct_ok)
        for (vs k : direct_vs) {
            const result got = run_on(s, n, lay, true, [&](const float *a, const float *b, const float *,
                                                           const float *, float *o, float *e) {
                k(a, b, kf, kr, o, e, n);
            });
            FUZZ_CHECK(same(got, plain_k));
        }
}

// ------------------------------------------------------------ Pd64's doubles

bool same_result64(double a, double b) {
    return fuzz::double_bits(a) == fuzz::double_bits(b) || (std::isnan(a) && std::isnan(b));
}

template <class Op, bool Arith>
void check_op64(const signals64 &s, int n, layout lay) {
    namespace simd = qor::simd;
    // The rule: the result and residual +0 (the float part alone where both
    // outputs are one buffer); selections copy the winning pair.
    result64 want, want_vs;
    for (auto *w : {&want, &want_vs}) {
        w->f.resize(static_cast<size_t>(n));
        w->r.resize(static_cast<size_t>(n));
    }
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        const double l = s.lf[k] + s.lr[k], r = s.rf[k] + s.rr[k], kk = s.kf + s.kr;
        if (Arith) {
            double d, dk;
            if (std::is_same<Op, add_op>::value) { d = l + r; dk = l + kk; }
            else if (std::is_same<Op, sub_op>::value) { d = l - r; dk = l - kk; }
            else if (std::is_same<Op, mul_op>::value) { d = l * r; dk = l * kk; }
            else { d = r == 0.0 ? 0.0 : l / r; dk = kk == 0.0 ? 0.0 : l * (1.0 / kk); }
            want.f[k] = d;
            want.r[k] = 0.0;
            want_vs.f[k] = dk;
            want_vs.r[k] = 0.0;
        } else {
            const bool left = left_rule<Op>(l, r), left_k = left_rule<Op>(l, kk);
            want.f[k] = left ? s.lf[k] : s.rf[k];
            want.r[k] = left ? s.lr[k] : s.rr[k];
            want_vs.f[k] = left_k ? s.lf[k] : s.kf;
            want_vs.r[k] = left_k ? s.lr[k] : s.kr;
        }
        if (lay == layout::one_buffer) {
            want.r[k] = want.f[k];
            want_vs.r[k] = want_vs.f[k];
        }
    }
    auto same = [&](const result64 &a, const result64 &b) {
        for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
            const bool eq = Arith ? same_result64(a.f[k], b.f[k]) && same_result64(a.r[k], b.r[k])
                                  : fuzz::same_bits(a.f[k], b.f[k]) && fuzz::same_bits(a.r[k], b.r[k]);
            if (!eq) return false;
        }
        return true;
    };
    using vv = vv_kernel_of<double>;
    using vs = vs_kernel_of<double>;
    using set = typename std::conditional<Arith, fast_arith<Op, double>, fast_selection<Op, double>>::type;
    vv plain_vv;
    vs plain_vs;
    std::vector<vv> vvs = {set::vv};
    std::vector<vs> vss = {set::vs};
    if constexpr (Arith) {
        plain_vv = arith_vv<Op, double>;
        plain_vs = arith_vs<Op, double>;
        vvs.push_back(arith_vv8<Op, double>);
        vvs.push_back(set::vv8);
        vss.push_back(arith_vs8<Op, double>);
        vss.push_back(set::vs8);
    } else {
        plain_vv = select_vv<Op, double>;
        plain_vs = select_vs<Op, double>;
    }
    std::vector<vv> direct_vv;
    std::vector<vs> direct_vs;
    for (simd::path p : all_paths)
        if (p != simd::path::scalar && simd::has(p) && lay != layout::shifted) {
            direct_vv.push_back(set::paths::vv.at(p));
            direct_vs.push_back(set::paths::vs.at(p));
        }
    const double kf = s.kf, kr = s.kr;
    const result64 plain = run_on(s, n, lay, false, [&](const double *a, const double *b, const double *c,
                                                          const double *d, double *o, double *e) {
        plain_vv(a, b, c, d, o, e, n);
    });
    if (lay != layout::shifted) FUZZ_CHECK(same(plain, want));
    const result64 plain_k = run_on(s, n, lay, true, [&](const double *a, const double *b, const double *,
                                                           const double *, double *o, double *e) {
        plain_vs(a, b, kf, kr, o, e, n);
    });
    if (lay != layout::shifted) FUZZ_CHECK(same(plain_k, want_vs));
    auto each_vv = [&](vv k) {
        const result64 got = run_on(s, n, lay, false, [&](const double *a, const double *b, const double *c,
                                                            const double *d, double *o, double *e) {
            k(a, b, c, d, o, e, n);
        });
        FUZZ_CHECK(same(got, plain));
    };
    auto each_vs = [&](vs k) {
        const result64 got = run_on(s, n, lay, true, [&](const double *a, const double *b, const double *,
                                                           const double *, double *o, double *e) {
            k(a, b, kf, kr, o, e, n);
        });
        FUZZ_CHECK(same(got, plain_k));
    };
    for (simd::path p : all_paths) {
        simd::force(p);
        for (vv k : vvs) each_vv(k);
        for (vs k : vss) each_vs(k);
    }
    for (vv k : direct_vv) each_vv(k);
    for (vs k : direct_vs) each_vs(k);
}

// n samples of each signal and the constant pair, read by `real`; each
// residual is 0 unless a flag asks for one.
template <class T, class Real>
signals_of<T> read_signals(fuzz::input &in, int n, Real real) {
    signals_of<T> s;
    s.kf = real();
    s.kr = in.flag() ? real() : T(0);
    for (int k = 0; k < n; ++k) {
        s.lf.push_back(real());
        s.lr.push_back(in.flag() ? real() : T(0));
        s.rf.push_back(real());
        s.rr.push_back(in.flag() ? real() : T(0));
    }
    return s;
}

// The checks of one operator for each sample type.
template <class Op, bool Arith>
void check_of(const signals &s, int n, layout lay) { check_op<Op, Arith>(s, n, lay); }
template <class Op, bool Arith>
void check_of(const signals64 &s, int n, layout lay) { check_op64<Op, Arith>(s, n, lay); }

template <class T>
void check_any(uint8_t op, const signals_of<T> &s, int n, layout lay) {
    switch (op % 6) {
        case 0: check_of<add_op, true>(s, n, lay); break;
        case 1: check_of<sub_op, true>(s, n, lay); break;
        case 2: check_of<mul_op, true>(s, n, lay); break;
        case 3: check_of<div_op, true>(s, n, lay); break;
        case 4: check_of<max_op, false>(s, n, lay); break;
        default: check_of<min_op, false>(s, n, lay); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::input in(data, size);
    const uint8_t op = in.byte();
    const uint8_t setup = in.byte();
    const fuzz::fp_mode fp((setup & 0x80) != 0);
    const layout lay = static_cast<layout>((setup & 0x7F) % static_cast<int>(layout::count));
    const int n = static_cast<int>(in.range(0, 70));
    // Floats first, then Pd64's doubles from the rest of the input
    // (residuals mostly 0, the canonical Pd64 pair).
    check_any(op, read_signals<float>(in, n, [&] { return in.real_float(); }), n, lay);
    check_any(op, read_signals<double>(in, n, [&] { return in.real(); }), n, lay);
    return 0;
}
