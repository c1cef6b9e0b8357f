// Helpers several host tests share: reading a file whole, the library's
// object list as the tests read it, recording a pair of message outlets
// with the order in which their floats arrive, messages at a logical time,
// the recording of a dp signal pair, the version of the Pd under test, the
// inlet and outlet probe, signals of doubles that are not floats, and
// comparing recorded doubles.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pd_fixture.h"

namespace pdtest {

// The whole content of a file, byte for byte ("" when it cannot be read).
inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines a command prints on its standard output.
inline std::vector<std::string> command_lines(const std::string &command) {
    std::vector<std::string> out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p)) {
            std::string l = line;
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            out.push_back(l);
        }
        pclose(p);
    }
    return out;
}

// A symbol a module exports: nm's letter for its kind (T code, B or D data)
// and its size in hex ("" where the module's format keeps no sizes).
struct Exported {
    std::string type, size;
};

// The symbols a module exports, by name: for an ELF module its dynamic
// symbols (nm -D -S); for a Windows DLL the names of its export table
// (objdump -p), each with its kind from the symbol table (nm), and no size.
inline std::map<std::string, Exported> exported_symbols(const std::string &module) {
    std::map<std::string, Exported> out;
    if (!on_windows()) {
        for (const auto &l : command_lines("nm -D -S --defined-only '" + module + "'")) {
            std::istringstream w(l);
            std::vector<std::string> f;
            for (std::string x; w >> x;) f.push_back(x);
            if (f.size() == 4) out[f[3]] = {f[2], f[1]};
            else if (f.size() == 3) out[f[2]] = {f[1], ""};
        }
        return out;
    }
    bool table = false;
    for (const auto &l : command_lines("objdump -p '" + module + "'")) {
        if (l.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            table = true;
        } else if (table && l.empty()) {
            table = false;
        } else if (table) {
            const size_t close = l.find("] ");
            if (close != std::string::npos) out[l.substr(close + 2)] = {"?", ""};
        }
    }
    for (const auto &l : command_lines("nm --defined-only '" + module + "'")) {
        std::istringstream w(l);
        std::string addr, type, name;
        if (w >> addr >> type >> name && out.count(name)) out[name].type = type;
    }
    return out;
}

// The library's object list, core/families.def, compiled into the tests from
// the same file the loader is built from.
struct TableClass {
    std::vector<std::string> names;  // the class name, then its aliases
    std::string vanilla;             // the vanilla counterpart, "-" for none
    std::string description;
};
struct TableFamily {
    std::string setup;  // the setup function's name
    std::string group;
    std::vector<TableClass> classes;
};

inline const std::vector<TableFamily> &families() {
    struct Raw {
        const char *names, *vanilla, *description;
    };
    struct RawFamily {
        const char *setup, *group;
        std::vector<Raw> classes;
    };
#define QOR_CLASS(names, vanilla, description) Raw{names, vanilla, description}
#define QOR_FAMILY(setup, group, ...) RawFamily{#setup, group, {__VA_ARGS__}},
    static const RawFamily raw[] = {
#include "core/families.def"
    };
#undef QOR_FAMILY
#undef QOR_CLASS
    static const std::vector<TableFamily> table = [] {
        std::vector<TableFamily> out;
        for (const RawFamily &f : raw) {
            TableFamily fam{f.setup, f.group, {}};
            for (const Raw &c : f.classes) {
                TableClass tc{{}, c.vanilla, c.description};
                std::istringstream words(c.names);
                for (std::string w; words >> w;) tc.names.push_back(w);
                fam.classes.push_back(tc);
            }
            out.push_back(fam);
        }
        return out;
    }();
    return table;
}

// The classes of the table, in order, each as its names (class name first,
// then its aliases); the library's own class qor_dp, which the loader
// registers itself, is not in the table.
inline std::vector<std::vector<std::string>> loader_table() {
    std::vector<std::vector<std::string>> classes;
    for (const auto &f : families())
        for (const auto &c : f.classes) classes.push_back(c.names);
    return classes;
}

// A path as this machine names it (symbolic links resolved), or the path
// itself when it names nothing.
inline std::string real(const std::string &path) {
    char buf[4096];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// What the test-only [qor_helpprobe] reports for a box: its class, the help
// name and folder Pd's Help uses for it, and the help patch that Help's
// lookup finds ("-" when none).
struct Probed {
    std::string klass, helpname, helpdir, found;
};

// Asks Pd, through [qor_helpprobe], which help patch each box (given by its
// text) would open, in a Pd started with `library_flags` (which load the
// library) and the probe from probe_dir(). A box with arguments its class
// does not take stays text; the callers check which boxes must create.
inline std::map<std::string, Probed> probe_help(const std::vector<std::string> &boxes,
                                                const std::string &library_flags,
                                                Result *result) {
    char tmpl[] = "/tmp/qor_probe_XXXXXX";
    std::map<std::string, Probed> out;
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "mkdtemp failed";
        return out;
    }
    const std::string dir = tmpl;
    Patch p;
    const int probe = p.obj("qor_helpprobe");
    p.connect(p.loadbang(), 0, probe, 0);
    for (const auto &b : boxes) p.obj(b);
    std::ofstream(dir + "/probe.pd") << p.text();
    RunOptions o;
    o.expect_failed_creation = true;
    *result = run_files({dir + "/probe.pd"},
                        library_flags + " -path " + probe_dir() + " -lib qor_helpprobe", o);
    std::system(("rm -rf '" + dir + "'").c_str());
    const std::string prefix = "qor_helpprobe: ";
    for (const auto &l : result->lines) {
        if (l.rfind(prefix, 0) != 0) continue;
        std::vector<std::string> f{""};
        for (char c : l.substr(prefix.size())) {
            if (c == '\t') f.emplace_back();
            else f.back() += c;
        }
        if (f.size() == 5) out[f[0]] = {f[1], f[2], f[3], f[4]};
    }
    return out;
}

