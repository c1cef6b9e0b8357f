// The library's folder as users get it: installed with cmake --install, and
// unpacked from the deken package. Either folder, alone on Pd's path, loads
// the library and creates every name of the loader's table.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::Patch;
using pdtest::Result;
using pdtest::slurp;

namespace {

std::string make_temp_dir() {
    char tmpl[] = "/tmp/qor_pkg_XXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}

void remove_dir(const std::string &dir) {
    if (!std::getenv("QOR_KEEP")) std::system(("rm -rf '" + dir + "'").c_str());
}

std::set<std::string> entries(const std::string &dir) {
    std::set<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

// Every name of the loader's table, class names followed by their aliases;
// the library's own class qor_dp first.
std::vector<std::string> table_names() {
    std::vector<std::string> names{"qor_dp"};
    for (const auto &c : pdtest::loader_table()) names.insert(names.end(), c.begin(), c.end());
    return names;
}

// The file name of a built module, without its folder.
std::string base_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

using pdtest::built_modules;

// The build whose folder and packages are tested: the configured one, or
// the cross build of the platform under test (QOR_MODULE_DIR, which is that
// build's folder).
std::string build_dir() {
    const char *d = std::getenv("QOR_MODULE_DIR");
    return d && *d ? d : QOR_BINARY_DIR;
}

// The folder of its deken packages, and the name of the binary one there
// (one per build: qor_dp[v<version>](<tags>).dek).
std::string package_dir() { return build_dir() + "/package"; }
std::string binary_dek() {
    const char *d = std::getenv("QOR_MODULE_DIR");
    if (!(d && *d)) return QOR_DEK;
    for (const auto &e : entries(package_dir()))
        if (e.size() > 4 && e.compare(e.size() - 4, 4, ".dek") == 0 &&
            e.find("(Sources)") == std::string::npos)
            return package_dir() + "/" + e;
    return package_dir() + "/(no binary package)";
}

// What the binary package's name says after the version: one tag per
// module, system-architecture-float size, "(Linux-amd64-32)(Linux-amd64-64)"
// ("Windows-amd64", "Linux-arm64", "Linux-armv7" on those platforms); the
// 32-bit ARM package, whose modules run on ARMv6 too, adds
// "(Linux-armv6-32)(Linux-armv6-64)".
std::string dek_tags() {
    const auto modules = built_modules();
    std::string platform = pdtest::pd_platform();
    platform[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(platform[0])));
    std::string tags = "(" + platform + "-32)";
    if (modules.size() > 1) tags += "(" + platform + "-64)";
    if (modules.size() > 2) tags += "(Linux-armv6-32)(Linux-armv6-64)";
    return tags;
}

// What the library's folder holds: the modules, every help patch the build
// made, the meta patch, the demo and the licence, readme and changelog.
std::set<std::string> expected_folder() {
    std::set<std::string> files{"qor_dp-help.pd", "qor_dp-meta.pd", "qor_dp-demo.pd", "LICENSE",
                                "README.md", "CHANGELOG.md"};
    for (const auto &m : built_modules()) files.insert(base_name(m));
    if (DIR *d = opendir(QOR_SOURCE_DIR "/help")) {
        while (dirent *e = readdir(d)) {
            const std::string f = e->d_name;
            if (f.size() > 8 && f.compare(f.size() - 8, 8, "-help.pd") == 0) files.insert(f);
        }
        closedir(d);
    }
    return files;
}

// Checks the folder's contents against the build and starts Pd with only
// `extra` (the folder's parent) on its path to create every name, and asks
// it which help patch each name opens.
void check_folder(const std::string &extra) {
    const std::string dir = extra + "/qor_dp";
    EXPECT_EQ(entries(extra), std::set<std::string>{"qor_dp"}) << extra;
    EXPECT_EQ(entries(dir), expected_folder()) << dir;
    for (const auto &m : built_modules())
        EXPECT_TRUE(slurp(dir + "/" + base_name(m)) == slurp(m))
            << base_name(m) << " differs from the built one";
    for (const auto &f : expected_folder()) {
        if (f.size() > 3 && f.compare(f.size() - 3, 3, ".pd") == 0) {
            EXPECT_EQ(slurp(dir + "/" + f), slurp(build_dir() + "/" + f)) << f;
        }
    }
    EXPECT_NE(slurp(dir + "/qor_dp-meta.pd").find("VERSION " QOR_VERSION ";"), std::string::npos);

    const std::string work = make_temp_dir();
    ASSERT_FALSE(work.empty());
    Patch p;
    const auto names = table_names();
    for (const auto &n : names) p.obj(n);
    std::ofstream(work + "/names.pd") << p.text();
    const Result r = pdtest::run_files({work + "/names.pd"},
                                       "-nostdpath -path '" + extra + "' -lib qor_dp");
    remove_dir(work);
    EXPECT_TRUE(r.has("qor_dp (R-" QOR_VERSION ") library loaded!")) << r.console;
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
    EXPECT_GT(names.size(), 1u);

    // Help on every name opens a help patch of the folder.
    Result pr;
    const auto probed =
        pdtest::probe_help(names, "-nostdpath -path '" + extra + "' -lib qor_dp", &pr);
    for (const auto &n : names) {
        const auto it = probed.find(n);
        ASSERT_NE(it, probed.end()) << "no probe line for [" << n << "]\n" << pr.console;
        EXPECT_EQ(pdtest::real(it->second.helpdir), pdtest::real(dir)) << n;
        EXPECT_EQ(pdtest::real(it->second.found),
                  pdtest::real(dir + "/" + it->second.helpname + "-help.pd"))
            << "[" << n << "] (help name " << it->second.helpname << ")";
    }
}

TEST(Package, InstallLaysOutTheLibraryFolder) {
    const std::string root = make_temp_dir();
    ASSERT_FALSE(root.empty());
    const std::string cmd = "DESTDIR='" + root + "' '" QOR_CMAKE "' --install '" + build_dir() +
                            "' > '" + root + "/install.log' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(root + "/install.log");
    const std::string extra = root + QOR_INSTALL_DIR;
    // Only the library's folder is installed, under the Pd extra directory.
    std::set<std::string> e = entries(root);
    e.erase("install.log");
    EXPECT_EQ(e.size(), 1u);
    check_folder(extra);
    remove_dir(root);
}

TEST(Package, DekUnpacksToTheLibraryFolderAndCreatesEveryName) {
    struct stat st;
    const std::string dek = binary_dek();
    ASSERT_EQ(stat(dek.c_str(), &st), 0) << dek << " was not built";
    // qor_dp[v1.19](Linux-amd64-32)(Linux-amd64-64).dek on this machine
    // (Windows-amd64, Linux-arm64, Linux-armv7 in the cross builds): version,
    // then system, architecture and Pd's float size of each module it carries.
    const std::string tail = "/qor_dp[v" QOR_VERSION "]" + dek_tags() + ".dek";
    ASSERT_GT(dek.size(), tail.size()) << dek;
    EXPECT_EQ(dek.substr(dek.size() - tail.size()), tail) << dek;

    // The checksum file holds the SHA-256 digest of the package.
    FILE *sum = popen(("sha256sum '" + dek + "'").c_str(), "r");
    ASSERT_NE(sum, nullptr);
    char digest[65] = {0};
    ASSERT_EQ(fscanf(sum, "%64s", digest), 1);
    pclose(sum);
    EXPECT_EQ(slurp(dek + ".sha256"), std::string(digest) + "\n");

    // The objects list: every name of the table, in order, with a description.
    std::istringstream list(slurp(dek + ".txt"));
    std::vector<std::string> listed;
    for (std::string line; std::getline(list, line);) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_GT(line.size(), tab + 1) << "no description: " << line;
        listed.push_back(line.substr(0, tab));
    }
    EXPECT_EQ(listed, table_names());

    const std::string extra = make_temp_dir();
    ASSERT_FALSE(extra.empty());
    const std::string cmd = "cd '" + extra + "' && '" QOR_CMAKE "' -E tar xf '" + dek +
                            "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    check_folder(extra);
    remove_dir(extra);
}

// On Windows, the package unzipped into the user's %AppData%\Pd, which
// Windows Pd searches first by itself (the README's way to install it
// there): Pd started with no -path loads the library from there and
// creates every name. The folder is the wine prefix's own and is removed.
// (Listed for the Windows hosts only.)
TEST(WindowsInstall, DekInAppDataLoadsWithoutAPath) {
    if (!pdtest::on_windows()) GTEST_SKIP() << "for Windows Pd";
    const std::string work = make_temp_dir();
    ASSERT_FALSE(work.empty());
    // %AppData% as wine names it, then as a path here (the commands write to
    // files: a wine server they start must not hold a pipe of this test).
    ASSERT_EQ(std::system((pdtest::pd_launcher() + " cmd /c echo %AppData% > '" + work +
                           "/appdata.txt' 2>/dev/null </dev/null").c_str()),
              0);
    std::string appdata = slurp(work + "/appdata.txt");
    while (!appdata.empty() && (appdata.back() == '\n' || appdata.back() == '\r'))
        appdata.pop_back();
    ASSERT_FALSE(appdata.empty());
    ASSERT_EQ(std::system(("winepath -u '" + appdata + "' > '" + work +
                           "/unix.txt' 2>/dev/null </dev/null").c_str()),
              0);
    std::string roaming = slurp(work + "/unix.txt");
    while (!roaming.empty() && roaming.back() == '\n') roaming.pop_back();
    const std::string pd_dir = roaming + "/Pd";
    struct stat st;
    ASSERT_NE(stat((pd_dir + "/qor_dp").c_str(), &st), 0) << pd_dir << "/qor_dp is there already";
    ASSERT_EQ(std::system(("mkdir -p '" + pd_dir + "' && cd '" + pd_dir + "' && '" QOR_CMAKE
                           "' -E tar xf '" + binary_dek() + "' > /dev/null 2>&1").c_str()),
              0);
    Patch p;
    const auto names = table_names();
    for (const auto &n : names) p.obj(n);
    std::ofstream(work + "/names.pd") << p.text();
    const Result r = pdtest::run_files({work + "/names.pd"}, "-lib qor_dp");
    std::system(("rm -rf '" + pd_dir + "/qor_dp'").c_str());
    remove_dir(work);
    EXPECT_TRUE(r.has("qor_dp (R-" QOR_VERSION ") library loaded!")) << r.console;
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

// The source package beside it, which deken's upload asks for: the source
// tree under qor_dp/, with its digest.
TEST(Package, SourcesDekHoldsTheSourceTree) {
    const char *d = std::getenv("QOR_MODULE_DIR");
    const std::string dek = d && *d ? package_dir() + "/qor_dp[v" QOR_VERSION "](Sources).dek"
                                    : std::string(QOR_SOURCES_DEK);
    EXPECT_NE(dek.find("/qor_dp[v" QOR_VERSION "](Sources).dek"), std::string::npos) << dek;
    FILE *sum = popen(("sha256sum '" + dek + "'").c_str(), "r");
    ASSERT_NE(sum, nullptr);
    char digest[65] = {0};
    ASSERT_EQ(fscanf(sum, "%64s", digest), 1);
    pclose(sum);
    EXPECT_EQ(slurp(dek + ".sha256"), std::string(digest) + "\n");

    const std::string work = make_temp_dir();
    ASSERT_FALSE(work.empty());
    const std::string cmd = "cd '" + work + "' && '" QOR_CMAKE "' -E tar xf '" + dek +
                            "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(entries(work), std::set<std::string>{"qor_dp"});
    for (const char *f : {"CMakeLists.txt", "LICENSE", "README.md", "core/qor_dp.cpp",
                          "core/families.def", "signal/binop.h", "cmake/deken.cmake"})
        EXPECT_EQ(slurp(work + "/qor_dp/" + f), slurp(std::string(QOR_SOURCE_DIR) + "/" + f)) << f;
    EXPECT_EQ(entries(work + "/qor_dp").count("build"), 0u);
    remove_dir(work);
}

}  // namespace
