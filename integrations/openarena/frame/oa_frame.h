/* oa_frame.h - module frames over OpenArena's text command channel.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 *
 * The game's client and server commands carry text only: a command of at most about 1022
 * characters, every argument cut to 255, ';' CR LF turned into spaces, '%' and bytes above
 * 127 into '.', and "//" or slash-star taken as a comment. A module frame (up to 1200 bytes of
 * any value) therefore travels as lower-case hex in pieces of at most three 248-character
 * arguments:
 *
 *     rgf <session> <seq> <index> <count> <length> <check> <hex> [<hex> <hex>]
 *     rga <session> <seq>           the receiver has every frame up to seq, in order
 *
 * session: a number drawn by the sender when its link starts, so that a restarted side is
 * recognised; seq: 1, 2, ... per frame; check: FNV-1a over the frame's bytes. A receiver
 * takes only the next frame in order, refuses any piece whose size or hex is not what the
 * header says (a cut or altered command), and acknowledges what it has once per pump (one
 * command for a burst of frames: every command counts against the game's limits). A sender keeps up to
 * RGOA_WINDOW frames unacknowledged and sends them all again when the oldest has waited
 * RGOA_RESEND_MS. So a frame is never lost, cut, duplicated or reordered on its way.
 */
#ifndef RGOA_FRAME_H
#define RGOA_FRAME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RGOA_MAX_FRAME      1200   /* largest module frame */
#define RGOA_ARG_HEX        248    /* hex characters in one argument (the channel cuts at 255) */
#define RGOA_ARGS_PER_PIECE 3
#define RGOA_PIECE_BYTES    (RGOA_ARG_HEX * RGOA_ARGS_PER_PIECE / 2)   /* 372 */
#define RGOA_MAX_PIECES     ((RGOA_MAX_FRAME + RGOA_PIECE_BYTES - 1) / RGOA_PIECE_BYTES)
#define RGOA_MAX_COMMAND    1000   /* longest command we emit (the channel takes 1022) */
#define RGOA_QUEUE          32     /* frames waiting to be sent or acknowledged */
#define RGOA_WINDOW         8      /* frames sent and not yet acknowledged */
#define RGOA_RESEND_MS      1000

/* One command line out: the host sends it as a client or server command. */
typedef void (*RgoaEmitFn)(void *ctx, const char *command);
/* One complete frame in, in order. */
typedef void (*RgoaDeliverFn)(void *ctx, const uint8_t *bytes, int length);

typedef struct RgoaOutFrame {
    uint32_t seq;                     /* sequence number */
    uint16_t length;                  /* bytes used */
    uint32_t sentAt;                  /* time of the last send; valid when sent */
    int      sent;                    /* sent at least once */
    uint8_t  bytes[RGOA_MAX_FRAME];
} RgoaOutFrame;

typedef struct RgoaStats {
    uint32_t framesSent, framesDelivered;   /* frames queued by us / handed to deliver */
    uint32_t piecesSent, resends;           /* commands emitted / frames sent again */
    uint32_t refused, duplicates, early;    /* pieces refused as malformed, already had,
                                               ahead of the next frame */
    uint32_t overflow;                      /* frames refused: queue full or too long */
} RgoaStats;

typedef struct RgoaLink {
    RgoaEmitFn    emit;               /* host: sends one command */
    RgoaDeliverFn deliver;            /* host: takes one frame */
    void         *ctx;                /* host: passed to both */
    /* sending side */
    uint32_t      session;            /* our session number */
    uint32_t      nextSeq;            /* number of the next frame queued */
    RgoaOutFrame  queue[RGOA_QUEUE];  /* ring of frames not yet acknowledged */
    int           head, count;        /* oldest entry, entries used */
    /* receiving side */
    uint32_t      peerSession;        /* the peer's session, 0 until its first piece */
    uint32_t      expected;           /* next sequence number to deliver */
    uint8_t       buf[RGOA_MAX_FRAME];/* frame being put together */
    int           bufLength;          /* its length, -1 when none is under way */
    uint32_t      bufCheck;           /* its check value */
    int           bufCount;           /* its piece count */
    uint32_t      piecesHave;         /* bit per piece received */
    int           ackDue;             /* an acknowledgement goes out at the next pump */
    RgoaStats     stats;
} RgoaLink;

/* Starts a link; session must differ between restarts of this side (a random number). */
void rgoa_init(RgoaLink *l, uint32_t session, RgoaEmitFn emit, RgoaDeliverFn deliver, void *ctx);
/* Queues a frame; 0 when it is longer than RGOA_MAX_FRAME or the queue is full. Frames go
 * out at the next rgoa_pump. */
int rgoa_send(RgoaLink *l, const void *bytes, int length, uint32_t now);
/* Sends the acknowledgement due, what the window allows, and resends on time-out. Call once
 * per game frame. */
void rgoa_pump(RgoaLink *l, uint32_t now);
/* Hands one received command (already split into arguments by the game) to the link.
 * Returns 1 when it was ours ("rgf" or "rga"), 0 otherwise. */
int rgoa_receive(RgoaLink *l, int argc, const char *const *argv, uint32_t now);
/* Frames queued and not yet acknowledged. */
int rgoa_pending(const RgoaLink *l);

uint32_t rgoa_check(const uint8_t *p, int n);   /* FNV-1a, 32 bits */

#ifdef __cplusplus
}
#endif
#endif
