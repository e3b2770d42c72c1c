// core.h - operations of the host binding: entries, event queue, pump, start-up, paths,
// messages and the session key.
#pragma once

#include <stdint.h>

#include "core/core_state.h"
#include "ravelgarde/hostlink.h"

// entries.cpp
void cl_enableModule(HostLink* link);                       // event 117 and rg_cl_Enable
void cl_disableAtNextStart(HostLink* link);                 // event 118 and rg_cl_Disable

// event_queue.cpp
const char* cl_queueEvent(int32_t code, int32_t length, const void* data, int32_t retries);
bool cl_deliverEvent(HostLink* link, QueuedEvent* entry);    // true when handled
const char* cl_deliverLatest(HostLink* link);

// pump.cpp
const char* cl_pumpRound(HostLink* link, int32_t budgetMs);
void cl_serverChangeStep(HostLink* link);
void cl_periodicSteps(HostLink* link);                      // step 5.2 on of a pump round
int32_t cl_countSend();                                     // every send adds 1; returns new count

// startup.cpp
int32_t cl_startUp(HostLink* link);                         // 1 success, 0 failure
const char* cl_modulePath(const char* name);                // shared buffer, next call overwrites
void cl_printBanner(HostLink* link);                        // "Ravelgarde Client (v...) ..."
void cl_drawSessionNumber();                                // non-zero random number
void cl_drawClientToken();                                  // 8..15 characters, no double quote

// messages.cpp
int32_t cl_printMessage(HostLink* link, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void cl_printStraight(HostLink* link, const char* text);    // through print, never logged

// session_key.cpp
void cl_deriveSessionKey(const char* text, const uint32_t n[4]);
const char* cl_onSessionKeyEvent(const char* data, int32_t length);
