// The torture suite: generated patches that treat every name of the library
// with hostile input in the real Pd, always under the memory checker (ctest
// label "torture"). A case passes when Pd exits normally within its time
// limit, valgrind reports nothing whose stack passes through the library,
// every object that Pd's creation rules let through creates, and the console
// shows no error beyond the documented ones.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "torture_support.h"

using pdtest::Patch;
using pdtest::Result;
using pdtest::run;
using torture::Seq;

namespace {

// The checks every case applies after its run.
void expect_clean(const Result &r) {
    const auto bad = torture::unexpected_errors(r);
    std::string listed;
    for (const auto &b : bad) listed += b.substr(0, 300) + "\n";
    EXPECT_TRUE(bad.empty()) << "unexpected errors:\n" << listed;
    EXPECT_TRUE(r.has("torture-done: bang")) << "the patch did not run to its end";
}

// Every object the run made was created, and expect_clean().
void expect_all_created_and_clean(const Result &r) {
    EXPECT_TRUE(torture::creation_failures(r).empty()) << torture::shown(r);
    expect_clean(r);
}

// The sequence of a torture patch, started when the patch loads; its first
// step makes the hostile data (NaN, the infinities, the long symbols).
Seq begin(Patch &p) {
    const int lb = p.loadbang();
    Seq seq(p);
    p.connect(lb, 0, seq.head(), 0);
    seq.fire(torture::add_hostile_data(p));
    return seq;
}

// A [print torture-done] banged last by the sequence, so a run shows that
// every action before it happened.
void finish(Patch &p, Seq &seq) { seq.fire(p.obj("print torture-done")); }

// ------------------------------------------------------------ the table

// The suite's class table describes exactly the classes of the library's
// object list: a class added to core/families.def without a line here, or a
// line left for a class that is gone or renamed, fails.
TEST(TortureTable, DescribesExactlyTheClassesOfTheObjectList) {
    const auto names = torture::all_names();
    std::set<std::string> listed;
    for (const auto &n : names) {
        EXPECT_NE(torture::info(n), nullptr) << n << " has no line in torture::classes()";
        listed.insert(torture::class_of(n));
    }
    for (const auto &[c, ci] : torture::classes())
        EXPECT_EQ(listed.count(c), 1u) << c << " is in torture::classes() but not in core/families.def";
}

// The hostile values really are what they claim once Pd has computed them.
TEST(TortureTable, RunTimeValuesAreNanInfinityAndTheLongSymbol) {
    Patch p;
    Seq seq = begin(p);
    const int rec = p.recorder("v", 16);
    for (const auto &f : torture::hostile_floats()) seq.fire(torture::emit(p, f, rec));
    const int len = p.obj("list length");
    const int rlen = p.recorder("len", 8);
    p.connect(len, 0, rlen, 0);
    seq.fire(torture::emit(p, "@list", len));
    const int sym = p.obj("print sym");
    seq.fire(torture::emit(p, "@text:1e999", sym));
    const int longsym = p.obj("symtodp");  // a symbol of 5000 letters reads as nothing
    seq.fire(torture::emit(p, "@long", longsym));
    const int sel = p.obj("print sel");
    seq.fire(torture::emit(p, "@selector:\"12", sel));
    const int parse = p.obj("symtodp");  // the quoted selector reads as 12
    const int rparse = p.recorder("parsed", 8);
    p.connect(parse, 0, rparse, 0);
    seq.fire(torture::emit(p, "@selector:\"12", parse));
    finish(p, seq);
    auto r = run(p, torture::options(5, false));
    // As the host's floats: Pd64 reads 1e+38 and -2147483649 as the doubles.
    const bool wide = pdtest::in_pd64();
    const auto v = r.values64("v");
    ASSERT_EQ(v.size(), torture::hostile_floats().size());
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_EQ(v[1], INFINITY);
    EXPECT_EQ(v[2], -INFINITY);
    EXPECT_EQ(v[3], wide ? 1e38 : static_cast<double>(1e38f));
    EXPECT_EQ(v[5], 2147483648.0);
    EXPECT_EQ(v[7], wide ? -2147483649.0 : -2147483648.0);
    EXPECT_TRUE(v[8] == 0 && std::signbit(v[8]));
    EXPECT_EQ(r.values("len"), std::vector<float>{1000.f});
    EXPECT_EQ(r.printed("sym"), std::vector<std::string>{"symbol 1e999"});
    EXPECT_EQ(r.printed("sel"), std::vector<std::string>{"\"12"});
    EXPECT_EQ(r.values("parsed"), std::vector<float>{12.f});
    expect_clean(r);
}

// ------------------------------------------------------------ creation

// Creation argument lists for one name; "$1" is replaced with the value.
struct Creation {
    std::string args;
    std::string value;  // for $1, "" when the arguments hold no $1
};

std::vector<Creation> hostile_creations() {
    std::vector<Creation> c = {
        {"", ""},
        {"1 2 3 4 5 6 7 8 9 10 foo bar 1e+38", ""},
        {"foo", ""},
        {"foo bar baz", ""},
        {"5", ""},
        {"5 5 5", ""},
        {"-2147483648 -1", ""},
        {"9.22337204e+18 -1", ""},
        {"16777216 1", ""},
        {"1e+38 1e+38", ""},
        {"\\$1", "@long"},
        {"t \\$1", "@long"},
        {"\\$1 \\$1", "@digits"},
    };
    for (const auto &f : torture::hostile_floats()) {
        c.push_back({"\\$1", f});
        c.push_back({"\\$1 \\$1", f});
        c.push_back({"t \\$1 \\$1", f});
    }
    return c;
}

// The atoms Pd's object maker sees, as pd_accepts() takes them.
std::vector<std::string> atoms_of(const Creation &c) {
    std::vector<std::string> atoms;
    std::istringstream words(c.args);
    for (std::string w; words >> w;) {
        std::string value = w == "\\$1" ? c.value : w;
        if (value.compare(0, 1, "@") == 0) {
            // The long symbol of digits spells a number, the one of letters not.
            atoms.push_back(value == "@digits" ? "s:99999999999" : "s:" + value);
            continue;
        }
        char *end = nullptr;
        std::strtod(value.c_str(), &end);
        const bool number = value == "nan" || value == "inf" || value == "-inf" ||
                            (end && *end == 0 && !value.empty());
        atoms.push_back((number ? "f:" : "s:") + (value == "nan" ? "1" : value));
    }
    return atoms;
}

class Creating : public testing::TestWithParam<int> {};

// Every name of a slice of the table, created with each hostile argument
// list by messages to a subpatch (so that NaN, infinities and long symbols,
// computed at run time, become creation arguments), then run under DSP.
TEST_P(Creating, HostileArguments) {
    const auto all = torture::all_names();
    constexpr int slices = 5;
    std::vector<std::string> names;
    for (size_t i = GetParam(); i < all.size(); i += slices) names.push_back(all[i]);

    Patch p;
    p.obj("array define t 10");
    p.subpatch("w", Patch());
    Seq seq = begin(p);
    std::map<std::string, int> expected_failures;
    int creations = 0;
    for (const auto &n : names) {
        const auto *ci = torture::info(n);
        ASSERT_NE(ci, nullptr) << n;
        expected_failures[n] = 0;
        for (const auto &c : hostile_creations()) {
            const int box = p.msg("\\; pd-w obj 10 10 " + n + " " + c.args);
            seq.fire(c.value.empty() ? box : torture::emit(p, c.value, box));
            if (!torture::pd_accepts(ci->args, atoms_of(c))) expected_failures[n] += 1;
            ++creations;
        }
    }
    finish(p, seq);
    // Pd refuses the argument lists its creation rules reject; which ones
    // is counted below.
    auto o = torture::options(20);
    o.expect_failed_creation = true;
    auto r = run(p, o);
    std::map<std::string, int> failures = torture::creation_failures(r);
    for (const auto &n : names) failures[n] += 0;
    EXPECT_EQ(failures, expected_failures) << "of " << creations << " creations";
    expect_clean(r);
}

INSTANTIATE_TEST_SUITE_P(Torture, Creating, testing::Range(0, 5));

// ------------------------------------------------------------ messages

// The default creation arguments of a name in the message and DSP cases:
// the tables use array t, the delays line d.
std::vector<std::string> default_args(const std::string &name) {
    const std::string c = torture::class_of(name);
    if (c == "tabwrite__" || c == "tabread__" || c == "tabread4__" || c == "tabwrite~~" ||
        c == "tabread~~" || c == "tabread4~~" || c == "tabosc4~~")
        return {"t"};
    if (c == "delwrite~~") return {"d 100"};
    if (c == "delread~~") return {"d 10"};
    if (c == "vd~~") return {"d"};
    if (c == "print~~") return {"pr"};
    if (c == "phasor~~" || c == "osc~~") return {"440", ""};
    // The filters bare and with a pole or cutoff that makes them work.
    if (c == "rpole~~" || c == "rzero~~" || c == "rzero_rev~~") return {"", "1 0.5"};
    if (c == "lop~~") return {"", "1000"};
    if (c == "hip~~") return {"", "10"};
    if (c == "bp~~") return {"", "1000 5"};
    if (c == "biquad~~") return {"", "1.8 -0.81 0.01 0.02 0.01"};
    const auto *ci = torture::info(name);
    if (ci && ci->signal && ci->args == "g") return {"", "1 0.5"};  // signal and scalar variants
    if (c == "random__") return {"", "1e+38 1e+38"};
    if (c == "delay__" || c == "metro__") return {"", "1 0.5 1 samp"};
    return {""};
}

// The classes of the library, one entry per group of core/families.def (the
// library's own class with the first), each run as one patch.
struct Family {
    std::string label;
    std::vector<std::string> classes;
};

const std::vector<Family> &families() {
    static const std::vector<Family> f = [] {
        std::vector<Family> out;
        for (const auto &fam : pdtest::families()) {
            // "Message arithmetic" is labelled MessageArithmetic.
            std::string label;
            bool word_start = true;
            for (char ch : fam.group) {
                const bool alnum = std::isalnum(static_cast<unsigned char>(ch));
                if (alnum)
                    label += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
                word_start = !alnum;
            }
            // One entry per group, in the order the groups first appear.
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const Family &g) { return g.label == label; });
            if (it == out.end()) {
                out.push_back({label, {}});
                if (out.size() == 1) out[0].classes.push_back("qor_dp");
                it = out.end() - 1;
            }
            for (const auto &c : fam.classes) it->classes.push_back(c.names[0]);
        }
        return out;
    }();
    return f;
}

