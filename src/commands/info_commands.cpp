// info_commands.cpp - the commands that show the player information (version, key bindings
// and cvars taken from the host, screenshot options) and the four requests that go to the
// server's anti-cheat component, whose answers arrive later as server messages.
#include <stdarg.h>
#include <string.h>

#include "commands/commands.h"
#include "common/text.h"
#include "core/core.h"
#include "core/host_lists.h"
#include "protocol/packet_encoding.h"

void cl_showVersion(HostLink* link) { cl_printBanner(link); }

void cl_setScreenshotOptions(HostLink* link, char* rest) {
    Settings& s = g_core.settings;
    int32_t* fields[] = {&s.ssWidth, &s.ssHeight, &s.ssX, &s.ssY, &s.ssSampleRate};
    ArgList args;
    args.Tokenize(rest, true);
    for (int32_t i = 0; i < 5 && i < args.count; ++i) *fields[i] = cl_readDigitsClamped(args.Token(i));
    char text[160];
    cl_formatText(text, sizeof text, "Screenshots: W=%d, H=%d, X=%d%%, Y=%d%%, Srate=%d", s.ssWidth,
                  s.ssHeight, s.ssX, s.ssY, s.ssSampleRate);
    cl_printStraight(link, text);
    args.Release();
}

static const char* plural(int32_t count) { return count == 1 ? "" : "s"; }

static void printBinding(void* ctx, const char* keyName, const char* command) {
    cl_printMessage(static_cast<HostLink*>(ctx), "%s = %s", keyName, command);
}

static void printLine(void* ctx, const char* text) {
    cl_printMessage(static_cast<HostLink*>(ctx), "%s", text);
}

static void printNameValue(void* ctx, const char* name, const char* value) {
    cl_printMessage(static_cast<HostLink*>(ctx), "%s %s", name, value);
}

void cl_searchBindings(HostLink* link, const char* rest) {
    char text[BIND_SEARCH_MAX + 1];   // what fits the host's buffer behind any index
    cl_copyText(text, sizeof text, rest);
    int32_t count = cl_forEachKeyBinding(link, text, printBinding, link);
    cl_printMessage(link, "\"%s\" found in %d key binding%s", text, count, plural(count));
}

void cl_searchCvars(HostLink* link, const char* rest) {
    char text[HOST_BUFFER];
    cl_copyText(text, sizeof text, rest);
    int32_t count = cl_forEachCvarMatch(link, text, printLine, link);
    cl_printMessage(link, "\"%s\" found in %d cvar%s", text, count, plural(count));
}

void cl_listUserCvars(HostLink* link) {
    int32_t count = cl_forEachUserCvar(link, printLine, link);
    cl_printMessage(link, "%d User-defined cvar%s found", count, plural(count));
}

void cl_listChangedCvars(HostLink* link) {
    int32_t count = cl_forEachChangedCvar(link, printNameValue, link);
    cl_printMessage(link, "%d Changed cvar%s found", count, plural(count));
}

// The text is cut to fit one payload with its terminating NUL, so the server always gets a
// terminated text.
void cl_sendServerText(HostLink* link, const char* fmt, ...) {
    char payload[RG_MAX_PAYLOAD];
    va_list ap;
    va_start(ap, fmt);
    size_t n = cl_formatTextV(payload, sizeof payload, fmt, ap);
    va_end(ap);
    cl_sendServerPacket(link, payload, (int32_t)n + 1);
}

void cl_requestPlayerList(HostLink* link, const char* rest) {
    cl_sendServerText(link, "%c%c %s", 'B', 'D', rest);
}

void cl_requestPower(HostLink* link, const char* rest) {
    cl_sendServerText(link, "%c%c %s", 'B', 'J', rest);
}

void cl_requestKick(HostLink* link, const char* rest) { cl_sendServerText(link, "%c%s", 'U', rest); }

void cl_requestCvarValue(HostLink* link, const char* rest) {
    char name[256];   // the first 255 characters of the name
    cl_copyText(name, sizeof name, rest);
    cl_sendServerText(link, "%c%c%s", 'B', 'B', name);
}
