// Helpers several host tests share: reading a file whole, the loader's
// family table as the tests read it, and recording a pair of message
// outlets with the order in which their floats arrive.
#pragma once

#include <fstream>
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

// The loader's family table, core/families.def: each quoted name list of a
// QOR_FAMILY line, in order, as its words (class name first, then its
// aliases). An empty list stays as an empty entry; the library's own class
// qor_dp, which the loader registers itself, is not in the table.
inline std::vector<std::vector<std::string>> loader_table() {
    std::vector<std::vector<std::string>> classes;
    std::istringstream in(slurp(QOR_SOURCE_DIR "/core/families.def"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("QOR_FAMILY(", 0) != 0) continue;
        for (size_t q = line.find('"'); q != std::string::npos;) {
            const size_t end = line.find('"', q + 1);
            if (end == std::string::npos) break;
            std::istringstream words(line.substr(q + 1, end - q - 1));
            std::vector<std::string> names;
            for (std::string w; words >> w;) names.push_back(w);
            classes.push_back(names);
            q = line.find('"', end + 1);
        }
    }
    return classes;
}

// Records outlets 0 and 1 of object o with message recorders "f" and "r".
inline void record_pair(Patch &p, int o) {
    const int rf = p.recorder("f"), rr = p.recorder("r");
    p.connect(o, 0, rf, 0);
    p.connect(o, 1, rr, 0);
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

}  // namespace pdtest