class Messages : public testing::TestWithParam<int> {};

// Every name of a family group, each made with its default arguments (and as
// the scalar variant where there is one); the hostile stream goes into every
// inlet, once before DSP and then every 5 ms under DSP; signal objects are
// also made a second time with every signal inlet fed by a hostile signal.
TEST_P(Messages, EveryInletGetsTheHostileStream) {
    const Family &fam = families()[GetParam()];
    std::vector<std::string> methods;
    std::set<std::string> seen;
    for (const auto &c : fam.classes)
        for (const auto &m : torture::classes().at(c).methods)
            if (seen.insert(m).second) methods.push_back(m);

    Patch p;
    p.obj("array define t 10");
    Seq seq = begin(p);
    const int stream = torture::add_stream(p, "stream", methods, "t");
    const int send = p.obj("s torture-stream");
    p.connect(stream, 0, send, 0);
    const auto sources = torture::add_signal_sources(p, "torture-stream");
    int objects = 0, inlets = 0;
    for (const auto &name : torture::all_names()) {
        const std::string c = torture::class_of(name);
        bool in_family = false;
        for (const auto &f : fam.classes) in_family = in_family || f == c;
        if (!in_family) continue;
        const auto &ci = torture::classes().at(c);
        for (const auto &args : default_args(name)) {
            const int o = p.obj(name + (args.empty() ? "" : " " + args));
            ++objects;
            const int n_in = static_cast<int>(ci.inlets.size());
            for (int k = 0; k < n_in; ++k, ++inlets) p.connect(stream, 0, o, k);
            if (!ci.signal) continue;
            // The same again on hostile signals; scalar variants (made with
            // arguments) have control inlets after their first two.
            const int s = p.obj(name + (args.empty() ? "" : " " + args));
            ++objects;
            const bool scalar = ci.args == "g" && !args.empty() && c != "delread~~";
            for (int k = 0; k < n_in; ++k) {
                const bool sig = ci.inlets[k] == 's' && !(scalar && k >= 2);
                if (sig) p.connect(sources[(k + objects) % sources.size()], 0, s, k);
                else p.connect(stream, 0, s, k);
            }
        }
    }
    seq.fire(stream);
    const int metro = p.obj("metro 5");
    const int del = p.obj("delay 1");
    seq.fire(del);
    p.connect(del, 0, metro, 0);
    p.connect(metro, 0, stream, 0);
    finish(p, seq);
    std::printf("%d objects, %d inlets, %d messages per stream\n", objects, inlets,
                torture::stream_length(methods, "t"));
    auto r = run(p, torture::options(22));
    expect_all_created_and_clean(r);
}

