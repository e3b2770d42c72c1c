// relayed_commands.cpp - the upper-case RG_ lines that the game hands over as command lines
// when the server or the game itself asks for a local search, a server-side cvar value, the
// host's authorisation request, raw bytes to the server, the next master contact, or a
// remote-console text. They are matched as the whole first token in any letter case.
#include "commands/command_handlers.h"
#include "protocol/packet_encoding.h"

enum { PKT_NAME_LENGTH = 6 };   // "RG_PKT": the payload follows these characters

// Everything behind the command name within the received length goes out unchanged.
static void forwardRawPacket(HostLink* link, const char* line, int32_t length) {
    if (length < PKT_NAME_LENGTH) return;
    cl_sendServerPacket(link, line + PKT_NAME_LENGTH, length - PKT_NAME_LENGTH);
}

static void requestAuthorization(HostLink* link) {
    char arg[256] = "";
    link->execNamed("CL_RequestAuthorizationRG", arg);
}

bool cl_dispatchRelayed(HostLink* link, const ArgList& args, char* line, int32_t length,
                        const char* rest) {
    if (args.TokenEquals(0, "RG_BIND?")) cl_searchBindings(link, rest);
    else if (args.TokenEquals(0, "RG_CVAR=")) cl_requestCvarValue(link, rest);
    else if (args.TokenEquals(0, "RG_CVAR?")) cl_searchCvars(link, rest);
    else if (args.TokenEquals(0, "RG_AUTH")) requestAuthorization(link);
    else if (args.TokenEquals(0, "RG_PKT")) forwardRawPacket(link, line, length);
    else if (args.TokenEquals(0, "RG_NEXTMASTER")) cl_reportUnavailable(link, "RG_NEXTMASTER");
    else if (args.TokenEquals(0, "RG_RCON")) cl_sendServerText(link, "%c%s", 'V', rest);
    else return false;
    return true;
}
