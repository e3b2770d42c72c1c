// server_commands.cpp - the router of server commands: the letter that begins the payload of
// a genuine 'P' or 'E' packet names the subsystem that owns it, and for 'B' the second letter
// names the query. Read top to bottom it is the table of every command letter.
#include "agent/agent.h"
#include "common/text.h"
#include "cvarrules/cvar_rules.h"
#include "module/module.h"
#include "queries/server_queries.h"
#include "regnames/regnames.h"
#include "screenshot/screenshot.h"

enum { ARG_TEXT_MAX = 4096 };   // longest text argument a handler receives

// Queries of 'B': the second letter selects one; its text begins after it.
static void dispatchQuery(HostLink* link, const uint8_t* p, int32_t n) {
    if (n < 2) return;
    char text[ARG_TEXT_MAX + 1];
    cl_argumentText(text, sizeof text, p + 2, n - 2);
    switch (p[1]) {
        case 'A': cl_sendCvarValue(link, text, 'M'); break;     // cvar rules
        case 'B': cl_sendCvarValue(link, text, 'L'); break;     // cvar rules
        case 'E': cl_answerBindingSearch(link, text); break;    // server queries
        case 'F': cl_answerCvarSearch(link, text); break;       // server queries
        case 'G': cl_answerUserCvars(link); break;              // server queries
        case 'H': cl_answerChangedCvars(link); break;           // server queries
        case 'I': cl_answerRegNameList(link); break;            // registered names
        default: break;
    }
}

int32_t cl_dispatchServerCommand(HostLink* link, const uint8_t* p, int32_t n) {
    if (!p || n < 1) return 1;
    // Every letter but 'B' and 'H' takes the text that follows it.
    char text[ARG_TEXT_MAX + 1];
    cl_argumentText(text, sizeof text, p + 1, n - 1);
    switch (p[0]) {
        case 'A': cl_showServerMessage(link, text); break;          // server queries
        case 'B': dispatchQuery(link, p, n); break;
        case 'K': cl_onRulePacket(link, text); break;               // cvar rules
        case 'C': cl_onVersionCheck(link, text); break;             // agent
        case 'G': cl_onTransferHeader(link, text); break;           // agent
        case 'H': cl_onTransferPiece(link, p + 1, n - 1); break;    // agent: bytes
        case 'N': cl_onAgentCall(link, text); break;                // agent
        case 'S': cl_onScanEntry(link, text); break;                // integrity scans
        case 'I': cl_requestScreenshot(link, n - 1, text); break;   // screenshots: request
        case 'O': cl_onUploadResend(link, text); break;             // screenshots: resend
        default: break;   // not a command of the client
    }
    return 1;
}
