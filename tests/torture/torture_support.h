// Building blocks of the torture patches: what each class takes (creation
// argument types, inlets, methods), sequences of actions fired in one
// logical instant, hostile values computed at run time (NaN and infinities
// cannot be written in a patch file), a stream of hostile messages, signal
// sources, and the checks every torture run applies to the console.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../host/host_support.h"
#include "../host/pd_fixture.h"

namespace torture {

// A class as Pd sees it: `args` is the creation signature ("g" for a list of
// any atoms, otherwise one letter per typed argument, f for a number and s
// for a symbol, each defaulted when missing, see pd_accepts); `inlets` has one letter per inlet
// of the object made without arguments, s for a signal inlet and c for a
// control inlet; `methods` are the selectors of its own methods besides
// bang, float, symbol and list.
struct ClassInfo {
    std::string args;
    std::string inlets;
    std::vector<std::string> methods;
    bool signal = false;
};

// The class of every family (keyed by class name; aliases share it). A name
// of the loader's table that is missing here fails the tests that use it.
const std::map<std::string, ClassInfo> &classes();

// Every name the library registers: qor_dp, then each class and alias of
// core/families.def in order, and each name's class.
std::vector<std::string> all_names();
std::string class_of(const std::string &name);
const ClassInfo *info(const std::string &name);

// Whether the creation accepts these atoms for the signature (typed
// arguments, as Pd's object maker checks them: a number where f is wanted, a
// symbol where s is wanted, or a float 0, which Pd reads as the empty symbol;
// extra atoms are ignored). A number is a float or a symbol that spells one,
// which the library's classes read as that number (the text their saving
// writes). Each atom is "f:<value>" or "s:<text>".
bool pd_accepts(const std::string &signature, const std::vector<std::string> &atoms);

// Actions fired one after another, in order, when the head is banged.
class Seq {
public:
    explicit Seq(pdtest::Patch &p);
    int head() const { return head_; }
    // Fires object `o` (its left inlet gets a bang) at this point of the
    // sequence.
    void fire(int o);

private:
    pdtest::Patch &p_;
    int head_;
    int last_;
};

// The hostile floats: NaN, +-inf (computed at run time), +-1e38, 2^31, 2^63,
// -2^31-1 (as a float, -2^31), -0.
const std::vector<std::string> &hostile_floats();

// Adds objects that, when the returned object is banged, send the value `v`
// to inlet `inlet` of `target`. A value is a number as Pd reads it, "nan",
// "inf", "-inf" (computed), "@long" (a symbol of 5000 letters), "@digits"
// (a symbol of 5000 nines), "@text:..." (a symbol of that text, built from
// character codes so Pd does not read it as a number), "@selector:..." (a
// message whose selector is that text, no arguments), "@list" (a list of
// 1000 floats 1e38), "@listnan" (a list of 1000 NaNs), or any other message
// text (for example "bang", "symbol foo", "list", "foo 1 2").
int emit(pdtest::Patch &p, const std::string &v, int target, int inlet = 0);

// The arrays behind the long symbols and lists; the returned object, banged
// first, fills them. Call once per patch.
int add_hostile_data(pdtest::Patch &p);

// A subpatch [pd name] with an inlet and an outlet: each bang at the inlet
// sends the whole hostile stream through the outlet: every hostile float and
// some ordinary ones, bangs, symbols (short, long, numeric-looking), lists
// (empty, short, of 1000 elements, starting with a symbol), an unknown
// selector, then each of `methods` bare, with too many arguments, with a
// symbol, with each hostile float, with a long symbol; it ends with each
// method given `restore` (for example "set t", so table objects end on a
// real array).
int add_stream(pdtest::Patch &p, const std::string &name, const std::vector<std::string> &methods,
               const std::string &restore = "");
// The number of messages one bang of a stream sends.
int stream_length(const std::vector<std::string> &methods, const std::string &restore = "");

// Four hostile signal sources in `p`, returned as object indices whose
// outlet 0 is a signal: the floats received on `receive` held by [sig~],
// noise scaled to +-1e38, a ramp from -5 to 25 (indices out of a short
// array's range on both sides), and NaN.
std::vector<int> add_signal_sources(pdtest::Patch &p, const std::string &receive);

// The console checks of every torture run: every error line is one that Pd
// prints for a message or creation it refuses, or one of the library's
// documented reports (no such array, no such delwrite~~, delay too long, bad
// template); none reports an internal inconsistency. Returns the offending
// lines.
std::vector<std::string> unexpected_errors(const pdtest::Result &r);

// For each object text that failed to create, its first word (the name).
std::map<std::string, int> creation_failures(const pdtest::Result &r);

// The last 150 console lines, each cut at 160 characters, for failure
// messages.
std::string shown(const pdtest::Result &r);

// The options of a torture run: long enough a wall-clock limit for the
// memory checker on a loaded machine.
pdtest::RunOptions options(double ms, bool dsp = true, int sr = 44100);

}  // namespace torture
