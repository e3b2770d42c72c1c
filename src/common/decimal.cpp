// decimal.cpp - decimal numbers with '.' as the separator in every locale.
//
// The C library's strtod and printf follow LC_NUMERIC, which a game may set to a locale that
// writes "0,5". Reading copies the number's own characters, with its point turned into the
// locale's separator, and hands only that to strtod; writing turns the locale's separator
// back into a point. Both keep the C library's exact rounding.
#include "common/decimal.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { NUMBER_MAX = 400 };   // longest number text read; longer digit runs are cut

static const char* localePoint() {
    const struct lconv* lc = localeconv();
    return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point : ".";
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

double cl_readDecimal(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    const char* sign = p;
    if (*p == '+' || *p == '-') ++p;
    bool digitFirst = isDigit(*p);
    bool pointFirst = *p == '.' && isDigit(p[1]);
    if (!digitFirst && !pointFirst) return 0.0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return *sign == '-' ? -0.0 : 0.0;

    // The number's extent: digits, one point, digits, then an exponent with at least a digit.
    const char* point = localePoint();
    size_t pointLen = strlen(point);
    char number[NUMBER_MAX + 16];
    size_t n = 0;
    auto put = [&](char c) { if (n < NUMBER_MAX) number[n++] = c; };
    if (*sign == '-' || *sign == '+') put(*sign);
    while (isDigit(*p)) put(*p++);
    if (*p == '.') {
        ++p;
        if (n + pointLen < NUMBER_MAX) {
            memcpy(number + n, point, pointLen);
            n += pointLen;
        }
        while (isDigit(*p)) put(*p++);
    }
    if ((*p == 'e' || *p == 'E') &&
        (isDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && isDigit(p[2])))) {
        put(*p++);
        if (*p == '+' || *p == '-') put(*p++);
        while (isDigit(*p)) put(*p++);
    }
    number[n] = 0;
    return strtod(number, nullptr);
}

size_t cl_formatDecimal(char* out, size_t cap, double value, int decimals) {
    if (!out || cap == 0) return 0;
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    char text[NUMBER_MAX + 64];
    int written = snprintf(text, sizeof text, "%.*f", decimals, value);
    if (written < 0) written = 0;
    text[sizeof text - 1] = 0;
    const char* point = localePoint();
    char* at = strcmp(point, ".") != 0 ? strstr(text, point) : nullptr;
    if (at) {
        size_t pointLen = strlen(point);
        at[0] = '.';
        memmove(at + 1, at + pointLen, strlen(at + pointLen) + 1);
    }
    size_t len = strlen(text);
    if (len >= cap) len = cap - 1;
    memcpy(out, text, len);
    out[len] = 0;
    return len;
}
