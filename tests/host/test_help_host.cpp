// Help patches in the real Pd: every help patch opens with DSP on without a
// failed creation, an error or a failed connection, keeps the layout of Pd's
// own help patches, and every name of the loader's table opens a help patch
// of the library through Pd's Help lookup.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::Result;
using pdtest::RunOptions;
using pdtest::slurp;

namespace {

// The loader's table: for each class (in order) its names, class first. The
// library's own class qor_dp is registered by the loader itself.
std::vector<std::vector<std::string>> table_classes() {
    std::vector<std::vector<std::string>> classes{{"qor_dp"}};
    for (const auto &names : pdtest::loader_table())
        if (!names.empty()) classes.push_back(names);
    return classes;
}

// The help patches the library ships: the hand-written ones of help/ and the
// generated overview, each as its name without "-help.pd".
std::vector<std::string> help_names() {
    std::vector<std::string> names{"qor_dp"};
    if (DIR *d = opendir(QOR_SOURCE_DIR "/help")) {
        while (dirent *e = readdir(d)) {
            const std::string f = e->d_name;
            const std::string suffix = "-help.pd";
            if (f.size() > suffix.size() &&
                f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(f.substr(0, f.size() - suffix.size()));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string help_file(const std::string &name) {
    return pdtest::module_dir() + "/" + name + "-help.pd";
}

// Lines that make a help patch fail: a box that did not create, an error, a
// connection to a missing inlet or outlet.
std::vector<std::string> failures(const Result &r) {
    std::vector<std::string> out;
    for (const auto &l : r.lines)
        if (l.find("couldn't create") != std::string::npos || l.rfind("error: ", 0) == 0 ||
            l.find("connection failed") != std::string::npos)
            out.push_back(l);
    return out;
}

class HelpPatch : public testing::TestWithParam<std::string> {};

TEST_P(HelpPatch, OpensWithDspOnAndNoError) {
    const std::string file = help_file(GetParam());
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file << " is not beside the module";
    RunOptions o;
    o.dsp = true;
    o.ms = 100;
    const Result r = pdtest::run_files(
        {file}, "-path " + pdtest::module_dir() + " -lib qor_dp", o);
    EXPECT_TRUE(r.has("qor_dp (R-")) << r.console;
    EXPECT_EQ(failures(r), std::vector<std::string>{}) << r.console;
}

// The parts every help patch has, as in Pd's own help patches.
TEST_P(HelpPatch, HasTheLayoutOfPdHelpPatches) {
    const std::string text = slurp(help_file(GetParam()));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("#X declare -lib qor_dp;"), std::string::npos) << "loads the library";
    EXPECT_NE(text.find("updated for qor_dp " QOR_VERSION ";"), std::string::npos);
    EXPECT_NE(text.find("see also"), std::string::npos);
    if (GetParam() != "qor_dp") {
        EXPECT_NE(text.find(" pd reference;"), std::string::npos) << "a [pd reference] subpatch";
        for (const char *section : {"INLETS:", "OUTLETS:", "ARGUMENTS:"})
            EXPECT_NE(text.find(section), std::string::npos) << section;
    }
}

std::string test_name(const testing::TestParamInfo<std::string> &info) {
    std::string out;
    for (char c : info.param) {
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        else if (c == '~') out += "tilde";
        else out += '_';
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Help, HelpPatch, testing::ValuesIn(help_names()), test_name);

using pdtest::Probed;
using pdtest::real;

// Asks Pd, through the test-only [qor_helpprobe], which help patch each box
// would open, with the library loaded from beside the built module.
std::map<std::string, Probed> probe(const std::vector<std::string> &boxes, Result *result) {
    return pdtest::probe_help(boxes, "-path " + pdtest::module_dir() + " -lib qor_dp", result);
}

// Every name of the loader's table, classes and aliases, creates an object
// whose Help opens a help patch of the library beside the module. Signal
// operators choose another class when given a constant operand, so each
// class is also created with the arguments "1 0"; such a box counts only
// when it creates (for classes that take no such arguments it does not).
TEST(HelpCoverage, EveryNameOfTheTableFindsItsHelpBesideTheModule) {
    std::vector<std::string> boxes;
    std::set<std::string> plain;
    for (const auto &names : table_classes()) {
        for (const auto &n : names) {
            boxes.push_back(n);
            plain.insert(n);
        }
        boxes.push_back(names[0] + " 1 0");
    }
    Result r;
    const auto probed = probe(boxes, &r);
    const std::string dir = real(pdtest::module_dir());
    std::set<std::string> reached;
    for (const auto &b : boxes) {
        auto it = probed.find(b);
        ASSERT_NE(it, probed.end()) << "no probe line for [" << b << "]\n" << r.console;
        const Probed &p = it->second;
        if (p.klass == "text") {
            EXPECT_EQ(plain.count(b), 0u) << "[" << b << "] did not create\n" << r.console;
            continue;
        }
        EXPECT_NE(p.found, "-") << "[" << b << "] (class " << p.klass << ", help name "
                                << p.helpname << ") has no help patch";
        EXPECT_EQ(real(p.helpdir), dir) << "[" << b << "] looks for help elsewhere";
        EXPECT_EQ(real(p.found), dir + "/" + p.helpname + "-help.pd") << "[" << b << "]";
        reached.insert(p.helpname);
    }
    // No help patch is left that no class opens.
    for (const auto &h : help_names())
        EXPECT_EQ(reached.count(h), 1u) << h << "-help.pd is opened by no class";
}

// The probe itself tells a missing help patch: a vanilla class has its help
// elsewhere, and a class without a help patch is reported as such.
TEST(HelpCoverage, ProbeTellsWhereVanillaHelpIsAndWhenThereIsNone) {
    Result r;
    const auto probed = probe({"osc~", "qor_helpprobe"}, &r);
    ASSERT_EQ(probed.count("osc~"), 1u) << r.console;
    EXPECT_EQ(probed.at("osc~").klass, "osc~");
    EXPECT_NE(real(probed.at("osc~").helpdir), real(pdtest::module_dir()));
    ASSERT_EQ(probed.count("qor_helpprobe"), 1u) << r.console;
    EXPECT_EQ(probed.at("qor_helpprobe").found, "-");
}

// The overview's [open the demo( box opens the demo from the overview's own
// folder: clicked by the canvas messages a mouse click sends (the canvas
// mapped first, as a GUI would map it), the demo opens and counts.
TEST(Overview, OpensTheDemo) {
    Patch p;
    const std::string help = " \\; pd-qor_dp-help.pd ";
    const int click = p.msg(help + "vis 1" + help + "map 1" + help + "mouse 705 615 1 0" + help +
                            "mouseup 705 615 1");
    p.connect(p.loadbang(), 0, click, 0);
    pdtest::RunOptions o;
    o.args = {"-open", QOR_BINARY_DIR "/qor_dp-help.pd"};
    const auto r = pdtest::run(p, o);
    EXPECT_TRUE(r.has("dp_count: symbol 16777219")) << r.console;
}

}  // namespace
