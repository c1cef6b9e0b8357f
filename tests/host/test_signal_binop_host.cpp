// The signal operators +~~ -~~ *~~ /~~ max~~ min~~ in the real Pd: names,
// the choice of variant, exact results at block sizes 1, 4, 64 and 1024
// with shared and separate buffers, and the scalar variant's right pair
// changing between blocks.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pd_fixture.h"

using pdtest::num;
using pdtest::Patch;
using pdtest::run;
using pdtest::RunOptions;
using pdtest::same_bits;

namespace {

const float two24 = 16777216.0f;

// ---------------------------------------------------------------- reference

enum class Kind { add, sub, mul, div, max, min };

struct Op {
    const char *name;  // class name
    Kind kind;
};

const Op ops[] = {{"+~~", Kind::add}, {"-~~", Kind::sub}, {"*~~", Kind::mul},
                  {"/~~", Kind::div}, {"max~~", Kind::max}, {"min~~", Kind::min}};

void split(double s, float &f, float &r) {
    f = static_cast<float>(s);
    r = static_cast<float>(s - static_cast<double>(f));
}

// Expected output pair for one sample. `scalar`: the right pair is the
// constant one, so division multiplies by the reciprocal.
void expect_pair(Kind k, bool scalar, float a, float b, float c, float d, float &of, float &orr) {
    const double l = static_cast<double>(a) + static_cast<double>(b);
    const double r = static_cast<double>(c) + static_cast<double>(d);
    switch (k) {
        case Kind::add: split(l + r, of, orr); return;
        case Kind::sub: split(l - r, of, orr); return;
        case Kind::mul: split(l * r, of, orr); return;
        case Kind::div: split(r == 0.0 ? 0.0 : scalar ? l * (1.0 / r) : l / r, of, orr); return;
        case Kind::max:
        case Kind::min: {
            const bool left = k == Kind::max ? l > r : l < r;
            of = left ? a : c;
            orr = left ? b : d;
            return;
        }
    }
}

// The same in Pd64, where each result d goes out as (d, 0), and max~~ and
// min~~ pass the chosen pair as it came.
void expect_pair64(Kind k, bool scalar, float a, float b, float c, float d, double &of,
                   double &orr) {
    const double l = static_cast<double>(a) + static_cast<double>(b);
    const double r = static_cast<double>(c) + static_cast<double>(d);
    orr = 0.0;
    switch (k) {
        case Kind::add: of = l + r; return;
        case Kind::sub: of = l - r; return;
        case Kind::mul: of = l * r; return;
        case Kind::div: of = r == 0.0 ? 0.0 : scalar ? l * (1.0 / r) : l / r; return;
        case Kind::max:
        case Kind::min: {
            const bool left = k == Kind::max ? l > r : l < r;
            of = left ? a : c;
            orr = left ? b : d;
            return;
        }
    }
}

// What vanilla [tabwrite~] stores unchanged: +0 and magnitudes in
// [2^-63, 2^65); everything else (-0, tiny, huge, inf, NaN) it stores as +0.
bool recordable(float x) {
    if (x == 0.0f) return !std::signbit(x);
    const float m = std::fabs(x);
    return m >= std::ldexp(1.0f, -63) && m < std::ldexp(1.0f, 65);
}

// ---------------------------------------------------------------- patches

RunOptions with_dsp(double ms) {
    RunOptions o;
    o.dsp = true;
    o.ms = ms;
    return o;
}

// The four input arrays, played from the first block after load.
struct Inputs {
    std::vector<float> v[4];
};

// Adds the arrays in0..in3 and a [tabplay~] for each; returns the players.
std::vector<int> add_players(Patch &p, const Inputs &in) {
    std::vector<int> play;
    for (int k = 0; k < 4; ++k) {
        const std::string name = "in" + std::to_string(k);
        p.array(name, static_cast<int>(in.v[k].size()), in.v[k]);
        play.push_back(p.obj("tabplay~ " + name));
        p.connect(p.loadbang(), 0, play.back(), 0);
    }
    return play;
}

// A subpatch [pd name] with [block~ block] holding `object`, fed by the
// first `ninputs` players, its two outlets recorded as f_<name> and r_<name>.
// separate: each input also feeds a [+~] that runs after the object, so the
// object's outputs cannot take over an input's buffer.
void add_op_subpatch(Patch &p, const std::string &name, const std::string &object, int block,
                     bool separate, int ninputs, const std::vector<int> &play, int samples) {
    Patch in;
    int inlet[4];
    for (int k = 0; k < 4; ++k) inlet[k] = in.obj("inlet~");  // distinct x: ordered 0..3
    const int o = in.obj(object);
    in.obj("block~ " + std::to_string(block));
    const int out_f = in.obj("outlet~");
    const int out_r = in.obj("outlet~");  // to the right of out_f
    for (int k = 0; k < ninputs; ++k) in.connect(inlet[k], 0, o, k);
    in.connect(o, 0, out_f, 0);
    in.connect(o, 1, out_r, 0);
    if (separate) {
        for (int k = 0; k < ninputs; ++k) {
            const int keep = in.obj("+~");
            in.connect(o, 0, keep, 0);
            in.connect(inlet[k], 0, keep, 1);
        }
    }
    const int sp = p.subpatch(name, in);
    for (int k = 0; k < ninputs; ++k) p.connect(play[static_cast<size_t>(k)], 0, sp, k);
    p.connect(sp, 0, p.sig_recorder("f_" + name, samples), 0);
    p.connect(sp, 1, p.sig_recorder("r_" + name, samples), 0);
}

// Seeded pairs of magnitude 1 to 1000, both signs, with residuals of
// residual size or arbitrary (non-canonical) ones; sample 0 holds the
// non-canonical left pair (3, 5) against (7, 0), sample 1 a zero divisor.
Inputs make_inputs(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> mag(0.0f, 3.0f), unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> coin(0, 3);
    auto value = [&] { return (coin(rng) & 1 ? -1.0f : 1.0f) * std::pow(10.0f, mag(rng)); };
    Inputs in;
    for (int i = 0; i < n; ++i) {
        const float lf = value(), rf = value();
        in.v[0].push_back(lf);
        in.v[1].push_back(coin(rng) ? lf * 3e-8f * unit(rng) : value());
        in.v[2].push_back(rf);
        in.v[3].push_back(coin(rng) ? rf * 3e-8f * unit(rng) : value() * 1e-3f);
    }
    const float first[4] = {3.0f, 5.0f, 7.0f, 0.0f}, second[4] = {2.0f, 0.5f, 1.0f, -1.0f};
    for (int k = 0; k < 4; ++k) {
        in.v[k][0] = first[k];
        in.v[k][1] = second[k];
    }
    return in;
}

// ---------------------------------------------------------------- tests

TEST(SignalOps, EveryNameAndAliasCreatesWithAndWithoutArguments) {
    Patch p;
    for (const char *name : {"+~~", "add~~", "-~~", "sub~~", "*~~", "mul~~", "/~~", "div~~",
                             "max~~", "min~~"}) {
        p.obj(name);
        p.obj(std::string(name) + " 1");
        p.obj(std::string(name) + " 1 2");
    }
    auto r = run(p, with_dsp(5));
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

TEST(SignalOps, AddCarriesTwoTo24PlusOneInBothVariants) {
    Patch p;
    const int big = p.obj("sig~ " + num(two24)), one = p.obj("sig~ 1"), zero = p.obj("sig~ 0");
    const int sig = p.obj("+~~"), sca = p.obj("add~~ " + num(two24) + " 1");
    p.connect(big, 0, sig, 0);
    p.connect(one, 0, sig, 2);
    p.connect(zero, 0, sca, 0);
    p.connect(sig, 0, p.sig_recorder("sf", 64), 0);
    p.connect(sig, 1, p.sig_recorder("sr", 64), 0);
    p.connect(sca, 0, p.sig_recorder("cf", 64), 0);
    p.connect(sca, 1, p.sig_recorder("cr", 64), 0);
    auto r = run(p, with_dsp(10));
    if (pdtest::in_pd64()) {
        // In Pd64: the sum itself and residual 0.
        for (const char *f : {"sf", "cf"})
            EXPECT_EQ(r.values64(f), std::vector<double>(64, 16777217.0)) << f;
        for (const char *f : {"sr", "cr"}) EXPECT_EQ(r.values64(f), std::vector<double>(64, 0.0)) << f;
        return;
    }
    for (const char *f : {"sf", "cf"}) EXPECT_TRUE(same_bits(r.values(f), std::vector<float>(64, two24))) << f;
    for (const char *f : {"sr", "cr"}) EXPECT_TRUE(same_bits(r.values(f), std::vector<float>(64, 1.0f))) << f;
}

// Each case feeds the pair (1, 0) on inlet 1 and a signal 100 into inlet 3:
// the signal variant takes 100 as the right float part; in the scalar
// variant inlet 3 is a float inlet, Pd ignores the signal connection (and
// says so), and the right pair comes from the arguments. A connection to a
// fifth inlet fails for both.
TEST(SignalOps, VariantFollowsTheCreationArguments) {
    struct Case {
        const char *object;
        bool scalar;
        float f, r;  // expected output pair
    } cases[] = {
        {"+~~", false, 101.0f, 0.0f},
        {"+~~ 3", true, 4.0f, 0.0f},
        {"+~~ 0", true, 1.0f, 0.0f},
        {"+~~ 3 foo", false, 101.0f, 0.0f},
        {"+~~ foo 3", false, 101.0f, 0.0f},
        {"add~~ foo", false, 101.0f, 0.0f},
        {"+~~ 16777216 1 3", true, 16777218.0f, 0.0f},  // third argument ignored
        {"+~~ 2 0.5 foo", true, 3.5f, 0.0f},           // (2, 0.5) stored as given
        {"-~~", false, -99.0f, 0.0f},
        {"sub~~ 5", true, -4.0f, 0.0f},
        {"*~~ foo", false, 100.0f, 0.0f},
        {"mul~~ 2 0.5", true, 2.5f, 0.0f},
        {"/~~", false, 0.00999999978f, static_cast<float>(0.01 - static_cast<double>(0.00999999978f))},
        {"/~~ 0", true, 0.0f, 0.0f},
        {"div~~ 4", true, 0.25f, 0.0f},
        {"max~~", false, 100.0f, 0.0f},
        {"max~~ 5", true, 5.0f, 0.0f},
        {"min~~ -5", true, -5.0f, 0.0f},
        {"min~~ 3 bar", false, 1.0f, 0.0f},
    };
    Patch p;
    const int left = p.obj("sig~ 1"), hundred = p.obj("sig~ 100"), m = p.msg("1");
    int scalars = 0, i = 0;
    for (const auto &c : cases) {
        const int o = p.obj(c.object);
        p.connect(left, 0, o, 0);
        p.connect(hundred, 0, o, 2);
        p.connect(m, 0, o, 4);  // no fifth inlet
        p.connect(o, 0, p.sig_recorder("f" + std::to_string(i), 8), 0);
        p.connect(o, 1, p.sig_recorder("r" + std::to_string(i), 8), 0);
        scalars += c.scalar;
        ++i;
    }
    auto r = run(p, with_dsp(10));
    EXPECT_EQ(r.grep("connection failed").size(), sizeof cases / sizeof cases[0]) << r.console;
    EXPECT_EQ(r.grep("audio signal outlet connected to nonsignal inlet").size(),
              static_cast<size_t>(scalars)) << r.console;
    i = 0;
    for (const auto &c : cases) {
        const std::string n = std::to_string(i++);
        if (pdtest::in_pd64()) {
            // In Pd64 the result itself (the pair's sum; 1/100 is the double
            // 0.01 there) and residual 0.
            const double d = std::string(c.object) == "/~~" ? 1.0 / 100.0
                                                             : static_cast<double>(c.f) + c.r;
            EXPECT_EQ(r.values64("f" + n), std::vector<double>(8, d)) << c.object;
            EXPECT_EQ(r.values64("r" + n), std::vector<double>(8, 0.0)) << c.object;
            continue;
        }
        EXPECT_TRUE(same_bits(r.values("f" + n), std::vector<float>(8, c.f))) << c.object;
        EXPECT_TRUE(same_bits(r.values("r" + n), std::vector<float>(8, c.r))) << c.object;
    }
}

// Runs every operator in both variants over the inputs in a subpatch of
// the given block size, with inputs that share buffers with the outputs or
// not, and checks the recorded outputs against the expected values bit for
// bit. A subpatch blocked larger than its parent's 64 hands its outputs on
// block - 64 samples late; that lag is skipped.
void check_all_ops(const Inputs &in, int n, float sc_f, float sc_r, int block, double ms) {
    const int lat = block > 64 ? block - 64 : 0;
    for (bool separate : {false, true}) {
        Patch p;
        const std::vector<int> play = add_players(p, in);
        int j = 0;
        for (const Op &op : ops) {
            add_op_subpatch(p, "s" + std::to_string(j), op.name, block, separate, 4, play, n + lat);
            // The scalar pair in all the digits of its floats, which Pd64
            // reads as the same values.
            add_op_subpatch(p, "c" + std::to_string(j),
                            std::string(op.name) + " " + num(static_cast<double>(sc_f)) + " " +
                                num(static_cast<double>(sc_r)),
                            block,
                            separate, 2, play, n + lat);
            ++j;
        }
        auto r = run(p, with_dsp(ms));
        j = 0;
        for (const Op &op : ops) {
            for (bool scalar : {false, true}) {
                std::vector<float> ef(n), er(n);
                for (int i = 0; i < n; ++i) {
                    const float c = scalar ? sc_f : in.v[2][i], d = scalar ? sc_r : in.v[3][i];
                    expect_pair(op.kind, scalar, in.v[0][i], in.v[1][i], c, d, ef[i], er[i]);
                    ASSERT_TRUE(recordable(ef[i]) && recordable(er[i])) << op.name << " sample " << i;
                }
                const std::string name = (scalar ? "c" : "s") + std::to_string(j);
                const std::string what = std::string(op.name) + (scalar ? " scalar" : " signal") +
                                         ", block " + std::to_string(block) +
                                         (separate ? ", separate buffers" : ", shared buffers");
                if (pdtest::in_pd64()) {
                    std::vector<double> df(n), dr(n);
                    for (int i = 0; i < n; ++i) {
                        const float c = scalar ? sc_f : in.v[2][i], d = scalar ? sc_r : in.v[3][i];
                        expect_pair64(op.kind, scalar, in.v[0][i], in.v[1][i], c, d, df[i], dr[i]);
                    }
                    const std::vector<double> gf = r.values64("f_" + name),
                                              gr = r.values64("r_" + name);
                    ASSERT_EQ(gf.size(), static_cast<size_t>(n + lat)) << what;
                    ASSERT_EQ(gr.size(), static_cast<size_t>(n + lat)) << what;
                    EXPECT_TRUE(same_bits(std::vector<double>(gf.begin() + lat, gf.end()), df)) << what;
                    EXPECT_TRUE(same_bits(std::vector<double>(gr.begin() + lat, gr.end()), dr)) << what;
                    continue;
                }
                const std::vector<float> gf = r.values("f_" + name), gr = r.values("r_" + name);
                ASSERT_EQ(gf.size(), static_cast<size_t>(n + lat)) << what;
                ASSERT_EQ(gr.size(), static_cast<size_t>(n + lat)) << what;
                EXPECT_TRUE(same_bits(std::vector<float>(gf.begin() + lat, gf.end()), ef)) << what;
                EXPECT_TRUE(same_bits(std::vector<float>(gr.begin() + lat, gr.end()), er)) << what;
            }
            ++j;
        }
    }
}

// Block size 4 (plain routine) and 64 (unrolled routine).
TEST(SignalOps, BlockSizes4And64GiveExactResultsWithSharedAndSeparateBuffers) {
    const int n = 128;
    const Inputs in = make_inputs(n, 2024u);
    for (int block : {4, 64}) check_all_ops(in, n, 105.0f, 3e-6f, block, 10);
}

// Block sizes 1 (fewer samples than a vector step: the plain loops) and 1024
// (long vector runs), over 2048 samples.
TEST(SignalOps, BlockSizes1And1024GiveExactResultsWithSharedAndSeparateBuffers) {
    const int n = 2048;
    const Inputs in = make_inputs(n, 77u);
    for (int block : {1, 1024}) check_all_ops(in, n, -0.375f, 1e-9f, block, 100);
}

// Blocks of 64 at 44100 Hz end at 1.45, 2.90 and 4.35 ms: a float sent at
// 2 ms to inlet 3 acts from sample 64 on, one sent at 4 ms to inlet 4 from
// sample 128 on. A float sent to inlet 1 with no signal there is the left
// float part.
TEST(SignalOps, ScalarRightPairTakesEffectFromTheNextBlock) {
    Patch p;
    const int zero = p.obj("sig~ 0"), three = p.obj("sig~ 3"), c105 = p.obj("sig~ 105");
    const int add = p.obj("+~~ 1"), div = p.obj("/~~ 0"), sdiv = p.obj("/~~"), left = p.obj("+~~ 1");
    p.connect(zero, 0, add, 0);
    p.connect(three, 0, div, 0);
    p.connect(three, 0, sdiv, 0);
    p.connect(c105, 0, sdiv, 2);
    const int d2 = p.obj("delay 2"), d4 = p.obj("delay 4");
    p.connect(p.loadbang(), 0, d2, 0);
    p.connect(p.loadbang(), 0, d4, 0);
    const int five = p.msg("5"), quarter = p.msg("0.25"), m105 = p.msg("105"), two = p.msg("2");
    p.connect(d2, 0, five, 0);
    p.connect(five, 0, add, 2);
    p.connect(d4, 0, quarter, 0);
    p.connect(quarter, 0, add, 3);
    p.connect(d2, 0, m105, 0);
    p.connect(m105, 0, div, 2);
    p.connect(p.loadbang(), 0, two, 0);
    p.connect(two, 0, left, 0);
    const int n = 192;
    p.connect(add, 0, p.sig_recorder("af", n), 0);
    p.connect(add, 1, p.sig_recorder("ar", n), 0);
    p.connect(div, 0, p.sig_recorder("df", n), 0);
    p.connect(div, 1, p.sig_recorder("dr", n), 0);
    p.connect(sdiv, 0, p.sig_recorder("sf", n), 0);
    p.connect(sdiv, 1, p.sig_recorder("sr", n), 0);
    p.connect(left, 0, p.sig_recorder("lf", n), 0);
    p.connect(left, 1, p.sig_recorder("lr", n), 0);
    auto r = run(p, with_dsp(10));

    if (pdtest::in_pd64()) {
        // The results themselves, residual 0: the scalar variant multiplies
        // by the reciprocal, the signal one divides.
        std::vector<double> af(n, 1.0), df(n, 0.0);
        for (int i = 64; i < n; ++i) af[i] = 5.0;
        for (int i = 128; i < n; ++i) af[i] = 5.25;
        for (int i = 64; i < n; ++i) df[i] = 3.0 * (1.0 / 105.0);
        const std::vector<double> zeros(n, 0.0);
        EXPECT_TRUE(same_bits(r.values64("af"), af));
        EXPECT_TRUE(same_bits(r.values64("df"), df));
        EXPECT_TRUE(same_bits(r.values64("sf"), std::vector<double>(n, 3.0 / 105.0)));
        EXPECT_TRUE(same_bits(r.values64("lf"), std::vector<double>(n, 3.0)));
        for (const char *res : {"ar", "dr", "sr", "lr"}) EXPECT_TRUE(same_bits(r.values64(res), zeros)) << res;
        return;
    }
    std::vector<float> af(n, 1.0f), ar(n, 0.0f), df(n, 0.0f), dr(n, 0.0f);
    for (int i = 64; i < n; ++i) af[i] = 5.0f;
    for (int i = 128; i < n; ++i) af[i] = 5.25f;
    for (int i = 64; i < n; ++i) {
        df[i] = 0.0285714287f;
        dr[i] = -1.59655289e-10f;  // 3 * (1 / 105)
    }
    EXPECT_TRUE(same_bits(r.values("af"), af));
    EXPECT_TRUE(same_bits(r.values("ar"), ar));
    EXPECT_TRUE(same_bits(r.values("df"), df));
    EXPECT_TRUE(same_bits(r.values("dr"), dr));
    EXPECT_TRUE(same_bits(r.values("sf"), std::vector<float>(n, 0.0285714287f)));
    EXPECT_TRUE(same_bits(r.values("sr"), std::vector<float>(n, -1.59655303e-10f)));  // 3 / 105
    EXPECT_TRUE(same_bits(r.values("lf"), std::vector<float>(n, 3.0f)));
    EXPECT_TRUE(same_bits(r.values("lr"), std::vector<float>(n, 0.0f)));
}


}  // namespace
