// integrity_scans.cpp - the least of the integrity scans: the scan-entry list that the server
// fills with 'S' commands (one text per entry, emptied at every server change), the list of
// running processes read from the system (at start-up and at every server change, a few per
// periodic round, the complete list replacing the last one) with this process's index in
// it, and two cheap periodic steps over them:
//   - the process step looks at one process per step: state 1 while it runs, 2 once gone;
//   - the match step compares one process's module file name per step with every scan
//     entry (any case) and marks a process that contains one with state 3.
// Both lists go to the agent (codes 81 and 79). Nothing is reported to the server.
#include <string.h>

#include "agent/agent.h"
#include "common/text.h"
#include "core/scan_lists.h"
#include "platform/platform.h"

enum {
    PROCESS_LISTED = 0,    // read from the system, not looked at yet
    PROCESS_RUNNING = 1,   // seen running by the process step
    PROCESS_GONE = 2,      // no longer runs
    PROCESS_MATCHED = 3,   // its module file name contains a scan entry
    PROCESS_LIMIT = 4096,  // processes kept in the list
    PROCESS_WALK_STEP = 16 // processes read from the system per step
};

void cl_onScanEntry(HostLink* link, const char* text) {
    if (!text || !*text || g_scanEntries.count >= SCAN_ENTRY_LIMIT) return;
    ScanEntry e;
    memset(&e, 0, sizeof e);
    cl_copyText(e.text, sizeof e.text, text);
    g_scanEntries.Append(&e);
}

static plat::ProcessWalk* walkOf() { return static_cast<plat::ProcessWalk*>(g_agent.processWalk); }

void cl_beginProcessList() {
    plat::processWalkEnd(walkOf());
    g_agent.processWalk = plat::processWalkBegin();
    g_agent.nextProcesses.Clear();
    g_agent.processesListed = true;
}

// The list read completely replaces the published one, and this process is found in it.
static void publish() {
    g_processes.Swap(g_agent.nextProcesses);
    g_agent.nextProcesses.Clear();
    g_agent.processCursor = 0;
    g_agent.matchCursor = 0;
    g_agent.ownProcessIndex = -1;
    uint32_t own = plat::processId();
    for (int32_t i = 0; i < g_processes.count; ++i)
        if (g_processes.Get<ProcessEntry>(i)->pid == own) {
            g_agent.ownProcessIndex = i;
            break;
        }
}

// Up to `most` processes of the walk; true when the walk ended.
static bool readProcesses(int32_t most) {
    if (!g_agent.processWalk) return true;
    ProcessEntry e;
    for (int32_t n = 0; n < most; ++n) {
        memset(&e, 0, sizeof e);
        if (!plat::processWalkNext(walkOf(), &e.pid, e.moduleFile, sizeof e.moduleFile)) {
            plat::processWalkEnd(walkOf());
            g_agent.processWalk = nullptr;
            publish();
            return true;
        }
        e.state = PROCESS_LISTED;
        if (g_agent.nextProcesses.count < PROCESS_LIMIT) g_agent.nextProcesses.Append(&e);
    }
    return false;
}

void cl_processListStep(HostLink* link, uint32_t now) { readProcesses(PROCESS_WALK_STEP); }

void cl_readProcessList() {
    cl_beginProcessList();
    while (!readProcesses(PROCESS_WALK_STEP)) {}
}

void cl_agentServerChange(HostLink* link) {
    g_agent.lastAuthNoticeTime = 0;
}

void cl_scanProcessStep(HostLink* link, uint32_t now) {
    if (g_processes.count == 0) return;
    if (g_agent.processCursor >= g_processes.count) g_agent.processCursor = 0;
    ProcessEntry* e = g_processes.Get<ProcessEntry>(g_agent.processCursor++);
    if (!e || e->state == PROCESS_GONE) return;
    if (!plat::processAlive(e->pid)) e->state = PROCESS_GONE;
    else if (e->state == PROCESS_LISTED) e->state = PROCESS_RUNNING;
}

void cl_scanMatchStep(HostLink* link, uint32_t now) {
    if (g_processes.count == 0 || g_scanEntries.count == 0) return;
    if (g_agent.matchCursor >= g_processes.count) g_agent.matchCursor = 0;
    ProcessEntry* e = g_processes.Get<ProcessEntry>(g_agent.matchCursor++);
    if (!e || e->state == PROCESS_GONE || !e->moduleFile[0]) return;
    for (int32_t i = 0; i < g_scanEntries.count; ++i)
        if (cl_containsNoCase(e->moduleFile, g_scanEntries.Get<ScanEntry>(i)->text)) {
            e->state = PROCESS_MATCHED;
            return;
        }
}
