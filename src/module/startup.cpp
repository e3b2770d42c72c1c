// startup.cpp - the start-up step, run once by the first qualifying cb event or pump round.
// Read top to bottom it is the order of start-up; each step names the subsystem it reaches.
#include "agent/agent.h"
#include "common/md5.h"
#include "core/builtin_cvars.h"
#include "core/core.h"
#include "master/master.h"
#include "module/module.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

namespace {
struct StartingUp {   // marks the start-up step while it runs
    ModuleRound round;
    StartingUp() { g_core.startingUp = true; }
    ~StartingUp() { g_core.startingUp = false; }
};
}  // namespace

// An event queued from inside a callback of a start-up that is running waits in the queue,
// which exists from load on; the start-up itself is not entered twice.
int32_t cl_startUp(HostLink* link) {
    if (g_core.startedUp || g_core.startingUp) return 1;
    if (!link || link->magic != RG_HOSTLINK_MAGIC) return 0;
    StartingUp running;
    uint32_t t0 = plat::tickMs();
    cl_seedRandom(t0);

    // The module directory, the screenshot directory, and the old log files removed.
    if (!cl_settleModuleDir(link)) return 0;
    plat::dirCreate(cl_modulePath("scrnshot"));
    static const char* const kOldLogs[] = {"rgclev.log", "rgclpkt.log", "rgagpkt.log",
                                           "rgclsend.log"};
    for (const char* name : kOldLogs) plat::fileDelete(cl_modulePath(name));
    link->digestService = &cl_keyedDigestText;

    // Enabled by the host's cvar; the enable step loads the master database and rgcl.cfg.
    if (cl_hostSaysEnabled(link)) g_core.moduleEnabled = true;
    cl_enableStep(link);

    cl_drawClientToken();
    cl_screenshotWarmUp(link, t0);                 // screenshots: one capture on slot 0, fonts
    cl_drawSessionNumber();
    g_core.masterStartIndex = cl_random() % 4;
    cl_startMasterContacts(g_core.masterStartIndex);          // master

    // The first periodic pass, exactly as a pump round runs it.
    if (g_core.moduleEnabled && link->query) {
        cl_serverChangeStep(link);
        cl_periodicSteps(link);
    }
    cl_loadBuiltinCvarPairs();
    g_core.startedUp = true;

    cl_agentStartUp(link);                                    // agent: load, codes 77 and 1
    cl_printBanner(link);
    return 1;
}
