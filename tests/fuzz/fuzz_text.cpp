// Text parsing and formatting of the message objects (control/parse.h,
// control/format.h): symbol and selector text to a double, the hex and
// quoted renderings, and the bounded list text.
//
// Checked: the parsers read only inside the text they are given (an exactly
// sized heap copy), accept exactly the qualifying texts and leave the result
// alone otherwise; "#" + 8 and "#" + 16 upper-case hex digits encode the
// bits; the quoted rendering parses back, as selector and as plain symbol,
// to the same double bits for every finite double and -inf (+inf renders as
// "inf", which does not qualify; NaN parses back as a NaN); the list text
// never exceeds 999 characters and always holds the whole renderings of the
// leading pieces, 83 floats always fitting. The exact text of saved
// arguments (core/exact_text.h): every float and double is written in fewer
// than exact_text_size characters as text that reads back to the same bits
// (NaN payloads included), a number to Pd's parser unless it is a NaN; any
// text reads as Pd's atof rounded to the float where it is a number to Pd,
// and otherwise only as a NaN or not at all, leaving the result alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/format.h"
#include "control/parse.h"
#include "core/exact_text.h"
#include "fuzz_support.h"

namespace {

// A C string on the heap with exactly its length + 1 bytes.
struct heap_text {
    explicit heap_text(const char *s, size_t n) : p(static_cast<char *>(std::malloc(n + 1))) {
        std::memcpy(p, s, n);
        p[n] = '\0';
    }
    ~heap_text() { std::free(p); }
    heap_text(const heap_text &) = delete;
    heap_text &operator=(const heap_text &) = delete;
    char *p;
};

bool begins_number(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// strtod on an independent copy: the value the parsers must give.
double reference_strtod(const char *t) {
    const std::string copy(t);
    return std::strtod(copy.c_str(), nullptr);
}

bool same_value(double a, double b) {
    return fuzz::same_bits(a, b) || (std::isnan(a) && std::isnan(b));
}

template <class T>
void check_exact(T v) {
    char buf[qor::exact_text_size];
    std::memset(buf, 'x', sizeof buf);
    qor::exact_text(v, buf);
    const size_t len = strnlen(buf, sizeof buf);
    FUZZ_CHECK(len < sizeof buf);
    const heap_text t(buf, len);
    T back = 0;
    FUZZ_CHECK(qor::read_number_text(t.p, &back));
    FUZZ_CHECK(std::memcmp(&back, &v, sizeof v) == 0);
    FUZZ_CHECK(qor::pd_number_text(t.p) == (v == v));
}

void check_number_text(const char *t) {
    const float sentinel = -12345.678f;
    float f = sentinel;
    const bool ok = qor::read_number_text(t, &f);
    if (qor::pd_number_text(t))
        FUZZ_CHECK(ok && fuzz::float_bits(f) == fuzz::float_bits(static_cast<float>(reference_strtod(t))));
    else if (ok)
        FUZZ_CHECK(std::isnan(f));
    else
        FUZZ_CHECK(fuzz::float_bits(f) == fuzz::float_bits(sentinel));
}

void check_parsers(const char *t) {
    check_number_text(t);
    const double sentinel = -12345.678;
    double sym = sentinel;
    const bool sym_ok = qor::parse_symbol_text(t, &sym);
    const bool sym_expected = begins_number(t[0]) || (t[0] == '"' && begins_number(t[1]));
    FUZZ_CHECK(sym_ok == sym_expected);
    if (sym_ok)
        FUZZ_CHECK(same_value(sym, reference_strtod(t[0] == '"' ? t + 1 : t)));
    else
        FUZZ_CHECK(fuzz::same_bits(sym, sentinel));

    double sel = sentinel;
    const bool sel_ok = qor::parse_selector_text(t, &sel);
    FUZZ_CHECK(sel_ok == (t[0] == '"' && begins_number(t[1])));
    if (sel_ok) {
        FUZZ_CHECK(same_value(sel, reference_strtod(t + 1)));
        FUZZ_CHECK(sym_ok && same_value(sel, sym));
    } else {
        FUZZ_CHECK(fuzz::same_bits(sel, sentinel));
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case and anything else are wrong
}

uint64_t decode_hex(const char *s, size_t digits) {
    uint64_t u = 0;
    for (size_t k = 0; k < digits; ++k) {
        const int v = hex_digit(s[k]);
        FUZZ_CHECK(v >= 0);
        u = (u << 4) | static_cast<uint64_t>(v);
    }
    return u;
}

void check_formats(double d) {
    const float f = static_cast<float>(d);
    check_exact(f);
    check_exact(d);
    {
        qor::format_buffer out;
        std::memset(out, 'x', sizeof out);
        qor::format_float_hex(f, out);
        FUZZ_CHECK(std::strlen(out) == 9 && out[0] == '#');
        FUZZ_CHECK(decode_hex(out + 1, 8) == fuzz::float_bits(f));
    }
    {
        qor::format_buffer out;
        std::memset(out, 'x', sizeof out);
        qor::format_double_hex(d, out);
        FUZZ_CHECK(std::strlen(out) == 17 && out[0] == '#');
        FUZZ_CHECK(decode_hex(out + 1, 16) == fuzz::double_bits(d));
    }
    {
        qor::format_buffer out;
        std::memset(out, 'x', sizeof out);
        qor::format_double_quoted(d, out);
        const size_t len = std::strlen(out);
        FUZZ_CHECK(len < qor::format_buffer_size && len >= 2 && out[0] == '"');
        // Both forms parse from exactly sized copies.
        const heap_text quoted(out, len), plain(out + 1, len - 1);
        check_parsers(quoted.p);
        check_parsers(plain.p);
        double sel = 0, sym = 0;
        const bool sel_ok = qor::parse_selector_text(quoted.p, &sel);
        const bool sym_ok = qor::parse_symbol_text(plain.p, &sym);
        if (std::isnan(d)) {
            // "nan" does not qualify; "-nan" parses as a NaN.
            if (sym_ok) FUZZ_CHECK(std::isnan(sym) && sel_ok && std::isnan(sel));
        } else if (d == std::numeric_limits<double>::infinity()) {
            FUZZ_CHECK(!sel_ok && !sym_ok);  // "inf" begins with a letter
        } else {
            FUZZ_CHECK(sel_ok && fuzz::same_bits(sel, d));
            FUZZ_CHECK(sym_ok && fuzz::same_bits(sym, d));
        }
    }
}

// The longest "%g" rendering of a float, which the 83-float promise rests on.
constexpr size_t longest_piece = 12;

void check_list(fuzz::input &in) {
    // On the heap so that a write past the text is reported.
    auto *list = new qor::list_text;
    std::string expected;
    bool dropped = false;
    int count = 0;
    const int pieces = static_cast<int>(in.range(0, 400));
    for (int k = 0; k < pieces; ++k) {
        const float f = in.real_float();
        char piece[128];
        const int n = std::snprintf(piece, sizeof piece, "%g", static_cast<double>(f));
        FUZZ_CHECK(n > 0 && static_cast<size_t>(n) <= longest_piece);
        list->append(f);
        ++count;
        if (!dropped && expected.size() + static_cast<size_t>(n) <= qor::list_text_size - 1)
            expected += piece;
        else
            dropped = true;
        FUZZ_CHECK(list->full() == dropped);
        FUZZ_CHECK(list->length() == expected.size());
        FUZZ_CHECK(list->length() <= qor::list_text_size - 1);
        FUZZ_CHECK(std::strlen(list->text()) == list->length());
        FUZZ_CHECK(expected == list->text());
        if (count <= 83) FUZZ_CHECK(!list->full());
    }
    FUZZ_CHECK(same_value(list->value(), reference_strtod(expected.c_str())));
    delete list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        // The rest is the text (up to its first NUL, as a symbol's name).
        const char *t = reinterpret_cast<const char *>(data);
        const size_t n = strnlen(t, size);
        const heap_text text(t, n);
        check_parsers(text.p);
    } else if (mode == 1) {
        fuzz::input in(data, size);
        while (!in.empty()) check_formats(in.real());
    } else {
        fuzz::input in(data, size);
        check_list(in);
    }
    return 0;
}
