// paths.cpp - the module directory and the path builder. Every file the module reads,
// writes, creates or deletes is named through cl_modulePath, inside the module directory
// "rg\" under the game's home path.
#include <string.h>

#include "common/hidden_text.h"
#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"

enum { NAME_MAX = 255 };   // longest file name taken from a command line

const char* cl_modulePath(const char* name) {
    cl_copyText(g_core.pathBuffer, sizeof g_core.pathBuffer, g_core.moduleDir);
    cl_appendText(g_core.pathBuffer, sizeof g_core.pathBuffer, name ? name : "");
    return g_core.pathBuffer;
}

enum { MODULE_DIR_MAX = 255 };   // the HostLink's moduleDir field holds 255 characters

// True when base, a backslash if it lacks one, and "rg\" fit the module directory field.
static bool fitsModuleDir(const char* base) {
    size_t n = strlen(base);
    size_t separator = n > 0 && base[n - 1] != '\\' ? 1 : 0;
    return n + separator + 3 <= MODULE_DIR_MAX;
}

static void appendRg(char* dir, size_t cap, const char* base) {
    cl_copyText(dir, cap, base);
    size_t n = strlen(dir);
    if (n > 0 && dir[n - 1] != '\\') cl_appendText(dir, cap, "\\");
    cl_appendText(dir, cap, "rg\\");
}

static bool reportTooLong(HostLink* link, const char* base) {
    if (!g_core.startFailureReported)
        cl_printMessage(link, "RG ERROR: Module Directory Too Long: %.255s",
                        base[0] ? base : "the working directory");
    g_core.startFailureReported = true;
    return false;
}

// Creates the rg directory itself (dir ends in its backslash); failures, such as an existing
// directory or a missing home path, are left to the file operations that follow.
static void createModuleDir(const char* dir) {
    char path[MODULE_DIR_MAX + 1];
    size_t n = cl_copyText(path, sizeof path, dir);
    if (n < 2) return;
    path[n - 1] = 0;
    plat::dirCreate(path);
}

// The HostLink's moduleDir: the host's home path, a backslash, then "rg\". A home path too
// long for that takes the working directory's place; when that does not fit either, the
// module has no directory and start-up fails. A host without a query callback fills the
// field itself.
bool cl_settleModuleDir(HostLink* link) {
    char* dir = link->moduleDir;
    const size_t cap = sizeof link->moduleDir;
    if (link->query) {
        char base[HOST_CVAR_BUFFER];
        cl_readHostCvar(link, "fs_homepath", base, sizeof base);
        if (!base[0] || !fitsModuleDir(base)) {
            char home[HOST_CVAR_BUFFER];
            cl_copyText(home, sizeof home, base);
            // A working directory too long to be read does not fit either.
            if (!plat::currentDir(base, sizeof base) || !fitsModuleDir(base))
                return reportTooLong(link, home[0] ? home : base);
        }
        memset(dir, 0, cap);
        appendRg(dir, cap, base);
    }
    dir[cap - 1] = 0;
    cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir);
    if (!g_core.moduleDir[0]) {
        char cwd[HOST_CVAR_BUFFER];
        if (!plat::currentDir(cwd, sizeof cwd) || !fitsModuleDir(cwd))
            return reportTooLong(link, cwd);
        appendRg(g_core.moduleDir, sizeof g_core.moduleDir, cwd);
    }
    createModuleDir(g_core.moduleDir);
    g_core.moduleDirSettled = true;
    return true;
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

// The module's own files that are not configuration files: the master databases, the drop
// file, the registered-name files, the logs, the corrupted-file record, and every library or
// program. Compared by the name's last part, in any letter case, as Windows does.
bool cl_isModuleDataFile(const char* name) {
    if (!name) return false;
    const char* last = name;
    for (const char* c = name; *c; ++c)
        if (isSeparator(*c)) last = c + 1;
    static const char* const kDataFiles[] = {"rgcl.db", "rgcl.log", "regname1.dat",
                                             "rgsslog.htm", "crptfile.dat"};
    for (const char* data : kDataFiles)
        if (cl_equalsNoCase(last, data)) return true;
    if (cl_equalsNoCase(last, hid_DropFile()) || cl_equalsNoCase(last, hid_SecondMasterFile()))
        return true;
    const char* names = g_core.settings.regNameFn;
    for (const char* c = g_core.settings.regNameFn; *c; ++c)
        if (isSeparator(*c)) names = c + 1;
    if (names[0] && cl_equalsNoCase(last, names)) return true;
    static const char* const kCodeEndings[] = {".dll", ".exe", ".so"};
    for (const char* ending : kCodeEndings)
        if (cl_endsWithNoCase(last, ending)) return true;
    return false;
}
