/* rg_cgame_bridge.h - hooks of the Ravelgarde client module for the cgame (cg_main.c,
 * cg_servercmds.c). Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later.
 */
#ifndef RG_CGAME_BRIDGE_H
#define RG_CGAME_BRIDGE_H

void     RG_CgInit(void);              /* after CG_Init: load the module, add its commands */
void     RG_CgShutdown(void);          /* before CG_Shutdown: figures, unload */
void     RG_CgFrame(void);             /* at the start of every CG_DRAW_ACTIVE_FRAME */
qboolean RG_CgServerCommand(void);     /* qtrue when the server command was the module's */
qboolean RG_CgConsoleCommand(void);    /* qtrue when the console command was an rg_ name */

#endif
