// Index and interpolation arithmetic of the table objects
// (tables/table_kernels.h, tables/table_simd.h): element selection, the
// four-point window, the recording plan of the signal writer, and the block
// readers on every path.
//
// The array is an exactly sized heap block of 8-byte words (float first, as
// the host's t_word), so any element read outside it is reported; the pad
// half of each word holds a NaN pattern that no correct read returns.
// Element reads must match bit for bit; interpolated values too, except that
// any two NaNs count as equal (see fuzz::same_result).
// Checked: indices inside [0, n - 1], windows inside [1, n - 3] with t in
// [0, 1]; the plain readers give the elements and interpolations those
// rules select; the SSE2 and AVX2 readers give the plain readers' bits,
// with the output apart from, exactly on, or overlapping an input; the
// writer's plan copies only inside the array and finishes exactly at its
// end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "tables/table_simd.h"

namespace {

struct word {
    float w_float;
    uint32_t pad;
};
static_assert(qor::tab::vector_word<word>(), "the stand-in takes the vector loops");

constexpr uint32_t pad_bits = 0x7FC0DEADu;  // a NaN: shows a read of the pad

// An index pair near the interesting places of an array of `count` points.
void index_pair(fuzz::input &in, int32_t count, float &f, float &r) {
    const uint8_t kind = in.byte() % 4;
    if (kind == 0) {
        f = in.real_float();
        r = in.real_float();
    } else if (kind == 1) {
        // Near the start or the end, with a fraction and a small residual.
        const double base = in.flag() ? static_cast<double>(count) : 0.0;
        const double x = base + static_cast<double>(static_cast<int8_t>(in.byte())) / 4.0;
        f = static_cast<float>(x);
        r = static_cast<float>(in.range(-8, 8)) * 1e-9f;
    } else if (kind == 2) {
        // Anywhere inside, as a split double.
        const double x = static_cast<double>(in.raw<uint32_t>()) / 4294967296.0 * count;
        const qor::dp_pair p = qor::dp_split(x);
        f = p.f;
        r = p.r;
    } else {
        f = in.real_float();
        r = 0.0f;
    }
}

void check_index_rules(double x, int32_t count) {
    const int32_t i = qor::table_index(x, count);
    FUZZ_CHECK(i >= 0 && i <= count - 1);
    if (!(x >= 1.0)) FUZZ_CHECK(i == 0);                    // below 1, or NaN
    if (x >= static_cast<double>(count)) FUZZ_CHECK(i == count - 1);
    if (x >= 0.0 && x < static_cast<double>(count))
        FUZZ_CHECK(static_cast<double>(i) == std::floor(x));
    if (count < qor::interp4_min_points) return;
    const qor::window4 a = qor::window4_i32(x, count), b = qor::window4_i64(x, count);
    for (const qor::window4 &w : {a, b}) {
        FUZZ_CHECK(w.i >= 1 && w.i <= count - 3);
        FUZZ_CHECK(w.t >= 0.0 && w.t <= 1.0);  // also false for NaN
    }
    if (!(x >= 1.0)) FUZZ_CHECK(b.i == 1 && fuzz::same_bits(b.t, 0.0));
    if (x >= static_cast<double>(count - 2)) FUZZ_CHECK(b.i == count - 3 && b.t == 1.0);
    if (x >= 1.0 && x < static_cast<double>(count - 2))
        FUZZ_CHECK(b.i == static_cast<int64_t>(std::floor(x)) &&
                   fuzz::same_bits(b.t, x - std::floor(x)));
    // The 32-bit reader agrees below 2^31; from there on it saturates to the
    // end as well.
    FUZZ_CHECK(a.i == b.i && fuzz::same_bits(a.t, b.t));
}

enum class layout { apart, on_float, on_residual, shifted };

// A kernel on the index pairs, with the output apart from them or exactly
// on one of them.
template <class Kernel>
void run_direct(const std::vector<float> &xf0, const std::vector<float> &xr0, int n,
                Kernel kernel, layout lay, std::vector<float> &result) {
    fuzz::floats xf(static_cast<size_t>(n)), xr(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        xf[static_cast<size_t>(k)] = xf0[static_cast<size_t>(k)];
        xr[static_cast<size_t>(k)] = xr0[static_cast<size_t>(k)];
    }
    float *o = lay == layout::on_float ? xf.data() : lay == layout::on_residual ? xr.data() : out.data();
    kernel(xf.data(), xr.data(), o);
    result.assign(o, o + n);
}

// The plain readers, and every path of the block functions against them,
// for one layout of the buffers: in[0..n) and in2 are the index pairs, out
// is where the output goes (separate, or exactly or partly on an input).
void run_readers(const std::vector<float> &xf0, const std::vector<float> &xr0, int n,
                 const word *words, int32_t count, layout lay, bool four) {
    // Reference: the plain block function on the same layout.
    auto run = [&](bool fast, qor::simd::path path, std::vector<float> &result) {
        const int shift = lay == layout::shifted ? 1 : 0;
        fuzz::floats xf(static_cast<size_t>(n + shift)), xr(static_cast<size_t>(n)),
            out(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            xf[static_cast<size_t>(k + shift)] = xf0[static_cast<size_t>(k)];
            xr[static_cast<size_t>(k)] = xr0[static_cast<size_t>(k)];
        }
        if (shift) xf[0] = 0.0f;
        const float *f = xf.data() + shift, *r = xr.data();
        float *o = out.data();
        if (lay == layout::on_float) o = xf.data();
        if (lay == layout::on_residual) o = xr.data();
        if (lay == layout::shifted) o = xf.data();  // one float before the index
        qor::simd::force(path);
        if (four) {
            if (fast) qor::tab::tabread4_block_fast(f, r, o, n, words, count);
            else qor::tabread4_block(f, r, o, n, words, count);
        } else {
            if (fast) qor::tab::tabread_block_fast(f, r, o, n, words, count);
            else qor::tabread_block(f, r, o, n, words, count);
        }
        result.assign(o, o + n);
    };
    std::vector<float> plain, got;
    run(false, qor::simd::path::scalar, plain);
    if (lay == layout::apart) {
        for (int k = 0; k < n; ++k) {
            float expected = 0.0f;
            const double x = qor::dp_sum(xf0[static_cast<size_t>(k)], xr0[static_cast<size_t>(k)]);
            if (four) {
                if (words && count >= qor::interp4_min_points)
                    expected = qor::interp4_at(words, qor::window4_i64(x, count));
            } else if (words && count >= 1) {
                expected = words[qor::table_index(x, count)].w_float;
            }
            FUZZ_CHECK(fuzz::float_bits(plain[static_cast<size_t>(k)]) == fuzz::float_bits(expected) ||
                       (four && fuzz::same_result(plain[static_cast<size_t>(k)], expected)));
        }
    }
    // The vector loops called directly (the buffers allow it, the array is
    // large enough), the AVX2 gather variant included, which the dispatch
    // does not take.
#if defined(__x86_64__)
    const int32_t least = four ? qor::interp4_min_points : 1;
    if (lay != layout::shifted && words && count >= least) {
        const float *w = reinterpret_cast<const float *>(words);
        using kernel = void (*)(const float *, const float *, float *, int, const float *, int32_t);
        std::vector<kernel> kernels;
        if (four) kernels.push_back(qor::tab::x86_sse2::tabread4);
        else kernels.push_back(qor::tab::x86_sse2::tabread);
        if (qor::simd::has(qor::simd::path::avx2)) {
            if (four) {
                kernels.push_back(qor::tab::x86_avx2::tabread4);
            } else {
                kernels.push_back(qor::tab::x86_avx2::tabread<false>);
                kernels.push_back(qor::tab::x86_avx2::tabread<true>);
            }
        }
        for (kernel kern : kernels) {
            std::vector<float> direct;
            run_direct(xf0, xr0, n, [&](const float *f, const float *r, float *o) {
                kern(f, r, o, n, w, count);
            }, lay, direct);
            FUZZ_CHECK(four ? fuzz::same_results(direct.data(), plain.data(), n)
                            : fuzz::same_bits(direct.data(), plain.data(), n));
        }
    }
#endif
    for (qor::simd::path p : {qor::simd::path::scalar, qor::simd::path::sse2, qor::simd::path::avx2}) {
        run(true, p, got);
        // Elements are copies (bits exact); interpolations are computed.
        const bool same = four ? fuzz::same_results(got.data(), plain.data(), n)
                               : fuzz::same_bits(got.data(), plain.data(), n);
        if (!same) {
            std::fprintf(stderr, "reader %s, path %d, layout %d, %d points, n %d\n",
                         four ? "tabread4" : "tabread", static_cast<int>(p), static_cast<int>(lay),
                         count, n);
            for (int k = 0; k < n; ++k)
                std::fprintf(stderr, "  x = %a + %a: plain %a, path %a\n", xf0[static_cast<size_t>(k)],
                             xr0[static_cast<size_t>(k)], plain[static_cast<size_t>(k)],
                             got[static_cast<size_t>(k)]);
        }
        FUZZ_CHECK(same);
    }
}

void check_writer(fuzz::input &in, int32_t count) {
    const float f = in.real_float(), r = in.real_float();
    int32_t p = qor::tabwrite_start(f, r);
    FUZZ_CHECK(p >= 0);
    const double start = qor::dp_sum(f, r);
    if (!(start == start)) FUZZ_CHECK(p == 0);
    if (start >= 2147483648.0) FUZZ_CHECK(p == qor::tabwrite_idle);
    // Record blocks into an exactly sized array until the plan goes idle.
    const int n = static_cast<int>(in.range(1, 300));
    word *words = static_cast<word *>(std::malloc(sizeof(word) * static_cast<size_t>(count)));
    for (int32_t k = 0; k < count; ++k) words[k] = {0.0f, pad_bits};
    fuzz::floats block(static_cast<size_t>(n));
    int32_t written_to = p;  // elements [first, written_to) recorded so far
    const int32_t first = p;
    int64_t steps = 0;
    while (p != qor::tabwrite_idle) {
        for (int k = 0; k < n; ++k) block[static_cast<size_t>(k)] = static_cast<float>(static_cast<int64_t>(p) + k);
        const qor::tabwrite_plan plan = qor::tabwrite_block_plan(p, count, n);
        FUZZ_CHECK(plan.copy >= 0 && plan.copy <= n);
        FUZZ_CHECK(plan.copy == 0 || static_cast<int64_t>(p) + plan.copy <= count);
        qor::tabwrite_copy(block.data(), words, p, plan.copy);
        written_to = p + plan.copy;
        FUZZ_CHECK(plan.finished == (plan.copy > 0 && written_to == count));
        if (plan.next != qor::tabwrite_idle) FUZZ_CHECK(plan.next == written_to && plan.copy == n);
        else FUZZ_CHECK(plan.finished || plan.copy == 0);
        p = plan.next;
        FUZZ_CHECK(++steps <= static_cast<int64_t>(count) / n + 2);
    }
    for (int32_t k = 0; k < count; ++k) {
        const float want = (k >= first) ? static_cast<float>(k) : 0.0f;
        FUZZ_CHECK(fuzz::float_bits(words[k].w_float) == fuzz::float_bits(want));
        FUZZ_CHECK(words[k].pad == pad_bits);
    }
    std::free(words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::input in(data, size);
    const uint8_t mode = in.byte();
    const fuzz::fp_mode fp((mode & 0x80) != 0);
    // Array sizes 0 .. 4096, small ones often.
    int32_t count = static_cast<int32_t>(in.range(0, 4096));
    if (mode & 0x40) count %= 9;
    if (mode & 0x10) {
        check_writer(in, count);
        return 0;
    }
    word *words = nullptr;
    const bool no_array = (mode & 0x20) && (mode & 0x08);
    if (!no_array) {
        words = static_cast<word *>(std::malloc(sizeof(word) * static_cast<size_t>(count)));
        for (int32_t k = 0; k < count; ++k)
            words[k] = {in.empty() ? static_cast<float>(k) : in.real_float(), pad_bits};
    }
    const int n = static_cast<int>(in.range(0, 64));
    std::vector<float> xf(static_cast<size_t>(n)), xr(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        index_pair(in, count, xf[static_cast<size_t>(k)], xr[static_cast<size_t>(k)]);
        if (count >= 1)
            check_index_rules(qor::dp_sum(xf[static_cast<size_t>(k)], xr[static_cast<size_t>(k)]),
                              count);
    }
    const layout lay = static_cast<layout>(mode & 3);
    run_readers(xf, xr, n, words, count, lay, false);
    run_readers(xf, xr, n, words, count, lay, true);
    std::free(words);
    return 0;
}
