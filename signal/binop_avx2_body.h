// The AVX2 kernels of the signal operators, written once and compiled twice
// by binop_simd.h: without FMA (namespace x86_avx2) and with it
// (x86_avx2_fma). Not a header of its own: binop_simd.h includes it inside
// the namespace, with QOR_BODY (the function attribute of the target) and
// QOR_BODY_FMA (0 or 1) defined.
//
// Steps of 4 samples: each input widened straight from memory (a converting
// load), the pair summed, the operation done on one register of 4 doubles,
// and the float part and residual stored as 4 floats each, so that no step
// moves data between register halves. With FMA the additions and
// subtractions run as fused multiply-adds with a factor of exactly 1
// (fma(x, 1, y) is x + y rounded once: the same IEEE operation), which moves
// them to the multiply-add units that the conversions leave free.

// x + y, x - y, x * y of the plain loops.
QOR_BODY inline __m256d plus(__m256d x, __m256d y) {
#if QOR_BODY_FMA
    return _mm256_fmadd_pd(x, _mm256_set1_pd(1.0), y);
#else
    return _mm256_add_pd(x, y);
#endif
}
QOR_BODY inline __m256d minus(__m256d x, __m256d y) {
#if QOR_BODY_FMA
    return _mm256_fmsub_pd(x, _mm256_set1_pd(1.0), y);
#else
    return _mm256_sub_pd(x, y);
#endif
}

// The pairs (f[0..3], r[0..3]) recombined.
QOR_BODY inline __m256d pair4(const float *f, const float *r) {
    return plus(_mm256_cvtps_pd(_mm_loadu_ps(f)), _mm256_cvtps_pd(_mm_loadu_ps(r)));
}

template <class Op>
struct lanes;

template <>
struct lanes<add_op> {
    QOR_BODY static __m256d vv(__m256d l, __m256d r) { return plus(l, r); }
    QOR_BODY static __m256d vs(__m256d l, __m256d k) { return plus(l, k); }
};
template <>
struct lanes<sub_op> {
    QOR_BODY static __m256d vv(__m256d l, __m256d r) { return minus(l, r); }
    QOR_BODY static __m256d vs(__m256d l, __m256d k) { return minus(l, k); }
};
template <>
struct lanes<mul_op> {
    QOR_BODY static __m256d vv(__m256d l, __m256d r) { return _mm256_mul_pd(l, r); }
    QOR_BODY static __m256d vs(__m256d l, __m256d k) { return _mm256_mul_pd(l, k); }
};
// The quotient where the divisor is not zero, +0 (all bits clear) where it
// compares equal to zero; a NaN divisor is not equal and divides.
template <>
struct lanes<div_op> {
    QOR_BODY static __m256d vv(__m256d l, __m256d r) {
        const __m256d zero = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_EQ_OQ);
        return _mm256_andnot_pd(zero, _mm256_div_pd(l, r));
    }
    QOR_BODY static __m256d vs(__m256d l, __m256d k) { return _mm256_mul_pd(l, k); }
};
template <>
struct lanes<max_op> {
    QOR_BODY static __m256d left_wins(__m256d l, __m256d r) { return _mm256_cmp_pd(l, r, _CMP_GT_OQ); }
};
template <>
struct lanes<min_op> {
    QOR_BODY static __m256d left_wins(__m256d l, __m256d r) { return _mm256_cmp_pd(l, r, _CMP_LT_OQ); }
};

// The canonical split of 4 doubles, stored residual and float part. Both:
// the outputs are two buffers; otherwise they are one, where the float part,
// written last, is what stays.
template <bool Both>
QOR_BODY inline void put_split4(float *of, float *orr, __m256d d) {
    const __m128 f = _mm256_cvtpd_ps(d);
    if constexpr (Both) {
        const __m128 e = _mm256_cvtpd_ps(minus(d, _mm256_cvtps_pd(f)));
        _mm_storeu_ps(orr, e);
    }
    _mm_storeu_ps(of, f);
}

template <class Op, bool Both>
QOR_BODY inline int arith_vv_steps(const float *lf, const float *lr, const float *rf,
                                   const float *rr, float *of, float *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4)
        put_split4<Both>(of + i, orr + i,
                         lanes<Op>::vv(pair4(lf + i, lr + i), pair4(rf + i, rr + i)));
    return i;
}

template <class Op>
QOR_BODY void arith_vv(const float *lf, const float *lr, const float *rf, const float *rr,
                       float *of, float *orr, int n) {
    const int i = of == orr ? arith_vv_steps<Op, false>(lf, lr, rf, rr, of, orr, n)
                            : arith_vv_steps<Op, true>(lf, lr, rf, rr, of, orr, n);
    if (i < n) sig::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op, bool Both>
QOR_BODY inline int arith_vs_steps(const float *lf, const float *lr, __m256d k, float *of,
                                   float *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4)
        put_split4<Both>(of + i, orr + i, lanes<Op>::vs(pair4(lf + i, lr + i), k));
    return i;
}

template <class Op>
QOR_BODY void arith_vs(const float *lf, const float *lr, float rf, float rr, float *of,
                       float *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const double k1 = Op::block_constant(r);
    const __m256d k = _mm256_set1_pd(k1);
    int i = of == orr ? arith_vs_steps<Op, false>(lf, lr, k, of, orr, n)
                      : arith_vs_steps<Op, true>(lf, lr, k, of, orr, n);
    for (; i < n; ++i) put_split(of, orr, i, Op::vs(dp_sum(lf[i], lr[i]), k1));
}

// Selections, 8 samples per step: the comparisons in double, the winning
// floats copied with one 8-lane blend per output.
template <class Op>
QOR_BODY void select_vv(const float *lf, const float *lr, const float *rf, const float *rr,
                        float *of, float *orr, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d m0 = lanes<Op>::left_wins(pair4(lf + i, lr + i), pair4(rf + i, rr + i));
        const __m256d m1 =
            lanes<Op>::left_wins(pair4(lf + i + 4, lr + i + 4), pair4(rf + i + 4, rr + i + 4));
        const __m256 m = vec::avx2::narrow_mask(m0, m1);
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        const __m256 c = _mm256_loadu_ps(rf + i), d = _mm256_loadu_ps(rr + i);
        _mm256_storeu_ps(orr + i, _mm256_blendv_ps(d, b, m));
        _mm256_storeu_ps(of + i, _mm256_blendv_ps(c, a, m));
    }
    if (i < n) x86_sse2::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
QOR_BODY void select_vs(const float *lf, const float *lr, float rf, float rr, float *of,
                        float *orr, int n) {
    const __m256d r = _mm256_set1_pd(dp_sum(rf, rr));
    const __m256 c = _mm256_set1_ps(rf), d = _mm256_set1_ps(rr);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 m = vec::avx2::narrow_mask(lanes<Op>::left_wins(pair4(lf + i, lr + i), r),
                                                lanes<Op>::left_wins(pair4(lf + i + 4, lr + i + 4), r));
        const __m256 a = _mm256_loadu_ps(lf + i), b = _mm256_loadu_ps(lr + i);
        _mm256_storeu_ps(orr + i, _mm256_blendv_ps(d, b, m));
        _mm256_storeu_ps(of + i, _mm256_blendv_ps(c, a, m));
    }
    if (i < n) x86_sse2::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}