INSTANTIATE_TEST_SUITE_P(Torture, Messages,
                         testing::Range(0, static_cast<int>(families().size())),
                         [](const auto &info) {
                             return families()[static_cast<size_t>(info.param)].label;
                         });

// After the whole hostile stream has gone into every inlet, the arithmetic,
// comparison and storing objects compute ordinary pairs as before: nothing
// hostile stays behind in the object beyond the operands it stores.
TEST(Torture, ArithmeticComputesAsBeforeAfterTheStream) {
    Patch p;
    Seq seq = begin(p);
    const int stream = torture::add_stream(p, "stream", {});
    seq.fire(stream);
    struct Op {
        std::string name;
        const char *left;
        float expected;
    };
    // Two operands: 3 and 2; one operand: -2.75.
    const std::vector<Op> ops = {
        {"add__", "3", 5.f},    {"sub__", "3", 1.f},    {"mul__", "3", 6.f},
        {"div__", "3", 1.5f},   {"max__", "3", 3.f},    {"min__", "3", 2.f},
        {"eq__", "3", 0.f},     {"ne__", "3", 1.f},     {"gt__", "3", 1.f},
        {"lt__", "3", 0.f},     {"ge__", "3", 1.f},     {"le__", "3", 0.f},
        {"mod__", "3", 1.f},    {"intdiv__", "3", 1.f}, {"float__", "3", 3.f},
        {"int__", "-2.75", -2.f}, {"abs__", "-2.75", 2.75f}, {"wrap__", "-2.75", 0.25f}};
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op &op = ops[i];
        const int o = p.obj(op.name);
        const int inlets = static_cast<int>(torture::info(op.name)->inlets.size());
        for (int k = 0; k < inlets; ++k) p.connect(stream, 0, o, k);
        const int rec = p.recorder("op" + std::to_string(i), 512);
        p.connect(o, 0, rec, 0);
        // Residuals 0, the right float part 2 (inlet 3, for float__ its cold
        // float part), then the left float part triggers.
        const int right = p.msg("2");
        const int zero = p.msg("0");
        const int left = p.msg(op.left);
        p.connect(zero, 0, o, 1);
        if (inlets == 4) {
            p.connect(zero, 0, o, 3);
            p.connect(right, 0, o, 2);
        }
        p.connect(left, 0, o, 0);
        const int t = p.obj("t b b b");
        p.connect(t, 2, zero, 0);
        p.connect(t, 1, right, 0);
        p.connect(t, 0, left, 0);
        seq.fire(t);
    }
    finish(p, seq);
    auto r = run(p, torture::options(5, false));
    for (size_t i = 0; i < ops.size(); ++i) {
        // The stream's values as the host's floats; the last is the result.
        const auto v = r.values64("op" + std::to_string(i));
        ASSERT_FALSE(v.empty()) << ops[i].name;
        EXPECT_EQ(v.back(), ops[i].expected) << ops[i].name;
    }
    expect_clean(r);
}

