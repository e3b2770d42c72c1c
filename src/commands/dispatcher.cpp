// dispatcher.cpp - every command line of the module, typed at the console or read from a
// configuration file, reaches its command or setting here.
//
// The line is prepared first (cut at "//", spaces and tabs trimmed), then tokenized without
// cutting, so that token 1 read as a text is the rest of the line. Commands match the whole
// first token in any letter case; settings match a line prefix (settings.cpp). Only
// rg_cl_Enable works while the module is disabled.
#include "commands/dispatcher.h"

#include <string.h>

#include "commands/command_handlers.h"
#include "commands/command_tables.h"
#include "commands/config_file.h"
#include "commands/settings.h"
#include "common/text.h"
#include "core/core.h"
#include "cvarrules/cvar_rules.h"

static int32_t findCommand(const ArgList& args) {
    for (int32_t i = 0; i < COMMAND_COUNT; ++i)
        if (args.TokenEquals(0, kCommands[i].name)) return i;
    return -1;
}

// A table command other than rg_cl_Enable, with the module enabled.
static void runCommand(HostLink* link, int32_t id, char* rest, int32_t depth) {
    switch (id) {
        case CMD_CL_DISABLE: cl_disableAtNextStart(link); break;
        case CMD_LOAD: cl_loadConfig(link, rest, depth + 1); break;
        case CMD_VER: cl_showVersion(link); break;
        case CMD_PLIST: cl_requestPlayerList(link, rest); break;
        case CMD_SS_OPTIONS: cl_setScreenshotOptions(link, rest); break;
        case CMD_CVAR_LIST: cl_printCvarRuleListing(link); break;
        case CMD_CVAR_VAL: cl_requestCvarValue(link, rest); break;
        case CMD_BIND_SRCH: cl_searchBindings(link, rest); break;
        case CMD_CVAR_SRCH: cl_searchCvars(link, rest); break;
        case CMD_CVAR_USER: cl_listUserCvars(link); break;
        case CMD_CVAR_CHANGED: cl_listChangedCvars(link); break;
        case CMD_WRITE_CFG: cl_writeConfig(link, rest); break;
        case CMD_POWER: cl_requestPower(link, rest); break;
        case CMD_KICK: cl_requestKick(link, rest); break;
        // Waiting for the screenshot pipeline and the registered-name list.
        case CMD_GET_SS:
        case CMD_REGNAME_FULL:
        case CMD_REGNAME_PARTIAL:
        case CMD_REGNAME_DEL:
        case CMD_REGNAME_LIST: cl_reportUnavailable(link, kCommands[id].name); break;
        default: break;
    }
}

static void reportUnknown(HostLink* link, const char* line) {
    static char shown[4097];   // the printer shows at most 4096 characters
    cl_maskSecrets(line, shown, sizeof shown);
    cl_printMessage(link, "Unknown Command/Setting: %s", shown);
}

static void dispatchPrepared(HostLink* link, int32_t length, char* line, int32_t depth,
                             const ArgList& args) {
    char none[1] = {0};
    char* rest = args.count > 1 ? args.start[1] : none;
    int32_t id = findCommand(args);
    if (id == CMD_CL_ENABLE) {
        cl_enableModule(link);
        cl_printBanner(link);
        return;
    }
    if (!g_core.moduleEnabled) {
        cl_printMessage(link, "%s", "Ravelgarde Client is currently Disabled");
        return;
    }
    if (id >= 0) runCommand(link, id, rest, depth);
    else if (cl_dispatchRelayed(link, args, line, length, rest)) {}
    else if (cl_dispatchDiagnostic(link, args, rest)) {}
    else if (cl_dispatchSettingLine(link, line)) {}
    else reportUnknown(link, line);
}

int32_t cl_dispatchLine(HostLink* link, int32_t length, char* line, int32_t depth) {
    if (!line || !*line) return 1;
    char* comment = strstr(line, "//");
    if (comment) *comment = 0;
    cl_trimInPlace(line, " \t");
    ArgList args;
    args.Tokenize(line, false);
    dispatchPrepared(link, length, line, depth, args);
    args.Release();
    return 1;
}
