// packet_dispatch.cpp - commands from the game server: authenticating 'P' and 'E' packets
// and handing the one command inside to the code that owns its letter.
//
// 'P' packets prove themselves by carrying the client's SessionNumber; a wrong number is
// answered with the 'J' announcement so that the server learns it. 'E' packets prove
// themselves by their check value under the SessionKey. A packet that fails is left
// unhandled, so the queue tries it again while its retries last. A packet that passed is
// always handled, whatever its command.
#include "protocol/packet_dispatch.h"

#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "cvarrules/cvar_rules.h"
#include "protocol/packet_encoding.h"
#include "protocol/server_queries.h"

size_t cl_argumentText(char* out, size_t cap, const uint8_t* p, int32_t n) {
    if (!p || n < 0) n = 0;
    size_t len = n > 0 ? strnlen((const char*)p, (size_t)n) : 0;
    return cl_copyTextN(out, cap, (const char*)p, len);
}

static uint32_t readLE32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool cl_handlePlainPacket(HostLink* link, uint8_t* body, int32_t m) {
    if (!body || m < 5) return true;   // no room for number and letter: dropped
    cl_drawSessionNumber();            // does nothing once drawn
    uint32_t sn = g_core.sessionNumber;
    if (readLE32(body) == sn) {
        cl_dispatchServerCommand(link, body + 4, m - 4);
        return true;
    }
    const uint8_t announce[6] = {'J', (uint8_t)sn, (uint8_t)(sn >> 8), (uint8_t)(sn >> 16),
                                 (uint8_t)(sn >> 24), 0};
    cl_sendServerPacket(link, announce, sizeof announce);
    return false;
}

bool cl_handleSealedPacket(HostLink* link, uint8_t* body, int32_t m) {
    if (!body || m < SEALED_HEADER_ROOM || cl_unsealPayload(body, m) == 0) return false;
    cl_dispatchServerCommand(link, body + SEALED_HEADER_ROOM, m - SEALED_HEADER_ROOM);
    return true;
}

// Queries of 'B': the second letter selects one; its text begins after it.
static void dispatchQuery(HostLink* link, const uint8_t* p, int32_t n) {
    if (n < 2) return;
    char text[ARG_TEXT_MAX + 1];
    cl_argumentText(text, sizeof text, p + 2, n - 2);
    switch (p[1]) {
        case 'A': cl_sendCvarValue(link, text, 'M'); break;
        case 'B': cl_sendCvarValue(link, text, 'L'); break;
        case 'E': cl_answerBindingSearch(link, text); break;
        case 'F': cl_answerCvarSearch(link, text); break;
        case 'G': cl_answerUserCvars(link); break;
        case 'H': cl_answerChangedCvars(link); break;
        case 'I': break;   // registered-name list: not built yet, dropped
        default: break;
    }
}

int32_t cl_dispatchServerCommand(HostLink* link, const uint8_t* p, int32_t n) {
    if (!p || n < 1) return 1;
    char text[ARG_TEXT_MAX + 1];
    switch (p[0]) {
        case 'A':
            cl_argumentText(text, sizeof text, p + 1, n - 1);
            cl_showServerMessage(link, text);
            break;
        case 'B': dispatchQuery(link, p, n); break;
        case 'K':
            cl_argumentText(text, sizeof text, p + 1, n - 1);
            cl_onRulePacket(link, text);
            break;
        // Not built yet, dropped as handled: 'C' version check, 'G' and 'H' module file
        // download, 'I' screenshot request, 'N' agent call, 'O' upload resend request,
        // 'S' integrity scan entries.
        case 'C': case 'G': case 'H': case 'I': case 'N': case 'O': case 'S': break;
        default: break;   // not a command of the client
    }
    return 1;
}