// ------------------------------------------------------------ DSP

// One instance of every signal class (and each scalar variant) in `sub`, its
// signal inlets fed from hostile sources, its control inlets from the
// stream's floats; delays use line `line` (written here) and also read the
// line "d" written at the top level; print~~ prints one block at load.
int add_signal_rig(Patch &sub, const std::string &line) {
    const auto sources = torture::add_signal_sources(sub, "torture-stream");
    const int r = sub.obj("route float");
    sub.connect(sub.obj("r torture-stream"), 0, r, 0);
    const int lb = sub.obj("loadbang");
    int objects = 0;
    for (const auto &[c, ci] : torture::classes()) {
        if (!ci.signal) continue;
        std::vector<std::string> arglists = default_args(c);
        if (c == "delwrite~~") arglists = {line + " 20"};
        if (c == "delread~~") arglists = {line + " 5", "d 3"};
        if (c == "vd~~") arglists = {line, "d"};
        for (const auto &args : arglists) {
            const int o = sub.obj(c + (args.empty() ? "" : " " + args));
            ++objects;
            const bool scalar = ci.args == "g" && !args.empty() && c != "delread~~";
            for (size_t k = 0; k < ci.inlets.size(); ++k) {
                const bool sig = ci.inlets[k] == 's' && !(scalar && k >= 2);
                if (sig) sub.connect(sources[(k + static_cast<size_t>(objects)) % sources.size()], 0, o, static_cast<int>(k));
                else sub.connect(r, 0, o, static_cast<int>(k));
            }
            if (c == "print~~" || c == "tabwrite~~") sub.connect(lb, 0, o, 0);
        }
    }
    return objects;
}

// The top of a DSP case: array t, line d written from noise, the hostile
// data and the stream (floats only: the classes' methods are the message
// cases' work) sent to "torture-stream" at load and every 7 ms.
Seq dsp_top(Patch &p) {
    p.obj("array define t 10");
    const int noise = p.obj("noise~");
    const int dw = p.obj("delwrite~~ d 50");
    p.connect(noise, 0, dw, 0);
    Seq seq = begin(p);
    const int stream = torture::add_stream(p, "stream", {});
    p.connect(stream, 0, p.obj("s torture-stream"), 0);
    seq.fire(stream);
    const int metro = p.obj("metro 7");
    p.connect(metro, 0, stream, 0);
    seq.fire(metro);
    return seq;
}

struct BlockCase {
    const char *label;
    std::vector<std::string> blocks;  // [block~] arguments, one subpatch each
};

const std::vector<BlockCase> &block_cases() {
    static const std::vector<BlockCase> b = {
        {"Small", {"1", "2", "4", "8", "16", "32"}},
        {"Large", {"64", "128", "256", "512", "1024", "2048", "4096"}},
        {"OverlapAndResampling",
         {"64 4 2", "128 1 0.5", "16 2 4", "256 8 1", "32 1 0.25", "1 1 2", "4096 2 0.5"}},
    };
    return b;
}

class BlockSizes : public testing::TestWithParam<int> {};

