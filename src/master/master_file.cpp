// master_file.cpp - the enable step (the master database itself joins here).
#include "master/master_file.h"

#include "common/text.h"

void cl_loadMasterFile(HostLink* link) {
    cl_copyText(link->messagePrefix, sizeof link->messagePrefix, "^5Ravelgarde Client");
}
