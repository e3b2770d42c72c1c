// session_key.cpp - the SessionKey: derived from an identity text and four numbers from the
// server with the protocol's mixing function; it keys the sealing of packets.
#include <string.h>

#include "common/tokenizer.h"
#include "common/text.h"
#include "core/core.h"
#include "ravelgarde/protocol.h"

void cl_deriveSessionKey(const char* text, const uint32_t n[4]) {
    char* key = g_core.sessionKey;
    size_t len = cl_copyText(key, RG_SESSION_KEY_MAX + 1, text);
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = (uint8_t)key[i];
        uint8_t k = (uint8_t)((uint8_t)((c ^ (uint8_t)(n[0] >> (8 * (i % 4)))) +
                                        (uint8_t)(n[1] >> (8 * ((i + 1) % 4))) +
                                        (uint8_t)(37 * i)) ^
                              (uint8_t)(n[2] + n[3] * (uint32_t)i));
        key[i] = (char)(k == 0 ? (uint8_t)(i + 1) : k);
    }
}

// Event 18: "identity n0 n1 n2 n3". A positive length bounds the host's bytes; a length of 0
// or below means a NUL-terminated text, read to at most 1023 characters.
const char* cl_onSessionKeyEvent(const char* data, int32_t length) {
    static char copy[1024];
    // Tokenize a bounded copy, so that the host's text is never changed.
    const size_t limit = sizeof copy - 1;
    size_t n = 0;
    if (data) n = strnlen(data, length > 0 && (size_t)length < limit ? (size_t)length : limit);
    memcpy(copy, data ? data : "", n);
    copy[n] = 0;
    ArgList args;
    args.Tokenize(copy, true);
    uint32_t numbers[4];
    for (int i = 0; i < 4; ++i) numbers[i] = (uint32_t)cl_readDigits(args.Token(i + 1));
    cl_deriveSessionKey(args.Token(0), numbers);
    args.Release();
    return g_core.sessionKey;
}