// Every signal class in subpatches of each block size, 200 ms of DSP (two
// blocks of 4096) at 44100 Hz.
TEST_P(BlockSizes, EverySignalClassRuns) {
    const BlockCase &bc = block_cases()[static_cast<size_t>(GetParam())];
    Patch p;
    Seq seq = dsp_top(p);
    int objects = 0, i = 0;
    for (const auto &b : bc.blocks) {
        Patch sub;
        sub.obj("block~ " + b);
        objects += add_signal_rig(sub, "line" + std::to_string(i));
        p.subpatch("b" + std::to_string(i++), sub);
    }
    finish(p, seq);
    std::printf("%d objects in %zu subpatches\n", objects, bc.blocks.size());
    auto r = run(p, torture::options(200));
    expect_all_created_and_clean(r);
}

INSTANTIATE_TEST_SUITE_P(Torture, BlockSizes, testing::Range(0, 3), [](const auto &info) {
    return std::string(block_cases()[static_cast<size_t>(info.param)].label);
});

class SampleRates : public testing::TestWithParam<int> {};

// Every signal class at the rate, at block sizes 64, 1 and 4096 and with
// overlap and resampling.
TEST_P(SampleRates, EverySignalClassRuns) {
    const int sr = GetParam();
    Patch p;
    Seq seq = dsp_top(p);
    int i = 0;
    for (const char *b : {"64", "1", "4096", "64 4 2", "128 1 0.5"}) {
        Patch sub;
        sub.obj(std::string("block~ ") + b);
        add_signal_rig(sub, "line" + std::to_string(i));
        p.subpatch("b" + std::to_string(i++), sub);
    }
    finish(p, seq);
    // A few blocks of 64 at the lowest rate; 40 ms (7680 samples) at the highest.
    auto r = run(p, torture::options(sr <= 1000 ? 200 : 40, true, sr));
    expect_all_created_and_clean(r);
}

INSTANTIATE_TEST_SUITE_P(Torture, SampleRates, testing::Values(1000, 22050, 48000, 96000, 192000),
                         [](const auto &info) { return "Hz" + std::to_string(info.param); });

// Every signal class with the chain rebuilt once per millisecond (DSP
// switched off and on in one instant), in subpatches that start at block
// sizes 64, 1 and 256 (with overlap and upsampling) and are set to other
// sizes, overlaps and resampling every 6 ms: the state kept across rebuilds
// (delay rings and their readers' offsets, vline~~ segments, recordings)
// meets new chains.
void at(Patch &p, double ms, const std::string &text, const std::string &value = "");

TEST(Torture, DspRestartedEveryMillisecond) {
    Patch p;
    Seq seq = dsp_top(p);
    int i = 0;
    for (const char *b : {"64", "1", "256 2 2"}) {
        Patch sub;
        const int block = sub.obj(std::string("block~ ") + b);
        sub.connect(sub.obj("r torture-block-" + std::to_string(i)), 0, block, 0);
        add_signal_rig(sub, "line" + std::to_string(i));
        p.subpatch("b" + std::to_string(i++), sub);
    }
    const int metro = p.obj("metro 1");
    p.connect(metro, 0, p.msg("\\; pd dsp 0 \\; pd dsp 1"), 0);
    seq.fire(metro);
    // The subpatches change block size, overlap and resampling between
    // rebuilds.
    double t = 2;
    for (const char *b : {"1", "4096", "64 4 2", "2 1 0.5", "128 1 4", "8", "512 8 1", "64"}) {
        for (int k = 0; k < 3; ++k)
            at(p, t + 0.3 * k, "\\; torture-block-" + std::to_string(k) + " set " + b);
        t += 6;
    }
    finish(p, seq);
    auto r = run(p, torture::options(t + 10));
    expect_all_created_and_clean(r);
}

// ------------------------------------------------------------ deletion

// Actions at given logical times (ms after load), each a message box.
void at(Patch &p, double ms, const std::string &text, const std::string &value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "delay %g", ms);
    const int d = p.obj(buf);
    p.connect(p.loadbang(), 0, d, 0);
    const int box = p.msg(text);
    p.connect(d, 0, value.empty() ? box : torture::emit(p, value, box), 0);
}

