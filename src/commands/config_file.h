// config_file.h - configuration files: command lines read from a file and run one by one,
// and the settings written back as such lines.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

// True when a file name taken from a command line stays inside the module directory: not
// empty, at most 255 characters, no leading separator, no drive, no ".." part, and its path
// fits the path buffer.
bool cl_isSafeFileName(const char* name);

// Runs every line of the file (in the module directory) through the dispatcher at depth
// level + 1. A missing or empty name loads "rgcl.cfg"; level above 4 is refused.
void cl_loadConfig(HostLink* link, const char* name, int32_t level);

// Writes the settings to the file (in the module directory); an empty name writes "rgcl.cfg"
// and the remote-log settings to "rgcllog.cfg". Each file is replaced whole or not at all.
void cl_writeConfig(HostLink* link, const char* name);
