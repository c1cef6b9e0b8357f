// The module as a whole: every name of the library's object list
// (core/families.def) creates an object in Pd, and the AVX2 code stays inside
// the kernels chosen at run time.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

#include "core/simd.h"
#include "host_support.h"
#include "pd_fixture.h"

namespace {

// Every name of the library's object list creates an object, and no name
// is listed twice (Pd would keep the first class of a name and replace the
// second silently).
TEST(Loader, EveryClassAndAliasOfTheTableCreates) {
    std::vector<std::string> names;
    for (const auto &c : pdtest::loader_table()) names.insert(names.end(), c.begin(), c.end());
    ASSERT_FALSE(names.empty());
    std::set<std::string> unique(names.begin(), names.end());
    unique.insert("qor_dp");
    EXPECT_EQ(unique.size(), names.size() + 1) << "a name is listed twice";
    pdtest::Patch p;
    p.obj("qor_dp");
    for (const auto &n : names) p.obj(n);
    auto r = pdtest::run(p);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// The runs use the Pd this entry was listed for (the system's, or the second
// host the test command also runs every host test in): the binary reports
// the version ctest expects, given by QOR_PD_VERSION, else the system Pd's
// version found when the tests were configured.
TEST(Loader, RunsInTheExpectedPdVersion) {
    const std::string expected = pdtest::pd_version();
    ASSERT_FALSE(expected.empty()) << "the system Pd's version was not found when configuring";
    FILE *p = popen((pdtest::pd_command() + " -version 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = "";
    if (!std::fgets(line, sizeof line, p)) line[0] = '\0';
    pclose(p);
    EXPECT_EQ(std::string(line).rfind("Pd-" + expected + " ", 0), 0u)
        << pdtest::pd_binary() << " reports: " << line;
}

// A failed creation reads the same in every Pd the tests run in: the
// object's text, then "... couldn't create" as an error.
TEST(Loader, FailedCreationReadsTheSameInEveryHost) {
    pdtest::Patch p;
    p.obj("qor_no_such_class 1 2");
    pdtest::RunOptions o;
    o.expect_failed_creation = true;
    auto r = pdtest::run(p, o);
    const auto text = r.grep("qor_no_such_class");
    ASSERT_EQ(text.size(), 1u) << r.console;
    EXPECT_EQ(text[0], "qor_no_such_class 1 2");
    EXPECT_EQ(r.errors(), std::vector<std::string>{"... couldn't create"}) << r.console;
}

// The library takes, in the Pd of this run, the best vector path that the
// processor offers (as this test process sees it) and the setting
// QOR_DP_SIMD allows, which the entries that repeat the signal tests on
// each path set: Pd's -verbose shows the path. Under the memory checker the
// fixture caps it at SSE2.
TEST(Loader, TakesTheVectorPathTheSettingAllows) {
    pdtest::Patch p;
    p.obj("qor_dp");
    pdtest::RunOptions o;
    o.args = {"-verbose"};
    const auto r = pdtest::run(p, o);
    using namespace qor::simd;
    const char *cap = std::getenv("QOR_DP_SIMD");
    if (pdtest::under_memcheck() && !(cap && *cap)) cap = "sse2";
    const char *setting = cap && *cap ? cap : nullptr;
    std::string expected = name(from_setting(setting, best_available()));
    // An ARM module: NEON (slot 1 of the path table) on arm64, the plain
    // loops on 32-bit ARM, whatever this x86-64 test process has.
    const std::string platform = pdtest::pd_platform();
    if (platform == "linux-arm64")
        expected = from_setting(setting, path::neon) == path::neon ? "neon" : "scalar";
    else if (platform == "linux-armv7")
        expected = "scalar";
    EXPECT_EQ(r.grep("qor_dp: vector path "),
              std::vector<std::string>{"qor_dp: vector path " + expected})
        << r.console;
}

// Whether a mangled function name is an AVX2 or AVX-512 kernel: its nested
// name (_ZN <length><component>...) has a namespace x86_avx2, x86_avx2_fma or
// x86_avx512, or the function's own name ends in _avx2, before its template
// arguments or parameters.
bool in_avx2_namespace(const std::string &mangled) {
    if (mangled.compare(0, 3, "_ZN") != 0) return false;
    size_t at = 3;
    while (at < mangled.size() && std::isdigit(static_cast<unsigned char>(mangled[at]))) {
        size_t len = 0;
        while (at < mangled.size() && std::isdigit(static_cast<unsigned char>(mangled[at])))
            len = len * 10 + static_cast<size_t>(mangled[at++] - '0');
        const std::string part = mangled.substr(at, len);
        if (part == "x86_avx2" || part == "x86_avx2_fma" || part == "x86_avx512") return true;
        if (part.size() > 5 && part.compare(part.size() - 5, 5, "_avx2") == 0) return true;
        at += len;
    }
    return false;
}

// The library must load and run on any x86-64 (on Windows too, where the
// stack is aligned to 16 bytes only): the AVX2 kernels are the only
// functions that hold VEX-encoded (AVX) instructions, so none leaks into the
// code every processor runs (through a build flag, or a target-attributed
// helper inlined into a baseline function), and only the dispatching kernel
// sets, which take them when the processor has AVX2, call them.
TEST(Module, OnlyTheAvx2KernelsHoldAvxInstructions) {
#if defined(__x86_64__)
    const std::string p = pdtest::pd_platform();
    if (p.compare(p.size() - 6, 6, "-amd64") != 0) GTEST_SKIP() << "the module is not for x86-64";
    FILE *dis = popen(("objdump -d --no-show-raw-insn '" + pdtest::module_file() + "'").c_str(), "r");
    ASSERT_NE(dis, nullptr);
    std::string fn, line;
    std::vector<std::string> leaks, callers, aligned;
    int avx2_functions = 0, vex_in_avx2 = 0;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, dis)) {
        line = buf;
        const size_t lt = line.find(" <"), end = line.rfind(">:");
        if (lt != std::string::npos && end != std::string::npos && line.find('\t') == std::string::npos) {
            fn = line.substr(lt + 2, end - lt - 2);
            avx2_functions += in_avx2_namespace(fn);
            continue;
        }
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        const std::string ins = line.substr(tab + 1);
        const bool wide = ins.find("%ymm") != std::string::npos ||
                          ins.find("%zmm") != std::string::npos;
        const bool vex = ins[0] == 'v' || wide;
        // An aligned move of 32 or 64 bytes to or from memory faults unless
        // the address is aligned so, which a spill slot on Windows' stack
        // need not be: the Windows modules hold none.
        if (pdtest::on_windows() && wide && ins.find('(') != std::string::npos &&
            (ins.compare(0, 7, "vmovaps") == 0 || ins.compare(0, 7, "vmovapd") == 0 ||
             ins.compare(0, 7, "vmovdqa") == 0 || ins.compare(0, 6, "vmovnt") == 0) &&
            aligned.size() < 10)
            aligned.push_back(fn + ": " + ins);
        if (in_avx2_namespace(fn)) {
            vex_in_avx2 += vex;
            continue;
        }
        if (vex && leaks.size() < 10) leaks.push_back(fn + ": " + ins);
        // A call or jump from baseline code into an AVX2 kernel.
        const size_t to = ins.find(" <");
        if ((ins.compare(0, 4, "call") == 0 || ins[0] == 'j') && to != std::string::npos) {
            std::string target = ins.substr(to + 2);
            target = target.substr(0, target.find_first_of("+>"));
            if (in_avx2_namespace(target)) callers.push_back(fn);
        }
    }
    ASSERT_EQ(pclose(dis), 0) << "objdump failed";
    // Both modules hold AVX2 and AVX-512 kernels (Pd64's over doubles).
    EXPECT_GE(avx2_functions, 12) << "the AVX2 kernels were not found";
    EXPECT_GT(vex_in_avx2, 0) << "the AVX2 kernels hold no AVX instruction";
    std::string all;
    for (const std::string &l : leaks) all += "\n  " + l;
    EXPECT_TRUE(leaks.empty()) << "AVX instructions outside the AVX2 kernels:" << all;
    all.clear();
    for (const std::string &l : aligned) all += "\n  " + l;
    EXPECT_TRUE(aligned.empty()) << "aligned wide moves to or from memory:" << all;
    // Only the dispatchers, which check the chosen path (run_vv/run_vs, the
    // *_fast functions, or the perform routines they are inlined into), may
    // call an AVX2 kernel.
    for (const std::string &c : callers) {
        const bool dispatch = c.find("6run_vv") != std::string::npos ||
                              c.find("6run_vs") != std::string::npos ||
                              c.find("9sig_binop") != std::string::npos ||
                              c.find("_fast") != std::string::npos ||
                              c.find("_tilde_tilde_perform") != std::string::npos;
        EXPECT_TRUE(dispatch) << "AVX2 kernel called from " << c;
    }
#else
    GTEST_SKIP() << "no AVX2 kernels on this machine";
#endif
}

// The signal operators' kernels of the arm64 module are NEON loops over
// doubles: each of the 12 kernels of the namespace arm_neon (four arithmetic
// operators and two selections, signal by signal and by a constant), as
// compiled on its own or inlined into the perform routine made for it,
// computes on 2-lane doubles (.2d) and, in the float module, widens floats
// to them (fcvtl, fcvtl2); the arithmetic narrows back (fcvtn, fcvtn2).
// Speed cannot be measured under emulation: this shows that the loops the
// dispatch picks are the vector ones, as built (the unit tests compare their
// results with the plain loops under the emulator).
TEST(Module, Arm64OperatorsAreNeonLoops) {
    if (pdtest::pd_platform() != "linux-arm64") GTEST_SKIP() << "the module is not for arm64";
    FILE *dis = popen(("aarch64-linux-gnu-objdump -d -C --no-show-raw-insn '" + pdtest::module_file() +
                       "' 2>&1").c_str(), "r");
    ASSERT_NE(dis, nullptr);
    const std::regex kernel_name("qor::sig::arm_neon::(arith|select)_(vv|vs)<qor::sig::(\\w+)>");
    std::string kernel;  // of the function being read, or empty
    std::set<std::string> kernels, widening, narrowing, lanes2d;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, dis)) {
        const std::string line = buf;
        const size_t lt = line.find(" <"), end = line.rfind(">:");
        if (lt != std::string::npos && end != std::string::npos && line.find('\t') == std::string::npos) {
            std::smatch m;
            const std::string fn = line.substr(lt + 2, end - lt - 2);
            kernel = std::regex_search(fn, m, kernel_name) ? m.str(0) : "";
            if (!kernel.empty()) kernels.insert(kernel);
            continue;
        }
        if (kernel.empty()) continue;
        // "  c0b0:<tab>fcvtl<tab>v0.2d, v1.2s": mnemonic, then operands.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string ins = line.substr(tab + 1);
        if (ins.compare(0, 5, "fcvtl") == 0) widening.insert(kernel);
        if (ins.compare(0, 5, "fcvtn") == 0) narrowing.insert(kernel);
        if (ins[0] == 'f' && ins.find(".2d") != std::string::npos) lanes2d.insert(kernel);
    }
    ASSERT_EQ(pclose(dis), 0) << "aarch64-linux-gnu-objdump failed";
    std::string all;
    for (const auto &k : kernels) all += "\n  " + k;
    EXPECT_EQ(kernels.size(), 12u) << all;
    EXPECT_EQ(lanes2d, kernels) << "a NEON kernel without double lanes";
    if (pdtest::in_pd64()) return;  // Pd64's samples are doubles already
    EXPECT_EQ(widening, kernels) << "a NEON kernel that does not widen floats";
    std::set<std::string> arithmetic;
    for (const auto &k : kernels)
        if (k.find("arith_") != std::string::npos) arithmetic.insert(k);
    EXPECT_EQ(arithmetic.size(), 8u);
    EXPECT_EQ(narrowing, arithmetic) << "an arithmetic NEON kernel that does not narrow";
}

