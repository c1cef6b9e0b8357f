// Every digit of a creation argument survives Pd's own saving, copy and
// paste, duplicate, undo and redo: a patch file of objects with arguments
// that no 6-digit text keeps is opened, edited and saved by the canvas
// messages Pd takes in batch mode, and what every object then sends is
// compared bit for bit with what the same objects send in a run where the
// file was only opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::Patch;

namespace {

// Arguments as dp pairs (float part, residual) that Pd's 6-digit saving
// changes: 2^24 + 1, 0.1 with its residual, a tiny value, -0, the largest
// pair, an hour in ms with a fraction, a float below 2^24 with all its
// digits (saved by Pd as 1.67772e+07); and +inf.
const std::vector<std::string> &pairs() {
    static const std::vector<std::string> p = {
        "16777216 1", "0.1 -1.4901161e-09", "1e-30 0", "-0 -0", "3.4028235e+38 1.0141205e+31",
        "3600000.5 0.25", "16777214 0", "1e999 0"};
    return p;
}

// The objects of the file under test. Each case is driven from [r qor-go]
// and sends what it outputs to [s qor-<case>-<n>]; the drivers hold only
// numbers that Pd's own saving keeps.
struct Cases {
    Patch file;
    std::vector<std::string> outputs;
    int go;
    bool every;        // every argument list of each class, or one
    size_t turn = 0;   // which one, in turn over the classes

    explicit Cases(bool every_list) : every(every_list) { go = file.obj("r qor-go"); }

    // The argument lists a class is made with: all of them in the saved
    // file; one in the edited ones (Pd's editing of a canvas takes time
    // that grows faster than the number of boxes), a different one for
    // each class in turn, so that every list is edited.
    std::vector<std::string> lists(const std::vector<std::string> &all) {
        if (every) return all;
        return {all[turn++ % all.size()]};
    }

    std::map<std::string, std::string> made_by;  // output name: the box it comes from
    std::string last;                            // the last box make() made

