// Writes a fixed set of inputs for a fuzz target: the same files, byte for
// byte, on every run and every machine, so that the test command's fuzz
// entries replay the committed corpus plus these inputs and nothing else.
//
//   make_inputs <corpus folder> <output folder> <count> <seed>
//
// Each input is a file of the corpus (taken in the order of their names),
// or nothing, changed by one to eight edits: a byte set to a random value or
// to one that selects an edge value of the readers in fuzz_support.h, a
// byte inserted or removed, a stretch copied from another corpus file, the
// end cut off. The random numbers come from splitmix64, seeded with <seed>.
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct splitmix64 {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
};

using bytes = std::vector<uint8_t>;

std::vector<bytes> read_corpus(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<bytes> files;
    for (const auto &n : names) {
        std::ifstream in(dir + "/" + n, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void edit(bytes &b, const std::vector<bytes> &corpus, splitmix64 &rng) {
    // Tag bytes below 96 pick an edge value (NaN, infinities, zeros, ...).
    static const uint8_t special[] = {0x00, 0x01, 0x02, 0x03, 0x05, 0x09, 0x0B, 0x12, 0x14,
                                      0x7F, 0x80, 0xFF, 0x5F, 0x60, 0x9F, 0xA0};
    switch (rng.below(6)) {
    case 0:
        if (!b.empty()) b[rng.below(b.size())] = static_cast<uint8_t>(rng.next());
        break;
    case 1:
        if (!b.empty()) b[rng.below(b.size())] = special[rng.below(sizeof special)];
        break;
    case 2:
        b.insert(b.begin() + static_cast<long>(rng.below(b.size() + 1)),
                 static_cast<uint8_t>(rng.next()));
        break;
    case 3:
        if (!b.empty()) b.erase(b.begin() + static_cast<long>(rng.below(b.size())));
        break;
    case 4: {
        if (corpus.empty()) break;
        const bytes &o = corpus[rng.below(corpus.size())];
        if (o.empty()) break;
        const size_t from = rng.below(o.size());
        const size_t len = 1 + rng.below(std::min<size_t>(o.size() - from, 64));
        const size_t at = rng.below(b.size() + 1);
        b.insert(b.begin() + static_cast<long>(at), o.begin() + static_cast<long>(from),
                 o.begin() + static_cast<long>(from + len));
        break;
    }
    default:
        if (!b.empty()) b.resize(rng.below(b.size()));
        break;
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_inputs <corpus> <output> <count> <seed>\n");
        return 2;
    }
    const std::vector<bytes> corpus = read_corpus(argv[1]);
    const std::string out = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    splitmix64 rng{std::strtoull(argv[4], nullptr, 10)};
    for (long i = 0; i < count; ++i) {
        bytes b;
        const size_t pick = rng.below(corpus.size() + 1);
        if (pick < corpus.size()) b = corpus[pick];
        const size_t edits = 1 + rng.below(8);
        for (size_t e = 0; e < edits; ++e) edit(b, corpus, rng);
        if (b.size() > 4096) b.resize(4096);
        char name[32];
        std::snprintf(name, sizeof name, "/gen-%06ld", i);
        std::ofstream f(out + name, std::ios::binary);
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
        if (!f) {
            std::fprintf(stderr, "make_inputs: cannot write %s%s\n", out.c_str(), name);
            return 1;
        }
    }
    return 0;
}
