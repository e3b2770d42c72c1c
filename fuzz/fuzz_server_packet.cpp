// fuzz_server_packet.cpp - packets from the game server (event 13 bodies) through the
// module's delivery: 'P' with the right and a wrong SessionNumber, 'E' sealed under the key
// the module holds, sealed while it holds none, forged sealed bodies, and raw bytes of any
// type letter. The host is a static record with a few keys and cvars, so the query replies run.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "module/module.h"
#include "cvarrules/cvar_rules.h"
#include "peer/peer.h"

namespace {

const char* const kKeys[][2] = {{"MOUSE1", "+attack"}, {"w", "+forward"}, {"F1", "say %s %n"}};
const char* const kCvars[][3] = {{"sv_password", "secret", "160"}, {"speed", "25", "128"},
                                 {"name", "\"Player\"", "0"}, {"long", "x", "129"}};
enum { KEY_COUNT = 3, CVAR_COUNT = 4 };
int g_searchCursor, g_listCursor, g_changedCursor;

void put(char* buf, const char* s) {
    strncpy(buf, s, 255);
    buf[255] = 0;
}

intptr_t query(int32_t code, char* buf) {
    switch (code) {
        case RG_Q_CVAR:
            for (auto& c : kCvars)
                if (strcmp(buf, c[0]) == 0) { put(buf, c[1]); return 0; }
            return 1;
        case RG_Q_SERVER_ADDR: put(buf, "10.1.1.1:27960"); return 0;
        case RG_Q_BIND_FIND: {
            int start = atoi(buf);
            const char* text = strchr(buf, ' ');
            text = text ? text + 1 : "";
            for (int i = start < 0 ? 0 : start; i < KEY_COUNT; ++i)
                if (strstr(kKeys[i][1], text)) { put(buf, std::to_string(i).c_str()); return 0; }
            return 1;
        }
        case RG_Q_BIND_COMMAND:
        case RG_Q_BIND_NAME: {
            int i = atoi(buf);
            if (i < 0 || i >= KEY_COUNT) return 1;
            put(buf, kKeys[i][code == RG_Q_BIND_NAME ? 0 : 1]);
            return 0;
        }
        case RG_Q_CVAR_SEARCH:
            while (g_searchCursor < CVAR_COUNT)
                if (strstr(kCvars[g_searchCursor++][0], buf)) {
                    put(buf, kCvars[g_searchCursor - 1][0]);
                    return 0;
                }
            g_searchCursor = 0;
            return 1;
        case RG_Q_CVAR_NEXT:
        case RG_Q_CVAR_CHANGED: {
            int& cursor = code == RG_Q_CVAR_NEXT ? g_listCursor : g_changedCursor;
            if (cursor >= CVAR_COUNT) { cursor = 0; return 0; }
            const char* const* c = kCvars[cursor++];
            put(buf, code == RG_Q_CVAR_NEXT ? c[2] : c[1]);
            return (intptr_t)c[0];
        }
        default: return 1;
    }
}

intptr_t execNamed(const char*, char*) { return 0; }
intptr_t print(const char*, int32_t) { return 0; }
intptr_t sendToServer(int32_t, const void*) { return 0; }
intptr_t sendDatagram(const char*, int32_t, int32_t, const void*) { return 0; }

HostLink g_link = [] {
    HostLink l{};
    l.magic = RG_HOSTLINK_MAGIC;
    l.execNamed = execNamed;
    l.query = query;
    l.print = print;
    l.sendToServer = sendToServer;
    l.sendDatagram = sendDatagram;
    return l;
}();

const char kKey[] = "fuzz\x01key";
const uint32_t kNumber = 0x5A17C0DEu;

// Delivers one event 13 whose bytes sit in a buffer of exactly their length.
void deliver(const rgpeer::Bytes& bytes) {
    QueuedEvent e{};
    e.code = RG_EV_PACKET;
    e.length = (int32_t)bytes.size();
    e.retries = 0;
    e.data = (uint8_t*)malloc(bytes.empty() ? 1 : bytes.size());
    if (!e.data) return;
    if (!bytes.empty()) memcpy(e.data, bytes.data(), bytes.size());
    cl_deliverEvent(&g_link, &e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static unsigned runs = 0;
    if (runs++ % 256 == 0) cl_clearCvarRules();   // keep the rule list from growing for ever
    g_core.moduleEnabled = true;
    g_core.sessionNumber = kNumber;
    g_core.sessionKey[0] = 0;
    if (size < 1) return 0;
    const uint8_t mode = data[0] % 6;
    const rgpeer::Bytes rest(data + 1, data + size);
    rgpeer::Bytes packet;
    switch (mode) {
        case 0: packet = rest; break;                                  // any type letter
        case 1: packet = rgpeer::plainPacket(kNumber, rest); break;    // right number
        case 2: packet = rgpeer::plainPacket(kNumber ^ 1, rest); break;
        case 3:                                                        // sealed, key held
        case 4:                                                        // sealed, no key held
            packet = rgpeer::sealedPacket(kKey, rest);
            if (mode == 3) strcpy(g_core.sessionKey, kKey);
            break;
        default:                                                       // forged sealed body
            packet = {'R', 'G', '_', 'E'};
            packet.insert(packet.end(), rest.begin(), rest.end());
            strcpy(g_core.sessionKey, kKey);
            break;
    }
    deliver(packet);
    g_core.sessionKey[0] = 0;
    return 0;
}
