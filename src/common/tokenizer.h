// tokenizer.h - ArgList: splits a text into at most 100 tokens without copying it.
//
// A token is a position and a length inside the caller's text, which must stay alive and
// unmoved while the list is used. In cut mode a NUL is written after each token and the
// character it replaced is remembered, so Release restores the text byte for byte. Without
// cut mode the text is untouched and Token(i) runs on to the end of the line.
#pragma once

#include <stdint.h>

enum { ARG_MAX_TOKENS = 100 };

struct ArgList {
    int32_t count = 0;                       // tokens found, 0..100
    bool cutMode = false;                    // tokens are cut off with NULs
    char* start[ARG_MAX_TOKENS] = {};        // where token i begins
    int32_t length[ARG_MAX_TOKENS] = {};     // token i's length
    char follower[ARG_MAX_TOKENS] = {};      // the character that followed token i

    void Tokenize(char* text, bool cut);     // fills the list; null text gives no tokens
    const char* Token(int32_t i) const;      // "" when token i does not exist
    int32_t TokenLength(int32_t i) const;    // 0 when token i does not exist
    bool TokenEquals(int32_t i, const char* name) const;  // whole token, any letter case
    void CutAll();                           // NUL after every token
    void Restore(int32_t i);                 // puts token i's follower back
    void RestoreAll();
    void Release();                          // in cut mode: restores the caller's text
};

int32_t cl_readDigits(const char* text);                     // digits accumulated, '-' skipped
bool cl_readDigitsFit(const char* text, int32_t* out);       // the same; false above INT32_MAX
int32_t cl_readDigitsClamped(const char* text);              // the same, stops at INT32_MAX
const char* cl_formatTrimmed(double value, int32_t decimals); // fixed decimals, zeros trimmed
