// core_state.cpp - the one CoreState instance, the module's pseudo-random generator and the
// counter of sends that the pump's drain limit reads.
#include "core/core_state.h"

#include <stdlib.h>

CoreState g_core;

CoreState::~CoreState() {
    for (int32_t i = 0; i < queue.count && i < RG_QUEUE_SIZE; ++i) free(queue.entries[i].data);
    queue.count = 0;
}

// A linear congruential generator; the 15 bits above the low 16 are the result.
void cl_seedRandom(uint32_t seed) { g_core.randomState = seed; }

int32_t cl_random() {
    g_core.randomState = g_core.randomState * 214013u + 2531011u;
    return (int32_t)((g_core.randomState >> 16) & 0x7FFF);
}

int32_t cl_countSend() { return ++g_core.sendsThisRound; }
