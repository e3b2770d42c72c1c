/* oa_frame.c - sending and receiving module frames as hex pieces over the game's command
 * channel, with sequence numbers, acknowledgements and resends (see oa_frame.h).
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 */
#include "oa_frame.h"

#include <stdio.h>
#include <string.h>

/* Carries binary frames over a text channel as hex commands and rebuilds them in order at the
   other end. rgoa_send only queues a frame; rgoa_pump emits it and repeats it until onAck releases
   it from the ring. rgoa_receive feeds incoming pieces to onPiece, which validates, assembles and
   delivers a frame, then sets ackDue so that the next pump answers. Both directions share one
   RgoaLink, which must go through rgoa_init first and be pumped regularly, or nothing leaves. */
static const char kHex[] = "0123456789abcdef";

uint32_t rgoa_check(const uint8_t *p, int n) {
    /* An empty frame keeps this starting value as its check; the multiplication relies on unsigned
       wraparound. */
    uint32_t h = 2166136261u;
    for (int i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

void rgoa_init(RgoaLink *l, uint32_t session, RgoaEmitFn emit, RgoaDeliverFn deliver, void *ctx) {
    memset(l, 0, sizeof *l);
    l->emit = emit;
    l->deliver = deliver;
    l->ctx = ctx;
    /* Zero is replaced because onPiece refuses session 0, and a zero peerSession means no peer has
       been heard yet. */
    l->session = session ? session : 1;
    l->nextSeq = 1;
    l->expected = 1;
    l->bufLength = -1;
}

int rgoa_pending(const RgoaLink *l) { return l->count; }

static int piecesFor(int length) {
    /* Rounds up: 372 bytes need 1 piece, 373 need 2, 1200 need 4. An empty frame still takes one
       piece, otherwise the receiver would never see its sequence number. */
    return length == 0 ? 1 : (length + RGOA_PIECE_BYTES - 1) / RGOA_PIECE_BYTES;
}

int rgoa_send(RgoaLink *l, const void *bytes, int length, uint32_t now) {
    (void)now;
    /* Refusal comes before a sequence number is taken, since a gap in the numbers would stall the
       receiver for good. */
    if (length < 0 || length > RGOA_MAX_FRAME || l->count == RGOA_QUEUE) {
        l->stats.overflow++;
        return 0;
    }
    /* The free slot follows the used ones around the ring: head 30 with 5 entries gives 35 % 32 =
       slot 3. */
    RgoaOutFrame *f = &l->queue[(l->head + l->count) % RGOA_QUEUE];
    f->seq = l->nextSeq++;
    f->length = (uint16_t)length;
    f->sent = 0;
    f->sentAt = 0;
    if (length) memcpy(f->bytes, bytes, (size_t)length);
    l->count++;
    l->stats.framesSent++;
    return 1;
}

/* Every piece of one frame, each as one command. */
static void emitFrame(RgoaLink *l, RgoaOutFrame *f, uint32_t now) {
    int count = piecesFor(f->length);
    uint32_t check = rgoa_check(f->bytes, f->length);
    for (int idx = 0; idx < count; ++idx) {
        char cmd[RGOA_MAX_COMMAND + 24];
        int at = snprintf(cmd, sizeof cmd, "rgf %u %u %d %d %d %u", l->session, f->seq, idx,
                          count, f->length, check);
        int from = idx * RGOA_PIECE_BYTES;
        int to = from + RGOA_PIECE_BYTES < f->length ? from + RGOA_PIECE_BYTES : f->length;
        /* An empty frame carries "-" so that the command still has its data argument. */
        if (from == to) at += snprintf(cmd + at, sizeof cmd - (size_t)at, " -");
        for (int i = from; i < to; ++i) {
            /* A space before bytes 0, 124 and 248 of the piece starts a new argument of at most
               248 digits. The longest command is 45 header characters plus 3 * 249, or 792. */
            if ((i - from) % (RGOA_ARG_HEX / 2) == 0) cmd[at++] = ' ';
            cmd[at++] = kHex[f->bytes[i] >> 4];
            cmd[at++] = kHex[f->bytes[i] & 15];
        }
        cmd[at] = 0;
        l->emit(l->ctx, cmd);
        l->stats.piecesSent++;
    }
    if (f->sent) l->stats.resends++;
    f->sent = 1;
    f->sentAt = now;
}

static void sendAck(RgoaLink *l) {
    char cmd[48];
    snprintf(cmd, sizeof cmd, "rga %u %u", l->peerSession, l->expected - 1);
    l->emit(l->ctx, cmd);
}

void rgoa_pump(RgoaLink *l, uint32_t now) {
    if (l->ackDue) {
        l->ackDue = 0;
        sendAck(l);
    }
    if (l->count == 0) return;
    int window = l->count < RGOA_WINDOW ? l->count : RGOA_WINDOW;
    RgoaOutFrame *oldest = &l->queue[l->head];
    /* Go back: the oldest has waited too long, so everything after it goes again too. */
    if (oldest->sent && (uint32_t)(now - oldest->sentAt) >= RGOA_RESEND_MS)
        for (int i = 0; i < window; ++i) l->queue[(l->head + i) % RGOA_QUEUE].sent = 2;
    for (int i = 0; i < window; ++i) {
        RgoaOutFrame *f = &l->queue[(l->head + i) % RGOA_QUEUE];
        /* State 0 is not yet sent and 2 is due again; 1 is waiting for its acknowledgement and is
           left alone. */
        if (f->sent != 1) emitFrame(l, f, now);
    }
}

static int parseU32(const char *s, uint32_t *out) {
    uint64_t v = 0;
    if (!s || !*s) return 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return 0;
        /* The 64-bit sum lets 4294967296 be refused instead of wrapping to 0. */
        v = v * 10 + (uint64_t)(*s - '0');
        if (v > 0xFFFFFFFFull) return 0;
    }
    *out = (uint32_t)v;
    return 1;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

static void onAck(RgoaLink *l, int argc, const char *const *argv) {
    uint32_t session, seq;
    if (argc != 3 || !parseU32(argv[1], &session) || !parseU32(argv[2], &seq) ||
        session != l->session) {
        l->stats.refused++;
        return;
    }
    /* Acknowledgements are cumulative: 7 releases 5, 6 and 7 but keeps 8. The signed difference
       keeps the order right when sequence numbers wrap. */
    while (l->count && (int32_t)(seq - l->queue[l->head].seq) >= 0) {
        l->head = (l->head + 1) % RGOA_QUEUE;
        l->count--;
    }
}

static void onPiece(RgoaLink *l, int argc, const char *const *argv) {
    uint32_t session, seq, idx, count, length, check;
    if (argc < 8 || argc > 7 + RGOA_ARGS_PER_PIECE || !parseU32(argv[1], &session) ||
        !parseU32(argv[2], &seq) || !parseU32(argv[3], &idx) || !parseU32(argv[4], &count) ||
        !parseU32(argv[5], &length) || !parseU32(argv[6], &check) || length > RGOA_MAX_FRAME ||
        count != (uint32_t)piecesFor((int)length) || idx >= count || session == 0) {
        l->stats.refused++;
        return;
    }
    /* The bytes this piece must carry, and the hex that carries them. */
    int from = (int)idx * RGOA_PIECE_BYTES;
    int to = from + RGOA_PIECE_BYTES < (int)length ? from + RGOA_PIECE_BYTES : (int)length;
    int want = to - from, args = argc - 7;
    /* The last piece of a 1200-byte frame holds 1200 - 1116 = 84 bytes, so exactly one argument is
       accepted. */
    if (want == 0 ? !(args == 1 && strcmp(argv[7], "-") == 0)
                  : args != (want + RGOA_ARG_HEX / 2 - 1) / (RGOA_ARG_HEX / 2)) {
        l->stats.refused++;
        return;
    }
    /* Decoding goes to a local array first, so a piece with bad hex leaves the frame under
       assembly untouched. */
    uint8_t bytes[RGOA_PIECE_BYTES];
    int got = 0;
    for (int a = 0; a < args && want; ++a) {
        const char *h = argv[7 + a];
        size_t n = strlen(h);
        int expect = want - got < RGOA_ARG_HEX / 2 ? want - got : RGOA_ARG_HEX / 2;
        if (n != (size_t)expect * 2) {
            l->stats.refused++;
            return;
        }
        for (size_t i = 0; i < n; i += 2) {
            int hi = hexValue(h[i]), lo = hexValue(h[i + 1]);
            if (hi < 0 || lo < 0) {
                l->stats.refused++;
                return;
            }
            bytes[got++] = (uint8_t)(hi << 4 | lo);
        }
    }
    if (session != l->peerSession) {   /* the peer (re)started: its numbers begin again */
        l->peerSession = session;
        l->expected = 1;
        l->bufLength = -1;
    }
    int32_t ahead = (int32_t)(seq - l->expected);
    if (ahead < 0) {   /* had it already: our acknowledgement may not have arrived */
        l->stats.duplicates++;
        if (idx == count - 1) l->ackDue = 1;
        return;
    }
    if (ahead > 0) {   /* a frame before it is missing: it comes again, in order */
        l->stats.early++;
        return;
    }
    /* A resend has the same header, so pieces already held still count and only the missing ones
       matter. */
    if (l->bufLength != (int)length || l->bufCheck != check || l->bufCount != (int)count) {
        l->bufLength = (int)length;
        l->bufCheck = check;
        l->bufCount = (int)count;
        l->piecesHave = 0;
    }
    memcpy(l->buf + from, bytes, (size_t)want);
    l->piecesHave |= 1u << idx;
    /* With 4 pieces the full mask is 15; arrival order is irrelevant. */
    if (l->piecesHave != (1u << count) - 1) return;
    l->bufLength = -1;
    if (rgoa_check(l->buf, (int)length) != check) {   /* pieces of two different sends */
        l->stats.refused++;
        return;
    }
    /* State is advanced before the callback, which may queue replies on this same link. The buffer
       it receives is reused for the next frame, so it must copy what it keeps. */
    l->expected++;
    l->stats.framesDelivered++;
    l->ackDue = 1;
    l->deliver(l->ctx, l->buf, (int)length);
}

int rgoa_receive(RgoaLink *l, int argc, const char *const *argv, uint32_t now) {
    (void)now;
    if (argc < 1 || !argv[0]) return 0;
    if (strcmp(argv[0], "rgf") == 0) {
        onPiece(l, argc, argv);
        /* Refused pieces also return 1, so the caller does not try them as game commands. */
        return 1;
    }
    if (strcmp(argv[0], "rga") == 0) {
        onAck(l, argc, argv);
        return 1;
    }
    return 0;
}
