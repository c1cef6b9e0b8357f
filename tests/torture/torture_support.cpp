/*
 * Builds Pure Data patches that send awkward values to a set of object classes, and sorts what Pd
 * printed afterwards into expected and unexpected reports. A lookup table describes each class
 * family, and aliases are resolved to the family's first name before it is searched. A stream is a
 * list of messages, each made by a small chain of Pd objects and fired in a fixed order by a line
 * of triggers. Some values come from named arrays, so those arrays must be defined and filled in
 * the same Pd run before a stream is banged. The remaining functions read the lines of a finished
 * run.
 */
#include "torture_support.h"

#include <cstdlib>
#include <regex>
#include <sstream>

using pdtest::Patch;

namespace torture {

// Keys have to be the names class_of() returns, because info() searches by them; an entry under an
// alias would not be found. The first string uses the letters of pd_accepts(): "g" for any
// arguments, otherwise one letter per argument, as in "sff". The closing flag is true exactly for
// the names ending in "~~".
const std::map<std::string, ClassInfo> &classes() {
    // Read from each family's creation function and methods.
    static const std::map<std::string, ClassInfo> table = {
        {"qor_dp", {"", "", {}, false}},
        {"ftohex", {"", "c", {}, false}},
        {"symtodp", {"", "c", {}, false}},
        {"dptosym", {"", "cc", {}, false}},
        {"dptohex", {"", "cc", {}, false}},
        {"vline~~", {"", "cccccc", {"stop"}, true}},
        {"samphold~~", {"", "ssss", {"set", "reset"}, true}},
        {"wrap~~", {"", "ss", {}, true}},
        {"phasor~~", {"f", "sc", {"ft1"}, true}},
        {"print~~", {"s", "ss", {}, true}},
        {"add__", {"g", "cccc", {}, false}},
        {"sub__", {"g", "cccc", {}, false}},
        {"mul__", {"g", "cccc", {}, false}},
        {"div__", {"g", "cccc", {}, false}},
        {"+~~", {"g", "ssss", {}, true}},
        {"-~~", {"g", "ssss", {}, true}},
        {"*~~", {"g", "ssss", {}, true}},
        {"/~~", {"g", "ssss", {}, true}},
        {"tabwrite__", {"s", "ccc", {"set"}, false}},
        {"tabread__", {"s", "cc", {"set"}, false}},
        {"tabread4__", {"s", "cc", {"set"}, false}},
        {"tabwrite~~", {"s", "s", {"set", "start", "stop"}, true}},
        {"tabread~~", {"s", "ss", {"set"}, true}},
        {"tabread4~~", {"s", "ss", {"set"}, true}},
        {"max__", {"g", "cccc", {}, false}},
        {"min__", {"g", "cccc", {}, false}},
        {"max~~", {"g", "ssss", {}, true}},
        {"min~~", {"g", "ssss", {}, true}},
        {"random__", {"g", "ccc", {"seed"}, false}},
        {"delwrite~~", {"sff", "s", {}, true}},
        {"delread~~", {"g", "cc", {}, true}},
        {"vd~~", {"s", "ss", {}, true}},
        {"float__", {"g", "cccc", {}, false}},
        {"eq__", {"g", "cccc", {}, false}},
        {"ne__", {"g", "cccc", {}, false}},
        {"gt__", {"g", "cccc", {}, false}},
        {"lt__", {"g", "cccc", {}, false}},
        {"ge__", {"g", "cccc", {}, false}},
        {"le__", {"g", "cccc", {}, false}},
        {"mod__", {"g", "cccc", {}, false}},
        {"intdiv__", {"g", "cccc", {}, false}},
        {"int__", {"g", "cc", {}, false}},
        {"abs__", {"g", "cc", {}, false}},
        {"wrap__", {"g", "cc", {}, false}},
        {"timer__", {"fs", "cc", {"tempo", "bang2"}, false}},
        {"delay__", {"g", "cccc", {"stop", "tempo"}, false}},
        {"metro__", {"g", "ccc", {"stop", "tempo"}, false}},
        {"sig~~", {"g", "cc", {}, true}},
        {"snapshot~~", {"", "ss", {"set"}, true}},
        {"cos~~", {"f", "ss", {}, true}},
        {"osc~~", {"f", "sc", {"ft1"}, true}},
        {"tabosc4~~", {"s", "sc", {"set", "ft1"}, true}},
        {"rpole~~", {"ff", "ssss", {"set", "clear"}, true}},
        {"rzero~~", {"ff", "ssss", {"set", "clear"}, true}},
        {"rzero_rev~~", {"ff", "ssss", {"set", "clear"}, true}},
        {"lop~~", {"f", "sss", {"clear"}, true}},
        {"hip~~", {"f", "ssc", {"ft1", "clear"}, true}},
        {"bp~~", {"ff", "sscc", {"ft1", "ft2", "clear"}, true}},
        {"biquad~~", {"g", "ss", {"set", "clear"}, true}},
    };
    return table;
}

// Puts "qor_dp" first, then flattens the groups of the loader table, aliases included, without
// removing duplicates.
std::vector<std::string> all_names() {
    std::vector<std::string> names{"qor_dp"};
    for (const auto &c : pdtest::loader_table()) names.insert(names.end(), c.begin(), c.end());
    return names;
}

// The first name in a loader group stands for the whole group. A name found in no group comes back
// unchanged, which lets a key such as "qor_dp" be looked up without a group of its own.
std::string class_of(const std::string &name) {
    for (const auto &c : pdtest::loader_table())
        for (const auto &n : c)
            if (n == name) return c.front();
    return name;
}

// The pointer refers into the static table, so it stays valid and must not be freed. It is null
// for an unknown name, and aliases of one family get the same pointer.
const ClassInfo *info(const std::string &name) {
    auto it = classes().find(class_of(name));
    return it == classes().end() ? nullptr : &it->second;
}

// Each atom carries a two-character prefix, "f:" for a float and anything else for a symbol; a
// shorter atom would make substr() throw. Only positions present in both the signature and the
// atoms are compared, so absent or surplus arguments do not cause a refusal.
bool pd_accepts(const std::string &signature, const std::vector<std::string> &atoms) {
    if (signature == "g") return true;
    // Pd's grammar of a number (its parser's, in m_binbuf.c).
    static const std::regex number("-?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    for (size_t i = 0; i < signature.size() && i < atoms.size(); ++i) {
        const bool is_float = atoms[i].compare(0, 2, "f:") == 0;
        // The whole text must match, so "1." and ".5" count as numbers while "+1", "1e" and "nan"
        // do not.
        const bool spells_number = !is_float && std::regex_match(atoms[i].substr(2), number);
        if (signature[i] == 'f' && !is_float && !spells_number) return false;
        // A float zero passes in a symbol position, any other float does not: with "sff", a first
        // atom "f:0" is accepted and "f:3" is refused.
        if (signature[i] == 's' && is_float && std::strtod(atoms[i].c_str() + 2, nullptr) != 0.0)
            return false;
    }
    return true;
}

// last_ is always the trigger whose left outlet is still free; the next step is attached there.
Seq::Seq(Patch &p) : p_(p) {
    head_ = p_.obj("t b");
    last_ = head_;
}

// Pd passes messages depth first, so everything the action sets off is finished before the left
// outlet starts the next step. Steps therefore run in the order of the fire() calls.
void Seq::fire(int o) {
    // [t b b]: the right outlet fires the action, then the left one goes on.
    const int t = p_.obj("t b b");
    p_.connect(last_, 0, t, 0);
    p_.connect(t, 1, o, 0);
    last_ = t;
}

// The values sit around the limits of conversion: 2147483648 and -2147483649 lie one outside the
// 32-bit integer range, and 9.22337204e+18 lies just above 2^63. They are kept as text because
// emit() has to compute "nan", "inf" and "-inf" instead of typing them.
const std::vector<std::string> &hostile_floats() {
    static const std::vector<std::string> v = {
        "nan", "inf", "-inf", "1e+38", "-1e+38", "2147483648", "9.22337204e+18",
        "-2147483649", "-0"};
    return v;
}

namespace {

// These names tie add_hostile_data(), which defines and fills the arrays, to emit(), which reads
// them.
const char *const long_letters = "torture-long";
const char *const long_digits = "torture-digits";
const char *const list_big = "torture-list";
const char *const list_nan = "torture-list-nan";
constexpr int long_symbol_length = 5000;
constexpr int list_length = 1000;

// Text as a list of character codes, for [list tosymbol].
std::string char_codes(const std::string &text) {
    std::string out = "list";
    // The unsigned type keeps bytes above 127 from becoming negative codes. "1,5" becomes "list 49
    // 44 53", so Pd's message parser never sees the comma or reads the text as a number.
    for (unsigned char c : text) out += " " + std::to_string(c);
    return out;
}

}  // namespace

// Returns the first object of the chain, the one to bang; the value then arrives at the given
// inlet of target. Nothing is sent while the patch is being built.
int emit(Patch &p, const std::string &v, int target, int inlet) {
    auto chain = [&](int first, const std::vector<std::string> &ops) {
        int last = first;
        for (const auto &op : ops) {
            const int o = p.obj(op);
            p.connect(last, 0, o, 0);
            last = o;
        }
        // With no operations, last is still first, so the source is wired straight to the target.
        p.connect(last, 0, target, inlet);
        return first;
    };
    // Pd's [*] multiplies in single precision: 1e38 * 1e38 is inf, inf * 0 NaN.
    // Pd64's multiplies in double, where 1e76 needs another 1e300 to overflow
    // (which Pd reads as inf, so the product stays inf there).
    if (v == "inf") return chain(p.msg("1e+38"), {"* 1e+38", "* 1e+300"});
    if (v == "-inf") return chain(p.msg("-1e+38"), {"* 1e+38", "* 1e+300"});
    // The zero must come last: it turns the infinity made by the two earlier factors into NaN.
    if (v == "nan") return chain(p.msg("1e+38"), {"* 1e+38", "* 1e+300", "* 0"});
    if (v == "@long") return chain(p.obj(std::string("array get ") + long_letters), {"list tosymbol"});
    if (v == "@digits") return chain(p.obj(std::string("array get ") + long_digits), {"list tosymbol"});
    if (v == "@list") return chain(p.obj(std::string("array get ") + list_big), {});
    if (v == "@listnan") return chain(p.obj(std::string("array get ") + list_nan), {});
    if (v.compare(0, 6, "@text:") == 0) return chain(p.msg(char_codes(v.substr(6))), {"list tosymbol"});
    // [list tosymbol] gives a symbol, [list append] makes a one-element list of it, and [list
    // trim] drops the "list" selector. The text itself thus becomes the selector, so
    // "@selector:foo" sends the message foo with no arguments.
    if (v.compare(0, 10, "@selector:") == 0)
        return chain(p.msg(char_codes(v.substr(10))), {"list tosymbol", "list append", "list trim"});
    // Everything else is message box text, so Pd's parser decides its type and any special
    // characters must already be escaped.
    return chain(p.msg(v), {});
}

// Returns the trigger that fills the arrays. The caller has to bang it before any "@long",
// "@digits", "@list" or "@listnan" value is used, or those read unfilled arrays.
int add_hostile_data(Patch &p) {
    p.obj(std::string("array define ") + long_letters + " " + std::to_string(long_symbol_length));
    p.obj(std::string("array define ") + long_digits + " " + std::to_string(long_symbol_length));
    p.obj(std::string("array define ") + list_big + " " + std::to_string(list_length));
    p.obj(std::string("array define ") + list_nan + " " + std::to_string(list_length));
    const int fill = p.obj("t b b");
    // The leading semicolon addresses each message to the array of that name. Codes 65 and 57 are
    // 'A' and '9', so the two symbols become runs of those characters, which unexpected_errors()
    // looks for; change them together.
    const int consts = p.msg(std::string("\\; ") + long_letters + " const 65 \\; " + long_digits +
                             " const 57 \\; " + list_big + " const 1e+38");
    p.connect(fill, 1, consts, 0);
    // NaN cannot be written as a number in a message box, so it is computed by emit() and put in
    // through $1.
    const int nan_const = p.msg(std::string("\\; ") + list_nan + " const \\$1");
    p.connect(fill, 0, emit(p, "nan", nan_const), 0);
    return fill;
}

namespace {

// The messages of the stream, as values for emit().
std::vector<std::pair<std::string, std::string>> stream_messages(
    const std::vector<std::string> &methods, const std::string &restore) {
    // (message box text with $1, value for $1) or ("", value sent as is).
    std::vector<std::pair<std::string, std::string>> m;
    for (const auto &f : hostile_floats()) m.push_back({"", f});
    // Ordinary numbers and small edge cases; 16777217 is 2^24 + 1, the first positive integer that
    // single precision cannot hold.
    for (const char *f : {"0", "1", "-1", "0.5", "2", "3", "4", "9", "10", "11", "64", "4096", "16777217",
                          "1e+10", "-1e+10"})
        m.push_back({"", f});
    // The "@text:" entries reach the object as symbols even when they look like numbers: out of
    // range, denormal, hexadecimal, or cut short as in "1e+".
    for (const std::string &s : std::vector<std::string>{"bang", "symbol foo", "symbol", "@long", "@digits", "@text:1e999",
                          "@text:-1e-999", "@text:nan", "@text:-inf", "@text:0x1p99999",
                          "@text:123456789012345678901234567890.5e-5", "@text:-",
                          "@text:+", "@text:.", "@text:e5", "@text:1e", "@text:1e+", "@text:--1",
                          "@text:1.2.3", "@text:.e5", "@text:nan(123)", "@text:infinity",
                          "@text:0x1.fffffffffffffp1023", "@text:4.9e-324", "@text:1e-320",
                          "@text:1,5", "@text:1 5", "@text:\\", "@selector:\"1e999",
                          "@selector:\"-", "@selector:\"", "@selector:\"0x1p-1080",
                          "@selector:\"" + std::string(300, '7'), "@selector:foo"})
        m.push_back({"", s});
    for (const char *l : {"list", "list 1 2", "list 1 2 3 4 5 6 7 8 9 10", "@list", "@listnan",
                          "list foo 1 2", "foo 1 2", "list 1e+38 -1e+38 1e+38 -1e+38"})
        m.push_back({"", l});
    // Each method gets 17 messages: five fixed ones, one for each of the nine hostile floats, and
    // three more through $1.
    for (const auto &meth : methods) {
        m.push_back({"", meth});
        m.push_back({"", meth + " 1 2 3 4 5 6 7 8 9 foo bar"});
        m.push_back({"", meth + " foo"});
        m.push_back({"", meth + " t"});
        m.push_back({"", meth + " -1e+38 1e+38"});
        for (const auto &f : hostile_floats()) m.push_back({meth + " \\$1", f});
        m.push_back({meth + " \\$1 \\$1", "nan"});
        m.push_back({meth + " \\$1 \\$1", "inf"});
        m.push_back({meth + " \\$1", "@long"});
    }
    // Runs after the hostile calls of all methods, so that a later method's bad arguments cannot
    // undo the restored state. An empty restore adds nothing.
    if (!restore.empty())
        for (const auto &meth : methods) m.push_back({"", meth + " " + restore});
    return m;
}

}  // namespace

// Counts the same list that add_stream() walks, so the two agree. One method and a non-empty
// restore give 66 general messages + 17 + 1 = 84.
int stream_length(const std::vector<std::string> &methods, const std::string &restore) {
    return static_cast<int>(stream_messages(methods, restore).size());
}

// The subpatch plays the whole stream from its outlet for one message at its inlet. Object numbers
// from s are valid only inside s; the returned number belongs to p.
int add_stream(Patch &p, const std::string &name, const std::vector<std::string> &methods,
               const std::string &restore) {
    Patch s;
    const int in = s.obj("inlet");
    const int out = s.obj("outlet");
    Seq seq(s);
    s.connect(in, 0, seq.head(), 0);
    for (const auto &[box, value] : stream_messages(methods, restore)) {
        if (box.empty()) {
            seq.fire(emit(s, value, out));
        } else {
            // The value goes into the message box, which puts it in place of $1 and sends the
            // finished message to the outlet.
            const int b = s.msg(box);
            s.connect(b, 0, out, 0);
            seq.fire(emit(s, value, b));
        }
    }
    return p.subpatch(name, s);
}

// Returns the sources in a fixed order: the last float received, noise scaled to about 1e38, a
// ramp, and a constant NaN.
std::vector<int> add_signal_sources(Patch &p, const std::string &receive) {
    const int r = p.obj("r " + receive);
    // Keeps bangs, symbols and other selectors sent to the same receive name away from [sig~].
    const int only_floats = p.obj("route float");
    const int held = p.obj("sig~");
    p.connect(r, 0, only_floats, 0);
    p.connect(only_floats, 0, held, 0);
    const int noise = p.obj("noise~");
    const int loud = p.obj("*~ 1e+38");
    p.connect(noise, 0, loud, 0);
    const int ph = p.obj("phasor~ 441");
    const int span = p.obj("*~ 30");
    // The phasor runs from 0 to 1, so the ramp goes from -5 up to 25, 441 times a second, and
    // crosses zero on the way.
    const int ramp = p.obj("-~ 5");
    p.connect(ph, 0, span, 0);
    p.connect(span, 0, ramp, 0);
    const int nan_sig = p.obj("sig~");
    const int lb = p.obj("loadbang");
    p.connect(lb, 0, emit(p, "nan", nan_sig), 0);
    return {held, loud, ramp, nan_sig};
}

// An empty result means that each report was expected. Allowed fragments may stand anywhere in a
// line, so a short or general addition to the list would hide other errors.
std::vector<std::string> unexpected_errors(const pdtest::Result &r) {
    static const char *const allowed[] = {
        // Pd refusing a message or a creation
        "bad arguments for message", "no method for", "inlet: expected", "connection failed",
        "couldn't create", "multiply defined", "signal outlet connect to nonsignal inlet",
        // the library's documented reports
        ": no such array", ": no such delwrite~~", "ms is too long", "bad template for",
        ": unknown time unit", "tempo setting needs time unit",
    };
    // "stop" while recording into an array that is gone (renamed by "set" or
    // deleted): tabwrite~~ reports it with bug(), as documented.
    static const char *const documented_bug = "consistency check failed: tabwrite~~_redraw";
    // A report that names one of the long symbols is cut at Pd's line limit
    // before its last words.
    const std::string long_run_letters(200, 'A'), long_run_digits(200, '9');
    std::vector<std::string> out;
    for (const auto &e : r.errors()) {
        // The documented line must match in full. The length test limits the other exception to
        // lines long enough to have been cut, so a short report naming a long symbol still needs
        // an allowed fragment.
        bool ok = e == documented_bug || (e.size() >= 900 && (e.find(long_run_letters) != std::string::npos ||
                                                              e.find(long_run_digits) != std::string::npos));
        for (const char *a : allowed) ok = ok || e.find(a) != std::string::npos;
        if (!ok) out.push_back(e);
    }
    // Consistency failures are searched for separately and skip the allowed list, so an allowed
    // fragment in such a line cannot hide it.
    for (const auto &l : r.grep("consistency check failed"))
        if (l.find(documented_bug) == std::string::npos) out.push_back(l);
    return out;
}

std::map<std::string, int> creation_failures(const pdtest::Result &r) {
    std::map<std::string, int> out;
    // Starts at 1 because the failed box's text is taken from the line before the report.
    for (size_t i = 1; i < r.lines.size(); ++i) {
        if (r.lines[i].find("... couldn't create") == std::string::npos) continue;
        std::string text = r.lines[i - 1];
        const size_t colon = text.find("): ");
        // Removes a log prefix up to "): ", so "verbose(0): foo 1 2" is counted under "foo".
        if (text.compare(0, 8, "verbose(") == 0 && colon != std::string::npos)
            text = text.substr(colon + 3);
        std::istringstream words(text);
        std::string name;
        words >> name;
        out[name] += 1;
    }
    return out;
}

// Keeps the last 150 lines and clips each to 160 characters, since the long symbols would
// otherwise swamp the output. The size test prevents the unsigned subtraction from wrapping on
// short logs.
std::string shown(const pdtest::Result &r) {
    std::string out;
    const size_t from = r.lines.size() > 150 ? r.lines.size() - 150 : 0;
    for (size_t i = from; i < r.lines.size(); ++i)
        out += (r.lines[i].size() > 160 ? r.lines[i].substr(0, 160) + "..." : r.lines[i]) + "\n";
    return out;
}

// The time limit is the same however large ms is; fields not set here keep the defaults of
// RunOptions.
pdtest::RunOptions options(double ms, bool dsp, int sr) {
    pdtest::RunOptions o;
    o.ms = ms;
    o.dsp = dsp;
    o.sr = sr;
    o.timeout_s = 120;
    return o;
}

}  // namespace torture