    // The box under test.
    int make(const std::string &text) {
        last = text;
        return file.obj(text);
    }
    // Sends outlet `outlet` of object o to a new output name.
    void out(int o, int outlet) {
        const std::string name = "qor-c" + std::to_string(outputs.size());
        file.connect(o, outlet, file.obj("s " + name), 0);
        outputs.push_back(name);
        made_by[name] = "[" + last + "] outlet " + std::to_string(outlet);
    }
    // Object o's two outlets, a dp pair.
    void out_pair(int o) {
        out(o, 0);
        out(o, 1);
    }
    // The pair of a dp signal at the go, through [snapshot~~].
    void snapshot(int o) {
        const int s = file.obj("snapshot~~");
        file.connect(o, 0, s, 0);
        file.connect(o, 1, s, 1);
        file.connect(go, 0, s, 0);
        out_pair(s);
    }
    // Sends the pair (f, r) into inlets 0 and 1 of o at the go (both texts
    // must be kept by Pd's saving).
    void feed(int o, const std::string &f, const std::string &r) {
        const int t = file.obj("t b b");
        file.connect(go, 0, t, 0);
        const int mr = file.msg(r), mf = file.msg(f);
        file.connect(t, 1, mr, 0);
        file.connect(t, 0, mf, 0);
        file.connect(mr, 0, o, 1);
        file.connect(mf, 0, o, 0);
    }
};

using Builder = std::function<void(Cases &, const std::string &cls)>;

void binary_message(Cases &c, const std::string &cls) {
    // mod__ and intdiv__ get a large left operand, the others 1024.5.
    const bool integer = cls == "mod__" || cls == "intdiv__";
    for (const auto &a : c.lists(pairs())) {
        const int o = c.make(cls + " " + a);
        c.feed(o, integer ? "1e+15" : "1024", integer ? "0" : "0.5");
        c.out_pair(o);
    }
}

void comparison(Cases &c, const std::string &cls) {
    // 0.333333 against the floats on either side of it, which Pd's own
    // saving writes as 0.333333.
    for (const auto &a : c.lists({"0.33333296 0", "0.33333302 0", "16777216 1", "-0 -0"})) {
        const int o = c.make(cls + " " + a);
        c.feed(o, "0.333333", "0");
        c.out(o, 0);
    }
}

void banged_pair(Cases &c, const std::string &cls) {
    for (const auto &a : c.lists(pairs())) {
        const int o = c.make(cls + " " + a);
        c.file.connect(c.go, 0, o, 0);
        c.out_pair(o);
    }
}

void random_range(Cases &c, const std::string &cls) {
    for (const auto &a : c.lists({"16777216 1", "3600000.5 0.25", "1234.5679 0"})) {
        const int o = c.make(cls + " " + a);
        const int t = c.file.obj("t b b b");
        const int seed = c.file.msg("seed 1");
        c.file.connect(c.go, 0, t, 0);
        c.file.connect(t, 2, seed, 0);
        c.file.connect(seed, 0, o, 0);
        c.file.connect(t, 1, o, 0);
        c.file.connect(t, 0, o, 0);
        c.out_pair(o);
    }
}

void signal_constant(Cases &c, const std::string &cls) {
    for (const auto &a : c.lists(pairs())) c.snapshot(c.make(cls + " " + a));
}

void signal_binary(Cases &c, const std::string &cls) {
    for (const auto &a : c.lists(pairs())) {
        const int left = c.file.obj("sig~~ 1024 0.5");
        const int o = c.make(cls + " " + a);
        c.file.connect(left, 0, o, 0);
        c.file.connect(left, 1, o, 1);
        c.snapshot(o);
    }
}

// phasor~~ and osc~~ (a frequency) and cos~~ (the phase while no signal is
// connected): their outputs tell the argument's last digits apart.
void phasor(Cases &c, const std::string &cls) {
    for (const auto &a : c.lists({"1234.5679", "0.33333334", "-0", "1e-30"}))
        c.snapshot(c.make(cls + " " + a));
}

// A filter of a ramp ([phasor~ 10] into its float part), which each of its
// coefficients, cutoffs and q shapes at every sample, at the go: raw
// coefficient pairs (float part and residual), cutoffs in Hz, the centre
// and q of bp~~, and biquad~~'s 5 floats or 5 pairs (a low-pass whose poles
// lie just inside the unit circle).
void filter(Cases &c, const std::string &cls, const std::vector<std::string> &args) {
    for (const auto &a : c.lists(args)) {
        const int ramp = c.file.obj("phasor~ 10");
        const int o = c.make(cls + " " + a);
        c.file.connect(ramp, 0, o, 0);
        c.snapshot(o);
    }
}
void raw_filter(Cases &c, const std::string &cls) {
    filter(c, cls, {"0.99999988 5.9604645e-09", "0.1 -1.4901161e-09", "-0.33333334 0",
                    "0.5 0.33333334"});
}
void one_pole(Cases &c, const std::string &cls) {
    filter(c, cls, {"1234.5678", "1.2345679", "0.33333334", "123.45679"});
}

// The elapsed time in tempo units at the go, counted from the creation.
void timer(Cases &c, const std::string &cls) {
    for (const auto &a : c.lists({"1.2345679 msec", "3600000.5 msec", "0.33333334 sec", "1e-30 msec"})) {
        const int o = c.make(cls + " " + a);
        c.file.connect(c.go, 0, o, 1);
        c.out_pair(o);
    }
}

// When a delay__ or metro__ fires, as a timer__ started with it reads it.
void timed(Cases &c, const std::string &cls, const std::vector<std::string> &args) {
    for (const auto &a : c.lists(args)) {
        const int o = c.make(cls + " " + a);
        const int t = c.file.obj("t b b");
        const int elapsed = c.file.obj("timer__");
        c.file.connect(c.go, 0, t, 0);
        c.file.connect(t, 1, elapsed, 0);
        c.file.connect(t, 0, o, 0);
        c.file.connect(o, 0, elapsed, 1);
        c.out_pair(elapsed);
    }
}

// A ramp through a delay line read at a delay whose last digits decide the
// whole sample (2.2789115 + 1e-7 ms at 44100 Hz is 101 samples, its 6-digit
// text 100), from a line whose length decides the longest delay.
void delay_line(Cases &c, const std::string &) {
    // Writer and reader, apart by a tab.
    for (const auto &l : c.lists({"delwrite~~ qor-d1 123.45679 0.25\tdelread~~ qor-d1 2.2789115 1e-07",
                                  "delwrite~~ qor-d2 2.2789115 1e-07\tdelread~~ qor-d2 1000 0",
                                  "delwrite~~ qor-d3 100 0\tdelread~~ qor-d3 16.666666 3.3333334e-07"})) {
        const size_t tab = l.find('\t');
        const int ramp = c.file.obj("phasor~ 10");
        const int w = c.make(l.substr(0, tab));
        const int r = c.make(l.substr(tab + 1));
        const int s = c.file.obj("snapshot~");
        c.file.connect(ramp, 0, w, 0);
        c.file.connect(r, 0, s, 0);
        c.file.connect(c.go, 0, s, 0);
        c.out(s, 0);
    }
}

// Every class of core/families.def whose creation arguments hold numbers,
// with the cases that exercise them; delread~~ is made with delwrite~~.
const std::map<std::string, Builder> &numeric_classes() {
    static const std::map<std::string, Builder> m = {
        {"add__", binary_message}, {"sub__", binary_message}, {"mul__", binary_message},
        {"div__", binary_message}, {"max__", binary_message}, {"min__", binary_message},
        {"mod__", binary_message}, {"intdiv__", binary_message},
        {"eq__", comparison}, {"ne__", comparison}, {"gt__", comparison},
        {"lt__", comparison}, {"ge__", comparison}, {"le__", comparison},
        {"int__", banged_pair}, {"abs__", banged_pair}, {"wrap__", banged_pair},
        {"float__", banged_pair}, {"random__", random_range},
        {"sig~~", signal_constant},
        {"+~~", signal_binary}, {"-~~", signal_binary}, {"*~~", signal_binary},
        {"/~~", signal_binary}, {"max~~", signal_binary}, {"min~~", signal_binary},
        {"phasor~~", phasor}, {"osc~~", phasor}, {"cos~~", phasor},
        {"timer__", timer},
        {"delay__", [](Cases &c, const std::string &cls) {
             timed(c, cls, {"1.2345679 0", "0.1 -1.4901161e-09", "1 0.25 1.2345679 msec"});
         }},
        {"metro__", [](Cases &c, const std::string &cls) {
             timed(c, cls, {"1.2345679 0", "0.5 0.33333334"});
         }},
        {"delwrite~~", delay_line}, {"delread~~", [](Cases &, const std::string &) {}},
        {"rpole~~", raw_filter}, {"rzero~~", raw_filter}, {"rzero_rev~~", raw_filter},
        {"lop~~", one_pole}, {"hip~~", one_pole},
        {"bp~~", [](Cases &c, const std::string &cls) {
             filter(c, cls, {"1234.5678 3.3333333", "1.2345679 0.33333334", "440.00003 12.345679"});
         }},
        {"biquad~~", [](Cases &c, const std::string &cls) {
             filter(c, cls, {"1.8181818 -0.83471074 0.0041322315 0.0082644629 0.0041322315",
                             "1.9998779 1.1920929e-08 -0.99990237 5.9604645e-09 1.2345679e-07 0 "
                             "2.4691358e-07 0 1.2345679e-07 0"});
         }},
    };
    return m;
}

// The classes whose creation arguments hold no number (names of arrays and
// delay lines, or none at all).
const std::set<std::string> &other_classes() {
    static const std::set<std::string> s = {
        "ftohex", "symtodp", "dptosym", "dptohex", "vline~~", "samphold~~", "wrap~~",
        "print~~", "tabwrite__", "tabread__", "tabread4__", "tabwrite~~", "tabread~~",
        "tabread4~~", "vd~~", "snapshot~~", "tabosc4~~"};
    return s;
}

// The object list and the two tables above describe the same classes: a
// class added to core/families.def must say here whether its arguments hold
// numbers (and then be saved exactly and tested below).
TEST(SavedArguments, EveryClassOfTheListIsInTheTable) {
    std::set<std::string> listed;
    for (const auto &names : pdtest::loader_table()) {
        const std::string &cls = names.front();
        listed.insert(cls);
        EXPECT_TRUE(numeric_classes().count(cls) + other_classes().count(cls) == 1)
            << cls << ": add it to numeric_classes() (with cases) or to other_classes()";
    }
    for (const auto &[cls, build] : numeric_classes()) EXPECT_TRUE(listed.count(cls)) << cls;
    for (const auto &cls : other_classes()) EXPECT_TRUE(listed.count(cls)) << cls;
}

Cases all_cases(bool every_list) {
    Cases c(every_list);
    for (const auto &[cls, build] : numeric_classes()) build(c, cls);
    return c;
}

// What Pd does to the file before the go: canvas messages, sent at load.
struct Edit {
    const char *name;
    std::string messages;  // after "; pd open cases.pd ."
    const char *open_at_end;  // the canvas left open, closed before the end
    int copies;               // of each case then in the patch
};

const std::string show = " \\; pd-cases.pd vis 1 \\; pd-cases.pd map 1 \\; pd-cases.pd selectall";
const std::string resave = " \\; pd-%s savetofile saved.pd . \\; pd-saved.pd menuclose 1 \\; pd open saved.pd .";

std::string saved_from(const std::string &canvas) {
    std::string s = resave;
    s.replace(s.find("%s"), 2, canvas);
    return s;
}

const std::vector<Edit> &edits() {
    static const std::vector<Edit> e = {
        {"Opened", "", "cases.pd", 1},
        {"Saved", saved_from("cases.pd"), "saved.pd", 1},
        {"Pasted", show + " \\; pd-cases.pd copy \\; pd-cases.pd menuclose 1 \\; pd open dst.pd . "
                          "\\; pd-dst.pd vis 1 \\; pd-dst.pd map 1 \\; pd-dst.pd paste",
         "dst.pd", 1},
        {"PastedThenSaved",
         show + " \\; pd-cases.pd copy \\; pd-cases.pd menuclose 1 \\; pd open dst.pd . "
                "\\; pd-dst.pd vis 1 \\; pd-dst.pd map 1 \\; pd-dst.pd paste" + saved_from("dst.pd"),
         "saved.pd", 1},
        {"Duplicated", show + " \\; pd-cases.pd duplicate", "cases.pd", 2},
        {"DuplicatedThenSaved", show + " \\; pd-cases.pd duplicate" + saved_from("cases.pd"),
         "saved.pd", 2},
        {"CutThenUndone", show + " \\; pd-cases.pd cut \\; pd-cases.pd undo", "cases.pd", 1},
        {"DuplicatedUndoneRedone",
         show + " \\; pd-cases.pd duplicate \\; pd-cases.pd undo \\; pd-cases.pd redo",
         "cases.pd", 2},
        {"DuplicatedUndoneRedoneThenSaved",
         show + " \\; pd-cases.pd duplicate \\; pd-cases.pd undo \\; pd-cases.pd redo" +
             saved_from("cases.pd"),
         "saved.pd", 2},
    };
    return e;
}

struct Recorded {
    std::map<std::string, std::vector<double>> values;  // per output
    std::map<std::string, std::string> made_by;
};

// Runs the file after the edit; `every` as in Cases.
Recorded run_edit(const Edit &e, bool every) {
    Cases c = all_cases(every);
    Patch p;
    p.file("cases.pd", c.file);
    Patch dst;
    dst.msg("paste here");  // a canvas with a box has an editor once mapped
    p.file("dst.pd", dst);
    const int at_load = p.msg("\\; pd open cases.pd ." + e.messages);
    p.connect(p.loadbang(), 0, at_load, 0);
    const int go = p.obj("delay 5");
    p.connect(p.loadbang(), 0, go, 0);
    p.connect(go, 0, p.msg("\\; qor-go bang"), 0);
    const int close = p.obj("delay 24");
    p.connect(p.loadbang(), 0, close, 0);
    p.connect(close, 0, p.msg(std::string("\\; pd-") + e.open_at_end + " menuclose 1"), 0);
    for (const auto &name : c.outputs) p.connect(p.obj("r " + name), 0, p.recorder(name), 0);
    pdtest::RunOptions o;
    o.dsp = true;
    o.ms = 25;
    auto r = pdtest::run(p, o);
    // Two copies of a delay line share its name; Pd then says so.
    for (const auto &line : r.errors())
        EXPECT_TRUE(e.copies > 1 && line.find("multiply defined") != std::string::npos)
            << e.name << ": " << line;
    Recorded out;
    for (const auto &name : c.outputs) out.values[name] = r.values64(name);
    out.made_by = c.made_by;
    return out;
}

// The recorded bits, sorted (the copies of a case send in an order of their
// own) and each repeated `copies` times for the reference.
std::vector<uint64_t> sorted_bits(const std::vector<double> &v, int copies) {
    std::vector<uint64_t> b;
    for (double d : v)
        for (int k = 0; k < copies; ++k) b.push_back(pdtest::bits64(d));
    std::sort(b.begin(), b.end());
    return b;
}

class Edited : public testing::TestWithParam<size_t> {};

TEST_P(Edited, EveryObjectSendsWhatTheOpenedFileSends) {
    const Edit &e = edits()[GetParam()];
    const bool every = GetParam() == 1;  // the saved file holds every case
    const Recorded reference = run_edit(edits().front(), every);
    const Recorded got = run_edit(e, every);
    int empty = 0;
    for (const auto &[name, ref] : reference.values) {
        if (ref.empty()) ++empty;
        const auto &v = got.values.at(name);
        if (e.copies == 1) {
            EXPECT_TRUE(pdtest::same_bits(v, ref)) << e.name << ": " << reference.made_by.at(name);
        }
        EXPECT_EQ(sorted_bits(v, 1), sorted_bits(ref, e.copies)) << e.name << ": " << reference.made_by.at(name);
    }
    EXPECT_EQ(empty, 0) << "outputs that sent nothing in the opened file";
}

// The first edit, none, is the reference.
INSTANTIATE_TEST_SUITE_P(SavedArguments, Edited, testing::Range<size_t>(1, 9),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return std::string(edits()[i.param].name);
                         });

}  // namespace
