// drawn_values.cpp - the module-wide random values drawn at start-up: the ClientToken that
// masters and transfers know the client by, and the SessionNumber of plain frames.
#include "core/core.h"

void cl_drawSessionNumber() {
    while (g_core.sessionNumber == 0) {
        uint32_t high = (uint32_t)cl_random();   // the first draw is the upper half
        uint32_t low = (uint32_t)cl_random();
        g_core.sessionNumber = (high << 16) | low;
    }
}

void cl_drawClientToken() {
    int32_t len = 8 + cl_random() % 8;
    char* token = g_core.clientToken;
    token[len] = 0;
    for (int32_t i = len - 1; i >= 0; --i) {
        char c = (char)(33 + cl_random() % 100);
        token[i] = c == '"' ? 'X' : c;
    }
}
