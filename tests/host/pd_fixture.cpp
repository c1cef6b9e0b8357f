#include "pd_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>

namespace pdtest {

std::string num(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return buf;
}

std::string num(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

static std::string hex(float f) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%08X (%.9g)", bits(f), static_cast<double>(f));
    return buf;
}

static std::string hex(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llX (%.17g)", static_cast<unsigned long long>(u), d);
    return buf;
}

// Bit-for-bit comparison of two sequences of the host's floats (any two NaNs
// count as equal), reporting the first difference with its neighbours.
template <class T>
static testing::AssertionResult same_bits_of(const std::vector<T> &actual,
                                             const std::vector<T> &expected) {
    const size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        const bool both_nan = std::isnan(actual[i]) && std::isnan(expected[i]);
        if (!both_nan && std::memcmp(&actual[i], &expected[i], sizeof(T)) != 0) {
            auto out = testing::AssertionFailure();
            out << "first difference at index " << i << ":";
            for (size_t j = (i >= 2 ? i - 2 : 0); j < std::min(n, i + 3); ++j)
                out << "\n  [" << j << "] actual " << hex(actual[j]) << "  expected "
                    << hex(expected[j]) << (j == i ? "  <--" : "");
            return out;
        }
    }
    if (actual.size() != expected.size())
        return testing::AssertionFailure()
               << "sizes differ: actual " << actual.size() << ", expected " << expected.size();
    return testing::AssertionSuccess();
}

testing::AssertionResult same_bits(const std::vector<float> &actual,
                                   const std::vector<float> &expected) {
    return same_bits_of(actual, expected);
}

testing::AssertionResult same_bits(const std::vector<double> &actual,
                                   const std::vector<double> &expected) {
    return same_bits_of(actual, expected);
}

// ---------------------------------------------------------------- Patch

int Patch::obj(const std::string &text) {
    lines_.push_back("#X obj " + std::to_string(10 + 140 * (count_ % 4)) + " " +
                     std::to_string(10 + 30 * (count_ / 4)) + " " + text + ";");
    return count_++;
}

int Patch::msg(const std::string &text) {
    lines_.push_back("#X msg " + std::to_string(10 + 140 * (count_ % 4)) + " " +
                     std::to_string(10 + 30 * (count_ / 4)) + " " + text + ";");
    return count_++;
}

int Patch::loadbang() {
    if (loadbang_ < 0) loadbang_ = obj("loadbang");
    return loadbang_;
}

void Patch::connect(int from, int outlet, int to, int inlet) {
    lines_.push_back("#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " +
                     std::to_string(to) + " " + std::to_string(inlet) + ";");
}

int Patch::subpatch(const std::string &name, const Patch &inner) {
    std::string body = inner.text(name);
    std::istringstream in(body);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
    lines_.push_back("#X restore 10 " + std::to_string(10 + 30 * (count_ / 4)) + " pd " + name + ";");
    return count_++;
}

int Patch::recorder(const std::string &name, int capacity) {
    obj("array define " + name + " " + std::to_string(capacity));
    Patch r;
    const int in = r.obj("inlet");
    const int trig = r.obj("t f b");
    const int index = r.obj("f");
    const int next = r.obj("+ 1");
    const int write = r.obj("tabwrite " + name);
    const int print = r.obj("print " + name);
    r.connect(in, 0, trig, 0);
    r.connect(trig, 1, index, 0);
    r.connect(index, 0, next, 0);
    r.connect(next, 0, index, 1);
    r.connect(index, 0, write, 1);
    r.connect(trig, 0, write, 0);
    r.connect(trig, 0, print, 0);
    recorders_.push_back(name);
    capacities_[name] = capacity;
    return subpatch("rec-" + name, r);
}

int Patch::sig_recorder(const std::string &name, int samples) {
    obj("array define " + name + " " + std::to_string(samples));
    const int write = obj("tabwrite~ " + name);
    connect(loadbang(), 0, write, 0);
    sig_recorders_.push_back(name);
    return write;
}

void Patch::file(const std::string &name, const Patch &content) {
    files_.push_back({name, content.text()});
}

void Patch::array(const std::string &name, int size, const std::vector<float> &values) {
    std::vector<double> v(values.begin(), values.end());
    v.resize(static_cast<size_t>(size), 0.0);
    preloads_.push_back({name, std::move(v), false});
}

void Patch::array64(const std::string &name, int size, const std::vector<double> &values) {
    std::vector<double> v(values);
    v.resize(static_cast<size_t>(size), 0.0);
    preloads_.push_back({name, std::move(v), true});
}

