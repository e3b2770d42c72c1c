// unpack_job.cpp - the unpacking of a received packed module file, spread over periodic
// steps so that no frame carries it whole. When it ends the version check goes on where it
// stopped, with the result that unpacking at once would have given: the installation or
// staging is tried once more (retry set) and the server asked again when it fails.
#include <string.h>

#include "agent/agent.h"
#include "agent/agent_files.h"
#include "agent/agent_internal.h"
#include "common/hidden_text.h"
#include "common/text.h"
#include "platform/platform.h"

bool cl_startUnpackJob(char category, int32_t version, const ModuleEntry& entry) {
    UnpackJob& j = g_agent.job;
    cl_cancelUnpackJob();
    char packed[AGENT_PATH], candidate[AGENT_PATH];
    cl_versionedPath(packed, category == 'A' ? hid_AgentPackedFmt() : hid_ClientPackedFmt(),
                     version);
    cl_versionedPath(candidate, category == 'A' ? hid_AgentVersionFmt() : hid_ClientVersionFmt(),
                     version);
    if (!cl_packedBegin(&j.reader, packed, candidate, (int32_t)entry.length, entry.whole,
                        entry.tail))
        return false;
    j.active = true;
    j.category = category;
    j.version = version;
    j.clientVersion = 0;
    return true;
}

void cl_cancelUnpackJob() {
    UnpackJob& j = g_agent.job;
    cl_packedAbort(&j.reader);
    j.active = false;
}

void cl_agentUnpackStep(HostLink* link, uint32_t now) {
    UnpackJob& j = g_agent.job;
    if (!j.active) return;
    if (g_agent.processWalk) return;   // one heavier step per round: the process list first
    PackedPhase phase = cl_packedStep(&j.reader, PACKED_STEP_BYTES);
    if (phase != PACKED_DONE && phase != PACKED_FAILED) return;
    bool written = phase == PACKED_DONE;
    if (written) cl_copyText(g_agent.verifiedCandidate, sizeof g_agent.verifiedCandidate, j.reader.output);
    char category = j.category;
    int32_t version = j.version, clientVersion = j.clientVersion;
    cl_cancelUnpackJob();
    if (category == 'A') {
        int32_t r = written ? cl_installAgentVersion(link, version, true) : 0;
        g_agent.verifiedCandidate[0] = 0;
        cl_afterAgentInstall(link, r, version, clientVersion, now);
    } else {
        if (written) cl_stageClientUpdate(link, version, true);
        g_agent.verifiedCandidate[0] = 0;
        cl_afterClientStaging(link, 0, version, now);
    }
}

bool cl_candidateMatches(const char* path, const ModuleEntry& entry) {
    bool fresh = g_agent.verifiedCandidate[0] && strcmp(path, g_agent.verifiedCandidate) == 0;
    g_agent.verifiedCandidate[0] = 0;
    return fresh || cl_fileMatchesEntry(path, entry);
}
