// packet_auth.cpp - authentication of the server's 'P' and 'E' packets.
//
// 'P' packets prove themselves by carrying the client's SessionNumber; a wrong number is
// answered with the 'J' announcement so that the server learns it. 'E' packets prove
// themselves by their check value under the SessionKey. A packet that fails is left
// unhandled, so the queue tries it again while its retries last. A packet that passed is
// always handled, whatever its command.
#include "protocol/packet_auth.h"

#include "core/core.h"
#include "protocol/packet_encoding.h"

static uint32_t readLE32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool cl_openPlainPacket(HostLink* link, uint8_t* body, int32_t m, ServerCommand* out) {
    out->bytes = nullptr;
    out->length = 0;
    if (!body || m < 5) return true;   // no room for number and letter: dropped
    cl_drawSessionNumber();            // does nothing once drawn
    uint32_t sn = g_core.sessionNumber;
    if (readLE32(body) == sn) {
        out->bytes = body + 4;
        out->length = m - 4;
        return true;
    }
    const uint8_t announce[6] = {'J', (uint8_t)sn, (uint8_t)(sn >> 8), (uint8_t)(sn >> 16),
                                 (uint8_t)(sn >> 24), 0};
    cl_sendServerPacket(link, announce, sizeof announce);
    return false;
}

bool cl_openSealedPacket(uint8_t* body, int32_t m, ServerCommand* out) {
    out->bytes = nullptr;
    out->length = 0;
    if (!body || m < SEALED_HEADER_ROOM || cl_unsealPayload(body, m) == 0) return false;
    out->bytes = body + SEALED_HEADER_ROOM;
    out->length = m - SEALED_HEADER_ROOM;
    return true;
}
