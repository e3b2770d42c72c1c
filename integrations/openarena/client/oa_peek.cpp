// oa_peek.cpp - the command letter of a packet from the server, plain or sealed (see
// oa_peek.h), with peer/'s key derivation and opening of sealed packets.
//
// Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
#include "oa_peek.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "peer/peer.h"

namespace {

std::string g_identity;   // what the bridge gave the module as its identity
std::string g_key;        // derived from the last plain authentication message; "" none

// The number of a token as the module reads it: its decimal digits, '-' skipped.
int32_t digits(const char* text) {
    uint32_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9') v = v * 10u + (uint32_t)(*c - '0');
        else if (*c != '-') break;
    }
    return (int32_t)v;
}

// 'C' text: "<token> <server> <client> <agent> <n0> <n1> <n2> <n3>".
void takeVersionCheck(const uint8_t* text, size_t n) {
    char copy[1024];
    if (n >= sizeof copy) n = sizeof copy - 1;
    memcpy(copy, text, n);
    copy[n] = 0;
    int32_t numbers[4] = {0, 0, 0, 0};
    int token = 0;
    for (char* p = strtok(copy, " \t"); p && token < 8; p = strtok(nullptr, " \t"), ++token)
        if (token >= 4) numbers[token - 4] = digits(p);
    g_key = rgpeer::deriveSessionKey(g_identity, numbers);
}

}  // namespace

extern "C" void rgoa_peek_reset(const char* identity) {
    g_identity = identity ? identity : "";
    g_key.clear();
}

extern "C" int rgoa_peek_letter(const uint8_t* bytes, int length, int* sealed) {
    if (sealed) *sealed = 0;
    if (!bytes || length < 5) return -1;
    if (memcmp(bytes, "RG_P", 4) == 0) {
        if (length < 9) return -1;
        if (bytes[8] == 'C') takeVersionCheck(bytes + 9, (size_t)(length - 9));
        return bytes[8];
    }
    if (memcmp(bytes, "RG_E", 4) != 0 || g_key.empty()) return -1;
    rgpeer::Frame f = rgpeer::openFrame(g_key, bytes, (size_t)length);
    if (!f.ok || f.payload.empty()) return -1;
    if (sealed) *sealed = 1;
    return f.payload[0];
}
