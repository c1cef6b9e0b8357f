// The help patches beside the module fit a 1366x768 laptop screen: with Pd's
// menu and title bar that leaves 1280x680 of canvas, so every help window and
// every subpatch window opens at most that large and where the whole window
// is on the screen, every box, comment and number box lies inside its window
// and over no other box or rule, and no connection runs through a box other
// than the two it connects, nor over the rest of those two (it leaves its
// outlet on the bottom edge of one and enters its inlet on the top edge of
// the other). Box sizes are Pd's own: the patches are opened in
// Pd and [qor_layoutprobe] reports each box's rectangle as Pd computes it for
// drawing (the width from the text at the patch's font, 7 px a character at
// size 12, a comment wrapped at 60 characters or at its ", f N" width, the
// height from its lines) and the connections; the checks below work on that
// report. Pd's GUI draws with a font no larger than these metrics, so a patch
// that passes here shows all of its content in the real GUI.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "host_support.h"
#include "pd_fixture.h"

using pdtest::Result;
using pdtest::RunOptions;

namespace {

constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 680;
constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
// Above each canvas: the window manager's title bar and Pd's menu bar.
constexpr int kBars = 60;

struct Box {
    int x1, y1, x2, y2, nin, nout;
    std::string klass, text;
    // For a comment: the words Pd holds as numbers, by place, as Pd shows them.
    std::vector<std::pair<int, std::string>> numbers;
    // For a comment: its words as the patch file writes them.
    std::vector<std::string> written;
};

struct Canvas {
    std::string path;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<Box> boxes;
    struct Connect {
        int source, outlet, sink, inlet;
    };
    std::vector<Connect> connects;
};

// The probe's report, canvas by canvas.
std::vector<Canvas> parse(const Result &r) {
    std::vector<Canvas> out;
    const std::string prefix = "qor_layout: ";
    for (const auto &l : r.lines) {
        if (l.rfind(prefix, 0) != 0) continue;
        std::istringstream in(l.substr(prefix.size()));
        std::string kind;
        in >> kind;
        if (kind == "canvas") {
            Canvas c;
            in >> c.path >> c.x >> c.y >> c.width >> c.height;
            out.push_back(c);
        } else if (out.empty()) {
            continue;
        } else if (kind == "box") {
            Box b;
            in >> b.x1 >> b.y1 >> b.x2 >> b.y2 >> b.nin >> b.nout >> b.klass;
            std::getline(in, b.text);
            if (!b.text.empty() && b.text[0] == ' ') b.text.erase(0, 1);
            out.back().boxes.push_back(b);
        } else if (kind == "number" && !out.back().boxes.empty()) {
            int place = 0;
            std::string shown;
            in >> place >> shown;
            out.back().boxes.back().numbers.push_back({place, shown});
        } else if (kind == "connect") {
            Canvas::Connect k;
            in >> k.source >> k.outlet >> k.sink >> k.inlet;
            out.back().connects.push_back(k);
        }
    }
    return out;
}

// The words of every comment of a patch file, canvas by canvas under the
// same names as the probe reports them (the patch, then "/<subpatch>" for
// each level), box by box in the canvas's order: a comment's words are the
// file's tokens after its position, without the ", f <width>" that follows
// them. Pd's records end at an unescaped semicolon and a newline.
std::map<std::string, std::vector<std::vector<std::string>>> file_words(const std::string &path) {
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    const std::string text = pdtest::slurp(path);
    std::vector<std::string> records;
    std::string cur;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == ';' && (i == 0 || text[i - 1] != '\\') &&
            (i + 1 == text.size() || text[i + 1] == '\n')) {
            records.push_back(cur);
            cur.clear();
            i++;
        } else {
            cur += text[i];
        }
    }
    struct Level {
        std::string path;
        bool graph = false;
    };
    std::vector<Level> stack;
    const std::string base = path.substr(path.rfind('/') + 1);
    static const std::regex item("^#X (obj|msg|text|floatatom|symbolatom|listbox) -?\\d+ -?\\d+ ?([\\s\\S]*)$");
    static const std::regex width(",\\s*f\\s+\\d+\\s*$");
    for (std::string r : records) {
        while (!r.empty() && (r[0] == '\n' || r[0] == ' ')) r.erase(0, 1);
        std::smatch m;
        if (r.rfind("#N canvas ", 0) == 0) {
            std::istringstream f(r.substr(10));
            std::string x, y, w, h, name;
            f >> x >> y >> w >> h >> name;
            stack.push_back({stack.empty() ? base : stack.back().path + "/" + name});
            out[stack.back().path];
        } else if (r.rfind("#X coords ", 0) == 0 && !stack.empty()) {
            std::istringstream f(r.substr(10));
            std::vector<std::string> v;
            for (std::string t; f >> t;) v.push_back(t);
            stack.back().graph = v.size() >= 7 && v[6] != "0";
        } else if (r.rfind("#X restore ", 0) == 0 && stack.size() > 1) {
            const Level done = stack.back();
            stack.pop_back();
            if (done.graph) out.erase(done.path);
            out[stack.back().path].push_back({});
        } else if (std::regex_match(r, m, item) && !stack.empty()) {
            std::vector<std::string> words;
            if (m[1] == "text") {
                std::istringstream f(std::regex_replace(m[2].str(), width, ""));
                for (std::string t; f >> t;) words.push_back(t);
            }
            out[stack.back().path].push_back(words);
        }
    }
    return out;
}

