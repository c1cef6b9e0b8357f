// Google Benchmark of the signal kernels alone, outside Pd: the time of one
// call over a block, reported as time per sample (the counter per_sample),
// at block sizes 64 and 1024, with separate output buffers and with outputs
// that alias the inputs the way Pd hands them out (the first output gets the
// last input's buffer, the second the one before it, and so on).
//
// Adding a kernel is one line in the table `kKernels` below: a name, the
// number of input and output signals, and a call of the kernel on the
// buffers `in[]`, `out[]` of `n` samples. The inputs hold dp pairs (even
// index: float part, odd index: residual) with float parts in [0.5, 2) and
// residuals of a canonical split, unless the line gives its own fill.
//
//   build/bench/qor_kernels                          every kernel
//   build/bench/qor_kernels --benchmark_filter=add   some of them
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/dp.h"
#include "core/simd.h"
#include "signal/binop_simd.h"
#include "tables/table_simd.h"
#include "generators/phasor.h"
#include "generators/samphold.h"
#include "generators/wrap.h"
#include "delay/delay.h"

namespace {

using Run = void (*)(float *const *in, float *const *out, int n);
using Fill = void (*)(float *const *in, int inputs, int n);

struct Kernel {
    const char *name;
    int inputs;
    int outputs;
    Run run;
    Fill fill;  // null: dp pairs with float parts in [0.5, 2)
};

// ---------------------------------------------------------------------------
// Yardsticks: the work two vanilla float objects do on the two signals of a
// pair, and the plain scalar dp loop written with core/dp.h. They show the
// scale the real kernels are read against.
// ---------------------------------------------------------------------------

void float_add(const float *a, const float *b, float *out, int n) {
    for (int i = 0; i < n; i++) out[i] = a[i] + b[i];
}

void float_mul(const float *a, const float *b, float *out, int n) {
    for (int i = 0; i < n; i++) out[i] = a[i] * b[i];
}

void float_div(const float *a, const float *b, float *out, int n) {
    for (int i = 0; i < n; i++) out[i] = b[i] != 0.0f ? a[i] / b[i] : 0.0f;
}

// Every input at an index is read before an output at that index is
// written, so the loop is correct for aliased buffers.
void dp_add_plain(const float *af, const float *ar, const float *bf,
                  const float *br, float *of, float *orr, int n) {
    for (int i = 0; i < n; i++) {
        const qor::dp_pair s = qor::dp_split(qor::dp_sum(af[i], ar[i]) +
                                             qor::dp_sum(bf[i], br[i]));
        orr[i] = s.r;
        of[i] = s.f;
    }
}

void float_add_constant(const float *a, float k, float *out, int n) {
    for (int i = 0; i < n; i++) out[i] = a[i] + k;
}

// The floor of the signal operators' AVX-512 loops: their float/double
// conversions alone (seven per sample for a signal right operand, five for a
// constant), the arithmetic replaced by bit operations that the conversions
// do not wait on. Not a kernel of the library: it shows how much of a
// kernel's time the conversions take.
#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12's AVX-512 conversions
QOR_TARGET_AVX512 void conversions_only(const float *af, const float *ar, const float *bf,
                                        const float *br, float *of, float *orr, int n) {
    for (int i = 0; i + 8 <= n; i += 8) {
        __m512i x = _mm512_xor_si512(_mm512_castpd_si512(_mm512_cvtps_pd(_mm256_loadu_ps(af + i))),
                                     _mm512_castpd_si512(_mm512_cvtps_pd(_mm256_loadu_ps(ar + i))));
        if (bf)
            x = _mm512_xor_si512(x, _mm512_xor_si512(
                                        _mm512_castpd_si512(_mm512_cvtps_pd(_mm256_loadu_ps(bf + i))),
                                        _mm512_castpd_si512(_mm512_cvtps_pd(_mm256_loadu_ps(br + i)))));
        const __m512d d = _mm512_castsi512_pd(x);
        const __m256 f = _mm512_cvtpd_ps(d);
        const __m512d e = _mm512_castsi512_pd(
            _mm512_xor_si512(x, _mm512_castpd_si512(_mm512_cvtps_pd(f))));
        _mm256_storeu_ps(orr + i, _mm512_cvtpd_ps(e));
        _mm256_storeu_ps(of + i, f);
    }
}
#pragma GCC diagnostic pop
#endif

// An array of 4096 points laid out as Pd's t_word (a float in 8 bytes), read
// by the table readers at indices spread over the whole array.
struct Word {
    float w_float;
    int32_t pad;
};
constexpr int32_t kTablePoints = 4096;
const Word *table_words() {
    static std::vector<Word> words = [] {
        std::vector<Word> w(kTablePoints);
        for (int32_t i = 0; i < kTablePoints; i++) w[i].w_float = static_cast<float>(i % 97) * 0.01f;
        return w;
    }();
    return words.data();
}
void fill_indices(float *const *in, int, int n) {
    for (int i = 0; i < n; i++) {
        const qor::dp_pair p = qor::dp_split(1.0 + (i * 37.3) - 4000.0 * (i * 37 / 4000));
        in[0][i] = p.f;
        in[1][i] = p.r;
    }
}

// Inputs for the generators and readers: wrap~~ values over [-1000, 1000),
// phasor~~ frequencies of 440 Hz, samphold~~ a signal pair and a control that
// falls every 44 samples, vd~~ delays of 10 to 110 ms.
void fill_wide(float *const *in, int, int n) {
    for (int i = 0; i < n; i++) {
        const qor::dp_pair p = qor::dp_split(-1000.0 + 2000.0 * ((i * 7919) % 1000) / 1000.0 + 1e-7);
        in[0][i] = p.f;
        in[1][i] = p.r;
    }
}
void fill_freq(float *const *in, int, int n) {
    for (int i = 0; i < n; i++) in[0][i] = 440.0f;
}
void fill_samphold(float *const *in, int, int n) {
    for (int i = 0; i < n; i++) {
        in[0][i] = 0.3f + 0.001f * static_cast<float>(i);
        in[1][i] = 1e-9f;
        in[2][i] = static_cast<float>(i % 44) / 44.0f;
        in[3][i] = 0.0f;
    }
}
void fill_delays(float *const *in, int, int n) {
    for (int i = 0; i < n; i++) {
        in[0][i] = 10.0f + 100.0f * static_cast<float>(i % 256) / 256.0f;
        in[1][i] = 1e-7f;
    }
}
// A 1000 ms ring at 44100 Hz holding a sine, as delwrite~~ would leave it.
const qor::delay_line &ring() {
    static std::vector<float> store;
    static qor::delay_line line = [] {
        const int32_t len = qor::delay_ring_length(44100.0, 1000.0);
        store.assign(static_cast<size_t>(len) + 4, 0.0f);
        for (size_t i = 0; i < store.size(); i++) store[i] = static_cast<float>(std::sin(0.01 * i));
        return qor::delay_line{len, store.data(), 4};
    }();
    return line;
}

// ---------------------------------------------------------------------------
// The kernels: one line each.
// ---------------------------------------------------------------------------

const Kernel kKernels[] = {
    {"yardstick/two_float_add", 4, 2, [](float *const *in, float *const *out, int n) { float_add(in[0], in[2], out[0], n); float_add(in[1], in[3], out[1], n); }, nullptr},
    {"yardstick/two_float_mul", 4, 2, [](float *const *in, float *const *out, int n) { float_mul(in[0], in[2], out[0], n); float_mul(in[1], in[3], out[1], n); }, nullptr},
    {"yardstick/two_float_div", 4, 2, [](float *const *in, float *const *out, int n) { float_div(in[0], in[2], out[0], n); float_div(in[1], in[3], out[1], n); }, nullptr},
    {"yardstick/two_float_add_constant", 2, 2, [](float *const *in, float *const *out, int n) { float_add_constant(in[0], 1.001f, out[0], n); float_add_constant(in[1], 1e-9f, out[1], n); }, nullptr},
#if defined(__x86_64__)
    {"floor/avx512_conversions/signal", 4, 2, [](float *const *in, float *const *out, int n) { if (qor::simd::has(qor::simd::path::avx512)) conversions_only(in[0], in[1], in[2], in[3], out[0], out[1], n); }, nullptr},
    {"floor/avx512_conversions/scalar", 2, 2, [](float *const *in, float *const *out, int n) { if (qor::simd::has(qor::simd::path::avx512)) conversions_only(in[0], in[1], nullptr, nullptr, out[0], out[1], n); }, nullptr},
#endif
    {"yardstick/dp_add_plain", 4, 2, [](float *const *in, float *const *out, int n) { dp_add_plain(in[0], in[1], in[2], in[3], out[0], out[1], n); }, nullptr},
// Signal operators, as their perform routines call them: signal variant
// (the x8 routine, which Pd takes for blocks that are multiples of 8) and
// scalar variant with a constant right pair.
#define QOR_SIG_OP(name, K, op)                                                              \
    {"sig/" name "/signal", 4, 2, [](float *const *in, float *const *out, int n) { qor::sig::K<qor::sig::op>::vv(in[0], in[1], in[2], in[3], out[0], out[1], n); }, nullptr}, \
    {"sig/" name "/scalar", 2, 2, [](float *const *in, float *const *out, int n) { qor::sig::K<qor::sig::op>::vs(in[0], in[1], 1.001f, 1e-9f, out[0], out[1], n); }, nullptr},
    QOR_SIG_OP("add", fast_arith, add_op)
    QOR_SIG_OP("sub", fast_arith, sub_op)
    QOR_SIG_OP("mul", fast_arith, mul_op)
    QOR_SIG_OP("div", fast_arith, div_op)
    QOR_SIG_OP("max", fast_selection, max_op)
    QOR_SIG_OP("min", fast_selection, min_op)
#undef QOR_SIG_OP
    {"tab/tabread", 2, 1, [](float *const *in, float *const *out, int n) { qor::tab::tabread_block_fast(in[0], in[1], out[0], n, table_words(), kTablePoints); }, fill_indices},
    {"gen/wrap", 2, 2, [](float *const *in, float *const *out, int n) { qor::wrap_fast(in[0], in[1], out[0], out[1], n); }, fill_wide},
    {"gen/phasor", 1, 2, [](float *const *in, float *const *out, int n) { static double phase = 0; phase = qor::phasor_fast(in[0], out[0], out[1], n, phase, 1.0 / 44100.0); }, fill_freq},
    {"gen/samphold", 4, 2, [](float *const *in, float *const *out, int n) { static qor::samphold_state st{0, 0}; qor::samphold_fast(in[0], in[1], in[2], in[3], out[0], out[1], n, st); }, fill_samphold},
    {"delay/vd", 2, 1, [](float *const *in, float *const *out, int n) { qor::vd_run(in[0], in[1], out[0], n, ring(), 44.1f, 0); }, fill_delays},
    {"delay/delread", 0, 1, [](float *const *, float *const *out, int n) { qor::delread_run(out[0], n, ring(), 441); }, nullptr},
    {"tab/tabread4", 2, 1, [](float *const *in, float *const *out, int n) { qor::tab::tabread4_block_fast(in[0], in[1], out[0], n, table_words(), kTablePoints); }, fill_indices},
};

// ---------------------------------------------------------------------------
// The harness.
// ---------------------------------------------------------------------------

// A small deterministic generator (xorshift64*), so every run sees the same
// inputs.
struct Rng {
    uint64_t s = 0x9e3779b97f4a7c15ull;
    double uniform() {  // [0, 1)
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return static_cast<double>((s * 0x2545f4914f6cdd1dull) >> 11) * 0x1p-53;
    }
};

void fill_pairs(float *const *in, int inputs, int n) {
    Rng rng;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j + 1 < inputs; j += 2) {
            const qor::dp_pair p = qor::dp_split(0.5 + 1.5 * rng.uniform());
            in[j][i] = p.f;
            in[j + 1][i] = p.r;
        }
        if (inputs % 2) in[inputs - 1][i] = static_cast<float>(0.5 + 1.5 * rng.uniform());
    }
}

