// security_fuzz_dir.h - what the security-information fuzz targets share: a module directory
// of their own under a temporary base, a host link that prints nowhere, a master table to
// merge into, and checks that the table stays within its bounds and that nothing is written
// outside the module directory.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/text.h"
#include "core/core.h"
#include "master/master.h"

namespace fuzzdir {

inline std::string g_base, g_dir;   // the base and its module directory "rg/"

inline void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "security fuzz: %s\n", what);
        abort();
    }
}

inline intptr_t RG_CDECL printNowhere(const char*, int32_t) { return 0; }
inline intptr_t RG_CDECL sendNowhere(const char*, int32_t, int32_t, const void*) { return 0; }
inline intptr_t RG_CDECL execNowhere(const char*, char*) { return 0; }

inline HostLink& link() {
    static HostLink l{};
    l.magic = RG_HOSTLINK_MAGIC;
    l.print = printNowhere;
    l.sendDatagram = sendNowhere;
    l.execNamed = execNowhere;
    for (int i = 0; i < 16; ++i) l.updateKey[i] = (uint8_t)(i * 37 + 11);
    return l;
}

inline void setUp() {
    g_master.resolveNames = false;
    char tmpl[] = "/dev/shm/rgfuzzsec.XXXXXX";
    char tmpl2[] = "/tmp/rgfuzzsec.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) dir = mkdtemp(tmpl2);
    check(dir != nullptr, "no temporary directory");
    g_base = std::string(dir) + "/";
    g_dir = g_base + "rg/";
    check(mkdir(g_dir.c_str(), 0755) == 0, "module directory");
    mkdir((g_dir + "maps").c_str(), 0755);
    cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, g_dir.c_str());
}

// The table a run starts from: two records with a few entries and a host.
inline void resetTable() {
    char text[] = "<p> S 2 127.0.0.1 27950 3 <p> M 10.0.0.1 1 "
                  "<p> F A W 1 10 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB "
                  "<p> F C W 2 20 CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD "
                  "<p> S 3 127.0.0.3 27953 0";
    MasterTable& t = g_master.table;
    memset(&t, 0, sizeof t);
    check(!cl_parseMasterText(text, (int32_t)sizeof text, &t.count, t.records), "start table");
}

inline void checkTable() {
    const MasterTable& t = g_master.table;
    check(t.count >= 0 && t.count <= MASTER_MAX_RECORDS, "record count");
    for (int32_t i = 0; i < t.count; ++i) {
        const MasterRecord& r = t.records[i];
        check(r.altHostCount >= 0 && r.altHostCount <= MASTER_MAX_ALT_HOSTS, "alt hosts");
        for (const MasterFileList& l : r.lists) check(l.count >= 0 && l.count <= 8, "entries");
        for (int32_t j = 0; j < i; ++j) check(t.records[j].kind != r.kind, "one record per kind");
    }
}

// Removes every file of a directory, and checks that it holds nothing else but allowed.
inline void emptyDir(const std::string& dir, const char* keep) {
    DIR* d = opendir(dir.c_str());
    check(d != nullptr, "open a directory");
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || (keep && name == keep)) continue;
        check(unlink((dir + name).c_str()) == 0, "something not a file was made");
    }
    closedir(d);
}

// Nothing but the module directory in the base; the module directory emptied for the next run.
inline void checkAndClean() {
    DIR* d = opendir(g_base.c_str());
    check(d != nullptr, "open the base");
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        check(name == "." || name == ".." || name == "rg", "a file outside the module directory");
    }
    closedir(d);
    emptyDir(g_dir + "maps/", nullptr);
    emptyDir(g_dir, "maps");
}

}  // namespace fuzzdir
