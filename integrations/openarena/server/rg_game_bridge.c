/* rg_game_bridge.c - the qagame's side of the Ravelgarde anti-cheat component: the game's
 * services handed to oa_server.cpp, and the hooks that the qagame's vmMain calls.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 *
 * The component's rules and queries come from rgsrv.cfg in the game directory (see
 * oa_server.h); its lines on the server console begin with "rgsrv: ".
 */
#include "g_local.h"
#include "oa_server.h"
#include "rg_game_bridge.h"

#define RG_CONFIG_MAX 16384

static void gameSendCommand(int clientNum, const char *text) {
    trap_SendServerCommand(clientNum, text);
}

static void gamePrint(const char *line) { G_Printf("%s\n", line); }

static void gameCvar(const char *name, char *buf, int size) {
    trap_Cvar_VariableStringBuffer(name, buf, size);
}

static void gameIdentity(int clientNum, char *buf, int size) {
    char userinfo[MAX_INFO_STRING];
    buf[0] = 0;
    if (clientNum < 0 || clientNum >= level.maxclients || size < 1) return;
    trap_GetUserinfo(clientNum, userinfo, sizeof userinfo);
    Q_strncpyz(buf, Info_ValueForKey(userinfo, "cl_guid"), size);
}

void RG_GameInit(void) {
    static char config[RG_CONFIG_MAX];
    RgsrvGame game;
    fileHandle_t f;
    int length = trap_FS_FOpenFile("rgsrv.cfg", &f, FS_READ);
    config[0] = 0;
    if (length > 0 && length < RG_CONFIG_MAX) {
        trap_FS_Read(config, length, f);
        config[length] = 0;
    } else if (length >= RG_CONFIG_MAX) {
        G_Printf("rgsrv: rgsrv.cfg is larger than %d bytes; not read\n", RG_CONFIG_MAX - 1);
    }
    if (f) trap_FS_FCloseFile(f);
    game.sendCommand = gameSendCommand;
    game.print = gamePrint;
    game.cvar = gameCvar;
    game.identity = gameIdentity;
    rgsrv_init(&game, config, (uint32_t)trap_Milliseconds());
}

void RG_GameShutdown(void) { rgsrv_shutdown(); }

void RG_GameFrame(void) { rgsrv_frame((uint32_t)trap_Milliseconds()); }

void RG_GameClientBegin(int clientNum) {
    if (g_entities[clientNum].r.svFlags & SVF_BOT) return;
    rgsrv_clientBegin(clientNum, (uint32_t)trap_Milliseconds());
}

void RG_GameClientDisconnect(int clientNum) { rgsrv_clientDisconnect(clientNum); }

qboolean RG_GameClientCommand(int clientNum) {
    static char args[16][MAX_STRING_CHARS];
    const char *argv[16];
    int argc = trap_Argc(), i;
    if (argc < 1 || argc > 16) return qfalse;
    for (i = 0; i < argc; ++i) {
        trap_Argv(i, args[i], sizeof args[i]);
        argv[i] = args[i];
    }
    return rgsrv_clientCommand(clientNum, argc, argv, (uint32_t)trap_Milliseconds())
               ? qtrue : qfalse;
}
