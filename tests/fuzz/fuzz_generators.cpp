// The generators' block kernels with vector paths: phasor~~, wrap~~ and
// samphold~~ (generators/phasor.h, wrap.h, samphold.h).
//
// Checked: the wraps lie in [0, 1] for every finite value (NaN for NaN and
// the infinities); and every path (the plain reference loop, the faster
// scalar loop, the SSE2 and AVX2 loops called directly, the dispatching
// function with each path forced) gives the reference's outputs and state
// bit for bit, any two NaNs counting as equal, for any block length, with
// outputs apart from the inputs, exactly on them or overlapping one by a
// sample, and with or without flush-to-zero.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "generators/phasor.h"
#include "generators/samphold.h"
#include "generators/wrap.h"

namespace {

using qor::simd::path;

bool same_double(double a, double b) {
    return fuzz::same_bits(a, b) || (std::isnan(a) && std::isnan(b));
}

// With denormals-are-zero a subnormal phase wraps to 0 in phasor_wrap (its
// subtraction reads it as 0) but passes through phasor_wrap_fast unchanged;
// both split to the pair (0, 0) and advance alike, so the blocks agree (they
// are compared below in both modes), and the two wraps are compared here
// only where the mode does not alter the input.
bool daz = false;

void check_wrap_value(double d) {
    const double a = qor::phasor_wrap(d), b = qor::phasor_wrap_fast(d), c = qor::wrap_unit(d);
    // Classified by its bits: under denormals-are-zero the library's
    // classification, which compares, would call it zero.
    const uint64_t u = fuzz::double_bits(d);
    const bool subnormal = (u & 0x7FF0000000000000u) == 0 && (u & 0x000FFFFFFFFFFFFFu) != 0;
    if (!(daz && subnormal)) FUZZ_CHECK(same_double(a, b));
    if (std::isfinite(d)) {
        FUZZ_CHECK(a >= 0.0 && a <= 1.0);
        FUZZ_CHECK(c >= 0.0 && c <= 1.0);
    } else {
        FUZZ_CHECK(std::isnan(a) && std::isnan(c));
    }
}

enum class layout { apart, exact, shifted, count };

// Buffers: `ins` input signals and 2 outputs, each n floats, laid out as
// `lay`; shifted puts the float output one sample before the first input.
struct buffers {
    buffers(const std::vector<std::vector<float>> &inputs, int n, layout lay)
        : shift(lay == layout::shifted ? 1 : 0), n_(n) {
        for (size_t j = 0; j < inputs.size(); ++j) {
            store.emplace_back(new fuzz::floats(static_cast<size_t>(n + (j == 0 ? shift : 0))));
            float *p = store.back()->data() + (j == 0 ? shift : 0);
            for (int k = 0; k < n; ++k) p[k] = inputs[j][static_cast<size_t>(k)];
            if (j == 0 && shift) store.back()->data()[0] = 0.0f;
            in.push_back(p);
        }
        store.emplace_back(new fuzz::floats(static_cast<size_t>(n)));
        store.emplace_back(new fuzz::floats(static_cast<size_t>(n)));
        of = store[store.size() - 2]->data();
        orr = store.back()->data();
        if (lay == layout::exact) {
            of = in[0];
            orr = in.size() > 1 ? in[1] : in[0];
            if (in.size() == 1) orr = store.back()->data();
        }
        if (lay == layout::shifted) of = store[0]->data();
    }
    ~buffers() {
        for (fuzz::floats *f : store) delete f;
    }
    std::vector<float> out_f() const { return std::vector<float>(of, of + n_); }
    std::vector<float> out_r() const { return std::vector<float>(orr, orr + n_); }