std::string Patch::text(const std::string &canvas_name) const {
    std::string out = canvas_name.empty() ? "#N canvas 0 50 600 400 12;\n"
                                          : "#N canvas 0 50 600 400 " + canvas_name + " 0;\n";
    for (const auto &l : lines_) out += l + "\n";
    return out;
}

// ---------------------------------------------------------------- WAV files

static void put32(std::ofstream &o, uint32_t v) { o.write(reinterpret_cast<char *>(&v), 4); }
static void put16(std::ofstream &o, uint16_t v) { o.write(reinterpret_cast<char *>(&v), 2); }

// A mono IEEE-float WAV of 32-bit samples, or of 64-bit ones when `wide`
// (which Pd64's soundfiler reads into its arrays of doubles).
static void write_wav(const std::string &path, const std::vector<double> &v, int sr, bool wide) {
    std::ofstream o(path, std::ios::binary);
    const uint32_t bytes = wide ? 8 : 4;
    const uint32_t data = static_cast<uint32_t>(v.size() * bytes);
    o.write("RIFF", 4);
    put32(o, 36 + data);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 3);  // IEEE float
    put16(o, 1);
    put32(o, static_cast<uint32_t>(sr));
    put32(o, static_cast<uint32_t>(sr) * bytes);
    put16(o, static_cast<uint16_t>(bytes));
    put16(o, static_cast<uint16_t>(bytes * 8));
    o.write("data", 4);
    put32(o, data);
    for (double d : v) {
        if (wide) {
            o.write(reinterpret_cast<const char *>(&d), 8);
        } else {
            const float f = static_cast<float>(d);
            o.write(reinterpret_cast<const char *>(&f), 4);
        }
    }
}

// The samples of a float WAV as Pd writes it: 32-bit, or 64-bit (Pd64's
// "-bytes 8"), as the format chunk's bits per sample say.
static std::vector<double> read_wav(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    size_t pos = 12;
    uint16_t bits = 32;
    while (pos + 8 <= buf.size()) {
        uint32_t size;
        std::memcpy(&size, &buf[pos + 4], 4);
        if (std::memcmp(&buf[pos], "fmt ", 4) == 0 && size >= 16 && pos + 8 + 16 <= buf.size()) {
            std::memcpy(&bits, &buf[pos + 8 + 14], 2);
        } else if (std::memcmp(&buf[pos], "data", 4) == 0) {
            const size_t bytes = bits == 64 ? 8 : 4;
            const size_t n = std::min<size_t>(size, buf.size() - pos - 8) / bytes;
            out.resize(n);
            for (size_t i = 0; i < n; ++i) {
                if (bytes == 8) {
                    std::memcpy(&out[i], &buf[pos + 8 + 8 * i], 8);
                } else {
                    float f;
                    std::memcpy(&f, &buf[pos + 8 + 4 * i], 4);
                    out[i] = f;
                }
            }
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return out;
}

// ---------------------------------------------------------------- running

bool under_memcheck() {
    const char *m = std::getenv("QOR_MEMCHECK");
    return m && *m && std::strcmp(m, "0") != 0;
}

static std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The valgrind findings (error blocks and definite leaks) that pass through
// the library, from every log in dir.
static std::string memcheck_findings(const std::string &dir) {
    std::string module = module_file();
    module = module.substr(module.rfind('/') + 1);
    std::string findings;
    DIR *d = opendir(dir.c_str());
    if (!d) return "no valgrind log found";
    bool any_log = false;
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, "vg.", 3) != 0) continue;
        any_log = true;
        std::istringstream in(slurp(dir + "/" + e->d_name));
        std::string block;
        auto flush = [&] {
            if (block.find(module) != std::string::npos)
                findings += block + "\n";
            block.clear();
        };
        for (std::string line; std::getline(in, line);) {
            // Lines look like "==123== text"; an empty text ends a block.
            const size_t sp = line.find("== ");
            const std::string body = sp == std::string::npos ? line : line.substr(sp + 3);
            if (body.empty()) flush();
            else block += body + "\n";
        }
        flush();
    }
    closedir(d);
    if (!any_log) return "no valgrind log found";
    return findings;
}

