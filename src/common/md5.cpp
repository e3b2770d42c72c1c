// md5.cpp - the MD5 message digest of RFC 1321, with a seedable starting state.
//
// MD5 pads the message to a multiple of 64 bytes (one 0x80 byte, zeros up to 56 modulo 64,
// then the 64-bit bit count, low word first) and runs every 64-byte block through a
// compression function that updates four 32-bit chaining words A, B, C, D. The block is read
// as 16 little-endian words X[0..15]. The function has four rounds of 16 steps; step i does
//
//     a = b + ((a + f(b, c, d) + X[k] + T[i]) <<< s)
//
// and then rotates the roles of a, b, c, d. Each round has its own f (F, G, H, I below), its
// own order of message words k and its own four rotation amounts s; T[i] is the integer
// part of 2^32 * |sin(i + 1)|. After the 64 steps the block's result is added to the words
// the block started from. The digest is A, B, C, D, each least significant byte first.
//
// The only change to the standard is where the chaining words start: Reset(seed) adds
// seed * multiplier to each standard starting word (seed 0 is plain MD5), and ResetTo sets
// them explicitly. The transform keeps the message words and the chaining words in locals
// and is written out step by step, so the compiler can keep everything in registers.
#include "common/md5.h"

#include <string.h>

#include "ravelgarde/protocol.h"

// ---- the block transform -----------------------------------------------------------------

// The round functions, equal to RFC 1321's. F = (x&y)|(~x&z) is written with one operation
// fewer. G = (x&z)|(y&~z) is written as a sum (the two terms share no bit), so the term
// without x, the word the previous step just produced, can be added while x is computed.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) (((z) & (x)) + (~(z) & (y)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

#define MD5_STEP(f, a, b, c, d, x, t, s)          \
    do {                                          \
        (a) += (x) + (uint32_t)(t);               \
        (a) += f((b), (c), (d));                  \
        (a) = ((a) << (s)) | ((a) >> (32 - (s))); \
        (a) += (b);                               \
    } while (0)

