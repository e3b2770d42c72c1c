// command_bindings.cpp - the binding of every console command, relayed RG_ line and setting
// to the subsystem that owns what it does. The names, help texts and table order live with
// the commands subsystem; this file says who runs each one.
#include "commands/commands.h"
#include "core/core.h"
#include "common/tokenizer.h"
#include "cvarrules/cvar_rules.h"
#include "master/master.h"
#include "module/module.h"
#include "regnames/regnames.h"
#include "screenshot/screenshot.h"

// ---- console commands, in table order -------------------------------------------------------
static void enable(HostLink* l, const CommandCall&) {
    cl_enableModule(l);
    cl_printBanner(l);
}
static void disable(HostLink* l, const CommandCall&) { cl_disableAtNextStart(l); }
static void load(HostLink* l, const CommandCall& c) { cl_loadConfig(l, c.rest, c.depth + 1); }
static void version(HostLink* l, const CommandCall&) { cl_showVersion(l); }
static void playerList(HostLink* l, const CommandCall& c) { cl_requestPlayerList(l, c.rest); }
static void ssOptions(HostLink* l, const CommandCall& c) { cl_setScreenshotOptions(l, c.rest); }
static void cvarList(HostLink* l, const CommandCall&) { cl_printCvarRuleListing(l); }
static void cvarValue(HostLink* l, const CommandCall& c) { cl_requestCvarValue(l, c.rest); }
static void bindSearch(HostLink* l, const CommandCall& c) { cl_searchBindings(l, c.rest); }
static void cvarSearch(HostLink* l, const CommandCall& c) { cl_searchCvars(l, c.rest); }
static void cvarUser(HostLink* l, const CommandCall&) { cl_listUserCvars(l); }
static void cvarChanged(HostLink* l, const CommandCall&) { cl_listChangedCvars(l); }
static void writeCfg(HostLink* l, const CommandCall& c) { cl_writeConfig(l, c.rest); }
static void power(HostLink* l, const CommandCall& c) { cl_requestPower(l, c.rest); }
static void kick(HostLink* l, const CommandCall& c) { cl_requestKick(l, c.rest); }

// A local screenshot without delay; the pump's next round, at the next frame, starts it.
static void getScreenshot(HostLink* l, const CommandCall&) {
    cl_requestScreenshot(l, 1, "0");                          // screenshots
    g_core.lastPumpTime = 0;
}

// rg_RegNameFull and rg_RegNamePartial take token 1 and token 2 of the line cut into tokens,
// so that a quoted match text keeps its blanks.
static void addRegName(HostLink* l, const CommandCall& c, bool full) {
    ArgList args;
    args.Tokenize(c.line, true);
    if (full) cl_regNameFullCommand(l, args.Token(1), args.Token(2));
    else cl_regNamePartialCommand(l, args.Token(1), args.Token(2));
    args.Release();
}
static void regNameFull(HostLink* l, const CommandCall& c) { addRegName(l, c, true); }
static void regNamePartial(HostLink* l, const CommandCall& c) { addRegName(l, c, false); }
static void regNameDelete(HostLink* l, const CommandCall& c) { cl_regNameDelCommand(l, c.rest); }
static void regNameList(HostLink* l, const CommandCall&) { cl_regNameListCommand(l); }

const CommandHandler kCommandHandlers[COMMAND_COUNT] = {
    enable,        disable,        load,          version,        playerList,
    ssOptions,     getScreenshot,  cvarList,      cvarValue,      bindSearch,
    cvarSearch,    cvarUser,       cvarChanged,   writeCfg,       regNameFull,
    regNamePartial, regNameDelete, regNameList,   power,          kick,
};
static_assert(CMD_KICK == 19 && COMMAND_COUNT == 20, "handlers follow the command table order");

// ---- relayed upper-case lines -----------------------------------------------------------------
static void authorize(HostLink* l, const CommandCall&) { cl_requestAuthorization(l); }
static void rawPacket(HostLink* l, const CommandCall& c) { cl_forwardRawPacket(l, c.line, c.length); }
static void remoteConsole(HostLink* l, const CommandCall& c) { cl_sendRemoteConsole(l, c.rest); }
static void nextMaster(HostLink* l, const CommandCall& c) { cl_hurryMasterContact(l, c.rest); }

const RelayedCommand kRelayedCommands[] = {
    {"RG_BIND?", bindSearch},      {"RG_CVAR=", cvarValue},  {"RG_CVAR?", cvarSearch},
    {"RG_AUTH", authorize},        {"RG_PKT", rawPacket},    {"RG_NEXTMASTER", nextMaster},
    {"RG_RCON", remoteConsole},
};
const int32_t kRelayedCommandCount = (int32_t)(sizeof kRelayedCommands / sizeof kRelayedCommands[0]);

// ---- setting effects, by setting -----------------------------------------------------------------
static void logKey(HostLink*) { cl_updateLogKey(); }
static void logAddress(HostLink*) { cl_resolveLogAddr(); }

const SettingEffect kSettingEffects[SETTING_COUNT] = {
    nullptr,  // rg_MsgPrefix
    nullptr,  // rg_Security
    nullptr,  // rg_Sleep
    nullptr,  // rg_LogToFile
    nullptr,  // rg_SsLog
    nullptr,  // rg_SsSave
    cl_onRegNameFnSetting,  // rg_RegNameFn: reload the list from the named file
    cl_onRegNamePwSetting,  // rg_RegNamePw: write the file under the new key
    nullptr,  // rg_LogUser
    logKey,   // rg_LogPw
    logAddress,  // rg_LogAddr
    nullptr,  // rg_LogPort
};
static_assert(SET_LOG_PORT == 11 && SETTING_COUNT == 12, "effects follow the setting table order");
