// diag_commands.cpp - the hidden diagnostic commands: they print the integrity-scan lists
// and the built-in cvar pairs, and pass a text to the host's diagnostic queries 112 and 113.
// Their names are hidden texts, so they appear neither in completion nor in the binary.
#include <string.h>

#include "commands/commands.h"
#include "common/hidden_text.h"
#include "common/text.h"
#include "core/builtin_cvars.h"
#include "core/core.h"
#include "core/host_lists.h"
#include "core/scan_lists.h"

static void printScanEntries(HostLink* link) {
    char fmt[64];
    cl_copyText(fmt, sizeof fmt, hid_DiagScanFmt());
    for (int32_t i = 0; i < g_scanEntries.count; ++i)
        cl_printMessage(link, fmt, i, g_scanEntries.Get<ScanEntry>(i)->text);
}

static void printCvarPairs(HostLink* link) {
    for (int32_t i = 0; i < g_cvarPairs.count; ++i) {
        const CvarPair* p = g_cvarPairs.Get<CvarPair>(i);
        cl_printMessage(link, "%s \"%s\"", p->name, p->value);
    }
}

static void printProcesses(HostLink* link) {
    for (int32_t i = 0; i < g_processes.count; ++i) {
        const ProcessEntry* p = g_processes.Get<ProcessEntry>(i);
        cl_printMessage(link, "%x %d %s", p->pid, p->state, p->moduleFile);
    }
}

// Hands the text to a diagnostic query and prints its result with what came back.
static void askDiagnostic(HostLink* link, int32_t code, const char* text) {
    char buf[HOST_BUFFER];
    memset(buf, 0, sizeof buf);
    cl_copyText(buf, sizeof buf, text);
    intptr_t result = cl_hostQuery(link, code, buf);
    buf[sizeof buf - 1] = 0;
    cl_printMessage(link, "%X %s", (unsigned)(uintptr_t)result, buf);
}

bool cl_dispatchDiagnostic(HostLink* link, const ArgList& args, const char* rest) {
    if (args.TokenEquals(0, hid_DiagScanList())) printScanEntries(link);
    else if (args.TokenEquals(0, hid_DiagCvPairs())) printCvarPairs(link);
    else if (args.TokenEquals(0, hid_DiagProcList())) printProcesses(link);
    else if (args.TokenEquals(0, hid_DiagQuery13())) askDiagnostic(link, RG_Q_DIAG_B, rest);
    else if (args.TokenEquals(0, hid_DiagQuery12())) askDiagnostic(link, RG_Q_DIAG_A, "");
    else return false;
    return true;
}