// Where Pd draws a connection: from the middle of the outlet's 7-pixel-wide
// nib on the source's bottom edge to the middle of the inlet's nib on the
// sink's top edge, the nibs spread evenly over the box's width.
int nib_x(const Box &b, int n, int count) {
    const int spread = count > 1 ? count - 1 : 1;
    return b.x1 + ((b.x2 - b.x1 - 7) * n) / spread + 3;
}

// Whether the segment from (ax, ay) to (bx, by) passes through the inside of
// the rectangle (touching its edge does not count): the segment is clipped
// to the rectangle shrunk by half a pixel (Liang-Barsky).
bool crosses(double ax, double ay, double bx, double by, const Box &r) {
    const double x1 = r.x1 + 0.5, y1 = r.y1 + 0.5, x2 = r.x2 - 0.5, y2 = r.y2 - 0.5;
    if (x2 <= x1 || y2 <= y1) return false;
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - x1, x2 - ax, ay - y1, y2 - ay};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
        }
    }
    return t0 < t1;
}

std::string describe(const Box &b) {
    std::ostringstream s;
    s << "[" << b.text.substr(0, 40) << (b.text.size() > 40 ? "..." : "") << "] at " << b.x1
      << " " << b.y1 << " to " << b.x2 << " " << b.y2;
    return s.str();
}

// Everything in a canvas that does not fit the screen or that a connection
// runs through, one line each.
std::vector<std::string> problems(const Canvas &c) {
    std::vector<std::string> out;
    if (c.width > kMaxWidth || c.height > kMaxHeight) {
        std::ostringstream s;
        s << c.path << ": window " << c.width << "x" << c.height << " exceeds " << kMaxWidth
          << "x" << kMaxHeight;
        out.push_back(s.str());
    }
    if (c.x < 0 || c.y < 0 || c.x + c.width > kScreenWidth ||
        c.y + kBars + c.height > kScreenHeight) {
        std::ostringstream s;
        s << c.path << ": window at " << c.x << " " << c.y << " of " << c.width << "x"
          << c.height << " reaches past a " << kScreenWidth << "x" << kScreenHeight
          << " screen";
        out.push_back(s.str());
    }
    for (const auto &b : c.boxes)
        if (b.x1 < 0 || b.y1 < 0 || b.x2 > c.width || b.y2 > c.height)
            out.push_back(c.path + ": " + describe(b) + " lies outside the window");
    // A comment shows its numbers as written: Pd reads a word such as "1."
    // (a sentence's last number), "000" or "16777216" as a float and shows
    // it as 1, 0 or 1.67772e+07.
    for (const auto &b : c.boxes)
        for (const auto &n : b.numbers)
            if (n.first < static_cast<int>(b.written.size()) && b.written[n.first] != n.second)
                out.push_back(c.path + ": " + describe(b) + " shows " + n.second +
                              " where the patch writes " + b.written[n.first]);
    const int n = static_cast<int>(c.boxes.size());
    // Boxes do not lie over each other, nor over the rules drawn with [cnv].
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            const Box &a = c.boxes[i], &b = c.boxes[j];
            if (a.klass == "cnv" && b.klass == "cnv") continue;
            if (a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2)
                out.push_back(c.path + ": " + describe(a) + " and " + describe(b) + " overlap");
        }
    for (const auto &k : c.connects) {
        if (k.source < 0 || k.source >= n || k.sink < 0 || k.sink >= n) {
            out.push_back(c.path + ": a connection to a box that is not there");
            continue;
        }
        const Box &a = c.boxes[k.source];
        const Box &b = c.boxes[k.sink];
        const int ax = nib_x(a, k.outlet, a.nout), ay = a.y2;
        const int bx = nib_x(b, k.inlet, b.nin), by = b.y1;
        // It leaves its outlet on the source's bottom edge and enters its
        // inlet on the sink's top edge; the inside of any box, its own two
        // included (a wire going up out of its source or into its sink from
        // below), it does not cross.
        for (int i = 0; i < n; i++) {
            if (!crosses(ax, ay, bx, by, c.boxes[i])) continue;
            const bool own = i == k.source || i == k.sink;
            out.push_back(c.path + ": the connection from " + describe(a) + " to " +
                          describe(b) + (own ? " runs over its own box " : " runs through ") +
                          describe(c.boxes[i]));
        }
    }
    return out;
}

