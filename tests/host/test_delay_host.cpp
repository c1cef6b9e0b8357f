// delwrite~~, delread~~ and vd~~ in the real Pd: lags with the writer earlier
// and later in the chain, the clamps, the console messages, large blocks
// with short rings, and writers deleted and re-created under running readers.
#include <string>
#include <vector>

#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::Result;
using pdtest::RunOptions;
using pdtest::run;
using pdtest::same_bits;

namespace {

// in delayed by lag samples, zeros before (a fresh ring reads as zeros).
std::vector<float> lagged(const std::vector<float> &in, size_t lag) {
    std::vector<float> e(in.size(), 0.0f);
    for (size_t k = lag; k < in.size(); ++k) e[k] = in[k - lag];
    return e;
}

// Unconnected signal sources are scheduled last-created first: readers made
// before the counter that feeds the writer run after the writer.
struct Readers {
    std::vector<std::string> objects;  // reader texts, recorded as o0, o1, ...
    std::vector<std::string> loadmsgs; // "reader inlet message" sent at load
};

Result lag_run(const std::string &writer, const Readers &readers, bool writer_first, int sr,
               int samples) {
    Patch p;
    std::vector<int> rd;
    auto make_readers = [&] {
        for (const auto &o : readers.objects) rd.push_back(p.obj(o));
    };
    if (writer_first) make_readers();
    const int one = p.obj("sig~ 1");
    const int count = p.obj("rpole~ 1");  // 1, 2, 3, ... from the first block
    const int w = p.obj(writer);
    p.connect(one, 0, count, 0);
    p.connect(count, 0, w, 0);
    p.connect(count, 0, p.sig_recorder("in", samples), 0);
    if (!writer_first) make_readers();
    for (size_t i = 0; i < rd.size(); ++i)
        p.connect(rd[i], 0, p.sig_recorder("o" + std::to_string(i), samples), 0);
    for (const auto &m : readers.loadmsgs) {
        const size_t a = m.find(' '), b = m.find(' ', a + 1);
        const int reader = std::stoi(m.substr(0, a)), inlet = std::stoi(m.substr(a + 1, b - a - 1));
        const int msg = p.msg(m.substr(b + 1));
        p.connect(p.loadbang(), 0, msg, 0);
        p.connect(msg, 0, rd[static_cast<size_t>(reader)], inlet);
    }
    RunOptions o;
    o.dsp = true;
    o.sr = sr;
    o.ms = 1000.0 * (samples + 256) / sr;
    return run(p, o);
}

TEST(Delread, LagsWithTheWriterEarlierAndLaterInTheChain) {
    // 1000 ms at 44100 Hz: ring 44164. Writer earlier: lag d; later: lag d,
    // at least one block.
    struct Case {
        bool writer_first;
        std::vector<size_t> lags;
    } cases[] = {{true, {0, 44, 88}}, {false, {64, 64, 88}}};
    for (const auto &c : cases) {
        Readers r{{"delread~~ x 0", "delread~~ x 1", "delread~~ x 2"}, {}};
        auto res = lag_run("delwrite~~ x 1000", r, c.writer_first, 44100, 640);
        EXPECT_TRUE(res.errors().empty()) << res.console;
        const auto in = res.values("in");
        ASSERT_EQ(in.size(), 640u);
        EXPECT_EQ(in[0], 1.0f);
        for (size_t i = 0; i < c.lags.size(); ++i)
            EXPECT_TRUE(same_bits(res.values("o" + std::to_string(i)), lagged(in, c.lags[i])))
                << (c.writer_first ? "writer earlier" : "writer later") << ", reader " << i;
    }
}

TEST(Delread, DelayPairFromArgumentsFloatsAndTheResidualInlet) {
    // 48000 Hz, writer earlier: 1.5 ms is 72 samples, 1 ms is 48.
    Readers r{{"delread~~ x 1 0.5", "delread~~ x 1 0.5", "delread~~ x 1", "delread~~ x 1",
               "delread~~ x", "delread~~ x -3"},
              {"1 0 1",           // float 1: residual_in is still 0, so 1 ms
               "2 1 0.5",         // residual alone changes nothing
               "3 1 0.5", "3 0 1",  // residual, then float: 1.5 ms
               "4 0 2"}};         // float 2 on a reader made without a delay
    auto res = lag_run("delwrite~~ x 100", r, true, 48000, 512);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    const auto in = res.values("in");
    const size_t lags[] = {72, 48, 48, 72, 96, 0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(same_bits(res.values("o" + std::to_string(i)), lagged(in, lags[i])))
            << "reader " << i;
}

TEST(Delread, DelayLongerThanTheRingIsHeldAtTheBound) {
    // 10 ms at 44100 Hz: ring 508, the delay clamped to 508 - 64 = 444, a lag
    // of 380 with the writer earlier.
    Readers r{{"delread~~ x 2000", "delread~~ x 1e+30", "delread~~ x 10"}, {}};
    auto res = lag_run("delwrite~~ x 10", r, true, 44100, 1024);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    const auto in = res.values("in");
    EXPECT_TRUE(same_bits(res.values("o0"), lagged(in, 380)));
    EXPECT_TRUE(same_bits(res.values("o1"), lagged(in, 380)));
    EXPECT_TRUE(same_bits(res.values("o2"), lagged(in, 380)));  // 441 samples clamped too
}

TEST(Vd, ConstantWholeSampleDelayReproducesTheInputExactly) {
    // 48000 Hz: samples_per_ms is exactly 48, so 1 ms is 48 samples, f = 0.
    // The delay arrives as floats on the signal inlets (the reader is then a
    // source, made before the writer's chain: writer earlier).
    Readers r{{"vd~~ x", "vd~~ x", "vd~~ x", "vd~~ x"},
              {"0 0 1", "1 0 0.5", "1 1 0.5", "2 0 1e+30", "3 0 2"}};
    auto res = lag_run("delwrite~~ x 10", r, true, 48000, 1024);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    const auto in = res.values("in");
    EXPECT_TRUE(same_bits(res.values("o0"), lagged(in, 48)));
    EXPECT_TRUE(same_bits(res.values("o1"), lagged(in, 48)));  // 0.5 + 0.5 ms
    // 10 ms at 48000 Hz: ring 544; beyond it the delay is 544 - 64 - 1.
    EXPECT_TRUE(same_bits(res.values("o2"), lagged(in, 479)));
    EXPECT_TRUE(same_bits(res.values("o3"), lagged(in, 96)));
}

TEST(Vd, WriterLaterGivesTheSameLagAboveOneBlock) {
    // 2 ms is 96 samples: t = 96 - 64 with the writer later, plus one block.
    Readers r{{"vd~~ x"}, {"0 0 2"}};
    auto res = lag_run("delwrite~~ x 10", r, false, 48000, 512);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    EXPECT_TRUE(same_bits(res.values("o0"), lagged(res.values("in"), 96)));
}

TEST(DelayReaders, MissingWritersAreReportedAndReadAsSilence) {
    // Each reader is made just before a chain sig~ -> +~ 1 -> recorder, so
    // it is scheduled right after that chain and its outlet gets the buffer
    // the chain has just used: without a writer it must still read zeros.
    Patch p;
    const char *readers[] = {"delread~~ delwrite~~", "delread~~ nosuch 10", "delread~~",
                             "vd~~", "vd~~ other"};
    std::vector<int> rd;
    int plus = -1;
    for (int i = 0; i < 5; ++i) {
        rd.push_back(p.obj(readers[i]));
        const int src = p.obj("sig~ " + std::to_string(5 + i));
        plus = p.obj("+~ 1");
        p.connect(src, 0, plus, 0);
        p.connect(plus, 0, p.sig_recorder("busy" + std::to_string(i), 128), 0);
    }
    // A writer made without a name is bound to "delwrite~~" (the first
    // reader finds it); it does not serve vd~~ without a name.
    p.connect(plus, 0, p.obj("delwrite~~"), 0);
    for (int i = 0; i < 5; ++i) p.connect(rd[i], 0, p.sig_recorder("o" + std::to_string(i), 128), 0);
    // Floats to delread~~ without a writer, at load and while DSP runs, are
    // stored silently: the only messages are those of the dsp calls.
    const int at_load = p.msg("20"), later = p.msg("30"), d = p.obj("delay 1");
    p.connect(p.loadbang(), 0, at_load, 0);
    p.connect(p.loadbang(), 0, d, 0);
    p.connect(d, 0, later, 0);
    for (int i : {1, 2}) {
        p.connect(at_load, 0, rd[i], 0);
        p.connect(later, 0, rd[i], 0);
    }
    RunOptions o;
    o.dsp = true;
    o.ms = 10;
    auto res = run(p, o);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(res.values("busy" + std::to_string(i)), std::vector<float>(128, 6.0f + i)) << i;
    // The unnamed writer gets 10s (the last chain); delay 0, writer earlier.
    EXPECT_EQ(res.values("o0"), std::vector<float>(128, 10.0f));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(res.values("o" + std::to_string(i)), std::vector<float>(128, 0.0f)) << readers[i];
    EXPECT_EQ(res.errors(), (std::vector<std::string>{"vd~~: other: no such delwrite~~",
                                                      "vd~~: vd~~: no such delwrite~~",
                                                      "delread~~: nosuch: no such delwrite~~"}))
        << res.console;
}

// Creates placeholder objects until the next object's index is a multiple of
// 4: the fixture places objects in rows of four, so the next three objects
// then stand left to right (subpatch outlets are ordered by position).
void align_row(Patch &p) {
    int i = p.obj("f");
    while (i % 4 != 3) i = p.obj("f");
}

// Adds a subpatch with [block~ n] holding a writer and both readers (delay 0
// for delread~~, 0.5 ms for vd~~), recorded outside through [outlet~] as
// <tag>in, <tag>rd and <tag>vd; every signal passes the same reblocking.
void add_block_case(Patch &p, const std::string &tag, int n, const std::string &writer_ms,
                    bool writer_first, int samples) {
    Patch in;
    const std::string name = "b" + tag;
    std::vector<int> rd;
    auto make_readers = [&] {
        rd.push_back(in.obj("delread~~ " + name + " 0"));
        rd.push_back(in.obj("vd~~ " + name));
        const int m = in.msg("0.5");
        in.connect(in.loadbang(), 0, m, 0);
        in.connect(m, 0, rd.back(), 0);
    };
    in.obj("block~ " + std::to_string(n));
    if (writer_first) make_readers();
    const int one = in.obj("sig~ 1");
    const int count = in.obj("rpole~ 1");
    const int w = in.obj("delwrite~~ " + name + " " + writer_ms);
    in.connect(one, 0, count, 0);
    in.connect(count, 0, w, 0);
    if (!writer_first) make_readers();
    align_row(in);
    const int o_in = in.obj("outlet~"), o_r = in.obj("outlet~"), o_v = in.obj("outlet~");
    in.connect(count, 0, o_in, 0);
    in.connect(rd[0], 0, o_r, 0);
    in.connect(rd[1], 0, o_v, 0);
    const int sub = p.subpatch("blk" + tag, in);
    p.connect(sub, 0, p.sig_recorder(tag + "in", samples), 0);
    p.connect(sub, 1, p.sig_recorder(tag + "rd", samples), 0);
    p.connect(sub, 2, p.sig_recorder(tag + "vd", samples), 0);
}

RunOptions block_options(int sr, int samples) {
    RunOptions o;
    o.dsp = true;
    o.sr = sr;
    o.ms = 1000.0 * (samples + 8192) / sr;
    return o;
}

TEST(DelayBlocks, BlocksLongerThanShortRingsGiveSilenceInsideTheStorage) {
    // Rings of 68 (0 ms) and 108 (1 ms at 44100 Hz) against blocks of 128 to
    // 4096, each chain order; the memory checker watches every read.
    const int samples = 8192;
    Patch p;
    std::vector<std::string> tags;
    for (int n : {128, 256, 1024, 4096})
        for (const char *ms : {"0", "1"})
            for (bool writer_first : {true, false}) {
                const std::string tag = std::to_string(n) + "_" + ms + (writer_first ? "e" : "l");
                add_block_case(p, tag, n, ms, writer_first, samples);
                tags.push_back(tag);
            }
    auto res = run(p, block_options(44100, samples));
    EXPECT_TRUE(res.errors().empty()) << res.console;
    for (const auto &tag : tags) {
        const auto in = res.values(tag + "in");
        ASSERT_EQ(in.size(), static_cast<size_t>(samples));
        EXPECT_GT(in.back(), 0.0f) << tag << ": the counter ran";
        EXPECT_EQ(res.values(tag + "rd"), std::vector<float>(samples, 0.0f)) << tag;
        EXPECT_EQ(res.values(tag + "vd"), std::vector<float>(samples, 0.0f)) << tag;
    }
}

TEST(DelayBlocks, LargeBlocksWithinTheRingKeepTheirLags) {
    // 100 ms at 48000 Hz: ring 4864, block 1024. delread~~ at 0 ms lags 0
    // with the writer earlier and one block with it later; vd~~ at 0.5 ms
    // (24 samples) lags 24 with the writer earlier.
    const int samples = 8192;
    Patch p;
    add_block_case(p, "e", 1024, "100", true, samples);
    add_block_case(p, "l", 1024, "100", false, samples);
    auto res = run(p, block_options(48000, samples));
    EXPECT_TRUE(res.errors().empty()) << res.console;
    const auto in = res.values("ein");
    EXPECT_GT(in.back(), 0.0f);
    EXPECT_TRUE(same_bits(res.values("erd"), in));
    EXPECT_TRUE(same_bits(res.values("evd"), lagged(in, 24)));
    EXPECT_TRUE(same_bits(res.values("lrd"), lagged(res.values("lin"), 1024)));
}

// Runs of equal values, with short runs of other values (vd~~ interpolating
// across a step) dropped and neighbours merged: {0, 3, 0, 7} for "zeros,
// threes, zeros, sevens".
// The samples as the host's floats: the values between the runs are
// interpolations, which in Pd64 no 32-bit float holds.
std::vector<float> runs_of(const std::vector<double> &v, const std::vector<float> &values) {
    std::vector<std::pair<float, size_t>> runs;
    for (double x : v) {
        bool known = false;
        for (float k : values) known = known || x == k;
        const float c = known ? static_cast<float>(x) : -1.0f;
        if (!runs.empty() && runs.back().first == c) ++runs.back().second;
        else runs.push_back({c, 1});
    }
    std::vector<float> out;
    for (const auto &r : runs) {
        if (r.first == -1.0f && r.second <= 3) continue;
        if (out.empty() || out.back() != r.first) out.push_back(r.first);
    }
    return out;
}

TEST(DelayWriter, DeletedAndRecreatedUnderRunningReaders) {
    // The writer lives in [pd w]; the readers keep running while it is
    // cleared away and made again with another input.
    Patch w;
    const int three = w.obj("sig~ 3");
    const int wr = w.obj("delwrite~~ y 5");
    w.connect(three, 0, wr, 0);
    Patch p;
    const int rd = p.obj("delread~~ y 1");
    const int vd = p.obj("vd~~ y");
    p.subpatch("w", w);
    p.connect(rd, 0, p.sig_recorder("rd", 2048), 0);
    p.connect(vd, 0, p.sig_recorder("vd", 2048), 0);
    const int v = p.msg("1");
    p.connect(p.loadbang(), 0, v, 0);
    p.connect(v, 0, vd, 0);
    const int d1 = p.obj("delay 10"), d2 = p.obj("delay 20");
    p.connect(p.loadbang(), 0, d1, 0);
    p.connect(p.loadbang(), 0, d2, 0);
    p.connect(d1, 0, p.msg("\\; pd-w clear"), 0);
    p.connect(d2, 0,
              p.msg("\\; pd-w obj 10 10 sig~ 7 \\; pd-w obj 10 40 delwrite~~ y 5 \\; pd-w connect 0 0 1 0 "
                    "\\; pd dsp 0 \\; pd dsp 1"),
              0);
    RunOptions o;
    o.dsp = true;
    o.ms = 60;
    auto res = run(p, o);
    EXPECT_FALSE(res.has("couldn't create")) << res.console;
    EXPECT_TRUE(res.has("delread~~: y: no such delwrite~~")) << res.console;
    EXPECT_TRUE(res.has("vd~~: y: no such delwrite~~")) << res.console;
    // 3s from the first writer, silence while there is none, then 7s from
    // the new one after its fresh ring's zeros.
    for (const char *name : {"rd", "vd"})
        EXPECT_EQ(runs_of(res.values64(name), {0.0f, 3.0f, 7.0f}),
                  (std::vector<float>{0.0f, 3.0f, 0.0f, 7.0f}))
            << name;
}

TEST(DelayWriter, TooLongDelaysAreReportedAndPdKeepsRunning) {
    // 48000000 ms at 44100 Hz is 2116800000 samples: it fits an int32, but
    // its storage's byte size does not. 1e30 ms does not fit at all.
    Patch p;
    const int rd = p.obj("delread~~ long 10");
    const int vd = p.obj("vd~~ huge");
    const int one = p.obj("sig~ 1");
    p.connect(one, 0, p.obj("delwrite~~ long 48000000"), 0);
    p.connect(one, 0, p.obj("delwrite~~ huge 1e+30"), 0);
    p.connect(one, 0, vd, 0);
    p.connect(rd, 0, p.sig_recorder("rd", 256), 0);
    p.connect(vd, 0, p.sig_recorder("vd", 256), 0);
    RunOptions o;
    o.dsp = true;
    o.ms = 10;
    auto res = run(p, o);
    EXPECT_TRUE(res.has("delwrite~~: long: delay of 4.8e+07 ms is too long")) << res.console;
    EXPECT_TRUE(res.has("delwrite~~: huge: delay of 1e+30 ms is too long")) << res.console;
    EXPECT_EQ(res.values("rd"), std::vector<float>(256, 0.0f));
    EXPECT_EQ(res.values("vd"), std::vector<float>(256, 0.0f));
}

TEST(DelayWriter, RebuildWithTheSameLengthKeepsTheRingRunning) {
    // A rebuild at 5 ms (dsp 0, dsp 1) must not reset the ring: the reader's
    // lag stays exact across it.
    Patch p;
    const int rd = p.obj("delread~~ z 1");  // writer earlier: lag 44
    const int one = p.obj("sig~ 1");
    const int count = p.obj("rpole~ 1");
    const int w = p.obj("delwrite~~ z 20");
    p.connect(one, 0, count, 0);
    p.connect(count, 0, w, 0);
    p.connect(count, 0, p.sig_recorder("in", 1024), 0);
    p.connect(rd, 0, p.sig_recorder("o", 1024), 0);
    const int d = p.obj("delay 5");
    p.connect(p.loadbang(), 0, d, 0);
    p.connect(d, 0, p.msg("\\; pd dsp 0 \\; pd dsp 1"), 0);
    RunOptions o;
    o.dsp = true;
    o.ms = 40;
    auto res = run(p, o);
    EXPECT_TRUE(same_bits(res.values("o"), lagged(res.values("in"), 44)));
}

}  // namespace

namespace {

TEST(DelayWriter, SampleRateChangesResizeTheRingAndReadersFollow) {
    // Writer and readers in a subpatch whose [block~] is switched between
    // 1x and 2x upsampling (44100 and 88200 Hz): the 5 ms ring grows from
    // 284 to 508 positions and shrinks back, its write position going back
    // to 4 each time. Both readers read 2 ms (88, then 176 samples); one
    // runs after the writer, one before it, so it clamps against the
    // length the ring is about to get. Once the ring has refilled after
    // each change, both lag by exactly the delay again.
    const int samples = 4096;
    Patch p, in;
    const int r = in.obj("r blk_sr");
    const int blk = in.obj("block~ 64 1 1");
    in.connect(r, 0, blk, 0);
    const int late = in.obj("delread~~ sr 2");  // made first: runs after the writer
    const int one = in.obj("sig~ 1");
    const int count = in.obj("rpole~ 1");
    const int w = in.obj("delwrite~~ sr 5");
    in.connect(one, 0, count, 0);
    in.connect(count, 0, w, 0);
    const int early = in.obj("delread~~ sr 2");  // made last: runs before the writer
    in.connect(count, 0, p.sig_recorder_in(in, "in", samples), 0);
    in.connect(late, 0, p.sig_recorder_in(in, "late", samples), 0);
    in.connect(early, 0, p.sig_recorder_in(in, "early", samples), 0);
    p.subpatch("sr", in);
    const int d1 = p.obj("delay 10"), d2 = p.obj("delay 25");
    p.connect(p.loadbang(), 0, d1, 0);
    p.connect(p.loadbang(), 0, d2, 0);
    p.connect(d1, 0, p.msg("\\; blk_sr set 64 1 2 \\; pd dsp 0 \\; pd dsp 1"), 0);
    p.connect(d2, 0, p.msg("\\; blk_sr set 64 1 1 \\; pd dsp 0 \\; pd dsp 1"), 0);
    RunOptions o;
    o.dsp = true;
    o.ms = 82;
    auto res = run(p, o);
    EXPECT_TRUE(res.errors().empty()) << res.console;
    const auto x = res.values("in");
    ASSERT_EQ(x.size(), static_cast<size_t>(samples));
    ASSERT_GT(x.back(), 0.0f) << "the recording is full";
    // The counter gives sample k the value k + 1 throughout, so a sample's
    // value tells how many samples the subpatch has run. The changes fall
    // on the blocks of the first ticks that end after 10 ms (tick 6, sample
    // 384) and after 25 ms (tick 17: 384 + 11 ticks of 128 samples, 1792).
    const size_t up = 384, down = 1792;
    for (size_t k = 0; k < samples; ++k) ASSERT_EQ(x[k], static_cast<float>(k + 1)) << k;
    for (const char *name : {"late", "early"}) {
        const auto y = res.values(name);
        auto lag_ok = [&](size_t from, size_t to, size_t lag) {
            for (size_t k = from; k < to; ++k)
                if (y[k] != (k >= lag ? x[k - lag] : 0.0f)) return testing::AssertionFailure() << k;
            return testing::AssertionSuccess();
        };
        EXPECT_TRUE(lag_ok(0, up, 88)) << name;
        EXPECT_TRUE(lag_ok(up + 176, down, 176)) << name;
        EXPECT_TRUE(lag_ok(down + 88, samples, 88)) << name;
    }
}

}  // namespace
