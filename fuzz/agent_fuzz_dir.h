// agent_fuzz_dir.h - a module directory for the agent fuzz targets: a fresh directory under
// /tmp with dll\ and htm\, set as the module's directory, and a host whose callbacks do
// nothing, on the statically linked module sources.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "core/core.h"
#include "common/text.h"

namespace agentfuzz {

inline intptr_t RG_CDECL query(int32_t, char* buf) { buf[0] = 0; return 1; }
inline intptr_t RG_CDECL print(const char*, int32_t) { return 0; }
inline intptr_t RG_CDECL send(int32_t, const void*) { return 0; }
inline intptr_t RG_CDECL datagram(const char*, int32_t, int32_t, const void*) { return 0; }

inline HostLink* link() {
    static HostLink l = [] {
        HostLink h{};
        h.magic = RG_HOSTLINK_MAGIC;
        h.query = query;
        h.print = print;
        h.sendToServer = send;
        h.sendDatagram = datagram;
        memcpy(h.identity, "FuzzIdentity", 13);
        return h;
    }();
    return &l;
}

// The directory, made once per process; returns its module-style path ending in '\'.
inline const char* moduleDir() {
    static char dir[64] = "";
    if (!dir[0]) {
        char tmpl[] = "/tmp/rgagfuzz.XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        char sub[96];
        snprintf(sub, sizeof sub, "%s/dll", tmpl);
        mkdir(sub, 0755);
        snprintf(sub, sizeof sub, "%s/htm", tmpl);
        mkdir(sub, 0755);
        snprintf(dir, sizeof dir, "%s\\", tmpl);
    }
    cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir);
    g_core.moduleDirSettled = true;
    g_core.moduleEnabled = true;
    return dir;
}

}  // namespace agentfuzz
