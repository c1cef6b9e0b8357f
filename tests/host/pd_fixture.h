// A small harness for running patches in the real Pd with the built library.
//
//   pdtest::Patch p;
//   int m = p.msg("16777216");
//   int add = p.obj("+__ 1");
//   int rf = p.recorder("f"), rr = p.recorder("r");
//   p.connect(p.loadbang(), 0, m, 0);
//   p.connect(m, 0, add, 0);
//   p.connect(add, 0, rf, 0);
//   p.connect(add, 1, rr, 0);
//   auto r = pdtest::run(p);
//   EXPECT_EQ(r.values("f"), std::vector<float>{16777216.f});
//
// A recorder stores every float it receives, bit for bit, in an array that is
// saved as a float WAV at the end of the run (32-bit samples in Pd, 64-bit
// in Pd64, so either host's floats arrive exactly), and prints it with
// [print <name>] so the console shows the order of arrival. A signal
// recorder is a [tabwrite~] started when the patch loads. run() ends the run
// after RunOptions::ms of logical time, closes the patch (so that every object
// is freed) and quits. It fails the calling test when Pd times out, exits
// abnormally, when an object could not be created (unless the test says it
// expects that, RunOptions::expect_failed_creation), when a message recorder
// received more values than its capacity, or, with QOR_MEMCHECK=1, when
// valgrind reports an error or a definite leak whose stack passes through
// the library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pdtest {

// A float written with enough digits to parse back to the same float.
std::string num(float f);
std::string num(double d);

uint32_t bits(float f);

// Compares two float sequences bit for bit (any two NaNs count as equal) and
// prints hex bits around the first difference.
testing::AssertionResult same_bits(const std::vector<float> &actual,
                                   const std::vector<float> &expected);
// The same for doubles (Pd64's floats), with 16-digit hex bits.
testing::AssertionResult same_bits(const std::vector<double> &actual,
                                   const std::vector<double> &expected);

class Patch {
public:
    // Adds "#X obj ..." / "#X msg ..." and returns the object's index.
    // Message texts use Pd's escaping: write "\\;" for a semicolon.
    int obj(const std::string &text);
    int msg(const std::string &text);
    // A [loadbang] shared by the patch (created on first use).
    int loadbang();
    void connect(int from, int outlet, int to, int inlet);
    // A subpatch [pd name] holding another patch; its [inlet]/[outlet]
    // objects give the subpatch's inlets and outlets.
    int subpatch(const std::string &name, const Patch &inner);
    // Message recorder: each float received is stored exactly, up to
    // `capacity` floats (more fail the test: Pd's [tabwrite] would write
    // them all over the last element).
    int recorder(const std::string &name, int capacity = 256);
    // Signal recorder: the first `samples` samples of its input from the
    // first block after load.
    int sig_recorder(const std::string &name, int samples);
    // An array of `size` points with the given values (the rest 0) read from a
    // WAV file written before the run, so every value arrives bit for bit.
    void array(const std::string &name, int size, const std::vector<float> &values = {});
    // The same with doubles, for Pd64 (whose arrays hold them exactly); in Pd
    // the values would be rounded to floats, so tests use it in Pd64 only.
    void array64(const std::string &name, int size, const std::vector<double> &values);

    std::string text(const std::string &canvas_name = "") const;

    // A further patch file, written into the run's folder (Pd's working
    // directory there) before Pd starts, for the patch to open, save or
    // edit by messages; it is not opened by itself.
    void file(const std::string &name, const Patch &content);

    // A signal recorder whose [tabwrite~] sits in the patch `inner` (so it
    // records at that subpatch's block size and rate; started by inner's
    // [loadbang]) while its array and saving belong to this patch. Call it
    // before adding `inner` with subpatch(). Returns the [tabwrite~]'s
    // index in `inner`.
    int sig_recorder_in(Patch &inner, const std::string &name, int samples);

private:
    friend struct Result run(const Patch &, const struct RunOptions &);
    std::vector<std::string> lines_;
    int count_ = 0;
    int loadbang_ = -1;
    std::vector<std::string> recorders_;
    std::map<std::string, int> capacities_;
    std::vector<std::string> sig_recorders_;
    struct Preload {
        std::string name;
        std::vector<double> values;
        bool wide;  // written as 64-bit samples
    };
    std::vector<Preload> preloads_;
    std::vector<std::pair<std::string, std::string>> files_;  // name, text
};

