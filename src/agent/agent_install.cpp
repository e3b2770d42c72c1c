// agent_install.cpp - installs an agent version: the candidate dll\wa<version>.dll is asked
// its version (code 77) and, when it answers the one wanted, copied to rgag.dll and loaded.
// Without a usable candidate the packed file htm\wa<version>.htm is unpacked into the
// candidate, in steps (UnpackJob), and the installation tried once more when that ends.
//
// With rg_Security on a candidate is loaded only when its length and both digests match the
// security information's entry. A packed file that came from the server is unpacked only
// when the security information lists its version, and its result must match that entry,
// whatever rg_Security says: rg_Security 0 trusts only a library the player put in dll\.
#include <string.h>

#include "agent/agent.h"
#include "agent/agent_files.h"
#include "agent/agent_internal.h"
#include "common/hidden_text.h"
#include "core/core.h"
#include "platform/platform.h"

// The version a candidate library reports, or 0 when it does not load or lacks "a".
static int32_t probeVersion(HostLink* link, const char* path) {
    void* lib = plat::libraryLoad(path);
    if (!lib) return 0;
    int32_t answer = 0;
    if (RgAgentEntryFn a = cl_agentEntry(lib)) answer = (int32_t)a(link, 77, 0, nullptr);
    plat::libraryFree(lib);
    return answer;
}

int32_t cl_installAgentVersion(HostLink* link, int32_t version, bool retry) {
    if (version < 1) {
        cl_printMessage(link, "Invalid Agent Version Requested: %d", version);
        return -1;
    }
    if (version == g_core.agentVersion) return 1;
    cl_unloadAgent(link);
    g_agent.primed = false;

    char candidate[AGENT_PATH];
    cl_versionedPath(candidate, hid_AgentVersionFmt(), version);
    ModuleEntry entry;
    bool listed = cl_findModuleEntry('A', version, &entry);
    int32_t answer = 0;
    if (!g_core.settings.security || (listed && cl_candidateMatches(candidate, entry)))
        answer = probeVersion(link, candidate);

    if (answer == version) {
        char installed[AGENT_PATH];
        cl_agentPath(installed, hid_AgentFile());
        if (!cl_copyModuleFile(candidate, installed, AGENT_COPY_LIMIT)) {
            cl_printMessage(link, "ERROR Copying %s to rgag%s", candidate, ".dll");
        } else {
            g_core.agentVersion = 0;
            cl_loadAgentLibrary(link);
            if (RgAgentEntryFn a = cl_agentEntry(link->agentModule))
                g_core.agentVersion = (int32_t)a(link, 77, 0, nullptr);
            if (g_core.agentVersion == version) return 1;
            cl_unloadAgent(link);
            g_agent.primed = false;
        }
    }
    if (retry) return -1;

    // The server's packed file: only a version the security information lists.
    if (!listed) return -1;
    return cl_startUnpackJob('A', version, entry) ? INSTALL_PENDING : 0;
}
