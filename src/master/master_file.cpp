// master_file.cpp - the master database load of the enable step, run at start-up and when the
// module is switched on: it sets the message prefix and, while enabled, loads rgcl.db into the
// master table. A missing, unreadable or corrupted database is replaced by one holding only
// the default master record; an empty one is kept and leaves the table empty.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "master/master_file.h"
#include "platform/platform.h"

#ifndef RG_DEFAULT_MASTER_HOST
#  error "RG_DEFAULT_MASTER_HOST names the default master server (a CMake cache variable)"
#endif

// Reads a whole file into a new buffer one byte longer, NUL-terminated; null when the file is
// missing or unreadable or the memory is not available. The caller frees the buffer.
static char* readWholeFile(const char* path, int32_t* length) {
    plat::File* f = plat::fileOpen(path, plat::OPEN_READ);
    if (!f) return nullptr;
    int64_t size = plat::fileSize(f);
    char* buf = nullptr;
    if (size >= 0 && size < INT32_MAX) {
        buf = (char*)malloc((size_t)size + 1);
        int32_t got = 0;
        while (buf && got < size) {
            int32_t n = plat::fileRead(f, buf + got, (int32_t)size - got);
            if (n <= 0) break;
            got += n;
        }
        if (buf && got == size) {
            buf[got] = 0;
            *length = got;
        } else {
            free(buf);
            buf = nullptr;
        }
    }
    plat::fileClose(f);
    return buf;
}

void cl_loadMasterDatabase(HostLink* link) {
    if (!link) return;
    cl_copyText(link->messagePrefix, sizeof link->messagePrefix, "^5Ravelgarde Client");
    if (!g_core.moduleEnabled) return;

    MasterTable& t = g_master.table;
    t.count = 0;
    int32_t length = 0;
    char* text = readWholeFile(cl_modulePath(kMasterFileName), &length);
    bool loaded = text && !cl_parseMasterText(text, length + 1, &t.count, t.records);
    free(text);
    if (!loaded) {
        char defaultRecord[] = "<p> S 2 " RG_DEFAULT_MASTER_HOST " 24305 0";
        cl_parseMasterText(defaultRecord, (int32_t)sizeof defaultRecord, &t.count, t.records);
        cl_writeMasterFile(cl_modulePath(kMasterFileName), t.count, t.records);
    }
}
