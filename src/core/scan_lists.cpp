// scan_lists.cpp - the two integrity-scan lists, constructed at load and freed at unload.
#include "core/scan_lists.h"

RecordArray g_scanEntries(sizeof(ScanEntry), 4);
RecordArray g_processes(sizeof(ProcessEntry), 4);