static inline uint32_t loadLittleEndian(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// Runs `blocks` consecutive 64-byte blocks of `p` through the compression function.
static void transformBlocks(uint32_t state[4], const uint8_t* p, size_t blocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, p += 64) {
        const uint32_t x0 = loadLittleEndian(p + 0), x1 = loadLittleEndian(p + 4),
                       x2 = loadLittleEndian(p + 8), x3 = loadLittleEndian(p + 12),
                       x4 = loadLittleEndian(p + 16), x5 = loadLittleEndian(p + 20),
                       x6 = loadLittleEndian(p + 24), x7 = loadLittleEndian(p + 28),
                       x8 = loadLittleEndian(p + 32), x9 = loadLittleEndian(p + 36),
                       x10 = loadLittleEndian(p + 40), x11 = loadLittleEndian(p + 44),
                       x12 = loadLittleEndian(p + 48), x13 = loadLittleEndian(p + 52),
                       x14 = loadLittleEndian(p + 56), x15 = loadLittleEndian(p + 60);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Round 1: words in order, rotations 7 12 17 22.
        MD5_STEP(MD5_F, a, b, c, d, x0, 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x1, 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x2, 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x3, 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x4, 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x5, 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x6, 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x7, 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x8, 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x9, 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x10, 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x11, 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x12, 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x13, 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x14, 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x15, 0x49b40821, 22);

        // Round 2: words 1 + 5i mod 16, rotations 5 9 14 20.
        MD5_STEP(MD5_G, a, b, c, d, x1, 0xf61e2562, 5);
        MD5_STEP(MD5_G, d, a, b, c, x6, 0xc040b340, 9);
        MD5_STEP(MD5_G, c, d, a, b, x11, 0x265e5a51, 14);
        MD5_STEP(MD5_G, b, c, d, a, x0, 0xe9b6c7aa, 20);
        MD5_STEP(MD5_G, a, b, c, d, x5, 0xd62f105d, 5);
        MD5_STEP(MD5_G, d, a, b, c, x10, 0x02441453, 9);
        MD5_STEP(MD5_G, c, d, a, b, x15, 0xd8a1e681, 14);
        MD5_STEP(MD5_G, b, c, d, a, x4, 0xe7d3fbc8, 20);
        MD5_STEP(MD5_G, a, b, c, d, x9, 0x21e1cde6, 5);
        MD5_STEP(MD5_G, d, a, b, c, x14, 0xc33707d6, 9);
        MD5_STEP(MD5_G, c, d, a, b, x3, 0xf4d50d87, 14);
        MD5_STEP(MD5_G, b, c, d, a, x8, 0x455a14ed, 20);
        MD5_STEP(MD5_G, a, b, c, d, x13, 0xa9e3e905, 5);
        MD5_STEP(MD5_G, d, a, b, c, x2, 0xfcefa3f8, 9);
        MD5_STEP(MD5_G, c, d, a, b, x7, 0x676f02d9, 14);
        MD5_STEP(MD5_G, b, c, d, a, x12, 0x8d2a4c8a, 20);

        // Round 3: words 5 + 3i mod 16, rotations 4 11 16 23.
        MD5_STEP(MD5_H, a, b, c, d, x5, 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x8, 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x11, 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x14, 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x1, 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x4, 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x7, 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x10, 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x13, 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x0, 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x3, 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x6, 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x9, 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x12, 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x15, 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x2, 0xc4ac5665, 23);

        // Round 4: words 7i mod 16, rotations 6 10 15 21.
        MD5_STEP(MD5_I, a, b, c, d, x0, 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x7, 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x14, 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x5, 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x12, 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x3, 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x10, 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x1, 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x8, 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x15, 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x6, 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x13, 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x4, 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x11, 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x2, 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x9, 0xeb86d391, 21);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

// ---- Md5Context ----------------------------------------------------------------------------

void Md5Context::ResetTo(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    bitCount[0] = bitCount[1] = 0;
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

void Md5Context::Reset(uint32_t seed) {
    ResetTo(0x67452301u + seed * RG_MD5_SEED_MUL_A, 0xefcdab89u + seed * RG_MD5_SEED_MUL_B,
            0x98badcfeu + seed * RG_MD5_SEED_MUL_C, 0x10325476u + seed * RG_MD5_SEED_MUL_D);
}

void Md5Context::Update(const void* bytes, size_t length) {
    if (length == 0 || !bytes) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t used = (bitCount[0] >> 3) & 63;   // bytes already in the block buffer

    // Bit count modulo 2^64, kept as two words.
    uint64_t bits = ((uint64_t)bitCount[1] << 32 | bitCount[0]) + ((uint64_t)length << 3);
    bitCount[0] = (uint32_t)bits;
    bitCount[1] = (uint32_t)(bits >> 32);

    if (used) {
        size_t take = 64 - used;
        if (length < take) {
            memcpy(buffer + used, p, length);
            return;
        }
        memcpy(buffer + used, p, take);
        transformBlocks(state, buffer, 1);
        p += take;
        length -= take;
    }
    if (length >= 64) {   // whole blocks straight from the caller's bytes
        transformBlocks(state, p, length / 64);
        p += length & ~(size_t)63;
        length &= 63;
    }
    if (length) memcpy(buffer, p, length);
}

void Md5Context::Finish() {
    uint8_t count[8];
    for (int i = 0; i < 4; ++i) {
        count[i] = (uint8_t)(bitCount[0] >> (8 * i));
        count[4 + i] = (uint8_t)(bitCount[1] >> (8 * i));
    }
    // The 0x80 byte, then zeros until 8 bytes are left in the block.
    static const uint8_t kPadding[64] = {0x80};
    size_t used = (bitCount[0] >> 3) & 63;
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    Update(count, 8);
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) digest[4 * w + i] = (uint8_t)(state[w] >> (8 * i));
}

// ---- one-call digests and their text -----------------------------------------------------

void cl_md5Digest(const void* bytes, int32_t length, uint32_t seed, uint8_t out[16]) {
    Md5Context ctx;
    ctx.Reset(seed);
    if (bytes && length > 0) ctx.Update(bytes, (size_t)length);
    ctx.Finish();
    memcpy(out, ctx.digest, 16);
}

void cl_digestToHex(const uint8_t digest[16], char out[33]) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[32] = 0;
}

const char* RG_CDECL cl_keyedDigestText(const void* bytes, int32_t length, int32_t seed) {
    static char text[33];
    uint8_t digest[16];
    cl_md5Digest(bytes, length, (uint32_t)seed, digest);
    cl_digestToHex(digest, text);
    return text;
}
