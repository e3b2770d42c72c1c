// server_queries.cpp - answers to the game server's looks at the console state.
//
// A reply is one text: a placeholder letter, the entries, a summary with the count, and
// then the placeholder becomes the reply letter. Entries stop being appended near the
// payload limit, but the count goes on, so the summary always tells how many there were.
// The cvar search never names a cvar whose name contains "password".
#include "queries/server_queries.h"

#include <stdarg.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "core/host_lists.h"
#include "protocol/packet_encoding.h"

enum {
    REPLY_CAP = 1200,         // room for the longest reply the limits below allow
    BINDING_LIMIT = 1024,     // key entries are appended while the text stays below this
    CVAR_LIMIT = 990          // cvar entries likewise
};

struct Reply {
    char text[REPLY_CAP];     // placeholder letter, entries, summary
    size_t length;            // length of text
    int32_t count;            // entries counted, appended or not
};

static void replyStart(Reply* r) {
    r->text[0] = '?';
    r->text[1] = 0;
    r->length = 1;
    r->count = 0;
}

static void replyAppend(Reply* r, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
static void replyAppend(Reply* r, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    r->length += cl_formatTextV(r->text + r->length, sizeof r->text - r->length, fmt, ap);
    va_end(ap);
}

static void replySend(HostLink* link, Reply* r, char letter) {
    r->text[0] = letter;
    cl_sendServerPacket(link, r->text, (int32_t)r->length + 1);
}

// Appends "\"name\" " while name and text stay below the cvar limit.
static void appendCvarName(Reply* r, const char* name) {
    ++r->count;
    if (strlen(name) + r->length < CVAR_LIMIT) replyAppend(r, "\"%s\" ", name);
}

void cl_showServerMessage(HostLink* link, const char* text) {
    cl_printMessage(link, "%s", text);
}

static void onBinding(void* ctx, const char* keyName, const char* command) {
    Reply* r = static_cast<Reply*>(ctx);
    if (strlen(keyName) + strlen(command) + r->length < BINDING_LIMIT)
        replyAppend(r, "[%s = %s] ", keyName, command);
}

void cl_answerBindingSearch(HostLink* link, const char* text) {
    Reply r;
    replyStart(&r);
    r.count = cl_forEachKeyBinding(link, text, onBinding, &r);
    replyAppend(&r, "[%d key binding match%s found]", r.count, r.count == 1 ? "" : "es");
    replySend(link, &r, 'A');
}

static void onCvarMatch(void* ctx, const char* name) {
    if (cl_containsNoCase(name, "password")) return;
    appendCvarName(static_cast<Reply*>(ctx), name);
}

void cl_answerCvarSearch(HostLink* link, const char* text) {
    Reply r;
    replyStart(&r);
    cl_forEachCvarMatch(link, text, onCvarMatch, &r);
    replyAppend(&r, "[%d cvar match%s found]", r.count, r.count == 1 ? "" : "es");
    replySend(link, &r, 'Q');
}

static void onUserCvar(void* ctx, const char* name) {
    appendCvarName(static_cast<Reply*>(ctx), name);
}

void cl_answerUserCvars(HostLink* link) {
    Reply r;
    replyStart(&r);
    cl_forEachUserCvar(link, onUserCvar, &r);
    replyAppend(&r, "[%d user cvar%s found]", r.count, r.count == 1 ? "" : "s");
    replySend(link, &r, 'Q');
}

static void onChangedCvar(void* ctx, const char* name, const char* value) {
    appendCvarName(static_cast<Reply*>(ctx), name);
}

void cl_answerChangedCvars(HostLink* link) {
    Reply r;
    replyStart(&r);
    cl_forEachChangedCvar(link, onChangedCvar, &r);
    replyAppend(&r, "[%d changed cvar%s found]", r.count, r.count == 1 ? "" : "s");
    replySend(link, &r, 'Q');
}