// Array t resized to 0, 1, 2, 3 points and back, deleted and made again
// (in a subpatch that is cleared) while every table class reads and writes
// it, in the top patch and in subpatches of block sizes 1 and 256, on
// hostile indices; every table object is moved to array u (shrunk and grown
// under it, with a DSP restart) and back, and "set" to t while it is gone;
// the hostile stream with "set" (to missing arrays, ending on t) goes to
// every control inlet every 3 ms.
TEST(Torture, ArraysResizedAndDeletedWhileInUse) {
    Patch p;
    p.subpatch("arr", Patch());
    p.obj("array define u 3");
    const int lb = p.loadbang();
    Seq seq(p);
    p.connect(lb, 0, seq.head(), 0);
    seq.fire(p.msg("\\; pd-arr obj 10 10 array define t 10"));
    seq.fire(torture::add_hostile_data(p));
    const int stream = torture::add_stream(p, "stream", {"set"}, "t");
    p.connect(stream, 0, p.obj("s torture-stream"), 0);
    const int metro = p.obj("metro 3");
    p.connect(metro, 0, stream, 0);
    seq.fire(metro);
    auto readers = [](Patch &q) {
        const auto sources = torture::add_signal_sources(q, "torture-stream");
        const int r = q.obj("r torture-stream");
        const int sets = q.obj("r torture-set");
        const int tick = q.obj("metro 1");
        q.connect(q.obj("loadbang"), 0, tick, 0);
        size_t s = 0;
        for (const auto &name : torture::all_names()) {
            const std::string c = torture::class_of(name);
            if (c.compare(0, 3, "tab") != 0) continue;
            const auto &ci = torture::classes().at(c);
            const int o = q.obj(name + " t");
            for (size_t k = 0; k < ci.inlets.size(); ++k) {
                if (ci.inlets[k] == 's') q.connect(sources[s++ % sources.size()], 0, o, static_cast<int>(k));
                else q.connect(r, 0, o, static_cast<int>(k));
            }
            if (c == "tabwrite~~") q.connect(tick, 0, o, 0);
            q.connect(sets, 0, o, 0);
        }
    };
    readers(p);
    for (const char *b : {"1", "256"}) {
        Patch sub;
        sub.obj(std::string("block~ ") + b);
        readers(sub);
        p.subpatch(std::string("blk") + b, sub);
    }
    double t = 1;
    for (int round = 0; round < 2; ++round) {
        for (const char *n : {"0", "1", "2", "3", "10", "0", "3", "1"}) {
            at(p, t, std::string("\\; t resize ") + n);
            t += 1.5;
        }
        // Every reader and writer moved to u, u shrunk and grown under them,
        // DSP restarted, and back to t.
        at(p, t, "\\; torture-set set u \\; u resize 1");
        at(p, t + 0.5, "\\; u resize 2 \\; pd dsp 0 \\; pd dsp 1 \\; u resize 3");
        at(p, t + 1, "\\; torture-set set t \\; u resize 3");
        t += 1.5;
        at(p, t, "\\; pd-arr clear");  // deleted while in use
        at(p, t + 0.5, "\\; torture-set set t \\; torture-set set foo \\; torture-set set t");
        t += 2;
        at(p, t, "\\; pd-arr obj 10 10 array define t 2");
        t += 2;
        at(p, t, "\\; pd-arr clear \\; pd-arr obj 10 10 array define t 0 \\; t resize 3");
        t += 2;
    }
    at(p, t, "\\; pd-arr clear");
    at(p, t + 3, "\\; pd-arr obj 10 10 array define t 5");
    finish(p, seq);
    auto r = run(p, torture::options(t + 8));
    expect_all_created_and_clean(r);
}

