// master_file.h - the master database file and the enable step that loads it.
#pragma once

#include "ravelgarde/hostlink.h"

// The enable step: sets the message prefix; while enabled loads the master database and then
// the configuration file rgcl.cfg.
void cl_loadMasterFile(HostLink* link);
