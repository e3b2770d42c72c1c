// builtin_cvars.cpp - reads entries of the form: name, one space, "value", each entry directly
// after the closing quote of the one before. Parsing stops at the first entry that does not
// follow the form; names and values longer than 31 characters are cut.
#include "core/builtin_cvars.h"

#include <string.h>

#include "common/hidden_text.h"
#include "common/text.h"
#include "core/core.h"

RecordArray g_cvarPairs(sizeof(CvarPair), 4);
CvarPairCheck g_cvarPairCheck;

void cl_parseCvarPairs(const char* text, RecordArray* out) {
    const char* p = text;
    while (p && *p) {
        const char* space = strchr(p, ' ');
        if (!space || space[1] != '"') return;
        const char* close = strchr(space + 2, '"');
        if (!close) return;
        CvarPair pair;
        memset(&pair, 0, sizeof pair);
        cl_copyTextN(pair.name, sizeof pair.name, p, (size_t)(space - p));
        cl_copyTextN(pair.value, sizeof pair.value, space + 2, (size_t)(close - space - 2));
        out->Append(&pair);
        p = close + 1;
    }
}

void cl_loadBuiltinCvarPairs() {
    char text[512];
    cl_copyText(text, sizeof text, hid_CvarPairs());
    g_cvarPairs.Clear();
    cl_parseCvarPairs(text, &g_cvarPairs);
}

// A cvar the host does not have reads as empty, which differs from every built-in value.
void cl_checkBuiltinCvarPair(HostLink* link) {
    CvarPairCheck& c = g_cvarPairCheck;
    if (g_cvarPairs.count == 0) return;
    if (c.cursor < 0 || c.cursor >= g_cvarPairs.count) c.cursor = 0;
    const CvarPair* pair = g_cvarPairs.Get<CvarPair>(c.cursor);
    char value[HOST_CVAR_BUFFER];
    cl_readHostCvar(link, pair->name, value, sizeof value);
    uint32_t bit = c.cursor < 32 ? 1u << c.cursor : 0;
    if (strcmp(value, pair->value) != 0) c.differing |= bit;
    else c.differing &= ~bit;
    ++c.steps;
    ++c.cursor;
}
