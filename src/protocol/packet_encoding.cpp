// packet_encoding.cpp - framing and sealing of outgoing packets, opening of incoming sealed
// ones.
//
// Sealing scrambles the payload with the SessionKey (byte i XOR key[i mod k]) and protects it
// with a check value computed over the plain bytes: v = seed, then for each byte
// v += ((int8_t)p[i] + addend) * multiplier + i, modulo 2^32. Scrambling is its own inverse.
// The 'J' announcement always goes out plain, so that a server without the key still learns
// the client's SessionNumber.
#include "protocol/packet_encoding.h"

#include <string.h>

#include "core/core.h"

// The per-byte sum regroups, modulo 2^32, into
//   seed + multiplier * (sum of the signed bytes + n * addend) + n * (n - 1) / 2,
// which needs no multiplication per byte and lets the compiler vectorize the byte sum.
uint32_t cl_checkValue(const uint8_t* p, int32_t n) {
    if (n <= 0) return RG_CHECK_SEED;
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += (uint32_t)(int32_t)(int8_t)p[i];
    uint32_t count = (uint32_t)n;
    uint32_t positions = (uint32_t)((uint64_t)count * (count - 1) / 2);
    return RG_CHECK_SEED + RG_CHECK_MULT * (sum + count * (uint32_t)RG_CHECK_ADDEND) + positions;
}

static size_t keyLength() { return strnlen(g_core.sessionKey, RG_SESSION_KEY_MAX); }

bool cl_sealingActive() { return keyLength() > 0; }

// Byte i XOR key[i mod k], one key length at a time from a local copy of the key, so the
// inner loop has no division and no aliasing with the payload.
static void scramble(uint8_t* p, int32_t n, const char* key, size_t k) {
    uint8_t local[RG_SESSION_KEY_MAX];
    memcpy(local, key, k);
    for (size_t off = 0; off < (size_t)n; off += k) {
        size_t m = (size_t)n - off < k ? (size_t)n - off : k;
        for (size_t j = 0; j < m; ++j) p[off + j] ^= local[j];
    }
}

void cl_sealPayload(uint8_t* buf, int32_t n) {
    size_t k = keyLength();
    if (k == 0 || n < 0 || n >= 65536) return;
    uint8_t* payload = buf + SEALED_HEADER_ROOM;
    uint32_t check = cl_checkValue(payload, n);
    scramble(payload, n, g_core.sessionKey, k);
    buf[0] = (uint8_t)(check >> 24);
    buf[1] = (uint8_t)(check >> 16);
    buf[2] = (uint8_t)(check >> 8);
    buf[3] = (uint8_t)check;
    buf[4] = (uint8_t)(n >> 8);
    buf[5] = (uint8_t)n;
}

int32_t cl_unsealPayload(uint8_t* data, int32_t L) {
    if (!data || L < SEALED_HEADER_ROOM) return 0;
    int32_t n = data[4] * 256 + data[5];
    if (L != n + SEALED_HEADER_ROOM) return 0;
    uint8_t* payload = data + SEALED_HEADER_ROOM;
    size_t k = keyLength();
    if (k > 0) scramble(payload, n, g_core.sessionKey, k);
    uint32_t expected = (uint32_t)data[0] << 24 | (uint32_t)data[1] << 16 |
                        (uint32_t)data[2] << 8 | (uint32_t)data[3];
    if (cl_checkValue(payload, n) == expected) return SEALED_HEADER_ROOM;
    // Not genuine: put the bytes back as they came, so that a later attempt (perhaps under
    // another key) sees the packet unchanged.
    if (k > 0) scramble(payload, n, g_core.sessionKey, k);
    return 0;
}

int32_t cl_framePacket(uint8_t* out, const void* payload, int32_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    if (!p || n < 0) n = 0;
    if (n > RG_MAX_PAYLOAD) n = RG_MAX_PAYLOAD;
    memset(out, 0, RG_FRAME_BUFFER);
    memcpy(out, "RG_P", 4);
    if (cl_sealingActive() && !(n > 0 && p[0] == 'J')) {
        out[3] = 'E';
        if (n > 0) memcpy(out + RG_SEALED_HEADER, p, (size_t)n);
        cl_sealPayload(out + 4, n);
        return n + RG_SEALED_HEADER;
    }
    // A frame sent before start-up draws the number (from rgcl.cfg, say) draws it now: a
    // plain frame never carries 0. Start-up then keeps the number drawn.
    cl_drawSessionNumber();
    uint32_t sn = g_core.sessionNumber;
    out[4] = (uint8_t)sn;
    out[5] = (uint8_t)(sn >> 8);
    out[6] = (uint8_t)(sn >> 16);
    out[7] = (uint8_t)(sn >> 24);
    if (n > 0) memcpy(out + RG_PLAIN_HEADER, p, (size_t)n);
    return n + RG_PLAIN_HEADER;
}

int32_t cl_sendServerPacket(HostLink* link, const void* payload, int32_t n) {
    uint8_t frame[RG_FRAME_BUFFER];
    int32_t total = cl_framePacket(frame, payload, n);
    if (!cl_hostSend(link, total, frame)) return g_core.sendsThisRound;   // not sent, not counted
    return cl_countSend();
}
