// master_file.h - the master subsystem as the top layer uses it: the master database file
// rgcl.db, its text format, parser and writer, and its load in the enable step.
#pragma once

#include <stdint.h>

#include "master/master_table.h"
#include "ravelgarde/hostlink.h"

// The master database in the module directory.
inline constexpr char kMasterFileName[] = "rgcl.db";

// Rebuilds count and the four records at table from a master text: "<p>"-marked S, M and F
// lines, any letter case, anything before the first marker ignored. length must be the text's
// length plus its NUL. The text is changed (upper case, cut at markers). Returns null, or
// "ERROR: Corrupted Data Buffer" with count and table unchanged.
const char* cl_parseMasterText(char* text, int32_t length, int32_t* count, MasterRecord* table);

// Writes count records in the rgcl.db format to path: to a temporary file first, which then
// replaces path, so a failure leaves the old file as it was. False when nothing was replaced.
bool cl_writeMasterFile(const char* path, int32_t count, const MasterRecord* table);

// The enable step's first half: sets the message prefix; while enabled loads the master
// database (or creates it with the default record).
void cl_loadMasterDatabase(HostLink* link);
