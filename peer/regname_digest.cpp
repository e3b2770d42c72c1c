// regname_digest.cpp - the server's side of the registered-name password digest: the peer's
// MD5 started from the shared words of protocol.h instead of the standard ones.
#include <stdio.h>
#include <string.h>

#include "peer/peer.h"

namespace rgpeer {

std::string regNamePasswordDigest(const std::string& password) {
    static const uint32_t kStart[4] = {RG_REGNAME_MD5_A, RG_REGNAME_MD5_B, RG_REGNAME_MD5_C,
                                       RG_REGNAME_MD5_D};
    uint8_t digest[16];
    md5From(kStart, (const uint8_t*)password.data(), password.size(), digest);
    std::string hex;
    char two[3];
    for (uint8_t byte : digest) {
        snprintf(two, sizeof two, "%02X", (unsigned)byte);
        hex += two;
    }
    return hex;
}

}  // namespace rgpeer

namespace rgpeer {

// Standard MD5 (the usual start words) over the same block function, for module files.
std::string standardMd5Hex(const uint8_t* p, size_t n) {
    uint32_t h[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    size_t full = n / 64 * 64;
    for (size_t off = 0; off < full; off += 64) block(h, p + off);
    uint8_t tail[128] = {};
    size_t rest = n - full;
    if (rest) memcpy(tail, p + full, rest);
    tail[rest] = 0x80;
    size_t len = rest + 9 <= 64 ? 64 : 128;
    uint64_t bits = (uint64_t)n * 8;
    for (int i = 0; i < 8; ++i) tail[len - 8 + i] = (uint8_t)(bits >> (8 * i));
    block(h, tail);
    if (len == 128) block(h, tail + 64);
    std::string hex;
    char two[3];
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i) {
            snprintf(two, sizeof two, "%02X", (unsigned)((h[w] >> (8 * i)) & 0xFF));
            hex += two;
        }
    return hex;
}

}  // namespace rgpeer
