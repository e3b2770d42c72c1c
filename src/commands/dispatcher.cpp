// dispatcher.cpp - every command line of the module, typed at the console or read from a
// configuration file, reaches its command or setting here.
//
// The line is prepared first (cut at "//", spaces and tabs trimmed), then tokenized without
// cutting, so that token 1 read as a text is the rest of the line. Commands match the whole
// first token in any letter case and run the handler the top layer bound to them; settings
// match a line prefix (settings.cpp). Only rg_cl_Enable works while the module is disabled.
#include "commands/dispatcher.h"

#include <string.h>

#include "commands/commands.h"
#include "commands/settings.h"
#include "common/text.h"
#include "core/core.h"

static int32_t findCommand(const ArgList& args) {
    for (int32_t i = 0; i < COMMAND_COUNT; ++i)
        if (args.TokenEquals(0, kCommands[i].name)) return i;
    return -1;
}

static const RelayedCommand* findRelayed(const ArgList& args) {
    for (int32_t i = 0; i < kRelayedCommandCount; ++i)
        if (args.TokenEquals(0, kRelayedCommands[i].name)) return &kRelayedCommands[i];
    return nullptr;
}

static void reportUnknown(HostLink* link, const char* line) {
    static char shown[4097];   // the printer shows at most 4096 characters
    cl_maskSecrets(line, shown, sizeof shown);
    cl_printMessage(link, "Unknown Command/Setting: %s", shown);
}

static void dispatchPrepared(HostLink* link, int32_t length, char* line, int32_t depth,
                             const ArgList& args) {
    char none[1] = {0};
    CommandCall call = {args.count > 1 ? args.start[1] : none, line, length, depth};
    int32_t id = findCommand(args);
    if (id == CMD_CL_ENABLE) {   // the one command that works while disabled
        kCommandHandlers[id](link, call);
        return;
    }
    if (!g_core.moduleEnabled) {
        cl_printMessage(link, "%s", "Ravelgarde Client is currently Disabled");
        return;
    }
    const RelayedCommand* relayed = id < 0 ? findRelayed(args) : nullptr;
    if (id >= 0) kCommandHandlers[id](link, call);
    else if (relayed) relayed->run(link, call);
    else if (cl_dispatchDiagnostic(link, args, call.rest)) {}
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