// Delay writers deleted and made again (a subpatch cleared and refilled,
// with hostile lengths, two writers of one name, a writer fed NaN) while
// delread~~ and vd~~ read the line in the top patch and in subpatches of
// block sizes 1, 256 and 4096 and with overlap and upsampling, on hostile
// delay times; the writer's own subpatch changes its block size too.
TEST(Torture, DelayWritersDeletedAndRecreatedWhileRead) {
    Patch p;
    p.subpatch("dw", Patch());
    Seq seq = begin(p);
    const int stream = torture::add_stream(p, "stream", {});
    p.connect(stream, 0, p.obj("s torture-stream"), 0);
    const int metro = p.obj("metro 2");
    p.connect(metro, 0, stream, 0);
    seq.fire(metro);
    auto readers = [](Patch &q) {
        const auto sources = torture::add_signal_sources(q, "torture-stream");
        const int r = q.obj("r torture-stream");
        size_t s = 0;
        for (const char *text : {"delread~~ d 5", "delread~~ d", "delread~~ d 1e+38 -1",
                                 "vd~~ d", "vd~~ d", "vd~~"}) {
            const int o = q.obj(text);
            if (std::string(text).compare(0, 3, "vd~") == 0) {
                q.connect(sources[s++ % sources.size()], 0, o, 0);
                q.connect(sources[s++ % sources.size()], 0, o, 1);
            } else {
                q.connect(r, 0, o, 0);
                q.connect(r, 0, o, 1);
            }
        }
    };
    readers(p);
    for (const char *b : {"1", "256", "4096", "64 4 2"}) {
        Patch sub;
        sub.obj(std::string("block~ ") + b);
        readers(sub);
        p.subpatch(std::string("blk") + b, sub);
    }
    // Each refill: a writer (index 0) and its input (index 1), connected;
    // most also give the writer's subpatch a block size of its own, or up-
    // or downsample it (so the ring is sized for another rate).
    int refills = 0;
    auto refill = [&refills](const std::string &writer, const std::string &input) {
        static const char *const blocks[] = {"", "1", "1024", "64 1 4", "64 1 0.25"};
        const std::string b = blocks[refills++ % 5];
        return "\\; pd-dw clear \\; pd-dw obj 10 10 " + writer + " \\; pd-dw obj 10 40 " + input +
               " \\; pd-dw connect 1 0 0 0" + (b.empty() ? "" : " \\; pd-dw obj 10 70 block~ " + b);
    };
    double t = 1;
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"delwrite~~ d 50", "noise~"},
        {"delwrite~~ d 0.001", "noise~"},
        {"delwrite~~ d 1e+38", "noise~"},
        {"delwrite~~ d \\$1", "noise~"},  // NaN length
        {"delwrite~~ d 100 -1e+38", "sig~ 1e+38"},
        {"delwrite~~ d 1 0.5", "sig~ \\$1"},  // fed NaN
        {"delwrite~~ d 20", "noise~"},
        {"delwrite~~ d -5", "noise~"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto &[writer, input] : steps) {
            const bool nan = writer.find("\\$1") != std::string::npos ||
                             input.find("\\$1") != std::string::npos;
            at(p, t, refill(writer, input), nan ? "nan" : "");
            t += 1.5;
        }
        // Two writers of one name, then none.
        at(p, t, "\\; pd-dw clear \\; pd-dw obj 10 10 delwrite~~ d 30 \\; pd-dw obj 10 40 delwrite~~ d 5");
        t += 1.5;
        at(p, t, "\\; pd-dw clear");
        t += 2;
    }
    // A writer that stays long enough for the readers at 4096 samples.
    at(p, t, refill("delwrite~~ d 30", "noise~"));
    finish(p, seq);
    auto r = run(p, torture::options(t + 100));
    expect_all_created_and_clean(r);
}

// vline~~ objects deleted while their segments are pending: a subpatch is
// refilled with vline~~ (at block sizes 64, 1 and 8), given segments that
// start and end later (and hostile ones: NaN, infinite and 1e38 times and
// targets), and cleared 1 ms later, within those segments.
TEST(Torture, VlineDeletedWithPendingSegments) {
    Patch p;
    p.subpatch("vl", Patch());
    Seq seq = begin(p);
    // Index 0 the [block~] (or a placeholder), 1 and 2 two vline~~, 3 the receiver.
    auto refill = [](const std::string &first) {
        return "\\; pd-vl clear \\; pd-vl obj 10 10 " + first +
               " \\; pd-vl obj 10 40 vline~~ \\; pd-vl obj 10 70 vline~~ \\; pd-vl obj 10 100 r "
               "torture-vl \\; pd-vl connect 3 0 1 0 \\; pd-vl connect 3 0 2 0 \\; pd-vl obj 10 130 "
               "print~~ \\; pd-vl connect 1 0 4 0 \\; pd-vl connect 1 1 4 1";
    };
    double t = 1;
    const std::vector<std::pair<std::string, std::string>> segments = {
        {"1 0 10 0 0.5 0", ""},
        {"5 0.25 3 0 0.2 0 \\; torture-vl 7 0 1e+38 0 0.7 0", ""},
        {"\\$1 0 5 0 0.3 0", "nan"},
        {"1 0 \\$1 0 0.3 0", "nan"},
        {"1 0 5 0 \\$1 0", "inf"},
        {"1 0 5 0 \\$1 0", "nan"},
        {"1 0 \\$1 0 0.2 0", "inf"},
        {"\\$1 \\$1 \\$1 \\$1 \\$1 \\$1", "-inf"},
        {"1e+38 -1e+38 2 0 1e+38 0 \\; torture-vl 3 0 2 0 0.1 0", ""},
        {"9.22337204e+18 -1 0 0 0.5 0 \\; torture-vl stop \\; torture-vl 2 0 4 0 0.4 0", ""},
    };
    int i = 0;
    for (int round = 0; round < 2; ++round) {
        for (const auto &[seg, value] : segments) {
            const char *first = (i % 3 == 0) ? "block~ 1" : (i % 3 == 1) ? "block~ 8" : "f";
            ++i;
            at(p, t, refill(first));
            at(p, t + 0.25, "\\; torture-vl " + seg, value);
            at(p, t + 0.5, "\\; torture-vl 2 0 3 0 0.6 0 \\; torture-vl 4 0 0 0 1 0");
            t += 1;  // cleared by the next refill, with segments pending
        }
    }
    at(p, t, "\\; pd-vl clear");
    finish(p, seq);
    auto r = run(p, torture::options(t + 3));
    expect_all_created_and_clean(r);
}

