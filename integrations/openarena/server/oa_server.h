/* oa_server.h - the game server's anti-cheat component inside OpenArena's qagame.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 *
 * Built on peer/ (the server's side of the module's wire formats) and the framing of
 * oa_frame.h. For each client it opens the frames the module sends, answers rule requests
 * with the server's rule list, sends the server's queries once the rules are in place,
 * asks for a screenshot and takes its upload, authenticates the module and seals the
 * session, answers the player's requests for a server cvar's value (never one whose name
 * contains "password"), and prints every exchange on the
 * server console with the prefix "rgsrv: ". The qagame glue (rg_game_bridge.c) calls these
 * from the game's own entry points.
 *
 * Configuration: text lines given to rgsrv_init, usually the file rgsrv.cfg of the game
 * directory:
 *     rule <rule text>       one rule, sent as it stands ("1 com_maxfps in 30 100")
 *     query <letter> [text]  a 'B' query sent after the rule list ("A com_maxfps", "I")
 *     password <password>    a password whose digest the server recognises in a client's
 *                            registered-name list (the list itself carries digests only)
 *     screenshot <after ms> <max delay s> <number> <width> <height> <x%> <y%> <rate>
 *                            a screenshot asked of each player slot once while the map runs,
 *                            <after ms> after the queries; the upload is reassembled, its size
 *                            and MD5 checked, missing pieces asked for again, and the PNG saved
 *                            in <fs_homepath>/<game>/rgsrv-screenshots/ under the upload's name;
 *                            the player is told the outcome ("Server screenshot <number>: ...")
 *     authenticate <client version> <agent version>
 *                            the authentication message ('C') goes to each client as soon as
 *                            its first frame tells its number, with four fresh session numbers;
 *                            the key is derived from them and the player's identity (its
 *                            cl_guid); once the module's confirmation arrives sealed with that
 *                            key, everything to the client goes sealed (the rules wait for it,
 *                            5 s at most), and a screenshot request carries the third number
 *     droppiece <n>          piece n of an upload is dropped once on arrival, as if lost, so
 *                            that the resend is exercised
 *     # ...                  a comment
 */
#ifndef RGOA_SERVER_H
#define RGOA_SERVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RGSRV_MAX_CLIENTS 64

typedef struct RgsrvGame {
    void (*sendCommand)(int clientNum, const char *text);   /* one server command */
    void (*print)(const char *line);                         /* one console line */
    void (*cvar)(const char *name, char *buf, int size);     /* a server cvar, "" if none */
    void (*identity)(int clientNum, char *buf, int size);    /* the player's cl_guid, "" if none */
} RgsrvGame;

void rgsrv_init(const RgsrvGame *game, const char *config, uint32_t now);
void rgsrv_clientBegin(int clientNum, uint32_t now);         /* a client entered the game */
void rgsrv_clientDisconnect(int clientNum);
/* A client command; 1 when it was one of ours ("rgf", "rga"). */
int  rgsrv_clientCommand(int clientNum, int argc, const char *const *argv, uint32_t now);
void rgsrv_frame(uint32_t now);                              /* once per server frame */
void rgsrv_shutdown(void);

#ifdef __cplusplus
}
#endif
#endif
