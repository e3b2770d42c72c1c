// text.cpp - bounded copies, formatting and ASCII case-insensitive comparisons.
#include "common/text.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

static char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

// The test i + 1 < cap reserves the last byte for the NUL: with cap 4, "abcdef" becomes "abc" and
// 3 is returned. A null src gives an empty text.
size_t cl_copyTextN(char* dst, size_t cap, const char* src, size_t n) {
    if (!dst || cap == 0) return 0;
    size_t i = 0;
    if (src)
        for (; i + 1 < cap && i < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return i;
}

size_t cl_copyText(char* dst, size_t cap, const char* src) {
    // (size_t)-1 is the largest size_t, so only cap and the NUL of src end the copy.
    return cl_copyTextN(dst, cap, src, (size_t)-1);
}

size_t cl_appendText(char* dst, size_t cap, const char* src) {
    if (!dst || cap == 0) return 0;
    // Stopping at cap - 1 keeps cap - len at least 1, so a full dst still gets its NUL.
    size_t len = strnlen(dst, cap - 1);
    return len + cl_copyText(dst + len, cap - len, src);
}

size_t cl_formatTextV(char* dst, size_t cap, const char* fmt, va_list ap) {
    if (!dst || cap == 0) return 0;
    int n = vsnprintf(dst, cap, fmt ? fmt : "", ap);
    if (n < 0) { dst[0] = 0; return 0; }
    // vsnprintf returns the length the whole text needed; a 20-character result with cap 8 is
    // reported as 7, what dst really holds.
    return (size_t)n < cap ? (size_t)n : cap - 1;
}

size_t cl_formatText(char* dst, size_t cap, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    size_t n = cl_formatTextV(dst, cap, fmt, ap);
    va_end(ap);
    return n;
}

bool cl_equalsNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    // At least one text has ended here, so they match only if both have.
    return *a == *b;
}

bool cl_startsWithNoCase(const char* text, const char* prefix) {
    if (!text || !prefix) return false;
    for (; *prefix; ++text, ++prefix)
        if (!*text || lowerAscii(*text) != lowerAscii(*prefix)) return false;
    return true;
}

bool cl_endsWithNoCase(const char* text, const char* suffix) {
    if (!text || !suffix) return false;
    size_t n = strlen(text), k = strlen(suffix);
    // Testing n >= k first keeps text + n - k from pointing before text.
    return n >= k && cl_equalsNoCase(text + n - k, suffix);
}

bool cl_containsNoCase(const char* text, const char* needle) {
    if (!text || !needle) return false;
    for (; *text; ++text)
        if (cl_startsWithNoCase(text, needle)) return true;
    // An empty text contains only an empty needle.
    return !*needle;
}

void cl_toUpper(char* text) {
    for (; text && *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = (char)(*text - 32);
}

char* cl_trimInPlace(char* text, const char* chars) {
    if (!text) return text;
    size_t start = strspn(text, chars);
    size_t len = strlen(text + start);
    // The ranges may overlap, hence memmove; len + 1 carries the NUL along.
    memmove(text, text + start, len + 1);
    while (len > 0 && strchr(chars, text[len - 1])) text[--len] = 0;
    return text;
}

int32_t cl_readSignedDecimal(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '\v' ||
           *text == '\f')
        ++text;
    bool neg = false;
    if (*text == '+' || *text == '-') neg = (*text++ == '-');
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Holding v at 2147483648 stops long digit runs from overflowing, yet leaves "-2147483648"
        // able to reach INT_MIN; a positive value drops to INT_MAX below.
        if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return (int32_t)v;
}

size_t cl_argumentText(char* out, size_t cap, const uint8_t* p, int32_t n) {
    if (!p || n < 0) n = 0;
    // The bytes need not end in a NUL, so the scan stops after n.
    size_t len = n > 0 ? strnlen((const char*)p, (size_t)n) : 0;
    return cl_copyTextN(out, cap, (const char*)p, len);
}
