// config_file.h - configuration files: command lines read from a file and run one by one,
// and the settings written back as such lines.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

// Runs every line of the file (in the module directory) through the dispatcher at depth
// level + 1. A missing or empty name loads "rgcl.cfg"; level above 4 is refused.
void cl_loadConfig(HostLink* link, const char* name, int32_t level);

// Writes the settings to the file (in the module directory); an empty name writes "rgcl.cfg"
// and the remote-log settings to "rgcllog.cfg". Each file is replaced whole or not at all.
void cl_writeConfig(HostLink* link, const char* name);
