// Text renderings of floats and dp values for ftohex, dptohex and dptosym.
// Each writes into a caller's buffer of format_buffer_size characters with
// bounded formatting; the longest text produced is far shorter.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qor {

constexpr size_t format_buffer_size = 100;
using format_buffer = char[format_buffer_size];

// "#" and the 8 upper-case hex digits of the float's IEEE 754 encoding.
inline void format_float_hex(float f, format_buffer &out) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    std::snprintf(out, sizeof out, "#%08X", static_cast<unsigned>(u));
}

// "#" and the 16 upper-case hex digits of the double's encoding, upper word
// first.
inline void format_double_hex(double d, format_buffer &out) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    std::snprintf(out, sizeof out, "#%08X%08X", static_cast<unsigned>(u >> 32),
                  static_cast<unsigned>(u & 0xFFFFFFFFu));
}

// The host float's encoding: Pd64's floats are doubles, whose 16 digits
// ftohex shows there.
inline void format_float_hex(double f, format_buffer &out) { format_double_hex(f, out); }

// A double-quote character followed by d with 18 significant digits. The
// quoted text is dptosym's selector; the text after the quote (out + 1) is
// its plain symbol. A NaN is "nan" or "-nan" by its sign on every platform,
// as glibc writes it (mingw-w64's C library writes "nan" for both).
inline void format_double_quoted(double d, format_buffer &out) {
    if (std::isnan(d)) {
        std::snprintf(out, sizeof out, "%s", std::signbit(d) ? "\"-nan" : "\"nan");
        return;
    }
    std::snprintf(out, sizeof out, "\"%.18g", d);
}

}  // namespace qor
