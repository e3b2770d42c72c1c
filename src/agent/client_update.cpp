// client_update.cpp - stages a replacement client library: the candidate dll\wc<version>.dll
// is copied to rgclnew.dll, which must answer that version to event 17 of its own cb; then
// the host is told through clientUpdateStaged and the agent library is freed. Without a usable
// candidate the packed file htm\wc<version>.htm is unpacked into the candidate in steps
// (UnpackJob), and the staging tried once more when that ends.
//
// The same safe form as for agents: the packed file is unpacked only for a version the
// security information lists, its result checked against that entry whatever rg_Security
// says; rg_Security 0 trusts only a candidate the player put in dll\.
#include "agent/agent.h"
#include "agent/agent_files.h"
#include "agent/agent_internal.h"
#include "common/hidden_text.h"
#include "core/core.h"
#include "platform/platform.h"

int32_t cl_stageClientUpdate(HostLink* link, int32_t version, bool retry) {
    if (version == RG_CLIENT_VERSION) return 1;
    char candidate[AGENT_PATH], staged[AGENT_PATH];
    cl_versionedPath(candidate, hid_ClientVersionFmt(), version);
    cl_agentPath(staged, hid_StagedClientFile());
    ModuleEntry entry;
    bool listed = cl_findModuleEntry('C', version, &entry);

    bool usable = !g_core.settings.security || (listed && cl_candidateMatches(candidate, entry));
    if (usable && cl_copyModuleFile(candidate, staged, CLIENT_COPY_LIMIT)) {
        int32_t answer = 0;
        if (void* lib = plat::libraryLoad(staged)) {
            if (RgCbFn cb = (RgCbFn)plat::libraryFind(lib, "cb"))
                answer = (int32_t)cb(link, RG_EV_VERSION, 0, nullptr, 0);
            plat::libraryFree(lib);
        }
        if (answer == version) {
            link->clientUpdateStaged = 1;
            cl_unloadAgent(link);              // primed stays as it is
            return 1;
        }
        plat::fileDelete(staged);
    }
    plat::fileDelete(candidate);
    if (retry) return 0;
    if (!listed) return -1;
    return cl_startUnpackJob('C', version, entry) ? INSTALL_PENDING : 0;
}
