// peer.cpp - the game server's side of the session: the session key, sealing, the packets
// it sends to the client and the opening of the client's frames.
//
// Written from the protocol alone (include/ravelgarde/protocol.h), without any of the
// module's code: check value v = seed, v += ((int8_t)p[i] + addend) * multiplier + i; payload
// byte i XOR key[i mod k]; sealed body = check (BE 32), length (BE 16), scrambled payload.
#include "peer/peer.h"

#include <stdio.h>
#include <string.h>

namespace rgpeer {

// Both directions of the session meet here: payload builders lay out a command letter, text and
// NUL, then the packet functions put a plain or sealed header in front, and openFrame takes the
// client's frames apart again. Sealing and opening share checkValue, scramble and one key, so a
// change to any of these must also be made in the client. No state is kept between calls; the
// caller derives the key once and passes it in.
std::string deriveSessionKey(const std::string& identity, const int32_t numbers[4]) {
    // The key has one byte per identity character, so its length follows the identity up to the
    // limit, and an embedded NUL ends it early.
    std::string text = identity.substr(0, strnlen(identity.c_str(), RG_SESSION_KEY_MAX));
    uint32_t n0 = (uint32_t)numbers[0], n1 = (uint32_t)numbers[1], n2 = (uint32_t)numbers[2],
             n3 = (uint32_t)numbers[3];
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = (uint8_t)text[i];
        // Position i picks byte i mod 4 of n0, lowest first, and the next byte of n1: at i = 5
        // that is bits 8-15 of n0 and bits 16-23 of n1.
        uint8_t a = (uint8_t)(c ^ (uint8_t)(n0 >> (8 * (i % 4))));
        uint8_t b = (uint8_t)(n1 >> (8 * ((i + 1) % 4)));
        // Sums wrap at 8 bits: at i = 7, 37 * 7 = 259 contributes 3.
        uint8_t s = (uint8_t)(a + b + (uint8_t)(37 * i));
        uint8_t k = (uint8_t)(s ^ (uint8_t)(n2 + n3 * (uint32_t)i));
        // A zero result becomes i + 1, so the key never holds a NUL that would cut it short as a C
        // string.
        text[i] = (char)(k ? k : (uint8_t)(i + 1));
    }
    return text;
}

uint32_t checkValue(const uint8_t* p, size_t n) {
    uint32_t v = RG_CHECK_SEED;
    for (size_t i = 0; i < n; ++i) {
        // Bytes count as signed, so 0xFF adds -1 and not 255; the unsigned sum then wraps modulo
        // 2^32.
        int32_t signedByte = (int8_t)p[i];
        v += (uint32_t)(signedByte + RG_CHECK_ADDEND) * RG_CHECK_MULT + (uint32_t)i;
    }
    return v;
}

void scramble(uint8_t* p, size_t n, const std::string& key) {
    // Without this return an empty key would make i % key.size() a division by zero.
    if (key.empty()) return;
    for (size_t i = 0; i < n; ++i) p[i] ^= (uint8_t)key[i % key.size()];
}

static void putBE32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

enum { SEALED_PAYLOAD_MAX = 65535 };   // what the 16-bit length field can say

// Even an empty payload yields six header bytes, so an empty result can only mean a refusal.
Bytes sealBody(const std::string& key, const Bytes& payload, std::string* error) {
    Bytes out;
    if (payload.size() > SEALED_PAYLOAD_MAX) {
        if (error) *error = "payload of " + std::to_string(payload.size()) +
                            " bytes does not fit a sealed packet (at most 65535)";
        return out;
    }
    // The check value covers the plain bytes, so it must be taken before scrambling; openFrame
    // unscrambles first and then compares.
    putBE32(out, checkValue(payload.data(), payload.size()));
    out.push_back((uint8_t)(payload.size() >> 8));
    out.push_back((uint8_t)payload.size());
    size_t start = out.size();
    out.insert(out.end(), payload.begin(), payload.end());
    // Scrambling starts behind the header, because the receiver needs the length and check value
    // in the clear.
    scramble(out.data() + start, payload.size(), key);
    return out;
}

Bytes textPayload(char letter, const std::string& text) {
    Bytes out;
    out.reserve(text.size() + 2);
    out.push_back((uint8_t)letter);
    for (char c : text) out.push_back((uint8_t)c);
    out.push_back(0);
    return out;
}

Bytes rulePayload(const std::string& line) { return textPayload('K', line); }

Bytes queryPayload(char second, const std::string& text) {
    Bytes out{(uint8_t)'B'};
    Bytes rest = textPayload(second, text);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes plainPacket(uint32_t sessionNumber, const Bytes& payload) {
    Bytes out{'R', 'G', '_', 'P'};
    // The session number goes out low byte first, unlike the big-endian fields of a sealed body.
    for (int shift = 0; shift < 32; shift += 8) out.push_back((uint8_t)(sessionNumber >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes sealedPacket(const std::string& key, const Bytes& payload, std::string* error) {
    Bytes body = sealBody(key, payload, error);
    if (body.empty()) return body;
    Bytes out{'R', 'G', '_', 'E'};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Frame openFrame(const std::string& key, const uint8_t* bytes, size_t n) {
    Frame f;
    // The length test comes first so that the marker and the four bytes after it can be read.
    if (!bytes || n < RG_PLAIN_HEADER || memcmp(bytes, "RG_", 3) != 0) {
        f.error = "not a frame of the client";
        return f;
    }
    if (bytes[3] == 'P') {
        f.sessionNumber = (uint32_t)bytes[4] | (uint32_t)bytes[5] << 8 |
                          (uint32_t)bytes[6] << 16 | (uint32_t)bytes[7] << 24;
        f.payload.assign(bytes + RG_PLAIN_HEADER, bytes + n);
        f.ok = true;
        return f;
    }
    if (bytes[3] != 'E') {
        f.error = "unknown frame marker";
        return f;
    }
    f.sealed = true;
    if (n < RG_SEALED_HEADER) {
        f.error = "sealed frame too short";
        return f;
    }
    size_t length = (size_t)bytes[8] << 8 | bytes[9];
    // The match is exact, so trailing bytes are refused as well as truncation: length bytes 01 05
    // demand 261 payload bytes.
    if (n != length + RG_SEALED_HEADER) {
        f.error = "length field does not match the frame";
        return f;
    }
    f.payload.assign(bytes + RG_SEALED_HEADER, bytes + n);
    scramble(f.payload.data(), f.payload.size(), key);
    uint32_t expected = (uint32_t)bytes[4] << 24 | (uint32_t)bytes[5] << 16 |
                        (uint32_t)bytes[6] << 8 | (uint32_t)bytes[7];
    // A wrong key normally shows up here; the payload is cleared so that the caller never gets the
    // garbled bytes.
    if (checkValue(f.payload.data(), f.payload.size()) != expected) {
        f.error = "check value does not match";
        f.payload.clear();
        return f;
    }
    f.ok = true;
    return f;
}

std::string printable(const Bytes& b) {
    std::string s;
    for (uint8_t c : b) {
        if (c >= 32 && c < 127) s += (char)c;
        else if (c == 0) s += "\\0";
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

}  // namespace rgpeer
