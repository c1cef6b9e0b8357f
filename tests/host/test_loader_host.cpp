// Every name of the loader's family table creates an object in Pd, and the
// table holds the library's 32 classes and 18 aliases.
#include <fstream>
#include <regex>
#include <sstream>

#include "pd_fixture.h"

namespace {

std::vector<std::string> table_names(int *classes) {
    std::ifstream in(QOR_SOURCE_DIR "/core/families.def");
    std::vector<std::string> names;
    *classes = 0;
    const std::regex quoted("\"([^\"]*)\"");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("QOR_FAMILY(", 0) != 0) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) {
            std::istringstream words((*it)[1].str());
            ++*classes;
            for (std::string w; words >> w;) names.push_back(w);
        }
    }
    return names;
}

TEST(Loader, EveryClassAndAliasOfTheTableCreates) {
    int classes = 0;
    const auto names = table_names(&classes);
    EXPECT_EQ(classes + 1, 32);  // with qor_dp itself
    EXPECT_EQ(names.size() + 1, 50u);
    pdtest::Patch p;
    p.obj("qor_dp");
    for (const auto &n : names) p.obj(n);
    auto r = pdtest::run(p);
    EXPECT_FALSE(r.has("couldn't create")) << r.console;
    EXPECT_TRUE(r.errors().empty()) << r.console;
}

}  // namespace
