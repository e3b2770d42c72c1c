// commands.h - the commands subsystem as the top layer uses it: the dispatcher of command
// lines, name completion, configuration files, and the operations behind the console
// commands, relayed lines and setting effects that the top layer binds to their names.
// Each operation takes the rest of the line: the text after the command's token, or "".
#pragma once

#include <stdint.h>

#include "commands/command_tables.h"
#include "commands/completion.h"
#include "commands/config_file.h"
#include "commands/dispatcher.h"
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

// relayed_commands.cpp: what the upper-case RG_ lines do beyond the searches above.
void cl_requestAuthorization(HostLink* link);                          // RG_AUTH
void cl_forwardRawPacket(HostLink* link, const char* line, int32_t length);  // RG_PKT
void cl_sendRemoteConsole(HostLink* link, const char* rest);           // RG_RCON: "Vrest"

// settings.cpp: effects of setting lines.
void cl_updateLogKey();                                           // rg_LogPw: remote log key
void cl_resolveLogAddr();                                         // rg_LogAddr: dotted address
