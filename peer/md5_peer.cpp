// md5_peer.cpp - MD5 (RFC 1321) for the peer side, from the standard chaining words or from
// given ones, written apart from the module's own so that each side checks the other.
#include <string.h>

#include "peer/peer.h"

namespace rgpeer {

namespace {

// One additive constant per step, indexed by the step number in block, so the order matters as
// much as the values.
const uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Four rotations per round of 16 steps, reused in turn: step 21 takes entry 1 * 4 + 1 = 5, a
// rotation by 9.
const int kShifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// s must lie between 1 and 31, as a shift by 32 is undefined; kShifts stays within 4 to 23.
uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Mixes one 64-byte block into h. The words are assembled byte by byte as little-endian, so the
// result does not depend on the host's byte order or on p's alignment.
void block(uint32_t h[4], const uint8_t* p) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (uint32_t)p[4 * i] | (uint32_t)p[4 * i + 1] << 8 | (uint32_t)p[4 * i + 2] << 16 |
               (uint32_t)p[4 * i + 3] << 24;
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // g picks the message word, and each round visits all 16 in another order: step 17 reads
        // word (5 * 17 + 1) % 16 = 6.
        switch (i / 16) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSines[i] + m[g], kShifts[(i / 16) * 4 + i % 4]);
        a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d;
}

}  // namespace

void md5(const uint8_t* p, size_t n, uint8_t out[16]) {
    static const uint32_t kStandard[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    md5From(kStandard, p, n, out);
}

// Only the starting words differ from plain MD5; the length in the padding counts just the n bytes
// given here.
void md5From(const uint32_t start[4], const uint8_t* p, size_t n, uint8_t out[16]) {
    uint32_t h[4] = {start[0], start[1], start[2], start[3]};
    size_t full = n / 64 * 64;
    for (size_t i = 0; i < full; i += 64) block(h, p + i);
    uint8_t tail[128] = {};
    size_t rest = n - full;
    // p may be null when n is 0, so memcpy is skipped then.
    if (rest) memcpy(tail, p + full, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte bit count must fit behind the rest: 55 bytes fill one block
    // exactly, 56 need a second.
    size_t len = rest + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bits = (uint64_t)n * 8;
    for (int i = 0; i < 8; ++i) tail[len - 8 + i] = (uint8_t)(bits >> (8 * i));
    block(h, tail);
    if (len == 128) block(h, tail + 64);
    for (int i = 0; i < 16; ++i) out[i] = (uint8_t)(h[i / 4] >> (8 * (i % 4)));
}

}  // namespace rgpeer