constexpr int kMaxSignals = 8;
constexpr int kPad = 16;  // floats of slack after each buffer

void run_kernel(benchmark::State &state, const Kernel *k, bool aliased, int n) {
    std::vector<std::vector<float>> store(k->inputs + k->outputs,
                                          std::vector<float>(n + kPad, 0.0f));
    float *in[kMaxSignals] = {};
    float *out[kMaxSignals] = {};
    for (int j = 0; j < k->inputs; j++) in[j] = store[j].data();
    for (int j = 0; j < k->outputs; j++) {
        const int src = k->inputs - 1 - j;  // Pd's order of reuse
        out[j] = (aliased && src >= 0) ? in[src] : store[k->inputs + j].data();
    }
    (k->fill ? k->fill : fill_pairs)(in, k->inputs, n);
    for (auto _ : state) {
        k->run(in, out, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
    // time per sample, shown with its unit (e.g. 278ps, 1.9ns)
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * n,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char **argv) {
#if defined(__SSE__)
    // Pd runs with flush-to-zero and denormals-are-zero; so do the kernels
    // here, or repeated aliased runs could drift into slow subnormals.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    // The path the library would choose here (QOR_DP_SIMD=scalar|sse2|avx2|
    // avx512 measures another one).
    qor::simd::choose_from_environment();
    std::fprintf(stderr, "qor_kernels: vector path %s\n", qor::simd::name(qor::simd::current()));
    for (const Kernel &k : kKernels) {
        if (k.inputs > kMaxSignals || k.outputs > kMaxSignals) {
            std::fprintf(stderr, "qor_kernels: %s has too many signals\n", k.name);
            return 1;
        }
        for (bool aliased : {false, true}) {
            for (int n : {64, 1024}) {
                const std::string name = std::string(k.name) +
                                         (aliased ? "/aliased/" : "/separate/") +
                                         std::to_string(n);
                benchmark::RegisterBenchmark(name.c_str(), run_kernel, &k, aliased, n);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
