// md5.h - MD5 (RFC 1321) with a seedable starting state, and the keyed digest service.
//
// Seed 0 gives standard MD5. Any other seed moves each of the four starting chaining words
// by seed times a fixed multiplier, which keys the digest without touching the transform.
// A context is plain data with no heap memory; it usually lives on the caller's stack.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ravelgarde/hostlink.h"

struct Md5Context {
    uint32_t bitCount[2];   // message bits processed so far: low word, high word
    uint32_t state[4];      // chaining words A, B, C, D
    uint8_t buffer[64];     // tail of the message not yet transformed
    uint8_t digest[16];     // A, B, C, D least significant byte first; valid after Finish

    void Reset(uint32_t seed);                                  // seeded standard start
    void ResetTo(uint32_t a, uint32_t b, uint32_t c, uint32_t d);  // explicit start words
    void Update(const void* bytes, size_t length);              // any length, also 0
    void Finish();                                              // pad, store digest
};

// Reset(seed), one Update, Finish. A negative length or null bytes digest the empty message.
void cl_md5Digest(const void* bytes, int32_t length, uint32_t seed, uint8_t out[16]);

// 32 upper-case hexadecimal digits, high nibble first, and a NUL.
void cl_digestToHex(const uint8_t digest[16], char out[33]);

// The host's digest service: the hex text of the seeded digest, in one static buffer that
// the next call overwrites.
const char* RG_CDECL cl_keyedDigestText(const void* bytes, int32_t length, int32_t seed);
