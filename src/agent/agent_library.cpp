// agent_library.cpp - the agent library rgag.dll in the module directory: loading it with
// the platform loader, asking its version (code 77) and freeing it; the start-up steps that
// load it and ask codes 77 and 1 before the banner; and the subsystem's state.
//
// The library is always the one in the module directory settled at start-up, so the host
// cannot point the module at a library elsewhere after the fact.
#include <stdlib.h>

#include "agent/agent.h"
#include "agent/agent_files.h"
#include "common/hidden_text.h"
#include "core/core.h"
#include "platform/platform.h"

AgentState g_agent;

AgentState::~AgentState() {
    free(transfer.buffer);
    transfer.buffer = nullptr;
    cl_packedAbort(&job.reader);
    plat::processWalkEnd(static_cast<plat::ProcessWalk*>(processWalk));
    processWalk = nullptr;
}

RgAgentEntryFn cl_agentEntry(void* library) {
    return (RgAgentEntryFn)plat::libraryFind(library, "a");
}

void cl_loadAgentLibrary(HostLink* link) {
    if (link->agentModule) return;
    char path[AGENT_PATH];
    cl_agentPath(path, hid_AgentFile());
    link->agentModule = plat::libraryLoad(path);
}

void cl_loadAgent(HostLink* link) {
    if (g_core.agentVersion >= 1) return;
    cl_loadAgentLibrary(link);
    if (RgAgentEntryFn a = cl_agentEntry(link->agentModule))
        g_core.agentVersion = (int32_t)a(link, 77, 0, nullptr);
}

void cl_unloadAgent(HostLink* link) {
    if (!link->agentModule) return;
    plat::libraryFree(link->agentModule);
    link->agentModule = nullptr;
}

void cl_agentStartUp(HostLink* link) {
    if (!g_agent.processesListed) cl_beginProcessList();
    if (g_core.agentVersion < 1) cl_loadAgent(link);
    if (RgAgentEntryFn a = cl_agentEntry(link->agentModule))
        g_core.agentVersion = (int32_t)a(link, 1, 0, nullptr);
}
