// tokenizer.cpp - the argument tokenizer, the digit reader and the trimmed number formatter.
//
// Whitespace is space, tab, CR and LF. A token that begins with a double quote runs to the
// next double quote (or the end) and may be empty; any other token runs to the next
// whitespace, a quote inside it being an ordinary character.
#include "common/tokenizer.h"

#include <stdio.h>
#include <string.h>

#include "common/decimal.h"
#include "common/text.h"

static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void ArgList::Tokenize(char* text, bool cut) {
    *this = ArgList();
    cutMode = cut;
    if (!text) return;
    char* p = text;
    while (true) {
        while (*p && isSpace(*p)) ++p;
        if (!*p) return;
        char* begin;
        char* end;
        if (*p == '"') {
            begin = p + 1;
            end = begin;
            while (*end && *end != '"') ++end;
        } else {
            begin = p;
            end = p;
            while (*end && !isSpace(*end)) ++end;
        }
        if (count >= ARG_MAX_TOKENS) return;
        start[count] = begin;
        length[count] = (int32_t)(end - begin);
        follower[count] = *end;
        ++count;
        char f = *end;
        if (cut) *end = 0;
        p = f ? end + 1 : end;
    }
}

const char* ArgList::Token(int32_t i) const {
    if (i < 0 || i >= ARG_MAX_TOKENS || i >= count || !start[i]) return "";
    return start[i];
}

int32_t ArgList::TokenLength(int32_t i) const {
    if (i < 0 || i >= ARG_MAX_TOKENS || i >= count) return 0;
    return length[i];
}

bool ArgList::TokenEquals(int32_t i, const char* name) const {
    if (!name || i < 0 || i >= count) return false;
    if ((size_t)length[i] != strlen(name)) return false;
    for (int32_t k = 0; k < length[i]; ++k) {
        char a = start[i][k], b = name[k];
        if (a >= 'A' && a <= 'Z') a = (char)(a + 32);
        if (b >= 'A' && b <= 'Z') b = (char)(b + 32);
        if (a != b) return false;
    }
    return true;
}

void ArgList::CutAll() {
    for (int32_t i = 0; i < count; ++i) start[i][length[i]] = 0;
}

void ArgList::Restore(int32_t i) {
    if (i >= 0 && i < count && start[i]) start[i][length[i]] = follower[i];
}

void ArgList::RestoreAll() {
    for (int32_t i = count - 1; i >= 0; --i) Restore(i);
}

void ArgList::Release() {
    if (cutMode && count > 0) RestoreAll();
}

int32_t cl_readDigits(const char* text) {
    uint32_t v = 0;   // unsigned: wraps instead of overflowing on very long digit runs
    for (const char* c = text; c && *c; ++c) {
        if (*c >= '0' && *c <= '9') v = v * 10u + (uint32_t)(*c - '0');
        else if (*c != '-') break;
    }
    return (int32_t)v;
}

bool cl_readDigitsFit(const char* text, int32_t* out) {
    int64_t v = 0;
    for (const char* c = text; c && *c; ++c) {
        if (*c >= '0' && *c <= '9') {
            v = v * 10 + (*c - '0');
            if (v > INT32_MAX) return false;   // stops before the sum can grow further
        } else if (*c != '-') {
            break;
        }
    }
    *out = (int32_t)v;
    return true;
}

int32_t cl_readDigitsClamped(const char* text) {
    int32_t v;
    return cl_readDigitsFit(text, &v) ? v : INT32_MAX;
}

const char* cl_formatTrimmed(double value, int32_t decimals) {
    static char text[512];
    size_t n = cl_formatDecimal(text, sizeof text, value, decimals);
    // Zeros are trimmed behind a decimal point only: "100" with no decimals stays "100".
    if (n == 0 || !strchr(text, '.')) return text;
    size_t i = n - 1;
    while (i > 0 && text[i] == '0') --i;
    if (text[i] == '.') text[i] = 0;
    else text[i + 1] = 0;
    return text;
}