// GCC contracts a*b + c into one fused multiply-add by default on arm64,
// which changes the exact results (the unit test entry
// unit-arm64-fused.* shows it); the library's objects are compiled with
// contraction off and use no fused multiply-add of their own there, so the
// arm64 module holds none (fmadd, fmsub, fnmadd, fnmsub, fmla, fmls).
TEST(Module, Arm64ModuleHoldsNoFusedMultiplyAdd) {
    if (pdtest::pd_platform() != "linux-arm64") GTEST_SKIP() << "the module is not for arm64";
    FILE *dis = popen(("aarch64-linux-gnu-objdump -d --no-show-raw-insn '" + pdtest::module_file() +
                       "' 2>&1").c_str(), "r");
    ASSERT_NE(dis, nullptr);
    std::vector<std::string> fused;
    size_t instructions = 0;
    char buf[8192];
    while (std::fgets(buf, sizeof buf, dis)) {
        const std::string line = buf;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.find(">:") != std::string::npos) continue;
        const std::string ins = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        ++instructions;
        for (const char *f : {"fmadd", "fmsub", "fnmadd", "fnmsub", "fmla", "fmls"})
            if (ins == f && fused.size() < 10) fused.push_back(line);
    }
    ASSERT_EQ(pclose(dis), 0) << "aarch64-linux-gnu-objdump failed";
    EXPECT_GT(instructions, 10000u);
    std::string all;
    for (const auto &l : fused) all += l;
    EXPECT_TRUE(fused.empty()) << "fused multiply-adds in the module:\n" << all;
}

