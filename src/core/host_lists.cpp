// host_lists.cpp - walks over the host's key bindings and cvars (query codes 106 to 111).
//
// The host keeps the position of the cvar walks (109, 110, 111) between calls, so each walk
// runs to its end before another starts; the module is single-threaded, which ensures it.
// Names the host returns by pointer are copied with a bound before use.
#include "core/host_lists.h"

#include <limits.h>
#include <string.h>

#include "common/tokenizer.h"
#include "common/text.h"
#include "core/core.h"

// Asks query 106 for the first key at or after start whose binding contains text.
static bool findBinding(HostLink* link, char* buf, int32_t start, const char* text) {
    memset(buf, 0, HOST_BUFFER);
    cl_formatText(buf, HOST_BUFFER, "%d %s", start, text);
    bool found = cl_hostQuery(link, RG_Q_BIND_FIND, buf) == 0;
    buf[HOST_BUFFER - 1] = 0;
    return found;
}

// Asks a per-key query (107 or 108) for key k into buf.
static bool askKey(HostLink* link, int32_t code, char* buf, int32_t k) {
    memset(buf, 0, HOST_BUFFER);
    cl_formatText(buf, HOST_BUFFER, "%d", k);
    bool ok = cl_hostQuery(link, code, buf) == 0;
    buf[HOST_BUFFER - 1] = 0;
    return ok;
}

int32_t cl_forEachKeyBinding(HostLink* link, const char* text, KeyBindingVisitor visit, void* ctx) {
    char search[BIND_SEARCH_MAX + 1];
    cl_copyText(search, sizeof search, text);
    char buf[HOST_BUFFER], name[HOST_BUFFER];
    int32_t count = 0;
    int32_t start = 0;
    if (!findBinding(link, buf, start, search)) return 0;
    for (;;) {
        int32_t k = cl_readSignedDecimal(buf);
        // An index below the one asked for would repeat the walk for ever.
        if (k < 0 || k < start) break;
        ++count;
        if (!askKey(link, RG_Q_BIND_NAME, name, k)) break;
        if (!askKey(link, RG_Q_BIND_COMMAND, buf, k)) break;
        if (visit) visit(ctx, name, buf);
        if (k == INT_MAX) break;   // no key can follow
        start = k + 1;
        if (!findBinding(link, buf, start, search)) break;
    }
    return count;
}

int32_t cl_forEachCvarMatch(HostLink* link, const char* text, CvarTextVisitor visit, void* ctx) {
    char buf[HOST_BUFFER];
    int32_t count = 0;
    for (;;) {
        memset(buf, 0, sizeof buf);
        cl_copyText(buf, sizeof buf, text);
        bool delivered = cl_hostQuery(link, RG_Q_CVAR_SEARCH, buf) == 0;
        buf[HOST_BUFFER - 1] = 0;
        if (!delivered || !buf[0]) break;
        ++count;
        if (visit) visit(ctx, buf);
    }
    return count;
}

bool cl_isUserCvar(int32_t flags) { return (flags & 0xD1) == 0x80; }

// Calls query code with an emptied buffer; copies the returned name (null: end) into name.
static bool nextCvar(HostLink* link, int32_t code, char* buf, char* name) {
    memset(buf, 0, HOST_BUFFER);
    const char* returned = (const char*)cl_hostQuery(link, code, buf);
    buf[HOST_BUFFER - 1] = 0;
    if (!returned) return false;
    cl_copyText(name, HOST_BUFFER, returned);
    return true;
}

int32_t cl_forEachUserCvar(HostLink* link, CvarTextVisitor visit, void* ctx) {
    char buf[HOST_BUFFER], name[HOST_BUFFER];
    int32_t count = 0;
    while (nextCvar(link, RG_Q_CVAR_NEXT, buf, name)) {
        if (!name[0] || !cl_isUserCvar(cl_readDigits(buf))) continue;
        ++count;
        if (visit) visit(ctx, name);
    }
    return count;
}

int32_t cl_forEachChangedCvar(HostLink* link, CvarValueVisitor visit, void* ctx) {
    char buf[HOST_BUFFER], name[HOST_BUFFER];
    int32_t count = 0;
    while (nextCvar(link, RG_Q_CVAR_CHANGED, buf, name)) {
        if (!name[0] || !buf[0]) continue;
        ++count;
        if (visit) visit(ctx, name, buf);
    }
    return count;
}
