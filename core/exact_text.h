// Numbers as text that keeps every bit: the shortest decimal that reads back
// to the same host float, the text Pd itself reads as a number, and the
// reading of such text. Pure and host-free: the saving of creation arguments
// (core/exact_save.cpp), the reading of arguments (core/qor_dp.h) and the
// unit tests use it.
//
// Pd writes a float of a saved patch with 6 significant digits; a symbol is
// written as its text, and a text that Pd's parser takes for a number comes
// back as that number (read with atof, then rounded to the host's float).
// So a float written as the symbol of its exact text survives a save. The
// text for the values no decimal spells:
//   +inf, -inf   "1e999", "-1e999": Pd reads them as numbers, which
//                overflow to the infinities;
//   NaN          "nan" and "-nan" for the quiet NaN of either sign with no
//                payload, otherwise "nan:" and the float's bit pattern in hex
//                (8 digits in Pd, 16 in Pd64); Pd reads these as symbols,
//                and read_number_text() reads them back as that NaN.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace qor {

// Whether Pd's parser (binbuf_text) takes this whole text for a number:
// an optional minus, digits with an optional point and fraction (or a point
// and digits), then an optional exponent "e" or "E", optional sign, digits.
// A plus sign in front, "inf", "nan" and hexadecimal are symbols to Pd.
inline bool pd_number_text(const char *s) {
    int state = 0;  // the states of binbuf_text's scanner
    for (const char *p = s; *p; ++p) {
        const char c = *p;
        const bool digit = c >= '0' && c <= '9', dot = c == '.', minus = c == '-',
                   sign = minus || c == '+', expon = c == 'e' || c == 'E';
        switch (state) {
            case 0: state = minus ? 1 : digit ? 2 : dot ? 3 : -1; break;
            case 1: state = digit ? 2 : dot ? 3 : -1; break;
            case 2: state = dot ? 4 : expon ? 6 : digit ? 2 : -1; break;
            case 3: state = digit ? 5 : -1; break;
            case 4: state = digit ? 5 : expon ? 6 : -1; break;
            case 5: state = expon ? 6 : digit ? 5 : -1; break;
            case 6: state = sign ? 7 : digit ? 8 : -1; break;
            case 7: state = digit ? 8 : -1; break;
            case 8: state = digit ? 8 : -1; break;
        }
        if (state < 0) return false;
    }
    return state == 2 || state == 4 || state == 5 || state == 8;
}

// The unsigned integer as wide as T, for bit patterns.
template <class T>
using float_bits_t = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;

template <class T>
inline float_bits_t<T> float_bits(T v) {
    float_bits_t<T> b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

template <class T>
inline T float_from_bits(float_bits_t<T> b) {
    T v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The quiet NaN of each sign without payload, as the text "nan" and "-nan"
// stands for.
template <class T>
inline float_bits_t<T> quiet_nan_bits(bool negative) {
    constexpr int width = 8 * static_cast<int>(sizeof(T));
    constexpr int mantissa = sizeof(T) == 8 ? 52 : 23;
    const float_bits_t<T> exponent_and_quiet =
        (~float_bits_t<T>(0) >> 1) & ~((float_bits_t<T>(1) << (mantissa - 1)) - 1);
    return negative ? exponent_and_quiet | (float_bits_t<T>(1) << (width - 1))
                    : exponent_and_quiet;
}

// The longest text exact_text() writes: a sign, 17 digits, a point and an
// exponent, or "nan:" with 16 hex digits.
constexpr size_t exact_text_size = 32;

// Text as Pd reads it into a T: atof, then rounded to T (as binbuf_text does),
// and also the NaN spellings above. False, leaving *out alone, for any other
// text.
template <class T>
inline bool read_number_text(const char *s, T *out) {
    if (pd_number_text(s)) {
        *out = static_cast<T>(std::strtod(s, nullptr));
        return true;
    }
    const bool negative = s[0] == '-';
    const char *n = s + (negative ? 1 : 0);
    if (std::strcmp(n, "nan") == 0) {
        *out = float_from_bits<T>(quiet_nan_bits<T>(negative));
        return true;
    }
    if (!negative && std::strncmp(s, "nan:", 4) == 0) {
        constexpr size_t digits = 2 * sizeof(T);
        if (std::strlen(s + 4) != digits) return false;
        float_bits_t<T> b = 0;
        for (const char *p = s + 4; *p; ++p) {
            const char c = *p;
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (v < 0) return false;
            b = static_cast<float_bits_t<T>>((b << 4) | static_cast<unsigned>(v));
        }
        const T value = float_from_bits<T>(b);
        if (value == value) return false;  // only NaNs are spelled this way
        *out = value;
        return true;
    }
    return false;
}

// Writes into buf (exact_text_size bytes) the shortest text that
// read_number_text() reads back to v bit for bit: for a finite v the
// shortest "%.Ng" (N up to 9 for a 32-bit float, 17 for a double) that Pd
// reads as v, -0 as "-0"; the infinities and NaN as said above. Where the
// process flushes subnormal floats to zero (Pd does), a subnormal has no
// such text and gets its longest one, which Pd reads as 0 as it would read
// any text of it.
template <class T>
inline void exact_text(T v, char *buf) {
    static_assert(std::is_floating_point<T>::value, "a host float");
    if (v != v) {
        const float_bits_t<T> b = float_bits(v);
        if (b == quiet_nan_bits<T>(false)) std::snprintf(buf, exact_text_size, "nan");
        else if (b == quiet_nan_bits<T>(true)) std::snprintf(buf, exact_text_size, "-nan");
        else if (sizeof(T) == 8)
            std::snprintf(buf, exact_text_size, "nan:%016" PRIx64, static_cast<uint64_t>(b));
        else std::snprintf(buf, exact_text_size, "nan:%08" PRIx32, static_cast<uint32_t>(b));
        return;
    }
    if (v - v != 0) {  // an infinity
        std::snprintf(buf, exact_text_size, v > 0 ? "1e999" : "-1e999");
        return;
    }
    constexpr int longest = sizeof(T) == 8 ? 17 : 9;
    for (int digits = 1; digits <= longest; ++digits) {
        std::snprintf(buf, exact_text_size, "%.*g", digits, static_cast<double>(v));
        T back;
        if (read_number_text(buf, &back) && float_bits(back) == float_bits(v)) return;
    }
}

}  // namespace qor
