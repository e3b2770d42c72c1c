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

// The largest event the module takes: far above any packet or console line.
enum { MAX_EVENT_LENGTH = 1 << 20 };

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
        case RG_EV_VERSION: return RG_MODULE_VERSION;
        case RG_EV_SESSION_KEY: return (intptr_t)cl_onSessionKeyEvent((const char*)data, length);
        case 19:
        case 20:
        case 21: return 90000;
        case RG_EV_COMPLETE:
            if (link && data && length > 0) cl_completeName(link, (char*)data, length);
            return 0;
        case RG_EV_IS_ENABLED: return cl_hostSaysEnabled(link) ? 1 : 0;
        case 114: return 1;
        case 115: return (intptr_t)"General RG Information";
        case 116: return (intptr_t)"";
        case RG_EV_ENABLE:
            if (link && link->execNamed) cl_enableModule(link);
            return 0;
        case RG_EV_DISABLE:
            if (link && link->execNamed) cl_disableAtNextStart(link);
            return 0;
        default: return 0;
    }
}

RG_EXPORT const char* RG_CDECL ca(HostLink* link, int32_t arg) {
    if (arg < 0) return link ? cl_deliverLatest(link) : nullptr;
    return cl_pumpRound(link, arg);
}

#ifdef RG_TEST_SEAM
RG_EXPORT void rg_testSetTick(int32_t on, uint32_t value) { plat::setFakeTick(on != 0, value); }
#endif
