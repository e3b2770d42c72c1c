// enable.cpp - the enable step and the host's enable and disable requests.
//
// The enable step runs at start-up and whenever the module is switched on: the master
// database (which also sets the message prefix), then, while enabled, the configuration file
// rgcl.cfg. Disabling only tells the host to start the module disabled next time.
#include "commands/commands.h"
#include "core/core.h"
#include "master/master_file.h"
#include "module/module.h"

void cl_enableStep(HostLink* link) {
    if (!link) return;
    cl_loadMasterDatabase(link);
    if (g_core.moduleEnabled) cl_loadConfig(link, "rgcl.cfg", 0);
}

void cl_enableModule(HostLink* link) {
    char one[256] = "1";
    link->execNamed("set_cl_ravelgarde", one);
    bool wasOn = g_core.moduleEnabled;
    g_core.moduleEnabled = true;
    if (!wasOn) cl_enableStep(link);
}

void cl_disableAtNextStart(HostLink* link) {
    char zero[256] = "0";
    link->execNamed("set_cl_ravelgarde", zero);
    cl_printStraight(link, "The Ravelgarde Client will be disabled the NEXT TIME upon startup.");
}