struct RunOptions {
    bool dsp = false;   // switch DSP on after load
    double ms = 10;     // logical time at which the run ends
    int sr = 44100;     // sample rate
    std::vector<std::string> args;  // further Pd flags
    int timeout_s = 60; // wall-clock limit (longer under the memory checker)
    // A test that makes objects Pd must refuse sets this; otherwise a
    // "... couldn't create" on the console fails the test.
    bool expect_failed_creation = false;
};

struct Result {
    int status = -1;
    bool timed_out = false;
    std::string console;             // as Pd printed it
    std::vector<std::string> lines;  // its lines, through console_line()
    std::string memcheck;  // non-empty: the memory checker's findings

    // The floats a recorder received (message recorders: as many as arrived;
    // signal recorders: all samples), as 32-bit floats. In Pd64 a recorded
    // value that is not exactly a float fails the calling test: there the
    // tests that see such values read them with values64().
    std::vector<float> values(const std::string &recorder) const;
    // The same, exactly as the host's floats: in Pd widened to double, in
    // Pd64 the recorded doubles themselves.
    std::vector<double> values64(const std::string &recorder) const;
    // Console lines printed by [print name], without the "name: " prefix.
    std::vector<std::string> printed(const std::string &name) const;
    // Lines that contain the text.
    std::vector<std::string> grep(const std::string &text) const;
    bool has(const std::string &text) const { return !grep(text).empty(); }
    // Lines that Pd marked as errors ("error: ..."), prefix removed.
    std::vector<std::string> errors() const;

    std::string dir;
    std::vector<std::string> message_recorders;
    std::map<std::string, std::vector<double>> recordings;
};

Result run(const Patch &patch, const RunOptions &options = {});

bool under_memcheck();

// A console line as Result::lines holds it: the forms that differ between
// the Pd versions the tests run in, brought to one (see the definition).
std::string console_line(const std::string &line);

// The Pd binary the runs use: the setting QOR_PD, else the configured one.
std::string pd_binary();
// The words of the setting QOR_PD_LAUNCHER, a command prefix that runs a Pd
// of another platform ("wine", "qemu-aarch64-static -L <sysroot>"; empty by
// default), and the command that starts Pd: the launcher, then pd_binary().
// Runs through a launcher (an emulator) get more wall-clock time, and no
// memory checker.
std::string pd_launcher();
std::string pd_command();

// The platform of that Pd, from the setting QOR_PD_PLATFORM: "linux-amd64"
// by default, "windows-amd64" for Windows Pd (under wine), "linux-arm64" and
// "linux-armv7" for ARM Pd (under qemu).
std::string pd_platform();
inline bool on_windows() { return pd_platform().compare(0, 8, "windows-") == 0; }

// The folder given to Pd's -path, holding the module(s) of that platform,
// the copies of the help patches beside them and the test probes: the
// setting QOR_MODULE_DIR (a cross build's folder), else the configured one.
std::string module_dir();
// The folder holding the test probes (qor_helpprobe, qor_layoutprobe): the
// module folder when QOR_MODULE_DIR names one, else the configured one.
std::string probe_dir();

// The size in bits of the floats of that Pd: 64 when the setting
// QOR_PD_FLOATSIZE says so (the test list sets it for Pd64), else 32.
int pd_float_bits();
inline bool in_pd64() { return pd_float_bits() == 64; }

// The module that Pd loads: the Pd64 module in Pd64, else the Pd one; and
// the module for the Pd of the given float size (32 or 64), in
// module_dir().
std::string module_file();
std::string module_file(int float_bits);
// Both modules of module_dir(): for Pd, and for Pd64 where it is built (on
// linux-armv7 also under its armv6 name).
std::vector<std::string> built_modules();

}  // namespace pdtest

namespace pdtest {

// Runs Pd on patch files that already exist, as a user opens them: Pd starts
// with `flags` in place of the usual "-path <build> -lib qor_dp" (pass them
// explicitly when needed), opens each of `files` (full paths) in order and
// then a main patch that switches DSP on when options.dsp is set and, after
// options.ms of logical time, closes each file (freeing its objects) and quits.
// The checks of run() apply (timeout, exit status, memory checker).
Result run_files(const std::vector<std::string> &files, const std::string &flags,
                 const RunOptions &options = {});

}  // namespace pdtest
