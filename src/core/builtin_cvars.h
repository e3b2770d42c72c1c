// builtin_cvars.h - the built-in cvar pair list, read from a hidden text at start-up and used
// by an integrity check inside the cvar rule step.
#pragma once

#include "common/record_array.h"

struct CvarPair {
    char name[32];   // cvar name, at most 31 characters
    char value[32];  // expected value, at most 31 characters
};

extern RecordArray g_cvarPairs;   // CvarPair records, minimum capacity 4

void cl_loadBuiltinCvarPairs();   // parses the hidden text into g_cvarPairs
void cl_parseCvarPairs(const char* text, RecordArray* out);  // name "value" entries
