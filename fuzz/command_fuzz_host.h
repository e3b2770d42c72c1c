// command_fuzz_host.h - a small host for the command fuzz targets: a HostLink whose callbacks
// answer every query with a few plausible items, a module directory in a fresh temporary
// directory, and a reset of the module state the commands touch, run before every input.
#pragma once

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/text.h"
#include "core/builtin_cvars.h"
#include "core/core.h"
#include "core/scan_lists.h"
#include "ravelgarde/protocol.h"
#include "regnames/regnames.h"

namespace fuzzhost {

static int g_cursor = 0;   // position of the host's cvar walks (109, 110, 111)

static intptr_t execNamed(const char*, char* arg) {
    if (arg) arg[0] = 0;
    return 0;
}

// Answers like a game with five keys and five cvars; every walk ends.
static intptr_t query(int32_t code, char* buf) {
    static char name[32];
    switch (code) {
        case RG_Q_CVAR: cl_copyText(buf, 256, "\"1\""); return 0;
        case RG_Q_SERVER_ADDR: cl_copyText(buf, 256, "loc"); return 0;
        case RG_Q_BIND_FIND: {
            int start = atoi(buf);
            if (start < 0 || start >= 5) return 1;
            cl_formatText(buf, 256, "%d", start + (start & 1));
            return 0;
        }
        case RG_Q_BIND_COMMAND: {
            int k = atoi(buf);
            cl_copyText(buf, 256, "+attack; say %s %n");
            return k == 3;   // one lookup fails
        }
        case RG_Q_BIND_NAME: cl_copyText(buf, 256, "MOUSE1"); return 0;
        case RG_Q_CVAR_SEARCH:
            if (++g_cursor > 4) { g_cursor = 0; buf[0] = 0; return 1; }
            cl_formatText(buf, 256, "cvar%d \"%%s\"", g_cursor);
            return 0;
        case RG_Q_CVAR_NEXT:
        case RG_Q_CVAR_CHANGED:
            if (++g_cursor > 4) { g_cursor = 0; return 0; }
            cl_formatText(buf, 256, "%d", g_cursor * 64);
            cl_formatText(name, sizeof name, "cv%%s%d", g_cursor);
            return (intptr_t)name;
        case RG_Q_DIAG_A:
        case RG_Q_DIAG_B: memset(buf, 'x', 256); return 0x7fffffff;   // unterminated answer
        default: return 1;
    }
}

static intptr_t print(const char* text, int32_t) { return (intptr_t)strlen(text); }

static intptr_t sendToServer(int32_t length, const void* bytes) {
    if (length < 0 || length > RG_FRAME_BUFFER) abort();
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < length; ++i) sink = sink ^ ((const uint8_t*)bytes)[i];
    return sink;
}

static intptr_t sendDatagram(const char*, int32_t, int32_t, const void*) { return 0; }

static HostLink g_link;
static std::string g_dir;   // the module directory, with a trailing slash

// Removes every file the previous input left in the module directory.
static void emptyDirectory() {
    DIR* d = opendir(g_dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') unlink((g_dir + e->d_name).c_str());
    closedir(d);
}

static HostLink* reset() {
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/rgfuzz.XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_dir = std::string(tmpl) + "/";
        g_link.magic = RG_HOSTLINK_MAGIC;
        g_link.execNamed = execNamed;
        g_link.query = query;
        g_link.print = print;
        g_link.sendToServer = sendToServer;
        g_link.sendDatagram = sendDatagram;
        cl_loadBuiltinCvarPairs();
        ScanEntry s{};
        cl_copyText(s.text, sizeof s.text, "entry %s %n");
        g_scanEntries.Append(&s);
        ProcessEntry p{};
        p.pid = 1234;
        cl_copyText(p.moduleFile, sizeof p.moduleFile, "game.exe");
        g_processes.Append(&p);
    }
    emptyDirectory();
    cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, g_dir.c_str());
    g_core.moduleDirSettled = true;
    cl_copyText(g_link.moduleDir, sizeof g_link.moduleDir, g_dir.c_str());
    cl_copyText(g_link.messagePrefix, sizeof g_link.messagePrefix, "^5Ravelgarde Client");
    g_core.settings = Settings();
    cl_resetRegNames();
    g_core.startedUp = true;
    g_core.moduleEnabled = true;
    g_core.sendsThisRound = 0;
    g_cursor = 0;
    return &g_link;
}

// Host name lookups would go to the network: the remote-log address setting is renamed
// wherever it occurs, so that no input reaches it.
static void avoidLookups(uint8_t* bytes, size_t n) {
    static const char kName[] = "rg_logaddr";
    const size_t k = sizeof kName - 1;
    for (size_t i = 0; i + k <= n; ++i) {
        size_t j = 0;
        while (j < k && (bytes[i + j] | 0x20) == (uint8_t)(kName[j] | 0x20)) ++j;
        if (j == k) bytes[i + 3] = '#';
    }
}

}  // namespace fuzzhost
