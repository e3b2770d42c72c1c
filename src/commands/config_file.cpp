// config_file.cpp - reading and writing configuration files (being filled in).
#include "commands/config_file.h"

#include "core/core.h"

void cl_loadConfig(HostLink* link, const char* name, int32_t level) {
    cl_printMessage(link, "File Not Found: %s", name ? name : "");
}

void cl_writeConfig(HostLink* link, const char* name) {}
