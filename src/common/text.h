// text.h - bounded text operations used everywhere a fixed-size field is filled.
//
// Every copy into a field takes the field's capacity (bytes, NUL included) and always
// terminates; nothing here writes past cap bytes.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

size_t cl_copyText(char* dst, size_t cap, const char* src);            // returns length copied
size_t cl_copyTextN(char* dst, size_t cap, const char* src, size_t n);  // at most n chars of src
size_t cl_appendText(char* dst, size_t cap, const char* src);          // returns new length
size_t cl_formatText(char* dst, size_t cap, const char* fmt, ...)      // vsnprintf, clamped length
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
size_t cl_formatTextV(char* dst, size_t cap, const char* fmt, va_list ap);
bool   cl_equalsNoCase(const char* a, const char* b);                  // whole texts, ASCII case
bool   cl_startsWithNoCase(const char* text, const char* prefix);
bool   cl_endsWithNoCase(const char* text, const char* suffix);
bool   cl_containsNoCase(const char* text, const char* needle);
void   cl_toUpper(char* text);
char*  cl_trimInPlace(char* text, const char* chars);                  // moves text to the start
int32_t cl_readSignedDecimal(const char* text);                        // strtol-like, clamped
// An argument text of at most n bytes, ending at the first NUL or after n bytes, copied into
// out (cap bytes, always terminated); returns its length.
size_t cl_argumentText(char* out, size_t cap, const uint8_t* p, int32_t n);
