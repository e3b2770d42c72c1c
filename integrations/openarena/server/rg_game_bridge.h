/* rg_game_bridge.h - hooks of the Ravelgarde anti-cheat component for the qagame (g_main.c).
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later.
 */
#ifndef RG_GAME_BRIDGE_H
#define RG_GAME_BRIDGE_H

void     RG_GameInit(void);                     /* after G_InitGame */
void     RG_GameShutdown(void);                 /* before G_ShutdownGame */
void     RG_GameFrame(void);                    /* after G_RunFrame */
void     RG_GameClientBegin(int clientNum);     /* after ClientBegin */
void     RG_GameClientDisconnect(int clientNum);/* before ClientDisconnect */
qboolean RG_GameClientCommand(int clientNum);   /* qtrue when the command was the module's */

#endif
