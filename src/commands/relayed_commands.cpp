// relayed_commands.cpp - what the upper-case RG_ lines do that the local commands do not: the
// host's authorisation request, raw bytes to the server, and a remote-console text. The game
// hands these lines over when the server or the game itself asks for them.
#include "commands/commands.h"
#include "core/core.h"
#include "protocol/packet_encoding.h"

enum { PKT_NAME_LENGTH = 6 };   // "RG_PKT": the payload follows these characters

// Everything behind the command name within the received length goes out unchanged.
void cl_forwardRawPacket(HostLink* link, const char* line, int32_t length) {
    if (length < PKT_NAME_LENGTH) return;
    cl_sendServerPacket(link, line + PKT_NAME_LENGTH, length - PKT_NAME_LENGTH);
}

void cl_requestAuthorization(HostLink* link) {
    char arg[256] = "";
    cl_hostExecNamed(link, "CL_RequestAuthorizationRG", arg);
}

void cl_sendRemoteConsole(HostLink* link, const char* rest) {
    cl_sendServerText(link, "%c%s", 'V', rest);
}