// Bangs the sources one after the other, in the given order, at load.
inline void fire_in_order(Patch &p, const std::vector<int> &sources) {
    std::string t = "t";
    for (size_t i = 0; i < sources.size(); ++i) t += " b";
    const int trig = p.obj(t);
    p.connect(p.loadbang(), 0, trig, 0);
    for (size_t i = 0; i < sources.size(); ++i)
        p.connect(trig, static_cast<int>(sources.size() - 1 - i), sources[i], 0);
}

// Records outlets 0 and 1 of object o with message recorders "f" and "r".
inline void record_pair(Patch &p, int o) {
    const int rf = p.recorder("f"), rr = p.recorder("r");
    p.connect(o, 0, rf, 0);
    p.connect(o, 1, rr, 0);
}

// The value that a pair stated for Pd, (f, r), arrives as in Pd64, whose
// pair is the double itself with residual 0: the exact sum f + r, or f
// itself when it is an infinity or NaN (whose residual in Pd is NaN).
inline double pd64_value(float f, float r) {
    return std::isfinite(f) ? static_cast<double>(f) + static_cast<double>(r)
                            : static_cast<double>(f);
}

// Checks the pairs recorded by fname and rname against pairs stated for
// Pd: there bit for bit, in Pd64 as (pd64_value(f, r), 0).
inline testing::AssertionResult same_pairs(const Result &res, const std::string &fname,
                                           const std::string &rname,
                                           const std::vector<float> &f,
                                           const std::vector<float> &r) {
    if (!in_pd64()) {
        auto a = same_bits(res.values(fname), f);
        if (!a) return a << " (" << fname << ")";
        auto b = same_bits(res.values(rname), r);
        if (!b) return b << " (" << rname << ")";
        return testing::AssertionSuccess();
    }
    if (f.size() != r.size()) return testing::AssertionFailure() << "unequal expected sizes";
    std::vector<double> d;
    for (size_t i = 0; i < f.size(); ++i) d.push_back(pd64_value(f[i], r[i]));
    auto a = same_bits(res.values64(fname), d);
    if (!a) return a << " (" << fname << ", in Pd64)";
    auto b = same_bits(res.values64(rname), std::vector<double>(d.size(), 0.0));
    if (!b) return b << " (" << rname << ", in Pd64)";
    return testing::AssertionSuccess();
}

// Sends the message text to (to, inlet) at a logical time after load: ms 0
// sends it from the loadbang, before DSP starts. A [delay ms] fires just
// before the DSP of the first tick that ends after ms.
inline void at(Patch &p, double ms, const std::string &text, int to, int inlet = 0) {
    const int m = p.msg(text);
    if (ms == 0) {
        p.connect(p.loadbang(), 0, m, 0);
    } else {
        const int d = p.obj("delay " + num(ms));
        p.connect(p.loadbang(), 0, d, 0);
        p.connect(d, 0, m, 0);
    }
    p.connect(m, 0, to, inlet);
}

// A rebuild of the chain at a logical time: "dsp 0" then "dsp 1" at once.
inline void rebuild_at(Patch &p, double ms) {
    const int d = p.obj("delay " + num(ms));
    p.connect(p.loadbang(), 0, d, 0);
    p.connect(d, 0, p.msg("\\; pd dsp 0 \\; pd dsp 1"), 0);
}

// Records both outlets of a dp signal object as name_f and name_r.
inline void record_pair(Patch &p, int obj, const std::string &name, int samples) {
    p.connect(obj, 0, p.sig_recorder(name + "_f", samples), 0);
    p.connect(obj, 1, p.sig_recorder(name + "_r", samples), 0);
}

// The pairs that record_pair recorded as name, each as a double: float part
// plus residual (in Pd64 the float part alone holds the value, and the
// residual is 0).
inline std::vector<double> pair_values(const Result &r, const std::string &name) {
    const auto f = r.values64(name + "_f"), e = r.values64(name + "_r");
    std::vector<double> out;
    for (size_t i = 0; i < f.size() && i < e.size(); ++i) out.push_back(f[i] + e[i]);
    return out;
}