// A console line as the tests read it, the same in every Pd version the
// tests run in. Pd 0.53 prefixes the lines of a failed creation with their
// verbosity level ("verbose(0): nosuchobject 1 2", "verbose(1): ... couldn't
// create") where 0.54 and later print the object's text plainly and mark
// "... couldn't create" as an error; both come out in the later form.
//
// Windows Pd (under wine) ends its lines with a carriage return, which goes,
// and prints an exponent with three digits ("1e+020"), which comes out as
// Linux Pd prints it ("1e+20").
std::string console_line(const std::string &line) {
    std::string out = line;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (on_windows()) {
        for (size_t e = out.find('e'); e != std::string::npos; e = out.find('e', e + 1)) {
            const auto digit = [&](size_t i) {
                return i < out.size() && out[i] >= '0' && out[i] <= '9';
            };
            // A number's exponent: a digit before, a sign, 0 and two digits
            // ending the word.
            if (e > 0 && digit(e - 1) && e + 2 < out.size() &&
                (out[e + 1] == '+' || out[e + 1] == '-') && out[e + 2] == '0' && digit(e + 3) &&
                digit(e + 4) && !digit(e + 5))
                out.erase(e + 2, 1);
        }
    }
    if (out.compare(0, 8, "verbose(") == 0) {
        const size_t end = out.find("): ");
        if (end != std::string::npos && end <= 10) out = out.substr(end + 3);
    }
    if (out == "... couldn't create") out = "error: " + out;
    return out;
}

// The Pd to run: the setting QOR_PD when it is given (the test command sets
// it to run the same tests in a second Pd version), else the Pd found when
// the tests were configured.
std::string pd_binary() {
    const char *p = std::getenv("QOR_PD");
    return p && *p ? p : QOR_PD;
}

std::string pd_launcher() {
    const char *l = std::getenv("QOR_PD_LAUNCHER");
    return l && *l ? l : "";
}

std::string pd_command() {
    const std::string l = pd_launcher();
    return (l.empty() ? l : l + " ") + pd_binary();
}

std::string pd_platform() {
    const char *p = std::getenv("QOR_PD_PLATFORM");
    return p && *p ? p : "linux-amd64";
}

std::string module_dir() {
    const char *d = std::getenv("QOR_MODULE_DIR");
    return d && *d ? d : QOR_MODULE_DIR;
}

std::string probe_dir() {
    const char *d = std::getenv("QOR_MODULE_DIR");
    return d && *d ? d : QOR_PROBE_DIR;
}

// The module in module_dir(). The configured one where QOR_MODULE_DIR names
// no other folder; else, in another platform's build, the Pd module keeps
// its platform's one name (qor_dp.dll on Windows, qor_dp.pd_linux on every
// Linux) and the Pd64 module is named after the platform
// (qor_dp.windows-amd64-64.dll, qor_dp.linux-arm64-64.so). "" where that
// float size's module is not built.
std::string module_file(int float_bits) {
    const std::string configured = float_bits == 64 ? QOR_MODULE64_FILE : QOR_MODULE_FILE;
    const char *d = std::getenv("QOR_MODULE_DIR");
    if (!(d && *d) || configured.empty()) return configured;
    const std::string suffix = on_windows() ? ".dll" : ".so";
    if (float_bits == 64) return module_dir() + "/qor_dp." + pd_platform() + "-64" + suffix;
    if (on_windows()) return module_dir() + "/qor_dp.dll";
    return module_dir() + configured.substr(configured.rfind('/'));
}

std::string module_file() { return module_file(pd_float_bits()); }

std::vector<std::string> built_modules() {
    std::vector<std::string> m{module_file(32)};
    const std::string pd64 = module_file(64);
    if (!pd64.empty() && access(pd64.c_str(), R_OK) == 0) m.push_back(pd64);
    // The 32-bit ARM build runs on ARMv6 too: its Pd64 module under that name.
    const std::string armv6 = module_dir() + "/qor_dp.linux-armv6-64.so";
    if (pd_platform() == "linux-armv7" && access(armv6.c_str(), R_OK) == 0) m.push_back(armv6);
    return m;
}

int pd_float_bits() {
    const char *b = std::getenv("QOR_PD_FLOATSIZE");
    return b && std::strcmp(b, "64") == 0 ? 64 : 32;
}

