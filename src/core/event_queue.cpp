// event_queue.cpp - the EventQueue: events from cb wait here until the pump delivers them.
//
// Each entry owns a copy of the event's bytes. An entry that no handler takes is put back
// (appended as a fresh copy) while its retry count lasts; the original buffer is freed after.
#include <stdlib.h>
#include <string.h>

#include "commands/dispatcher.h"
#include "core/core.h"
#include "protocol/packet_dispatch.h"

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

// A packet from the game server: the letter at byte 3 selects the handler of the body.
static bool deliverPacket(HostLink* link, uint8_t* data, int32_t length) {
    if (!g_core.moduleEnabled) return false;
    if (!data || length < 4) return true;   // too short to carry a type letter: dropped
    switch (data[3]) {
        case 'E': return cl_handleSealedPacket(link, data + 4, length - 4);
        case 'M': cl_printMessage(link, "%s", "MASTER PACKET HERE"); return true;
        case 'P': return cl_handlePlainPacket(link, data + 4, length - 4);
        default: return true;
    }
}

bool cl_deliverEvent(HostLink* link, QueuedEvent* entry) {
    bool handled;
    switch (entry->code) {
        case RG_EV_PACKET: handled = deliverPacket(link, entry->data, entry->length); break;
        case RG_EV_CONSOLE:
            if (entry->data) cl_dispatchLine(link, entry->length, (char*)entry->data, 0);
            handled = true;
            break;
        case RG_EV_DISCARD15:
        case RG_EV_DISCARD16: handled = true; break;
        default: handled = false; break;
    }
    if (!handled && entry->retries > 0)
        cl_queueEvent(entry->code, entry->length, entry->data, entry->retries - 1);
    free(entry->data);
    entry->data = nullptr;
    return handled;
}

const char* cl_deliverLatest(HostLink* link) {
    EventQueue& q = g_core.queue;
    if (q.count <= 0) return nullptr;
    QueuedEvent taken = q.entries[--q.count];
    cl_deliverEvent(link, &taken);
    return nullptr;
}
