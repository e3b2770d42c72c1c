// player_name.cpp - the player-name rule: every 30 s the host cvar "name" is looked at, and a
// name holding anything but printable ASCII (bytes 32 to 126) is reported to the server and
// to the player. The name itself is left as it is.
#include <string.h>

#include "common/hidden_text.h"
#include "common/text.h"
#include "core/core.h"
#include "cvarrules/cvar_rules.h"
#include "protocol/packet_encoding.h"

enum { NAME_CHECK_INTERVAL_MS = 30000 };

static bool isAllowed(uint8_t c) { return c >= 32 && c <= 126; }

void cl_checkPlayerName(HostLink* link, uint32_t now) {
    CvarRuleState& s = g_cvarRules;
    if (now - s.lastNameCheckTime < NAME_CHECK_INTERVAL_MS) return;
    s.lastNameCheckTime = now;

    char name[HOST_CVAR_BUFFER];
    if (!cl_readHostCvar(link, "name", name, sizeof name)) return;
    for (const char* c = name; *c; ++c) {
        if (isAllowed((uint8_t)*c)) continue;
        // One report per check is enough: the server needs to know, not how often.
        char fmt[16];
        cl_copyText(fmt, sizeof fmt, hid_NameReportFmt());
        char report[32];
        size_t n = cl_formatText(report, sizeof report, fmt, 84, 151);
        cl_sendServerPacket(link, report, (int32_t)n + 1);
        cl_printMessage(link, "%s", "Only normal characters are allowed in the Player Name");
        return;
    }
}
