// dispatcher.cpp - command lines reach their command or setting here.
#include "commands/dispatcher.h"

#include "core/core.h"

int32_t cl_dispatchLine(HostLink* link, int32_t length, char* line, int32_t depth) {
    if (!line || !*line) return 1;
    cl_printMessage(link, "Unknown Command/Setting: %s", line);
    return 1;
}
