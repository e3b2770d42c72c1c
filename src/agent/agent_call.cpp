// agent_call.cpp - calls the server relays to the agent ('N'): a call code, then an argument
// that runs from the second token to the end of the text. Code 78 unloads the agent instead.
// The first call after each load of an agent from version 1285 on hands it the two lists of
// the integrity scans first (codes 81 and 79). A text the agent returns is an error.
#include <string.h>

#include "agent/agent.h"
#include "agent/agent_internal.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "core/scan_lists.h"

enum { CALL_TEXT_MAX = 4096 };

void cl_onAgentCall(HostLink* link, const char* text) {
    cl_loadAgentLibrary(link);
    if (!link->agentModule) {
        cl_printMessage(link, "ERROR loading rgag%s %s", ".dll", "(A)");
        cl_reportLoadError(link, "Cannot load rgag");
        return;
    }
    char copy[CALL_TEXT_MAX + 1];
    cl_copyText(copy, sizeof copy, text ? text : "");
    ArgList args;
    args.Tokenize(copy, true);
    int32_t code = cl_readDigits(args.Token(0));
    if (code == 78) {
        cl_unloadAgent(link);
        g_agent.primed = false;
        args.Release();
        return;
    }
    RgAgentEntryFn a = cl_agentEntry(link->agentModule);
    if (!a) {
        args.Release();
        cl_printMessage(link, "ERROR loading rgag%s %s", ".dll", "(B)");
        cl_reportLoadError(link, "Corrupt rgag");
        return;
    }
    if (!g_agent.primed && g_core.agentVersion >= AGENT_PRIMING_VERSION) {
        a(link, 81, 0, &g_processes);
        a(link, 79, 0, &g_scanEntries);
        g_agent.primed = true;
    }
    // The argument: from token 1's position to the end of the restored text.
    char* argument = args.count > 1 ? args.start[1] : nullptr;
    args.Release();
    if (!argument) argument = copy + strlen(copy);
    intptr_t result = a(link, code, 0, argument);
    if (result) {
        char error[LOAD_ERROR_TEXT_MAX + 1];
        const char* returned = (const char*)result;
        size_t n = 0;
        while (n < LOAD_ERROR_TEXT_MAX && returned[n]) ++n;   // bounded: the text is the agent's
        cl_copyTextN(error, sizeof error, returned, n);
        cl_printMessage(link, "ERROR: %s", error);
        cl_reportLoadError(link, error);
    }
}