// The 32-bit ARM modules run on ARMv6 too (Raspberry Pi 1 and Zero, whose
// Raspberry Pi OS Pd asks deken for armv6 packages): the linker writes into
// each module the highest architecture, instruction set and floating-point
// unit any of its parts needs, and these say ARMv6, ARM code (no Thumb-2)
// and VFPv2 (no NEON). Debian's own start-up files, built for ARMv7
// Thumb-2, would raise them: the modules are linked without them.
TEST(Module, Armv7ModulesRunOnArmv6) {
    if (pdtest::pd_platform() != "linux-armv7") GTEST_SKIP() << "the module is not for 32-bit ARM";
    for (const auto &m : pdtest::built_modules()) {
        FILE *p = popen(("readelf -A '" + m + "' 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string attributes;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) attributes += buf;
        ASSERT_EQ(pclose(p), 0) << attributes;
        EXPECT_NE(attributes.find("Tag_CPU_arch: v6\n"), std::string::npos) << m << "\n" << attributes;
        EXPECT_NE(attributes.find("Tag_FP_arch: VFPv2\n"), std::string::npos) << m << "\n" << attributes;
        EXPECT_NE(attributes.find("Tag_ARM_ISA_use: Yes"), std::string::npos) << m << "\n" << attributes;
        EXPECT_EQ(attributes.find("Thumb-2"), std::string::npos) << m << "\n" << attributes;
        EXPECT_EQ(attributes.find("NEON"), std::string::npos) << m << "\n" << attributes;
    }
}

}  // namespace
