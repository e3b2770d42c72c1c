// master_update_packet.cpp - '1' packets: a master text scrambled with the host's update key.
// The first 1400 bytes are unscrambled, parsed into a table of their own and merged into the
// master table; when that brings something new, rgcl.db is rewritten (whole or not at all).
#include <string.h>

#include "core/core.h"
#include "master/master.h"

void cl_handleMasterUpdatePacket(HostLink* link, const uint8_t* body, int32_t m) {
    if (!link || !body || m <= 0) return;
    int32_t n = m < MASTER_UPDATE_TEXT ? m : MASTER_UPDATE_TEXT;
    char text[MASTER_UPDATE_TEXT + 1];
    for (int32_t i = 0; i < n; ++i) text[i] = (char)(body[i] ^ link->updateKey[i % 16]);
    text[n] = 0;
    // A NUL inside the text ends it: the parser takes the text up to its first NUL.
    cl_mergeMasterText(link, text, (int32_t)strlen(text), "Security Discrepancy in Master file",
                       "Received New Security Information", cl_modulePath(kMasterFileName));
}
