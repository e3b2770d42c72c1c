// dispatcher.h - the one dispatcher of command lines (console and configuration files).
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

// Runs one command line; the line is changed (comment cut, trimming). length is the number of
// bytes the caller received at line (at most what the buffer holds); only RG_PKT uses it, to
// forward raw bytes. depth is the configuration nesting depth, 0 for the console. Always 1.
int32_t cl_dispatchLine(HostLink* link, int32_t length, char* line, int32_t depth);

// diag_commands.cpp: the hidden diagnostic commands. True when token 0 named one of them.
struct ArgList;
bool cl_dispatchDiagnostic(HostLink* link, const ArgList& args, const char* rest);
