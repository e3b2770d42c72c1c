// event_delivery.cpp - delivery of one queued event to its handler, for both ways of draining
// the queue (the pump's drain and ca with a negative argument).
//
// An entry that no handler takes is put back (appended as a fresh copy) while its retry
// count lasts; the original buffer is freed after. Server packets are routed by the type
// letter at byte 3 of their marker.
#include <stdlib.h>

#include "core/core.h"
#include "commands/commands.h"
#include "master/master.h"
#include "module/module.h"
#include "protocol/packet_auth.h"

// A packet from the game server: the letter at byte 3 selects the handler of the body.
static bool deliverPacket(HostLink* link, uint8_t* data, int32_t length) {
    if (!g_core.moduleEnabled) return false;
    if (!data || length < 4) return true;   // too short to carry a type letter: dropped
    uint8_t* body = data + 4;
    int32_t m = length - 4;
    ServerCommand command;
    switch (data[3]) {
        case '1': cl_handleMasterUpdatePacket(link, body, m); return true;   // master
        case 'C': cl_handleTransferPacket(link, body, m); return true;       // master
        case 'E':
            if (!cl_openSealedPacket(body, m, &command)) return false;
            cl_dispatchServerCommand(link, command.bytes, command.length);
            return true;
        case 'M': cl_printMessage(link, "%s", "MASTER PACKET HERE"); return true;
        case 'P':
            if (!cl_openPlainPacket(link, body, m, &command)) return false;
            if (command.bytes) cl_dispatchServerCommand(link, command.bytes, command.length);
            return true;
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
