// drop_file.cpp - security information left in the module directory as a master text under
// the drop file's name: taken in once per module lifetime, merged into the master table and
// the second master file, and deleted, also when it cannot be read or parsed. A file larger
// than any master text (64 KiB) counts as unreadable.
#include <stdlib.h>

#include "common/hidden_text.h"
#include "common/text.h"
#include "core/core.h"
#include "master/master.h"
#include "platform/platform.h"

void cl_applyDropFile(HostLink* link) {
    if (g_master.dropFileDone) return;
    g_master.dropFileDone = true;
    char path[600];
    cl_copyText(path, sizeof path, cl_modulePath(hid_DropFile()));
    int32_t size = 0;
    char* text = cl_readWholeFile(path, MASTER_TEXT_LIMIT, &size);
    plat::fileDelete(path);
    if (text && size == 0) {
        free(text);
        text = nullptr;
    }
    if (!text) return;
    char conflict[128], fresh[128], out[600];
    cl_copyText(conflict, sizeof conflict, hid_SecurityConflictMsg());
    cl_copyText(fresh, sizeof fresh, hid_SecurityNewMsg());
    cl_copyText(out, sizeof out, cl_modulePath(hid_SecondMasterFile()));
    cl_mergeMasterText(link, text, (int32_t)size, conflict, fresh, out);
    free(text);
}
