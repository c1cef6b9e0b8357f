// Reading text into a double for symtodp. Symbols and selectors are parsed
// in place with strtod (no copy, so any length is safe); a list is first
// rendered piece by piece into a bounded text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qor {

// Digits, the signs and the full stop may begin a number.
inline bool may_begin_number(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The longest prefix of t that strtod reads as a number; 0.0 when there is
// none (said here, since not every C library's strtod returns +0 then: with
// mingw-w64's, "-abc" reads as -0).
inline double parse_number(const char *t) {
    char *end = nullptr;
    const double d = std::strtod(t, &end);
    return end == t ? 0.0 : d;
}

// A symbol qualifies when it begins with a number character, or with a
// double-quote character followed by one. Returns false (and leaves *out
// alone) for text that does not qualify.
inline bool parse_symbol_text(const char *t, double *out) {
    if (may_begin_number(t[0])) {
        *out = parse_number(t);
        return true;
    }
    if (t[0] == '"' && may_begin_number(t[1])) {
        *out = parse_number(t + 1);
        return true;
    }
    return false;
}

// A selector qualifies only in the quoted form.
inline bool parse_selector_text(const char *t, double *out) {
    if (t[0] == '"' && may_begin_number(t[1])) {
        *out = parse_number(t + 1);
        return true;
    }
    return false;
}

// The text of a list: each float rendered with "%g" and appended without a
// separator. The text holds at most list_text_size - 1 characters; a piece
// that no longer fits is dropped with every piece after it, so the text is
// always the whole renderings of the leading pieces (83 floats always fit,
// in Pd and in Pd64: "%g" gives at most 13 characters for either).
constexpr size_t list_text_size = 1000;
constexpr size_t list_piece_size = 100;

class list_text {
public:
    list_text() { text_[0] = '\0'; }

    // f is the host's float, widened (exactly) to double: 32-bit in Pd,
    // 64-bit in Pd64.
    void append(double f) {
        if (full_) return;
        char piece[list_piece_size];
        const int n = std::snprintf(piece, sizeof piece, "%g", f);
        if (n < 0 || static_cast<size_t>(n) >= sizeof piece ||
            len_ + static_cast<size_t>(n) >= list_text_size) {
            full_ = true;
            return;
        }
        std::memcpy(text_ + len_, piece, static_cast<size_t>(n) + 1);
        len_ += static_cast<size_t>(n);
    }

    const char *text() const { return text_; }
    size_t length() const { return len_; }
    bool full() const { return full_; }
    double value() const { return parse_number(text_); }

private:
    char text_[list_text_size];
    size_t len_ = 0;
    bool full_ = false;
};

}  // namespace qor
