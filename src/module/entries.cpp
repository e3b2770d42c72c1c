// entries.cpp - the two exported entries. cb answers the host's events and questions at once
// or queues them; ca runs the frame pump once per frame, or with a negative argument
// delivers the newest queued event at once.
#include "commands/commands.h"
#include "core/core.h"
#include "module/module.h"
#include "platform/platform.h"

#if defined(_WIN32)
#  define RG_EXPORT extern "C" __declspec(dllexport)
#else
#  define RG_EXPORT extern "C" __attribute__((visibility("default")))
#endif

enum {
    MAX_EVENT_LENGTH = 1 << 20,   // the largest event the module takes: far above any packet
    COMPLETION_BUFFER = 256       // event 51 without a length: the text's assumed buffer
};

// The version answered to event 17; a test build of a replacement module answers another.
#ifndef RG_ANSWERED_VERSION
#  define RG_ANSWERED_VERSION RG_MODULE_VERSION
#endif

static const char kInitFailed[] = "RG ERROR: Client Failed to Initialize";

// Events 16 and below: start-up first, then into the queue. A console line makes the next
// ca call run a pump round at once.
static intptr_t queueEvent(HostLink* link, int32_t event, int32_t length, void* data,
                           int32_t retries) {
    if (!cl_startUp(link)) return (intptr_t)kInitFailed;
    if (length > MAX_EVENT_LENGTH) return (intptr_t)"RG ERROR: Event Too Large";
    if (!data) length = 0;
    const char* err = cl_queueEvent(event, length, data, retries);
    if (err) return (intptr_t)err;
    if (event == RG_EV_CONSOLE) g_core.lastPumpTime = 0;
    return 0;
}

RG_EXPORT intptr_t RG_CDECL cb(HostLink* link, int32_t event, int32_t length, void* data,
                               int32_t retries) {
    if (event <= 16) return queueEvent(link, event, length, data, retries);
    switch (event) {
        case RG_EV_VERSION: return RG_ANSWERED_VERSION;
        case RG_EV_SESSION_KEY: return (intptr_t)cl_onSessionKeyEvent((const char*)data, length);
        case 19:
        case 20:
        case 21: return 90000;
        case RG_EV_COMPLETE:
            if (link && data)
                cl_completeName(link, (char*)data, length > 0 ? length : COMPLETION_BUFFER);
            return 0;
        case RG_EV_IS_ENABLED: return cl_hostSaysEnabled(link) ? 1 : 0;
        case 114: return 1;
        case 115: return (intptr_t)"General RG Information";
        case 116: return (intptr_t)"";
        case RG_EV_ENABLE:
            if (link) cl_enableModule(link);
            return 0;
        case RG_EV_DISABLE:
            if (link) cl_disableAtNextStart(link);
            return 0;
        default: return 0;
    }
}

// A ca call from inside one of the module's own callbacks (a host whose print calls ca)
// returns at once: the round that is running owns the queue until it ends.
RG_EXPORT const char* RG_CDECL ca(HostLink* link, int32_t arg) {
    if (g_core.inRound) return nullptr;
    if (!link && (arg < 0 || g_core.startedUp)) return nullptr;   // nothing to run without one
    ModuleRound round;
    return arg < 0 ? cl_deliverLatest(link) : cl_pumpRound(link, arg);
}

#ifdef RG_TEST_SEAM
RG_EXPORT void rg_testSetTick(int32_t on, uint32_t value) { plat::setFakeTick(on != 0, value); }
#endif
