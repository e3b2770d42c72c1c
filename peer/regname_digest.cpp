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