// Opens the patches in one Pd and returns the probe's report.
std::vector<Canvas> layout(const std::vector<std::string> &files, Result *r,
                           const std::string &probe_dir) {
    const std::string probe = probe_dir + "/layout-probe.pd";
    std::ofstream(probe) << "#N canvas 0 0 300 200 12;\n#X obj 10 10 loadbang;\n"
                            "#X obj 10 40 qor_layoutprobe;\n#X connect 0 0 1 0;\n";
    std::vector<std::string> all = files;
    all.push_back(probe);
    *r = pdtest::run_files(all,
                           "-path " + pdtest::module_dir() + " -lib qor_dp -path " +
                               pdtest::probe_dir() + " -lib qor_layoutprobe",
                           RunOptions{});
    auto canvases = parse(*r);
    std::map<std::string, std::vector<std::vector<std::string>>> words;
    for (const auto &f : files)
        for (auto &w : file_words(f)) words[w.first] = w.second;
    for (auto &c : canvases) {
        const auto &w = words[c.path];
        if (w.size() != c.boxes.size()) continue;  // the count test below tells
        for (size_t i = 0; i < w.size(); i++) c.boxes[i].written = w[i];
    }
    return canvases;
}

std::string temp_dir() {
    char dir[] = "/tmp/qor_layout_XXXXXX";
    return mkdtemp(dir) ? std::string(dir) : std::string("/tmp");
}

