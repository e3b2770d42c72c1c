// command_handlers.h - the operations behind the console commands, one per command. Each
// takes the rest of the line: the text after the command's token, or the empty text.
#pragma once

#include <stdint.h>

#include "common/tokenizer.h"
#include "ravelgarde/hostlink.h"

// info_commands.cpp: local information, and the requests passed on to the server.
void cl_showVersion(HostLink* link);                              // rg_Ver
void cl_setScreenshotOptions(HostLink* link, char* rest);         // rg_SsOptions (cut, restored)
void cl_searchBindings(HostLink* link, const char* rest);         // rg_BindSrch, RG_BIND?
void cl_searchCvars(HostLink* link, const char* rest);            // rg_CvarSrch, RG_CVAR?
void cl_listUserCvars(HostLink* link);                            // rg_CvarUser
void cl_listChangedCvars(HostLink* link);                         // rg_CvarChanged
void cl_requestPlayerList(HostLink* link, const char* rest);      // rg_Plist: "BD rest"
void cl_requestPower(HostLink* link, const char* rest);           // rg_Power: "BJ rest"
void cl_requestKick(HostLink* link, const char* rest);            // rg_Kick: "Urest"
void cl_requestCvarValue(HostLink* link, const char* rest);       // rg_CvarVal, RG_CVAR=
void cl_sendServerText(HostLink* link, const char* fmt, ...)      // one text payload, NUL kept
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void cl_reportUnavailable(HostLink* link, const char* name);      // command waits for its part

// relayed_commands.cpp: the upper-case RG_ lines. True when token 0 named one of them.
bool cl_dispatchRelayed(HostLink* link, const ArgList& args, char* line, int32_t length,
                        const char* rest);

// diag_commands.cpp: the hidden diagnostic commands. True when token 0 named one of them.
bool cl_dispatchDiagnostic(HostLink* link, const ArgList& args, const char* rest);
