// host_cvars.cpp - single cvar values read from the host (query 103), the one reader that
// every cvar read uses. A host may deliver a value in double quotes: a final quote is removed
// and a leading one skipped, so "1" and 1 read alike.
#include <string.h>

#include "common/text.h"
#include "core/core.h"

bool cl_readHostCvar(HostLink* link, const char* name, char* out, size_t cap) {
    char buf[HOST_CVAR_BUFFER];
    memset(buf, 0, sizeof buf);
    cl_copyText(buf, sizeof buf, name ? name : "");
    bool found = cl_hostQuery(link, RG_Q_CVAR, buf) == 0;
    buf[sizeof buf - 1] = 0;
    if (!found) buf[0] = 0;
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '"') buf[--n] = 0;
    cl_copyText(out, cap, buf[0] == '"' ? buf + 1 : buf);
    return found;
}

bool cl_hostSaysEnabled(HostLink* link) {
    if (!link) return false;
    char value[HOST_CVAR_BUFFER];
    cl_readHostCvar(link, "cl_ravelgarde", value, sizeof value);
    return value[0] == '1';
}