// The version of the Pd the runs use ("0.55.2"): QOR_PD_VERSION from the
// environment (ctest gives it to the entries of each host), else the system
// Pd's version found when the tests were configured.
inline std::string pd_version() {
    const char *setting = std::getenv("QOR_PD_VERSION");
    return setting && *setting ? setting : QOR_PD_VERSION;
}

// Whether the host's [tabwrite~] (a signal recorder) stores +0 for a NaN,
// as for the other values PD_BIGORSMALL tells: Pd 0.53's m_pd.h defines
// that test on x86 and 32-bit ARM only, so Debian's arm64 Pd 0.53 records
// a NaN as it comes.
inline bool recorder_zeroes_nan() {
    return !(pd_platform() == "linux-arm64" && pd_version().compare(0, 5, "0.53.") == 0);
}

// What int__ sends where vanilla [int] sends the values v: the same, with
// +0 for every zero. Debian's arm64 Pd is built with -ffast-math, which makes
// its [int] truncate in floating point (frintz) and send -0 for a negative
// fraction; int__ sends +0 there on every platform, as documented.
template <class T>
std::vector<T> int_zeros_positive(std::vector<T> v) {
    for (T &x : v)
        if (x == T(0)) x = T(0);
    return v;
}

// The recorded lines whose prefix is one of the recorder names, in order of
// arrival, as the names alone.
inline std::vector<std::string> arrival_order(const Result &r, const std::vector<std::string> &names) {
    std::vector<std::string> out;
    for (const auto &l : r.lines)
        for (const auto &n : names)
            if (l.rfind(n + ": ", 0) == 0) out.push_back(n);
    return out;
}

// Adds an object `name` with connections to its last inlet and outlet and
// to one more of each, which Pd refuses ("connection failed"): two refusals
// per object (one when it has no outlets) tell its inlet and outlet counts.
inline void probe_inlets_and_outlets(Patch &p, const std::string &name, int inlets, int outlets) {
    const int o = p.obj(name);
    const int src = p.obj("sig~"), dst = p.obj("print~");
    p.connect(src, 0, o, inlets - 1);
    p.connect(src, 0, o, inlets);
    if (outlets > 0) p.connect(o, outlets - 1, dst, 0);
    p.connect(o, outlets, dst, 0);
}

// The options of a run with DSP on for ms of logical time at a rate.
inline RunOptions dsp(double ms, int sr = 44100) {
    RunOptions o;
    o.dsp = true;
    o.ms = ms;
    o.sr = sr;
    return o;
}

// A signal of doubles that are not floats (in Pd64), different at every
// sample: [osc~ hz] scaled and shifted.
inline int odd_signal(Patch &p, const std::string &hz, const std::string &scale,
                      const std::string &shift) {
    const int osc = p.obj("osc~ " + hz);
    const int mul = p.obj("*~ " + scale);
    const int add = p.obj("+~ " + shift);
    p.connect(osc, 0, mul, 0);
    p.connect(mul, 0, add, 0);
    return add;
}

inline uint64_t bits64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// Bit for bit (any two NaNs count as equal), with the first difference.
inline testing::AssertionResult same64(const std::vector<double> &actual,
                                       const std::vector<double> &expected) {
    if (actual.size() != expected.size())
        return testing::AssertionFailure()
               << "sizes differ: actual " << actual.size() << ", expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        const bool both_nan = std::isnan(actual[i]) && std::isnan(expected[i]);
        if (!both_nan && bits64(actual[i]) != bits64(expected[i])) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "first difference at %zu: actual %.17g, expected %.17g", i,
                          actual[i], expected[i]);
            return testing::AssertionFailure() << buf;
        }
    }
    return testing::AssertionSuccess();
}

// Within `ulps` units in the last place of the expected doubles, or of
// `scale` where that is larger (the size of the operands, whose differences
// the result is made of): for results of Pd64's own objects that are compiled
// with reassociating floating-point optimisation (Debian builds Pd with
// -ffast-math), so their last bits follow the compiler, while the library
// keeps its stated order. A single 32-bit rounding would be some 2^29 units
// off.
inline testing::AssertionResult near64(const std::vector<double> &actual,
                                       const std::vector<double> &expected, int ulps,
                                       double scale = 0) {
    if (actual.size() != expected.size())
        return testing::AssertionFailure()
               << "sizes differ: actual " << actual.size() << ", expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        const double e = expected[i];
        const double m = std::max(std::fabs(e), scale);
        const double tol = ulps * (std::nextafter(m, INFINITY) - m);
        if (!(std::fabs(actual[i] - e) <= tol)) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "first difference at %zu: actual %.17g, expected %.17g", i,
                          actual[i], e);
            return testing::AssertionFailure() << buf;
        }
    }
    return testing::AssertionSuccess();
}

// How many of the values are not 32-bit floats: a comparison in Pd64 is only
// strong when most are not.
inline size_t not_floats(const std::vector<double> &v) {
    size_t n = 0;
    for (double d : v) n += std::isfinite(d) && static_cast<double>(static_cast<float>(d)) != d;
    return n;
}

}  // namespace pdtest