// Runs Pd in r.dir with `flags`, the options' rate and further flags, opening
// each of `opens` in order, under the time limit (and under valgrind when the
// memory checker is on), and fills in the console; fails the calling test on
// a timeout, an abnormal exit or a memory-checker finding.
static void run_pd(Result &r, const std::string &flags, const std::vector<std::string> &opens,
                   const RunOptions &options) {
    const bool memcheck = under_memcheck() && pd_launcher().empty();
    const int timeout = memcheck || !pd_launcher().empty() ? options.timeout_s * 10 : options.timeout_s;
    std::string cmd = "cd " + r.dir + " && timeout -k 5 " + std::to_string(timeout) + " ";
    // valgrind hides AVX-512 and its FMA gives +0 for (-0) * 1 + (-0): under
    // it the library keeps to the SSE2 loops (unless the run sets a cap).
    const char *cap = std::getenv("QOR_DP_SIMD");
    if (memcheck && !(cap && *cap)) cmd += "env QOR_DP_SIMD=sse2 ";
    if (memcheck)
        cmd += std::string(QOR_VALGRIND) +
               " -q --log-file=" + r.dir + "/vg.%p --leak-check=full --show-leak-kinds=definite"
               " --errors-for-leak-kinds=definite --num-callers=40 ";
    cmd += pd_command() + " -nogui -nosound -nrt -batch -noprefs -stderr -r " +
           std::to_string(options.sr) + " " + flags;
    for (const auto &a : options.args) cmd += " " + a;
    for (const auto &f : opens) cmd += " -open " + f;
    cmd += " > console.txt 2>&1 </dev/null";
    int status = std::system(cmd.c_str());
    // Under wine, about one start in a thousand (seen in the test command,
    // where many run one after the other) ends at once with status 1 and no
    // output at all, before Pd has printed anything: every Pd run here
    // prints (the library's banner or Pd's own message that it could not
    // load it), and a crash ends with another status. Such a start is made
    // again, once, and says so.
    if (!pd_launcher().empty() && WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
        slurp(r.dir + "/console.txt").empty()) {
        std::fprintf(stderr, "%s ended with 1 before printing anything: started again\n",
                     pd_launcher().c_str());
        status = std::system(cmd.c_str());
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.timed_out = r.status == 124 || r.status == 137;
    r.console = slurp(r.dir + "/console.txt");
    std::istringstream in(r.console);
    for (std::string line; std::getline(in, line);) r.lines.push_back(console_line(line));
    if (r.timed_out) ADD_FAILURE() << "Pd timed out; console:\n" << r.console;
    else if (r.status != 0) ADD_FAILURE() << "Pd exited with " << r.status << "; console:\n" << r.console;
    if (!options.expect_failed_creation) {
        // Pd prints the object's text on the line before "... couldn't create".
        std::string failed;
        for (size_t i = 0; i < r.lines.size(); ++i)
            if (r.lines[i] == "error: ... couldn't create")
                failed += "\n  " + (i > 0 ? r.lines[i - 1] : std::string("?"));
        if (!failed.empty())
            ADD_FAILURE() << "objects could not be created (set RunOptions::expect_failed_creation "
                             "where that is the point):" << failed;
    }
    if (memcheck) {
        r.memcheck = memcheck_findings(r.dir);
        if (!r.memcheck.empty()) ADD_FAILURE() << "memory checker:\n" << r.memcheck;
    }
}

// A fresh folder for one run, in r.dir.
static bool make_run_dir(Result &r) {
    char tmpl[] = "/tmp/qor_host_XXXXXX";
    if (!mkdtemp(tmpl)) {
        ADD_FAILURE() << "mkdtemp failed";
        return false;
    }
    r.dir = tmpl;
    return true;
}

// The patch that drives a run: it switches DSP on when asked and, after
// options.ms of logical time, bangs *trig, a [t b b b] whose outlets fire
// right to left: 2 (save recordings), 1 (close patches), 0 (quit).
static Patch driver(const RunOptions &options, int *trig) {
    Patch main;
    if (options.dsp) main.connect(main.loadbang(), 0, main.msg("\\; pd dsp 1"), 0);
    char ms[40];
    std::snprintf(ms, sizeof ms, "%.17g", options.ms);
    const int del = main.obj(std::string("delay ") + ms);
    main.connect(main.loadbang(), 0, del, 0);
    *trig = main.obj("t b b b");
    main.connect(del, 0, *trig, 0);
    return main;
}

Result run(const Patch &patch, const RunOptions &options) {
    Result r;
    if (!make_run_dir(r)) return r;
    r.message_recorders = patch.recorders_;

    // pre.pd holds the preloaded arrays; test.pd is the test's patch;
    // main.pd switches DSP on, and at the end saves the recordings, closes
    // test.pd (freeing its objects) and quits.
    {
        Patch pre;
        int sf = -1;
        for (const auto &a : patch.preloads_) {
            write_wav(r.dir + "/" + a.name + ".in.wav", a.values, options.sr, a.wide);
            pre.obj("array define " + a.name + " " + std::to_string(a.values.size()));
            if (sf < 0) sf = pre.obj("soundfiler");
            const int m = pre.msg("read " + r.dir + "/" + a.name + ".in.wav " + a.name);
            pre.connect(pre.loadbang(), 0, m, 0);
            pre.connect(m, 0, sf, 0);
        }
        std::ofstream(r.dir + "/pre.pd") << pre.text();
    }
    std::ofstream(r.dir + "/test.pd") << patch.text();
    for (const auto &[name, text] : patch.files_) std::ofstream(r.dir + "/" + name) << text;
    {
        int trig;
        Patch main = driver(options, &trig);
        const int sf = main.obj("soundfiler");
        std::vector<std::string> all = patch.recorders_;
        all.insert(all.end(), patch.sig_recorders_.begin(), patch.sig_recorders_.end());
        for (const auto &name : all) {
            const int m = main.msg("write -bytes " + std::string(in_pd64() ? "8 " : "4 ") + r.dir +
                                   "/" + name + ".wav " + name);
            main.connect(trig, 2, m, 0);
            main.connect(m, 0, sf, 0);
        }
        main.connect(trig, 1, main.msg("\\; pd-test.pd menuclose 1"), 0);
        main.connect(trig, 0, main.msg("\\; pd quit"), 0);
        std::ofstream(r.dir + "/main.pd") << main.text();
    }

    run_pd(r, "-path " + module_dir() + " -lib qor_dp",
           {"pre.pd", "test.pd", "main.pd"}, options);
    for (const auto &name : patch.recorders_) {
        r.recordings[name] = read_wav(r.dir + "/" + name + ".wav");
        const size_t received = r.printed(name).size();
        const int capacity = patch.capacities_.at(name);
        if (received > static_cast<size_t>(capacity))
            ADD_FAILURE() << "the recorder " << name << " received " << received
                          << " values, more than its capacity of " << capacity;
    }
    for (const auto &name : patch.sig_recorders_)
        r.recordings[name] = read_wav(r.dir + "/" + name + ".wav");
    if (!std::getenv("QOR_KEEP")) std::system(("rm -rf " + r.dir).c_str());
    else std::fprintf(stderr, "kept %s\n", r.dir.c_str());
    return r;
}

std::vector<double> Result::values64(const std::string &recorder) const {
    auto it = recordings.find(recorder);
    if (it == recordings.end()) {
        ADD_FAILURE() << "no recorder named " << recorder;
        return {};
    }
    std::vector<double> v = it->second;
    for (const auto &m : message_recorders)
        if (m == recorder) v.resize(std::min(v.size(), printed(recorder).size()));
    return v;
}

std::vector<float> Result::values(const std::string &recorder) const {
    const std::vector<double> wide = values64(recorder);
    std::vector<float> v;
    v.reserve(wide.size());
    size_t inexact = 0;
    for (double d : wide) {
        const float f = static_cast<float>(d);
        if (!(static_cast<double>(f) == d) && !(std::isnan(d))) ++inexact;
        v.push_back(f);
    }
    if (inexact)
        ADD_FAILURE() << recorder << ": " << inexact << " recorded values are not 32-bit floats"
                      << " (read them with values64)";
    return v;
}

std::vector<std::string> Result::printed(const std::string &name) const {
    std::vector<std::string> out;
    const std::string prefix = name + ": ";
    for (const auto &l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}

std::vector<std::string> Result::grep(const std::string &text) const {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

std::vector<std::string> Result::errors() const {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l.compare(0, 7, "error: ") == 0) out.push_back(l.substr(7));
    return out;
}

int Patch::sig_recorder_in(Patch &inner, const std::string &name, int samples) {
    obj("array define " + name + " " + std::to_string(samples));
    const int write = inner.obj("tabwrite~ " + name);
    inner.connect(inner.loadbang(), 0, write, 0);
    sig_recorders_.push_back(name);
    return write;
}

}  // namespace pdtest

namespace pdtest {

Result run_files(const std::vector<std::string> &files, const std::string &flags,
                 const RunOptions &options) {
    Result r;
    if (!make_run_dir(r)) return r;
    {
        int trig;
        Patch main = driver(options, &trig);
        for (const auto &f : files) {
            const std::string base = f.substr(f.rfind('/') + 1);
            main.connect(trig, 1, main.msg("\\; pd-" + base + " menuclose 1"), 0);
        }
        main.connect(trig, 0, main.msg("\\; pd quit"), 0);
        std::ofstream(r.dir + "/main.pd") << main.text();
    }
    std::vector<std::string> opens;
    for (const auto &f : files) opens.push_back("'" + f + "'");
    opens.push_back("main.pd");
    run_pd(r, flags, opens, options);
    if (!std::getenv("QOR_KEEP")) std::system(("rm -rf " + r.dir).c_str());
    else std::fprintf(stderr, "kept %s\n", r.dir.c_str());
    return r;
}

}  // namespace pdtest
