/* rg_cgame_bridge.c - the cgame's side of the Ravelgarde client module: the game's services
 * handed to oa_client.c, and the hooks that the cgame's vmMain and CG_ServerCommand call.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 *
 * The module is rgcl.so in the game directory of fs_homepath (<fs_homepath>/baseoa/rgcl.so);
 * it is loaded when the cgame starts and unloaded when it shuts down. Every rg_ name of the
 * module is a console command of the game (trap_AddCommand), handed to the module as one
 * line (event 14). The bridge's transcript goes to <fs_homepath>/rgoa-client.log.
 */
#include "cg_local.h"
#include "oa_client.h"
#include "rg_cgame_bridge.h"

/* The module's console commands and settings, matched by the engine without regard to case. */
static const char *const kNames[] = {
    "rg_cl_Enable", "rg_cl_Disable", "rg_Load", "rg_Ver", "rg_Plist", "rg_SsOptions",
    "rg_GetSs", "rg_CvarList", "rg_CvarVal", "rg_BindSrch", "rg_CvarSrch", "rg_CvarUser",
    "rg_CvarChanged", "rg_WriteCfg", "rg_RegNameFull", "rg_RegNamePartial", "rg_RegNameDel",
    "rg_RegNameList", "rg_Power", "rg_Kick",
    "rg_MsgPrefix", "rg_Security", "rg_Sleep", "rg_LogToFile", "rg_SsLog", "rg_SsSave",
    "rg_RegNameFn", "rg_RegNamePw", "rg_LogUser", "rg_LogPw", "rg_LogAddr", "rg_LogPort",
};

static vmCvar_t rg_enabled;

static void gamePrint(const char *text) { trap_Print(text); }

static void gameCvar(const char *name, char *buf, int size) {
    trap_Cvar_VariableStringBuffer(name, buf, size);
}

static void gameSetCvar(const char *name, const char *value) { trap_Cvar_Set(name, value); }

static void gameServerInfo(const char *key, char *buf, int size) {
    Q_strncpyz(buf, Info_ValueForKey(CG_ConfigString(CS_SERVERINFO), key), size);
}

static void gameSendCommand(const char *text) { trap_SendClientCommand(text); }

static int gameMilliseconds(void) { return trap_Milliseconds(); }

static void gameConsoleCommand(const char *text) { trap_SendConsoleCommand(text); }

void RG_CgInit(void) {
    RgoaGame game;
    char home[MAX_QPATH * 4], path[MAX_QPATH * 4 + 32], log[MAX_QPATH * 4 + 32];
    int i;

    trap_Cvar_Register(&rg_enabled, "cl_ravelgarde", "1", CVAR_ARCHIVE);
    for (i = 0; i < (int)(sizeof kNames / sizeof kNames[0]); ++i) trap_AddCommand(kNames[i]);
    trap_AddCommand("rgoa_matchshot");
    trap_AddCommand("rgoa_when");

    trap_Cvar_VariableStringBuffer("fs_homepath", home, sizeof home);
    Com_sprintf(path, sizeof path, "%s/baseoa/rgcl.so", home);
    Com_sprintf(log, sizeof log, "%s/rgoa-client.log", home);
    memset(&game, 0, sizeof game);
    game.print = gamePrint;
    game.cvar = gameCvar;
    game.setCvar = gameSetCvar;
    game.serverInfo = gameServerInfo;
    game.sendCommand = gameSendCommand;
    game.milliseconds = gameMilliseconds;
    game.consoleCommand = gameConsoleCommand;
    game.width = cgs.glconfig.vidWidth;
    game.height = cgs.glconfig.vidHeight;
    rgoa_client_start(&game, path, log);
}

void RG_CgShutdown(void) { rgoa_client_stop(); }

void RG_CgFrame(void) { rgoa_client_frame(); }

qboolean RG_CgServerCommand(void) {
    static char args[16][MAX_STRING_CHARS];
    const char *argv[16];
    int argc = trap_Argc(), i;
    if (argc < 1 || argc > 16) return qfalse;
    for (i = 0; i < argc; ++i) {
        trap_Argv(i, args[i], sizeof args[i]);
        argv[i] = args[i];
    }
    return rgoa_client_serverCommand(argc, argv) ? qtrue : qfalse;
}

/* The line as the player typed it, rebuilt from the engine's arguments: an argument with a
 * space in it, or an empty one, goes back into double quotes. */
qboolean RG_CgConsoleCommand(void) {
    char line[MAX_STRING_CHARS], arg[MAX_STRING_CHARS];
    int argc = trap_Argc(), i, at;
    trap_Argv(0, arg, sizeof arg);
    if (Q_stricmp(arg, "rgoa_matchshot") == 0) {   /* the session aids of oa_client.h */
        trap_Argv(1, arg, sizeof arg);
        rgoa_client_matchShot(arg);
        return qtrue;
    }
    if (Q_stricmp(arg, "rgoa_when") == 0) {
        char text[MAX_STRING_CHARS];
        trap_Argv(1, arg, sizeof arg);
        trap_Argv(2, text, sizeof text);
        trap_Argv(3, line, sizeof line);
        rgoa_client_when(atoi(arg), text, line);
        return qtrue;
    }
    if (Q_stricmpn(arg, "rg_", 3) != 0) return qfalse;
    Q_strncpyz(line, arg, sizeof line);
    at = strlen(line);
    for (i = 1; i < argc && at < (int)sizeof line - 4; ++i) {
        qboolean quote;
        trap_Argv(i, arg, sizeof arg);
        quote = arg[0] == 0 || strchr(arg, ' ') != NULL;
        Com_sprintf(line + at, sizeof line - at, quote ? " \"%s\"" : " %s", arg);
        at += strlen(line + at);
    }
    rgoa_client_consoleLine(line);
    return qtrue;
}