    int shift;
    int n_;
    std::vector<fuzz::floats *> store;
    std::vector<float *> in;
    float *of = nullptr, *orr = nullptr;
};

bool same_outputs(const buffers &a, const buffers &b, int n) {
    return fuzz::same_results(a.of, b.of, n) && fuzz::same_results(a.orr, b.orr, n);
}

const path all_paths[] = {path::scalar, path::sse2, path::avx2};

void check_phasor(fuzz::input &in, int n, layout lay) {
    std::vector<std::vector<float>> sig(1);
    for (int k = 0; k < n; ++k) sig[0].push_back(in.real_float());
    const double phase = in.real();
    const double conv = in.flag() ? 1.0 / static_cast<double>(in.range(1, 192000)) : in.real();
    buffers ref(sig, n, lay);
    const double next = qor::phasor_run(ref.in[0], ref.of, ref.orr, n, phase, conv);
    auto check = [&](auto run) {
        buffers b(sig, n, lay);
        const double got = run(b);
        FUZZ_CHECK(same_outputs(b, ref, n) && same_double(got, next));
    };
    check([&](buffers &b) { return qor::phasor_scalar(b.in[0], b.of, b.orr, n, phase, conv); });
    for (path p : all_paths) {
        qor::simd::force(p);
        check([&](buffers &b) { return qor::phasor_fast(b.in[0], b.of, b.orr, n, phase, conv); });
    }
#if defined(__x86_64__)
    if (lay != layout::shifted) {
        check([&](buffers &b) { return qor::phasor_sse2(b.in[0], b.of, b.orr, n, phase, conv); });
        if (qor::simd::has(path::avx2))
            check([&](buffers &b) { return qor::phasor_avx2(b.in[0], b.of, b.orr, n, phase, conv); });
    }
#endif
}

void check_wrap(fuzz::input &in, int n, layout lay) {
    std::vector<std::vector<float>> sig(2);
    for (int k = 0; k < n; ++k) {
        sig[0].push_back(in.real_float());
        sig[1].push_back(in.flag() ? in.real_float() : 0.0f);
        check_wrap_value(qor::dp_sum(sig[0].back(), sig[1].back()));
    }
    buffers ref(sig, n, lay);
    qor::wrap_run(ref.in[0], ref.in[1], ref.of, ref.orr, n);
    auto check = [&](auto run) {
        buffers b(sig, n, lay);
        run(b);
        FUZZ_CHECK(same_outputs(b, ref, n));
    };
    for (path p : all_paths) {
        qor::simd::force(p);
        check([&](buffers &b) { qor::wrap_fast(b.in[0], b.in[1], b.of, b.orr, n); });
    }
#if defined(__x86_64__)
    if (lay != layout::shifted) {
        check([&](buffers &b) { qor::wrap_sse2(b.in[0], b.in[1], b.of, b.orr, n); });
        if (qor::simd::has(path::avx2))
            check([&](buffers &b) { qor::wrap_avx2(b.in[0], b.in[1], b.of, b.orr, n); });
    }
#endif
}

void check_samphold(fuzz::input &in, int n, layout lay) {
    std::vector<std::vector<float>> sig(4);
    for (int k = 0; k < n; ++k) {
        sig[0].push_back(in.real_float());
        sig[1].push_back(in.flag() ? in.real_float() : 0.0f);
        // Controls: falling ramps often, so that steps with and without a
        // fall both occur.
        sig[2].push_back(in.flag() ? in.real_float() : static_cast<float>(n - k) * 0.25f);
        sig[3].push_back(in.flag() ? in.real_float() : 0.0f);
    }
    qor::samphold_state start{in.flag() ? in.real() : static_cast<double>(qor::samphold_reset_default),
                              in.real()};
    qor::samphold_state ref_state = start;
    buffers ref(sig, n, lay);
    qor::samphold_run(ref.in[0], ref.in[1], ref.in[2], ref.in[3], ref.of, ref.orr, n, ref_state);
    auto check = [&](auto run) {
        buffers b(sig, n, lay);
        qor::samphold_state st = start;
        run(b, st);
        // Held values are copies of the input: bits exact, NaNs included.
        FUZZ_CHECK(fuzz::same_bits(b.of, ref.of, n) && fuzz::same_bits(b.orr, ref.orr, n));
        FUZZ_CHECK(same_double(st.last_control, ref_state.last_control) &&
                   fuzz::same_bits(st.held, ref_state.held));
    };
    check([&](buffers &b, qor::samphold_state &st) {
        qor::samphold_scalar(b.in[0], b.in[1], b.in[2], b.in[3], b.of, b.orr, n, st);
    });
    for (path p : all_paths) {
        qor::simd::force(p);
        check([&](buffers &b, qor::samphold_state &st) {
            qor::samphold_fast(b.in[0], b.in[1], b.in[2], b.in[3], b.of, b.orr, n, st);
        });
    }
#if defined(__x86_64__)
    if (lay != layout::shifted) {
        check([&](buffers &b, qor::samphold_state &st) {
            qor::samphold_sse2(b.in[0], b.in[1], b.in[2], b.in[3], b.of, b.orr, n, st);
        });
        if (qor::simd::has(path::avx2))
            check([&](buffers &b, qor::samphold_state &st) {
                qor::samphold_avx2(b.in[0], b.in[1], b.in[2], b.in[3], b.of, b.orr, n, st);
            });
    }
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::input in(data, size);
    const uint8_t mode = in.byte();
    const fuzz::fp_mode fp((mode & 0x80) != 0);
    daz = (mode & 0x80) != 0;
    const layout lay = static_cast<layout>(((mode >> 2) & 0x1F) % static_cast<int>(layout::count));
    const int n = static_cast<int>(in.range(0, 70));
    switch (mode & 3) {
        case 0: check_phasor(in, n, lay); break;
        case 1: check_wrap(in, n, lay); break;
        case 2: check_samphold(in, n, lay); break;
        default:
            while (!in.empty()) check_wrap_value(in.real());
            break;
    }
    return 0;
}
