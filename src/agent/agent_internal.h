// agent_internal.h - what the files of the agent subsystem share among themselves.
#pragma once

#include <stdint.h>

#include "agent/agent.h"

RgAgentEntryFn cl_agentEntry(void* library);        // the export "a", or null
void cl_loadAgentLibrary(HostLink* link);           // rgag.dll when none is loaded; no call

// Starts unpacking the packed file of category ('A' or 'C') and version into its candidate,
// expecting the security entry; false when the packed file cannot be opened.
bool cl_startUnpackJob(char category, int32_t version, const ModuleEntry& entry);
void cl_cancelUnpackJob();

// The version check from the agent installation's result on (r of cl_installAgentVersion),
// and its client step, also run when an UnpackJob ends.
void cl_afterAgentInstall(HostLink* link, int32_t r, int32_t agentVersion,
                          int32_t clientVersion, uint32_t now);
void cl_afterClientStaging(HostLink* link, int32_t m, int32_t clientVersion, uint32_t now);

// The candidate matches the security entry: either an UnpackJob just wrote it from data that
// matched (checked once, not read again), or its length and digests are compared now.
bool cl_candidateMatches(const char* path, const ModuleEntry& entry);
