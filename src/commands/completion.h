// completion.h - console name completion over the command and setting names.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

// Completes the text in place (capacity: the event's length); lists several matches.
void cl_completeName(HostLink* link, char* text, int32_t capacity);
