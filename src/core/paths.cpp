// paths.cpp - the module directory and the path builder. Every file the module reads,
// writes, creates or deletes is named through cl_modulePath, inside the module directory
// "rg\" under the game's home path.
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"

enum { NAME_MAX = 255 };   // longest file name taken from a command line

const char* cl_modulePath(const char* name) {
    cl_copyText(g_core.pathBuffer, sizeof g_core.pathBuffer, g_core.moduleDir);
    cl_appendText(g_core.pathBuffer, sizeof g_core.pathBuffer, name ? name : "");
    return g_core.pathBuffer;
}

// Removes a final double quote and skips a leading one, as cvar values may come quoted.
static void unquoteInPlace(char* text, size_t cap) {
    size_t n = strnlen(text, cap - 1);
    if (n > 0 && text[n - 1] == '"') text[--n] = 0;
    if (text[0] == '"') memmove(text, text + 1, n);
}

// The HostLink's moduleDir: the host's home path, a backslash, then "rg\". A host without a
// query callback fills the field itself; an empty result falls back to the working directory.
void cl_settleModuleDir(HostLink* link) {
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

static bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool cl_isSafeFileName(const char* name) {
    if (!name) return false;
    size_t n = strlen(name);
    if (n == 0 || n > NAME_MAX || isSeparator(name[0]) || strchr(name, ':')) return false;
    for (const char* part = name; *part;) {
        size_t len = 0;
        while (part[len] && !isSeparator(part[len])) ++len;
        if (len == 2 && part[0] == '.' && part[1] == '.') return false;
        part += len;
        if (*part) ++part;
    }
    return strlen(cl_modulePath("")) + n < sizeof g_core.pathBuffer;
}
