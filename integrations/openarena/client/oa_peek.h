/* oa_peek.h - the client bridge's look at the command letter of a packet from the server, for
 * the session aids (oa_client.h): plain packets show it; sealed ones are opened with the
 * session key, derived as the module derives it from the identity the bridge handed it and
 * the four numbers of the server's plain authentication message. The module's own handling
 * of the packet is untouched: the peek works on a copy.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 */
#ifndef RGOA_PEEK_H
#define RGOA_PEEK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void rgoa_peek_reset(const char *identity);   /* a new module session: no key */
/* The packet's command letter: 0..255, or -1 when it is neither plain nor opens with the
 * key. *sealed is set to 1 for a sealed packet that opened. A plain 'C' gives a new key. */
int  rgoa_peek_letter(const uint8_t *bytes, int length, int *sealed);

#ifdef __cplusplus
}
#endif
#endif
