// builtin_cvars.h - the built-in cvar pair list, read from a hidden text at start-up and used
// by an integrity check inside the cvar rule step.
#pragma once

#include <stdint.h>

#include "common/record_array.h"
#include "ravelgarde/hostlink.h"

struct CvarPair {
    char name[32];   // cvar name, at most 31 characters
    char value[32];  // expected value, at most 31 characters
};

extern RecordArray g_cvarPairs;   // CvarPair records, minimum capacity 4

// The integrity check of the built-in pairs: one pair's cvar read per step, inside the cvar
// rule step. It keeps what it found; nothing is reported to the server.
struct CvarPairCheck {
    int32_t cursor = 0;          // the pair the next step reads
    uint32_t differing = 0;      // bit i: pair i's cvar held another value when last read
    int32_t steps = 0;           // steps run
};
extern CvarPairCheck g_cvarPairCheck;

void cl_loadBuiltinCvarPairs();   // parses the hidden text into g_cvarPairs
void cl_parseCvarPairs(const char* text, RecordArray* out);  // name "value" entries
void cl_checkBuiltinCvarPair(HostLink* link);                 // one pair per call
