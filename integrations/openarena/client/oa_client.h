/* oa_client.h - the host side of the Ravelgarde client module inside OpenArena's cgame.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 *
 * The cgame glue (rg_cgame_bridge.c) fills an RgoaGame with the game's own services and
 * calls these entries from the cgame's entry points; this file's implementation loads
 * rgcl.so with dlopen and drives it through the HostLink exactly as a game does: ca once per
 * frame, cb for console lines (event 14) and server packets (event 13).
 *
 * Every HostLink callback maps onto a game service: cvars (query 103), the server's
 * CS_SERVERINFO (104), cl_currentServerAddress (105), the console (print), a client command
 * (sendToServer, framed by oa_frame.h), a UDP socket (sendDatagram), the renderer's
 * glReadPixels (rendererQuery). The cgame has no way to enumerate cvars or to read key
 * bindings: queries 106 to 111 answer "none" (not found, end of list), so the server's
 * binding and cvar searches are answered with no matches. An empty cvar and a missing one
 * look the same to the cgame; both answer "not found", which the module reads as empty.
 */
#ifndef RGOA_CLIENT_H
#define RGOA_CLIENT_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RgoaGame {
    void (*print)(const char *text);                                /* console, no newline */
    void (*cvar)(const char *name, char *buf, int size);           /* value, "" if none */
    void (*setCvar)(const char *name, const char *value);
    void (*serverInfo)(const char *key, char *buf, int size);      /* value, "" if none */
    void (*sendCommand)(const char *text);                         /* one client command */
    int  (*milliseconds)(void);                                    /* the game's clock */
    void (*consoleCommand)(const char *text);                      /* run a console line */
    int  width, height;                                            /* the window, in pixels */
} RgoaGame;

/* Loads the module; 0 (and a console line saying why) when it cannot. */
int  rgoa_client_start(const RgoaGame *game, const char *modulePath, const char *transcript);
void rgoa_client_frame(void);                       /* the framing pump, then ca */
/* A server command; 1 when it was ours ("rgf", "rga"). */
int  rgoa_client_serverCommand(int argc, const char *const *argv);
void rgoa_client_consoleLine(const char *line);     /* event 14 */
void rgoa_client_stop(void);                        /* figures, then unload */

/* Aids for a scripted session (the bridge's own console commands):
 * rgoa_matchshot <name>: when the server next asks for a screenshot (a plain 'I' frame), the
 *   engine takes its own screenshot (screenshots/<name>.tga) of every frame until the module
 *   reads the screen. The engine's screenshot command runs at the start of the next frame and
 *   reads the back buffer before that frame is drawn, which is what the module reads during
 *   the next frame: the file left is the very frame the module captured.
 * rgoa_when <seconds> <text> <command>: runs the console command once the module or the
 *   bridge prints a line containing text, or after the seconds have passed (said so in the transcript); a
 *   session waits so for an outcome without guessing a number of frames. */
void rgoa_client_matchShot(const char *name);
void rgoa_client_when(int seconds, const char *text, const char *command);

#ifdef __cplusplus
}
#endif
#endif
