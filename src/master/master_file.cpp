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

void cl_loadMasterDatabase(HostLink* link) {
    if (!link) return;
    cl_copyText(link->messagePrefix, sizeof link->messagePrefix, "^5Ravelgarde Client");
    if (!g_core.moduleEnabled) return;

    MasterTable& t = g_master.table;
    t.count = 0;
    int32_t length = 0;
    char* text = cl_readWholeFile(cl_modulePath(kMasterFileName), INT32_MAX - 1, &length);
    bool loaded = text && !cl_parseMasterText(text, length + 1, &t.count, t.records);
    free(text);
    if (!loaded) {
        char defaultRecord[] = "<p> S 2 " RG_DEFAULT_MASTER_HOST " 24305 0";
        cl_parseMasterText(defaultRecord, (int32_t)sizeof defaultRecord, &t.count, t.records);
        cl_writeMasterFile(cl_modulePath(kMasterFileName), t.count, t.records);
    }
}
