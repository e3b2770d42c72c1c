// enable.cpp - the enable step and the host's enable and disable requests.
//
// The enable step runs at start-up and whenever the module is switched on: the master
// database (which also sets the message prefix), then, while enabled, the configuration file
// rgcl.cfg. Disabling only tells the host to start the module disabled next time. A host
// without execNamed still enables the module; only the request to remember it is skipped.
#include "commands/commands.h"
#include "core/core.h"
#include "master/master.h"
#include "module/module.h"

void cl_enableStep(HostLink* link) {
    if (!link) return;
    cl_loadMasterDatabase(link);
    if (g_core.moduleEnabled) cl_loadConfig(link, "rgcl.cfg", 0);
}

void cl_enableModule(HostLink* link) {
    char one[256] = "1";
    cl_hostExecNamed(link, "set_cl_ravelgarde", one);
    bool wasOn = g_core.moduleEnabled;
    g_core.moduleEnabled = true;
    // Before start-up has settled the module directory no file may be touched: the start-up
    // step runs the enable step itself, and now finds the module enabled.
    if (!wasOn && g_core.moduleDirSettled) cl_enableStep(link);
}

void cl_disableAtNextStart(HostLink* link) {
    char zero[256] = "0";
    cl_hostExecNamed(link, "set_cl_ravelgarde", zero);
    cl_printStraight(link, "The Ravelgarde Client will be disabled the NEXT TIME upon startup.");
}
