// module.h - the top layer: the orchestration of the module and nothing else. It owns the
// entries cb and ca, the start-up step, the enable step, the pump round with its periodic
// steps in order, the server-change step, event delivery, the router of server command
// letters and the binding of command and setting names to their owners. Every subsystem is
// reached from here through its one header; no subsystem includes this one.
//
// Files, in the order the module runs them:
//   entries.cpp          cb and ca
//   startup.cpp          the start-up step, once
//   enable.cpp           the enable step, enable and disable requests
//   pump.cpp             the pump round: periodic steps, server change, queue drain
//   event_delivery.cpp   one queued event to its handler; server packets by type letter
//   server_commands.cpp  one server command to its owner by command letter
//   command_bindings.cpp console commands, relayed lines and setting effects to their owners
#pragma once

#include <stdint.h>

#include "core/core.h"
#include "ravelgarde/hostlink.h"

// Marks the time a pump round, a delivery or the start-up step runs, so that a call back
// into the module from inside a host callback cannot start another one.
struct ModuleRound {
    bool outer;
    ModuleRound() : outer(!g_core.inRound) { g_core.inRound = true; }
    ~ModuleRound() { if (outer) g_core.inRound = false; }
};

// startup.cpp
int32_t cl_startUp(HostLink* link);                          // 1 success, 0 failure

// enable.cpp
void cl_enableStep(HostLink* link);                          // prefix; database and rgcl.cfg
void cl_enableModule(HostLink* link);                        // event 117 and rg_cl_Enable
void cl_disableAtNextStart(HostLink* link);                  // event 118 and rg_cl_Disable

// pump.cpp
const char* cl_pumpRound(HostLink* link, int32_t budgetMs);  // ca with a budget of 0 or more
void cl_serverChangeStep(HostLink* link);
void cl_periodicSteps(HostLink* link);                       // the periodic work of one round

// event_delivery.cpp
bool cl_deliverEvent(HostLink* link, QueuedEvent* entry);    // true when handled
const char* cl_deliverLatest(HostLink* link);                // ca with a negative argument

// server_commands.cpp
// Payload p of n bytes: command letter, then arguments. Every command counts as handled.
int32_t cl_dispatchServerCommand(HostLink* link, const uint8_t* p, int32_t n);