std::vector<std::string> installed_help() {
    std::vector<std::string> files;
    if (DIR *d = opendir(pdtest::module_dir().c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string f = e->d_name;
            const std::string suffix = "-help.pd";
            if (f.size() > suffix.size() &&
                f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(pdtest::module_dir() + "/" + f);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The number of windows a patch file has: the patch and each subpatch that
// does not show on its parent as a graph.
int windows_in_file(const std::string &path) {
    const std::string text = pdtest::slurp(path);
    int canvases = 0, graphs = 0;
    for (size_t at = text.find("#N canvas "); at != std::string::npos;
         at = text.find("#N canvas ", at + 1))
        canvases++;
    // A graph on its parent closes with "#X coords ... <isgraph>" where
    // isgraph is 1 (or 2 with its name hidden); arrays in help are drawn so.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#X coords ", 0) != 0) continue;
        std::istringstream f(line.substr(10));
        std::vector<std::string> w;
        std::string s;
        while (f >> s) w.push_back(s);
        if (w.size() >= 7 && w[6] != "0" && w[6] != "0;") graphs++;
    }
    return canvases - graphs;
}

// The checks find what they should: a window larger than the screen, a box
// past the window's edge, a comment that wraps past the bottom, and a
// connection through a third box, two boxes over each other, a comment over
// a rule, numbers of a comment that Pd shows otherwise and a feedback
// connection that runs up over its own two boxes, in a patch made for the
// purpose; boxes that touch or lie beside a connection are not reported.
TEST(HelpLayout, ChecksFindOversizedWindowsBoxesOutsideAndConnectionsThroughBoxes) {
    const std::string dir = temp_dir();
    const std::string bad = dir + "/layoutbad-help.pd";
    std::ofstream(bad)
        << "#N canvas 0 0 400 300 12;\n"
           "#X obj 20 20 f;\n"                 // 0: source
           "#X obj 20 200 f;\n"                // 1: sink, straight below
           "#X obj 14 100 t b b b b;\n"        // 2: the line passes through it
           "#X obj 380 20 metro 1000;\n"       // 3: past the right edge
           "#X text 20 280 a comment of more than sixty characters wraps onto a second"
           " line and so ends below the window;\n"  // 4: wraps past the bottom
           "#X obj 100 100 f;\n"               // 5: beside the line, not on it
           "#X obj 320 40 f;\n"                // 6: a slanting line from here
           "#X obj 300 160 f;\n"               // 7: to here passes by every box
           "#N canvas 0 0 1300 400 big 0;\n"   // a subpatch wider than the screen
           "#N canvas 100 300 500 450 low 0;\n"  // one that opens too low
           "#X obj 10 10 f;\n"
           "#X restore 200 60 pd low;\n"
           "#X obj 10 10 f;\n"
           "#X restore 200 20 pd big;\n"       // 8
           "#X msg 110 120 over;\n"            // 9: over [f] at 100 100
           "#X obj 10 290 cnv 1 380 1 empty empty empty 8 12 0 13 #000000 #000000 0;\n"  // 10
           "#X text 20 240 it ends at 1. or 000 or 16777216 but 0.25 stays;\n"  // 11
           "#X obj 200 150 f;\n"              // 12: fed back from below,
           "#X obj 230 180 + 1;\n"            // 13: its wire going up over both
           "#X connect 0 0 1 0;\n"
           "#X connect 6 0 7 0;\n"
           "#X connect 13 0 12 1;\n";
    Result r;
    const auto canvases = layout({bad}, &r, dir);
    std::system(("rm -rf " + dir).c_str());
    ASSERT_EQ(canvases.size(), 3u) << r.console;
    const auto main = problems(canvases[0]);
    const auto sub = problems(canvases[1]);
    const auto low = problems(canvases[2]);
    auto has = [](const std::vector<std::string> &v, const std::string &text) {
        return std::any_of(v.begin(), v.end(), [&](const std::string &s) {
            return s.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has(main, "runs through [t b b b b]")) << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "[metro 1000] at 380 20")) << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "[a comment of more")) << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "[f] at 100 100 to 125 121 and [over]")) << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "and [cnv 1 380 1")) << "the comment over the rule";
    EXPECT_TRUE(has(main, "shows 1 where the patch writes 1.")) << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "shows 0 where the patch writes 000")) << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "shows 1.67772e+07 where the patch writes 16777216"))
        << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "to 225 171 runs over its own box [+ 1] at 230 180"))
        << testing::PrintToString(main);
    EXPECT_TRUE(has(main, "to 225 171 runs over its own box [f] at 200 150"))
        << testing::PrintToString(main);
    EXPECT_EQ(main.size(), 10u) << testing::PrintToString(main);
    ASSERT_EQ(sub.size(), 1u) << testing::PrintToString(sub);
    EXPECT_NE(sub[0].find("window 1300x400 exceeds"), std::string::npos) << sub[0];
    ASSERT_EQ(low.size(), 1u) << testing::PrintToString(low);
    EXPECT_NE(low[0].find("window at 100 300 of 500x450 reaches past"), std::string::npos)
        << low[0];
}

TEST(HelpLayout, EveryHelpWindowFitsALaptopScreenWithNoConnectionThroughABox) {
    const auto files = installed_help();
    ASSERT_GT(files.size(), 1u);
    Result r;
    const std::string dir = temp_dir();
    const auto canvases = layout(files, &r, dir);
    std::system(("rm -rf " + dir).c_str());
    // Every window of every installed help patch was reported.
    int expected = 0;
    for (const auto &f : files) expected += windows_in_file(f);
    ASSERT_EQ(static_cast<int>(canvases.size()), expected) << r.console;
    std::vector<std::string> all;
    int widest = 0, tallest = 0;
    for (const auto &c : canvases) {
        EXPECT_FALSE(c.boxes.empty()) << c.path;
        for (const auto &b : c.boxes) {
            if (b.klass == "text") {
                EXPECT_FALSE(b.written.empty()) << c.path << ": no words read for " << describe(b);
            }
        }
        const auto p = problems(c);
        all.insert(all.end(), p.begin(), p.end());
        widest = std::max(widest, c.width);
        tallest = std::max(tallest, c.height);
    }
    std::string report;
    for (const auto &p : all) report += p + "\n";
    EXPECT_EQ(all.size(), 0u) << report;
    std::printf("help windows: %zu, the widest %d px, the tallest %d px\n", canvases.size(),
                widest, tallest);
}

}  // namespace
