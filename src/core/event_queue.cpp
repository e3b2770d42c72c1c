// event_queue.cpp - the EventQueue storage: events from cb wait here until the top layer's
// pump delivers them. Each entry owns a copy of the event's bytes, with one spare NUL so that
// text handlers can read it as a terminated text.
#include <stdlib.h>
#include <string.h>

#include "core/core.h"

const char* cl_queueEvent(int32_t code, int32_t length, const void* data, int32_t retries) {
    EventQueue& q = g_core.queue;
    if (q.count >= RG_QUEUE_SIZE) return "RG ERROR: Event Overflow";
    QueuedEvent& e = q.entries[q.count];
    e.code = code;
    e.retries = retries;
    e.length = 0;
    e.data = nullptr;
    if (data) {
        size_t n = length > 0 ? (size_t)length : 1;
        e.data = static_cast<uint8_t*>(malloc(n + 1));   // one spare NUL for text handlers
        if (e.data) {
            if (length > 0) memcpy(e.data, data, (size_t)length);
            else e.data[0] = 0;
            e.data[n] = 0;
            e.length = length;
        }
    }
    ++q.count;
    return nullptr;
}
