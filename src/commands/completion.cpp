// completion.cpp - console name completion (event 51): the text typed so far is compared with
// the beginnings of the command names and then the setting names, in any letter case. One
// match completes the text in place; several are listed with their help texts.
#include "commands/completion.h"

#include <string.h>

#include "commands/command_tables.h"
#include "common/text.h"
#include "core/core.h"

static bool matches(const char* name, const char* text, size_t len) {
    return strlen(name) >= len && cl_startsWithNoCase(name, text);
}

static void listMatch(HostLink* link, const char* name, const char* help) {
    char line[256];
    cl_formatText(line, sizeof line, "%s %s", name, help);
    cl_printStraight(link, line);
}

void cl_completeName(HostLink* link, char* text, int32_t capacity) {
    if (!text || capacity <= 0) return;
    size_t len = strnlen(text, (size_t)capacity);
    if (len == (size_t)capacity) return;   // not a terminated text within its buffer
    int32_t count = 0;
    const char* only = nullptr;
    for (const CommandDef& c : kCommands)
        if (matches(c.name, text, len)) { ++count; only = c.name; }
    for (const SettingDef& s : kSettings)
        if (matches(s.name, text, len)) { ++count; only = s.name; }
    if (count == 1) {
        // The rest of the name and one space, only when all of it fits the buffer.
        size_t restLen = strlen(only) - len;
        if (len + restLen + 2 > (size_t)capacity) return;
        memcpy(text + len, only + len, restLen);
        text[len + restLen] = ' ';
        text[len + restLen + 1] = 0;
    } else if (count > 1) {
        cl_printStraight(link, text);
        for (const CommandDef& c : kCommands)
            if (matches(c.name, text, len)) listMatch(link, c.name, c.help);
        for (const SettingDef& s : kSettings)
            if (matches(s.name, text, len)) listMatch(link, s.name, s.help);
    }
}
