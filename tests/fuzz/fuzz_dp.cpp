// The dp pair and the defined truncations of core/dp.h, for every double.
//
// Checked: the float part is the double rounded to single precision (no
// float lies nearer, ties to the even one); the residual is d - f formed in
// double, which is exact wherever f is finite (so f + (d - f) gives d back
// in double), rounded to single; the split is those two; beyond the float
// range the float part is infinite and the residual the opposite infinity,
// an infinite d gives a NaN residual; the sum of a pair is the two widened
// and added in double. trunc_to_i32 and trunc_to_i64 truncate toward zero,
// saturate at their type's ends and give 0 for NaN (the sanitizer reports
// any cast that would be undefined).
//
// Also the integer and unary rules of core/ops.h on two doubles: the
// quotient and modulus of mod__ and intdiv__ against 128-bit integer
// arithmetic on the truncated operands (the divisor by its magnitude, 0 as
// 1; the quotient rounded toward minus infinity and converted to the nearest
// double, the modulus in [0, magnitude) and converted toward zero), with no
// signed overflow on the way (the sanitizer reports one); int__ gives the
// truncation with +0 for every value in (-1, 0] and 0 for NaN; wrap__ stays
// in [0, 1) for finite values and is NaN otherwise.
#include <cstdint>
#include <limits>

#include "core/dp.h"
#include "core/ops.h"
#include "fuzz_support.h"

namespace {

void check_split(double d) {
    const float f = qor::dp_float_part(d);
    const float r = qor::dp_residual(d, f);
    const qor::dp_pair p = qor::dp_split(d);
    FUZZ_CHECK(fuzz::float_bits(p.f) == fuzz::float_bits(f) &&
               fuzz::float_bits(p.r) == fuzz::float_bits(r));
    if (std::isnan(d)) {
        FUZZ_CHECK(std::isnan(f) && std::isnan(r));
        return;
    }
    if (std::isinf(d)) {
        FUZZ_CHECK(std::isinf(f) && (f > 0) == (d > 0) && std::isnan(r));
        return;
    }
    if (std::isinf(f)) {
        // Rounded beyond the largest float.
        FUZZ_CHECK(std::fabs(d) >= static_cast<double>(std::numeric_limits<float>::max()));
        FUZZ_CHECK((f > 0) == (d > 0) && std::isinf(r) && (r > 0) != (f > 0));
        return;
    }
    // Round to nearest: neither neighbour of f is nearer to d; on a tie, f
    // is the even one.
    const double err = std::fabs(d - static_cast<double>(f));
    for (float g : {std::nextafter(f, std::numeric_limits<float>::infinity()),
                    std::nextafter(f, -std::numeric_limits<float>::infinity())}) {
        if (std::isinf(g)) continue;
        const double other = std::fabs(d - static_cast<double>(g));
        FUZZ_CHECK(err <= other);
        if (err == other) FUZZ_CHECK((fuzz::float_bits(f) & 1u) == 0);
    }
    // The residual's difference is exact.
    const double diff = d - static_cast<double>(f);
    FUZZ_CHECK(static_cast<double>(f) + diff == d);
    FUZZ_CHECK(fuzz::float_bits(r) == fuzz::float_bits(static_cast<float>(diff)));
}

void check_sum(float f, float r) {
    const double s = qor::dp_sum(f, r);
    const double want = static_cast<double>(f) + static_cast<double>(r);
    FUZZ_CHECK(fuzz::same_bits(s, want) || (std::isnan(s) && std::isnan(want)));
    FUZZ_CHECK(fuzz::same_bits(qor::dp_sum(qor::dp_pair{f, r}), s) || std::isnan(s));
}

void check_trunc(double d) {
    const int32_t a = qor::trunc_to_i32(d);
    const int64_t b = qor::trunc_to_i64(d);
    if (std::isnan(d)) {
        FUZZ_CHECK(a == 0 && b == 0);
        return;
    }
    const double t = std::trunc(d);
    if (t >= 2147483647.0) FUZZ_CHECK(a == std::numeric_limits<int32_t>::max());
    else if (t <= -2147483648.0) FUZZ_CHECK(a == std::numeric_limits<int32_t>::min());
    else FUZZ_CHECK(static_cast<double>(a) == t);
    if (t >= 9223372036854775808.0) FUZZ_CHECK(b == std::numeric_limits<int64_t>::max());
    else if (t < -9223372036854775808.0) FUZZ_CHECK(b == std::numeric_limits<int64_t>::min());
    else FUZZ_CHECK(static_cast<double>(b) == t);
}

// v (0 <= v <= 2^63) as a double rounded toward zero.
double toward_zero(__int128 v) {
    double d = static_cast<double>(v);
    if (static_cast<__int128>(d) > v) d = std::nextafter(d, 0.0);
    return d;
}

void check_integer_rules(double a, double b) {
    const __int128 n = qor::trunc_to_i64(a);
    __int128 m = qor::trunc_to_i64(b);
    if (m < 0) m = -m;
    if (m == 0) m = 1;
    __int128 q = n / m, r = n % m;
    if (r < 0) {
        r += m;
        q -= 1;
    }
    const double quotient = qor::intdiv_op::apply(a, b), modulus = qor::mod_op::apply(a, b);
    FUZZ_CHECK(fuzz::same_bits(quotient, static_cast<double>(q) + 0.0));
    FUZZ_CHECK(fuzz::same_bits(modulus, toward_zero(r) + 0.0));
    FUZZ_CHECK(modulus >= 0.0 && static_cast<__int128>(modulus) < m);
}

void check_unary(double a) {
    const double whole = qor::int_part::apply(a);
    if (std::isnan(a)) FUZZ_CHECK(fuzz::same_bits(whole, 0.0));
    else if (a > -1.0 && a <= 0.0) FUZZ_CHECK(fuzz::same_bits(whole, 0.0));
    else FUZZ_CHECK(fuzz::same_bits(whole, std::trunc(a)));
    const double w = qor::wrap_unit_interval::apply(a);
    if (std::isfinite(a)) FUZZ_CHECK(w >= 0.0 && w < 1.0 && !std::signbit(w));
    else FUZZ_CHECK(std::isnan(w));
    const double mag = qor::magnitude::apply(a);
    FUZZ_CHECK(std::isnan(a) ? std::isnan(mag) : fuzz::same_bits(mag, std::fabs(a)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::input in(data, size);
    const uint8_t mode = in.byte();
    const fuzz::fp_mode fp((mode & 0x80) != 0);
    while (!in.empty()) {
        const double d = in.real();
        if (!(mode & 0x80)) check_split(d);  // the rounding checks assume gradual underflow
        check_trunc(d);
        check_unary(d);
        check_integer_rules(d, in.real());
        check_sum(in.real_float(), in.real_float());
        // Near the ends of the integer ranges.
        const double near = std::ldexp(1.0, in.flag() ? 31 : 63) * (in.flag() ? 1.0 : -1.0);
        check_trunc(near + static_cast<double>(static_cast<int8_t>(in.byte())) * (in.flag() ? 1.0 : 0.25));
    }
    return 0;
}
