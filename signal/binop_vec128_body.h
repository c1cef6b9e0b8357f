// The loops of the signal operators over 128-bit vectors, 4 floats (Pd) or
// 2 doubles (Pd64) a step, written once for SSE2 (x86-64) and NEON (arm64):
// binop_simd.h includes this file into the namespace of each, after the
// words it is written in:
//
//   f32x4, f64x2            4 floats, 2 doubles
//   mask4, mask2            lane masks of 4 floats, 2 doubles
//   load4/store4, load2/store2, dup4, dup2, add2
//   sum_lo, sum_hi          the pairs of 4 samples widened and summed
//   put_split4              the canonical split of 4 doubles, stored
//   narrow_mask             two 2-lane double masks as one 4-lane mask
//   pick(mask, a, b)        a where the mask is set, b elsewhere (bits)
//   lanes<Op>               the operation (vv, vs) or selection (left_wins)
//
// Each step reads all its inputs before it writes its outputs (residual
// first), in the plain loops' order of operations; a block's last samples
// that do not fill a step run through the plain loop.

// ------------------------------------------------------------ Pd's floats

template <class Op>
void arith_vv(const float *lf, const float *lr, const float *rf, const float *rr, float *of,
              float *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 a = load4(lf + i), b = load4(lr + i);
        const f32x4 c = load4(rf + i), d = load4(rr + i);
        const f64x2 s0 = lanes<Op>::vv(sum_lo(a, b), sum_lo(c, d));
        const f64x2 s1 = lanes<Op>::vv(sum_hi(a, b), sum_hi(c, d));
        put_split4(of + i, orr + i, s0, s1);
    }
    sig::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
void arith_vs(const float *lf, const float *lr, float rf, float rr, float *of, float *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const double k1 = Op::block_constant(r);
    const f64x2 k = dup2(k1);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 a = load4(lf + i), b = load4(lr + i);
        put_split4(of + i, orr + i, lanes<Op>::vs(sum_lo(a, b), k), lanes<Op>::vs(sum_hi(a, b), k));
    }
    for (; i < n; ++i) put_split(of, orr, i, Op::vs(dp_sum(lf[i], lr[i]), k1));
}

template <class Op>
void select_vv(const float *lf, const float *lr, const float *rf, const float *rr, float *of,
               float *orr, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 a = load4(lf + i), b = load4(lr + i);
        const f32x4 c = load4(rf + i), d = load4(rr + i);
        const mask4 m = narrow_mask(lanes<Op>::left_wins(sum_lo(a, b), sum_lo(c, d)),
                                    lanes<Op>::left_wins(sum_hi(a, b), sum_hi(c, d)));
        store4(orr + i, pick(m, b, d));
        store4(of + i, pick(m, a, c));
    }
    sig::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
void select_vs(const float *lf, const float *lr, float rf, float rr, float *of, float *orr,
               int n) {
    const f64x2 r = dup2(dp_sum(rf, rr));
    const f32x4 c = dup4(rf), d = dup4(rr);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const f32x4 a = load4(lf + i), b = load4(lr + i);
        const mask4 m = narrow_mask(lanes<Op>::left_wins(sum_lo(a, b), r),
                                    lanes<Op>::left_wins(sum_hi(a, b), r));
        store4(orr + i, pick(m, b, d));
        store4(of + i, pick(m, a, c));
    }
    sig::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}

// ------------------------------------------------------------ Pd64's doubles

// The pairs of 2 samples summed.
inline f64x2 pair2(const double *f, const double *r) { return add2(load2(f), load2(r)); }

template <class Op>
void arith_vv(const double *lf, const double *lr, const double *rf, const double *rr,
              double *of, double *orr, int n) {
    const f64x2 zero = dup2(0.0);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const f64x2 d = lanes<Op>::vv(pair2(lf + i, lr + i), pair2(rf + i, rr + i));
        store2(orr + i, zero);
        store2(of + i, d);
    }
    sig::arith_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
void arith_vs(const double *lf, const double *lr, double rf, double rr, double *of,
              double *orr, int n) {
    const double r = dp_sum(rf, rr);
    if (Op::zero_block(r)) {
        fill_zero(of, orr, n);
        return;
    }
    const double k1 = Op::block_constant(r);
    const f64x2 k = dup2(k1), zero = dup2(0.0);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const f64x2 d = lanes<Op>::vs(pair2(lf + i, lr + i), k);
        store2(orr + i, zero);
        store2(of + i, d);
    }
    for (; i < n; ++i) put_split(of, orr, i, Op::vs(dp_sum(lf[i], lr[i]), k1));
}

template <class Op>
void select_vv(const double *lf, const double *lr, const double *rf, const double *rr,
               double *of, double *orr, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const f64x2 a = load2(lf + i), b = load2(lr + i);
        const f64x2 c = load2(rf + i), d = load2(rr + i);
        const mask2 m = lanes<Op>::left_wins(add2(a, b), add2(c, d));
        store2(orr + i, pick(m, b, d));
        store2(of + i, pick(m, a, c));
    }
    sig::select_vv<Op>(lf + i, lr + i, rf + i, rr + i, of + i, orr + i, n - i);
}

template <class Op>
void select_vs(const double *lf, const double *lr, double rf, double rr, double *of,
               double *orr, int n) {
    const f64x2 r = dup2(dp_sum(rf, rr));
    const f64x2 c = dup2(rf), d = dup2(rr);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const f64x2 a = load2(lf + i), b = load2(lr + i);
        const mask2 m = lanes<Op>::left_wins(add2(a, b), r);
        store2(orr + i, pick(m, b, d));
        store2(of + i, pick(m, a, c));
    }
    sig::select_vs<Op>(lf + i, lr + i, rf, rr, of + i, orr + i, n - i);
}
