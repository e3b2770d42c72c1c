// completion.cpp - console name completion (event 51).
#include "commands/completion.h"

void cl_completeName(HostLink* link, char* text, int32_t capacity) {}
