// scan_lists.h - the two lists of the integrity scans: the scan entries found on the current
// server and the running processes. Both stay empty until the scans fill them; the
// diagnostic commands print them and the server-change step empties the scan entries.
#pragma once

#include <stdint.h>

#include "common/record_array.h"

struct ScanEntry {
    char text[128];          // what the scan reports, at most 127 characters
};

struct ProcessEntry {
    uint32_t pid;            // process identifier
    int32_t state;           // scan state number of the process
    char moduleFile[260];    // file name of the process's main module
};

extern RecordArray g_scanEntries;   // ScanEntry records, minimum capacity 4
extern RecordArray g_processes;     // ProcessEntry records, minimum capacity 4
