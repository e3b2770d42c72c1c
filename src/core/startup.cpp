// startup.cpp - the start-up step, run once by the first qualifying cb event or pump round:
// it checks the HostLink, settles the module directory, draws the module-wide random values,
// runs the first periodic pass and prints the banner. Also the path builder.
#include <string.h>

#include "common/hidden_text.h"
#include "common/text.h"
#include "core/builtin_cvars.h"
#include "core/core.h"
#include "master/master_file.h"
#include "platform/platform.h"
#include "common/md5.h"

const char* cl_modulePath(const char* name) {
    cl_copyText(g_core.pathBuffer, sizeof g_core.pathBuffer, g_core.moduleDir);
    cl_appendText(g_core.pathBuffer, sizeof g_core.pathBuffer, name ? name : "");
    return g_core.pathBuffer;
}

void cl_printBanner(HostLink* link) {
    cl_printMessage(link, "Ravelgarde Client (v%d.%03d | A%d) %s", 0, RG_MODULE_VERSION,
                    g_core.agentVersion, g_core.moduleEnabled ? "Enabled" : "**DISABLED**");
}

void cl_drawSessionNumber() {
    while (g_core.sessionNumber == 0) {
        uint32_t high = (uint32_t)cl_random();   // the first draw is the upper half
        uint32_t low = (uint32_t)cl_random();
        g_core.sessionNumber = (high << 16) | low;
    }
}

// Removes a final double quote and skips a leading one, as cvar values may come quoted.
static void unquoteInPlace(char* text, size_t cap) {
    size_t n = strnlen(text, cap - 1);
    if (n > 0 && text[n - 1] == '"') text[--n] = 0;
    if (text[0] == '"') memmove(text, text + 1, n);
}

// The HostLink's moduleDir: the host's home path, a backslash, then "rg\".
static void settleModuleDir(HostLink* link) {
    char* dir = link->moduleDir;
    const size_t cap = sizeof link->moduleDir;
    if (link->query) {
        memset(dir, 0, cap);
        cl_copyText(dir, cap, "fs_homepath");
        if (link->query(RG_Q_CVAR, dir) != 0) dir[0] = 0;   // unknown cvar: no home path
        dir[cap - 1] = 0;
        unquoteInPlace(dir, cap);
        if (!dir[0]) plat::currentDir(dir, 256);
        size_t n = strlen(dir);
        if (n > 0 && dir[n - 1] != '\\') cl_appendText(dir, cap, "\\");
        cl_appendText(dir, cap, "rg\\");
    }
    dir[cap - 1] = 0;
    cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir);
    if (!g_core.moduleDir[0]) {
        char cwd[256];
        plat::currentDir(cwd, sizeof cwd);
        size_t n = strlen(cwd);
        if (n > 0 && cwd[n - 1] != '\\') cl_appendText(cwd, sizeof cwd, "\\");
        cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, cwd);
        cl_appendText(g_core.moduleDir, sizeof g_core.moduleDir, "rg");
        plat::dirCreate(g_core.moduleDir);
        cl_appendText(g_core.moduleDir, sizeof g_core.moduleDir, "\\");
    }
}

static bool readEnabledCvar(HostLink* link) {
    char buf[256];
    memset(buf, 0, sizeof buf);
    cl_copyText(buf, sizeof buf, "cl_ravelgarde");
    link->query(RG_Q_CVAR, buf);
    return buf[0] == '1';
}

bool cl_hostSaysEnabled(HostLink* link) { return link && link->query && readEnabledCvar(link); }

void cl_drawClientToken() {
    int32_t len = 8 + cl_random() % 8;
    char* token = g_core.clientToken;
    token[len] = 0;
    for (int32_t i = len - 1; i >= 0; --i) {
        char c = (char)(33 + cl_random() % 100);
        token[i] = c == '"' ? 'X' : c;
    }
}

int32_t cl_startUp(HostLink* link) {
    if (g_core.startedUp) return 1;
    if (!link || link->magic != RG_HOSTLINK_MAGIC) return 0;
    uint32_t t0 = plat::tickMs();
    cl_seedRandom(t0);

    settleModuleDir(link);
    plat::dirCreate(cl_modulePath("scrnshot"));
    static const char* const kOldLogs[] = {"rgclev.log", "rgclpkt.log", "rgagpkt.log",
                                           "rgclsend.log"};
    for (const char* name : kOldLogs) plat::fileDelete(cl_modulePath(name));
    link->digestService = &cl_keyedDigestText;

    if (link->query && readEnabledCvar(link)) g_core.moduleEnabled = true;
    cl_loadMasterFile(link);
    cl_drawClientToken();
    cl_drawSessionNumber();
    g_core.masterStartIndex = cl_random() % 4;
    if (g_core.moduleEnabled && link->query) {
        cl_serverChangeStep(link);
        cl_periodicSteps(link);
    }
    cl_loadBuiltinCvarPairs();
    g_core.startedUp = true;
    cl_printBanner(link);
    return 1;
}
