// settings.h - setting lines: "name value" sets a setting, "name" alone shows it. Every
// handled line echoes the current value straight to the console (never to the log).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ravelgarde/hostlink.h"

// Each handler returns 1 when the line names the setting (it was handled), 0 otherwise.
// The line is the dispatcher's prepared line; it is only read.
int32_t cl_setTextSetting(HostLink* link, const char* name, const char* line, char* storage,
                          int32_t maxLength, bool masked);    // storage holds maxLength + 1
int32_t cl_setFlagSetting(HostLink* link, const char* name, const char* line, int32_t* storage);
int32_t cl_setIntSetting(HostLink* link, const char* name, const char* line, int32_t* storage,
                         int32_t lo, int32_t hi);

// Tries every setting in the dispatcher's order (the hidden one included) and runs the
// setting's effect after a handled line. True when a setting took the line.
bool cl_dispatchSettingLine(HostLink* link, const char* line);

// Copies the line for a message, masking what follows the name of a password setting.
void cl_maskSecrets(const char* line, char* out, size_t cap);
