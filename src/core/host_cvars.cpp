// host_cvars.cpp - single cvar values read from the host (query 103).
#include <string.h>

#include "common/text.h"
#include "core/core.h"

bool cl_hostSaysEnabled(HostLink* link) {
    if (!link || !link->query) return false;
    char buf[256];
    memset(buf, 0, sizeof buf);
    cl_copyText(buf, sizeof buf, "cl_ravelgarde");
    link->query(RG_Q_CVAR, buf);
    return buf[0] == '1';
}
