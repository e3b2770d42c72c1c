// host_calls.cpp - every call of a host callback goes through here, so that a host that left
// a callback null loses only what that callback does: the module skips the call and says so
// once through print, when print exists. The results stand for "nothing there".
#include "common/text.h"
#include "core/core.h"

enum { MISSING_QUERY = 1, MISSING_SEND = 2, MISSING_EXEC = 4, MISSING_DATAGRAM = 8 };

static void reportMissing(HostLink* link, int32_t which, const char* name) {
    if (g_core.missingCallbacks & which) return;
    g_core.missingCallbacks |= which;
    char text[96];
    cl_formatText(text, sizeof text, "RG ERROR: Host Callback Missing: %s", name);
    cl_printStraight(link, text);
}

intptr_t cl_hostQuery(HostLink* link, int32_t code, char* buf) {
    if (link && link->query) return link->query(code, buf);
    reportMissing(link, MISSING_QUERY, "query");
    // The walks of codes 110 and 111 end on a null name; every other code fails nonzero.
    return code == RG_Q_CVAR_NEXT || code == RG_Q_CVAR_CHANGED ? 0 : 1;
}

bool cl_hostSend(HostLink* link, int32_t length, const void* bytes) {
    if (link && link->sendToServer) {
        link->sendToServer(length, bytes);
        return true;
    }
    reportMissing(link, MISSING_SEND, "sendToServer");
    return false;
}

bool cl_hostSendDatagram(HostLink* link, const char* address, int32_t port, int32_t length,
                         const void* bytes) {
    if (link && link->sendDatagram) {
        link->sendDatagram(address, port, length, bytes);
        return true;
    }
    reportMissing(link, MISSING_DATAGRAM, "sendDatagram");
    return false;
}

void cl_hostExecNamed(HostLink* link, const char* name, char* arg) {
    if (link && link->execNamed) link->execNamed(name, arg);
    else reportMissing(link, MISSING_EXEC, "execNamed");
}