// delay__ and metro__ deleted while their clocks are pending: a subpatch is
// refilled with them (and a timer__), started on ordinary and hostile times
// (NaN, infinite, 1e38, tiny periods, tempo changes in every unit), and
// cleared 1 ms later, before most of them fire. A clock left behind would
// call a freed object (or leak).
TEST(Torture, ClocksPendingWhenDeleted) {
    Patch p;
    p.subpatch("tm", Patch());
    Seq seq = begin(p);
    // Index 0 the receiver, then delay__, del'', metro__, metro'', timer__,
    // and a [print] of everything they send.
    const std::string fill =
        "\\; pd-tm clear \\; pd-tm obj 10 10 r torture-tm \\; pd-tm obj 10 40 delay__ 0.5 \\; pd-tm "
        "obj 10 70 del'' 3 0.25 1 samp \\; pd-tm obj 10 100 metro__ 0.3 \\; pd-tm obj 10 130 "
        "metro'' 1 0 1 permsec \\; pd-tm obj 10 160 timer__ \\; pd-tm obj 10 190 print torture-tm-out";
    std::string connect;
    for (int o = 1; o <= 5; ++o)
        for (int k = 0; k < (o == 5 ? 2 : 1); ++k)
            connect += " \\; pd-tm connect 0 0 " + std::to_string(o) + " " + std::to_string(k);
    for (int o = 1; o <= 4; ++o) connect += " \\; pd-tm connect " + std::to_string(o) + " 0 6 0";
    connect += " \\; pd-tm connect 5 0 6 0 \\; pd-tm connect 5 1 6 0";
    const std::vector<std::pair<std::string, std::string>> starts = {
        {"bang", ""},
        {"5", ""},
        {"\\$1", "nan"},
        {"\\$1", "inf"},
        {"\\$1", "-inf"},
        {"1e+38", ""},
        {"tempo \\$1 msec \\, bang", "inf"},
        {"tempo \\$1 sec \\, bang", "nan"},
        {"bang \\, tempo 2 msec", ""},
        {"bang \\, tempo 1e-30 msec", ""},
        {"bang \\, tempo \\$1 persec", "inf"},
        {"bang \\, tempo 1 foo \\, stop \\, bang", ""},
        {"list 1e-30 1e-30", ""},
    };
    double t = 1;
    for (int round = 0; round < 2; ++round) {
        for (const auto &[msg, value] : starts) {
            at(p, t, fill + connect);
            at(p, t + 0.25, "\\; torture-tm " + msg, value);
            at(p, t + 0.5, "\\; torture-tm bang");
            t += 1;  // cleared by the next fill, clocks pending
        }
    }
    at(p, t, "\\; pd-tm clear");
    finish(p, seq);
    auto r = run(p, torture::options(t + 3));
    EXPECT_TRUE(r.has("torture-tm-out: bang")) << "nothing fired";
    expect_all_created_and_clean(r);
}

// A subpatch filled with every name of the library (signal inlets fed by
// noise) and cleared again, 250 times, once per millisecond, with DSP on.
TEST(Torture, DynamicFillAndClearWithDspOn) {
    Patch p;
    p.obj("array define t 10");
    p.subpatch("dyn", Patch());
    std::string fill = "\\; pd-dyn clear \\; pd-dyn obj 10 10 noise~";
    int index = 1;
    for (const auto &name : torture::all_names()) {
        const auto &args = default_args(name);
        const std::string a = args.back();
        fill += " \\; pd-dyn obj 10 10 " + name + (a.empty() ? "" : " " + a);
        const auto *ci = torture::info(name);
        if (ci && !ci->inlets.empty() && ci->inlets[0] == 's')
            fill += " \\; pd-dyn connect 0 0 " + std::to_string(index) + " 0";
        ++index;
    }
    const int lb = p.loadbang();
    Seq seq(p);
    p.connect(lb, 0, seq.head(), 0);
    const int box = p.msg(fill);
    const int metro = p.obj("metro 1");
    const int count = p.obj("f");
    const int next = p.obj("+ 1");
    const int stop = p.obj("sel 250");
    p.connect(metro, 0, count, 0);
    p.connect(count, 0, next, 0);
    p.connect(next, 0, count, 1);
    p.connect(count, 0, stop, 0);
    p.connect(stop, 1, box, 0);
    p.connect(stop, 0, p.obj("print torture-filled"), 0);
    const int stop_msg = p.msg("stop");
    p.connect(stop, 0, stop_msg, 0);
    p.connect(stop_msg, 0, metro, 0);
    seq.fire(metro);
    finish(p, seq);
    auto r = run(p, torture::options(260));
    EXPECT_TRUE(r.has("torture-filled: bang")) << "fewer than 250 fills";
    expect_all_created_and_clean(r);
}

}  // namespace
