/* oa_client.c - loads rgcl.so into the cgame and answers its HostLink callbacks from the
 * game's services (see oa_client.h). It also keeps the bridge's transcript file (every line
 * the module prints, every frame in either direction) and measures each ca call.
 *
 * Copyright (C) 2026 the Ravelgarde developers. GPL-2.0-or-later (see ../LICENSE).
 */
#define _GNU_SOURCE
#include "oa_client.h"

#include <dlfcn.h>
#include <netdb.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "hostlink.h"
#include "protocol.h"
#include "oa_frame.h"
#include "oa_peek.h"

#define RGOA_GL_RGB           0x1907
#define RGOA_GL_UNSIGNED_BYTE 0x1401
#define RGOA_CA_BUDGET_MS     8
/* Room for ca times: at 60 frames a second, 65536 samples last about 18 minutes. Later calls are
   no longer stored, so the median and percentile at stop cover the first 65536 calls, while
   g_worstUs goes on following each call. */
#define RGOA_MAX_SAMPLES      65536

/* A copy of the caller's service table, made at start. note and the callbacks reach the game
   through it, so it has to be filled before anything is reported. */
static RgoaGame  g_game;
static void     *g_lib;
static RgCbFn    g_cb;
static RgCaFn    g_ca;
static HostLink  g_link;
static RgoaLink  g_net;
static FILE     *g_log;
/* The socket for outgoing datagrams, opened by the first one that needs it; -1 means not open. */
static int       g_udp = -1;
static uint32_t  g_samples[RGOA_MAX_SAMPLES];   /* ca times in microseconds */
static int       g_sampleCount;
static uint32_t  g_worstUs;
static int       g_slowCalls;                    /* ca calls over a millisecond */

/* the session aids of oa_client.h */
static char      g_matchName[64];                /* engine screenshot name; "" none */
static int       g_matchArmed;                   /* an 'I' came: engine shots until a read */
static int       g_matchShots;                   /* engine screenshots taken while armed */
static int       g_shotWindow;                   /* 1 from the capture to the outcome */
static uint32_t  g_shotSamples[8192];            /* ca times of that window, microseconds */
static int       g_shotCount;
static uint32_t  g_captureUs;                    /* the ca call that captured */
static int       g_typed;                        /* a console line came since the last ca */
static int       g_typedLeftOut;                 /* window calls after a typed line */
static uint32_t  g_typedWorstUs;                 /* the slowest of those */
static char      g_whenText[128], g_whenCommand[256];
static int       g_whenPending, g_whenFired;
static uint32_t  g_whenDeadline;

/* ---- transcript ------------------------------------------------------------------------ */
static void note(const char *tag, const char *fmt, ...) {
    /* Longer lines are cut to 1399 characters, and the search for the awaited text sees only what
       is left after the cut. */
    char text[1400];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (g_log) {
        fprintf(g_log, "%s | %s\n", tag, text);
        fflush(g_log);
    }
    /* This only sets a flag; the waiting command runs later, in rgoa_client_frame, and not from
       inside whichever callback printed the line. Lines tagged "net" are skipped, so a frame that
       merely carries the awaited text does not count as the module having printed it. */
    if (g_whenPending && strcmp(tag, "net") != 0 && strstr(text, g_whenText)) g_whenFired = 1;
    if (strcmp(tag, "cg ") == 0 && g_game.print) {   /* the bridge's own notes also on screen */
        char line[1450];
        snprintf(line, sizeof line, "rgoa: %s\n", text);
        g_game.print(line);
    }
}

/* Makes packet bytes readable: printable ASCII stays, a zero byte becomes \0 and others become \x
   and two hex digits. The longest escape takes 4 characters plus the terminator, which the test on
   at leaves room for. With a 2600-byte buffer, a frame made of hex escapes alone is shown up to
   its 649th byte; the cut affects the transcript, not the frame. */
static void shown(const uint8_t *p, int n, char *out, size_t cap) {
    size_t at = 0;
    for (int i = 0; i < n && at + 5 < cap; ++i) {
        if (p[i] >= 32 && p[i] < 127) out[at++] = (char)p[i];
        else if (p[i] == 0) { out[at++] = '\\'; out[at++] = '0'; }
        else at += (size_t)snprintf(out + at, cap - at, "\\x%02X", p[i]);
    }
    out[at] = 0;
}

/* Milliseconds kept in 32 bits, so they wrap after about 49.7 days. Compare two of them through
   their signed difference, as the deadline test in rgoa_client_frame does. */
static uint32_t nowMs(void) { return (uint32_t)g_game.milliseconds(); }

/* The monotonic clock does not jump when the system time is set, so the differences taken from it
   are usable as durations. */
static uint64_t monoUs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

/* ---- HostLink callbacks ---------------------------------------------------------------- */
static void answer(char *buf, const char *text) {
    size_t n = strlen(text);
    /* The query contract promises at least 256 bytes in buf, so 255 characters and the terminator
       fit. A buffer passed here must not be smaller. */
    if (n > 255) n = 255;
    memmove(buf, text, n);
    buf[n] = 0;
}

/* The enable flag is the one named request this game can serve; it is kept as a cvar. Other names
   are noted and dropped, and the result is 0 in either case. */
static intptr_t cbExecNamed(const char *name, char *arg) {
    if (name && strcmp(name, "set_cl_ravelgarde") == 0 && arg) {
        g_game.setCvar("cl_ravelgarde", arg);
        note("cg ", "cl_ravelgarde set to %s", arg);
    } else {
        note("cg ", "named request \"%s\" has no counterpart in this game", name ? name : "");
    }
    return 0;
}

/* Answers the module's questions through buf, which carries the question in and the answer out.
   The meaning of the result depends on the code: for lookups 0 is found and 1 is not, while for
   the two cvar walks it is a name pointer, so 0 ends the list. */
static intptr_t cbQuery(int32_t code, char *buf) {
    char value[256];
    switch (code) {
        case RG_Q_CVAR: {
            char name[256];
            /* The name is copied out first, because the answer is written over it in the same
               buffer. An empty value is reported as not found. */
            answer(name, buf);
            g_game.cvar(name, value, sizeof value);
            answer(buf, value);
            return value[0] ? 0 : 1;
        }
        case RG_Q_SERVERINFO: {
            char key[256];
            answer(key, buf);
            g_game.serverInfo(key, value, sizeof value);
            answer(buf, value);
            return value[0] ? 0 : 1;
        }
        case RG_Q_SERVER_ADDR:
            g_game.cvar("cl_currentServerAddress", value, sizeof value);
            /* An empty address is answered with the local marker, which tells the module that it
               is not on a real server. */
            answer(buf, value[0] ? value : "loc");
            return 0;
        case RG_Q_CVAR_NEXT:       /* no enumeration of cvars in the cgame: end of list */
        case RG_Q_CVAR_CHANGED:
            buf[0] = 0;
            return 0;
        case RG_Q_BIND_FIND:       /* no key bindings in the cgame: no match */
        case RG_Q_BIND_COMMAND:
        case RG_Q_BIND_NAME:
        case RG_Q_CVAR_SEARCH:
            buf[0] = 0;
            return 1;
        case RG_Q_DIAG_A:
        case RG_Q_DIAG_B:
            answer(buf, "none");
            return 0;
        default:                   /* 115 and anything else: nothing delivered */
            buf[0] = 0;
            return 0;
    }
}

static intptr_t cbPrint(const char *text, int32_t always65) {
    char line[1100];
    (void)always65;
    if (!text) return 0;
    /* The tag "rg " keeps note from printing the line on screen as it does for "cg ", so the print
       below shows it once. Going through note also lets module output satisfy rgoa_when. */
    note("rg ", "%s", text);
    snprintf(line, sizeof line, "%s\n", text);
    g_game.print(line);
    return 0;
}

/* Hands one module packet to the link layer, which carries it as a numbered frame. A refusal is
   visible in the transcript only, since the module gets 0 either way. After a successful send
   nextSeq already names the next frame, hence the minus one. */
static intptr_t cbSendToServer(int32_t length, const void *bytes) {
    char text[2600];
    if (length < 0 || !bytes) return 0;
    shown((const uint8_t *)bytes, length, text, sizeof text);
    if (!rgoa_send(&g_net, bytes, length, nowMs()))
        note("net", "-> frame of %d bytes NOT queued (too long or link full)", (int)length);
    else
        note("net", "-> frame %u, %d bytes: %s", g_net.nextSeq - 1, (int)length, text);
    return 0;
}

static intptr_t cbSendDatagram(const char *address, int32_t port, int32_t length,
                               const void *bytes) {
    struct addrinfo hints, *res = NULL;
    char service[16];
    if (!address || length < 0 || !bytes) return 0;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    /* The mask maps a port held as a negative 16-bit number back to its real value: -37576 becomes
       27960. */
    snprintf(service, sizeof service, "%d", (int)(port & 0xFFFF));
    if (getaddrinfo(address, service, &hints, &res) != 0 || !res) {
        note("net", "datagram of %d bytes to %s:%s: address not found", (int)length, address,
             service);
        return 0;
    }
    if (g_udp < 0) g_udp = socket(AF_INET, SOCK_DGRAM, 0);
    /* MSG_DONTWAIT keeps a full socket buffer from stalling the frame; the datagram is then noted
       as not sent and is not tried again. */
    ssize_t sent = g_udp < 0 ? -1 : sendto(g_udp, bytes, (size_t)length, MSG_DONTWAIT,
                                           res->ai_addr, res->ai_addrlen);
    note("net", "datagram of %d bytes to %s:%s %s", (int)length, address, service,
         sent == length ? "sent" : "not sent");
    freeaddrinfo(res);
    return 0;
}

typedef void *(*GetProcFn)(const char *);

static RgReadPixelsFn g_glReadPixels;   /* the renderer's own routine */
static int            g_readCalls;      /* reads through timedReadPixels */
static uint64_t       g_readUs, g_readWorstUs, g_readPixels;

/* Looks the routine up by name at run time, so this library needs no link dependency on GL or SDL.
   The result is null when neither lookup finds it. */
static void *findReadPixels(void) {
    /* The engine's GL library is opened by SDL; ask SDL first, then the process. */
    GetProcFn getProc = (GetProcFn)dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress");
    void *fn = getProc ? getProc("glReadPixels") : NULL;
    return fn ? fn : dlsym(RTLD_DEFAULT, "glReadPixels");
}

/* What the module gets as the pixel-read routine: the renderer's glReadPixels, timed. */
static void timedReadPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t format, uint32_t type, void *pixels) {
    uint64_t t0 = monoUs(), us;
    g_glReadPixels(x, y, width, height, format, type, pixels);
    us = monoUs() - t0;
    g_readCalls++;
    g_readUs += us;
    /* Sizes of zero or below count as no pixels; cast directly, a negative width would become a
       huge unsigned number. */
    g_readPixels += (uint64_t)(width > 0 ? width : 0) * (uint64_t)(height > 0 ? height : 0);
    if (us > g_readWorstUs) g_readWorstUs = us;
    /* The first read after a screenshot request ends the arming and opens the timing window. This
       runs inside g_ca, before rgoa_client_frame has stored the sample, so the current call is
       g_sampleCount + 1 and its time becomes the window's first entry. */
    if (g_matchArmed) {   /* the capture asked for by the server */
        g_matchArmed = 0;
        g_shotWindow = 1;
        note("cg ", "the module reads the screen (%dx%d at %d,%d) in ca call %d; the engine's "
             "screenshot of the same frame: screenshots/%s.tga (%d engine screenshots taken "
             "while waiting)", (int)width, (int)height, (int)x, (int)y, g_sampleCount + 1,
             g_matchName, g_matchShots);
    }
}

static intptr_t cbRendererQuery(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS:
            if (!g_glReadPixels) g_glReadPixels = (RgReadPixelsFn)findReadPixels();
            /* The module receives the timing wrapper, and only once the real routine is known,
               because the wrapper calls g_glReadPixels without a check. */
            return g_glReadPixels ? (intptr_t)timedReadPixels : 0;
        case RG_RQ_WIDTH: return g_game.width;
        case RG_RQ_HEIGHT: return g_game.height;
        case RG_RQ_FORMAT: return RGOA_GL_RGB;
        case RG_RQ_TYPE: return RGOA_GL_UNSIGNED_BYTE;
        default: return 0;
    }
}

/* ---- framing ----------------------------------------------------------------------------- */
static void emitCommand(void *ctx, const char *command) {
    (void)ctx;
    g_game.sendCommand(command);
}

/* The link layer calls this for a received frame; it logs the frame, arms the screenshot aid if
   needed, then queues the packet with the module as event 13. The queued packet is acted on in a
   later ca call. */
static void deliverPacket(void *ctx, const uint8_t *bytes, int length) {
    char text[2600];
    intptr_t r;
    int sealed = 0, letter;
    (void)ctx;
    shown(bytes, length, text, sizeof text);
    /* The command letter, also of a sealed packet, for the transcript and the screenshot
     * aid; the module gets the packet as it came. */
    letter = rgoa_peek_letter(bytes, length, &sealed);
    if (sealed)
        note("net", "<- frame %u, %d bytes, sealed '%c': %s", g_net.expected - 1, length,
             letter >= 32 && letter < 127 ? letter : '?', text);
    else
        note("net", "<- frame %u, %d bytes: %s", g_net.expected - 1, length, text);
    /* A request that arrives while a timing window is open does not arm again, so one window's
       figures are not mixed with the next capture. */
    if (g_matchName[0] && letter == 'I' && !g_shotWindow) {
        g_matchArmed = 1;
        g_matchShots = 0;
        note("cg ", "the server asks for a screenshot: the engine takes screenshots/%s.tga of "
             "every frame until the module captures", g_matchName);
    }
    /* A nonzero result from cb is treated as a pointer to a message text, here and for console
       lines. */
    r = g_cb(&g_link, RG_EV_PACKET, length, (void *)bytes, 2);
    if (r) note("cg ", "cb(13): %s", (const char *)r);
}

static int byValue(const void *a, const void *b);

/* The frame times of a screenshot, from the ca call that captured to the outcome. */
static void endShotWindow(void) {
    /* The window stays open until it has at least one sample, which also keeps the median and
       worst indexes below within the array. */
    if (!g_shotWindow || g_shotCount == 0) return;
    g_shotWindow = 0;
    {
        uint32_t sorted[sizeof g_shotSamples / sizeof g_shotSamples[0]];
        /* A copy is sorted, so g_shotSamples keeps its order of arrival. For 9 frames the median
           is entry 4 and the worst entry 8. */
        memcpy(sorted, g_shotSamples, sizeof g_shotSamples[0] * (size_t)g_shotCount);
        qsort(sorted, (size_t)g_shotCount, sizeof sorted[0], byValue);
        note("cg ", "ca during the screenshot (capture to the server's answer): %d frames, "
             "median %u us, worst %u us; the capturing call %u us; %d calls after a typed "
             "command left out (worst %u us)", g_shotCount, sorted[g_shotCount / 2],
             sorted[g_shotCount - 1], g_captureUs, g_typedLeftOut, g_typedWorstUs);
    }
    g_shotCount = 0;
    g_typedLeftOut = 0;
    g_typedWorstUs = 0;
}

/* Sets the name for the engine's screenshots, keeping the leading run of letters, digits, '-' and
   '_', at most 63 characters: "ab/../c" gives "ab". A null name, or one that starts with another
   character, switches the aid off. */
void rgoa_client_matchShot(const char *name) {
    size_t n = 0;
    for (; name && name[n] && n + 1 < sizeof g_matchName; ++n) {
        char ch = name[n];   /* a file name of the game's screenshots folder, nothing more */
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '-' || ch == '_')) break;
    }
    memcpy(g_matchName, name, n);
    g_matchName[n] = 0;
    note("cg ", g_matchName[0] ? "rgoa_matchshot: the server's next screenshot request is "
         "matched by the engine's screenshots/%s.tga" : "rgoa_matchshot: off%s", g_matchName);
}

void rgoa_client_when(int seconds, const char *text, const char *command) {
    snprintf(g_whenText, sizeof g_whenText, "%s", text ? text : "");
    snprintf(g_whenCommand, sizeof g_whenCommand, "%s", command ? command : "");
    g_whenFired = 0;
    /* Waiting must be off during the note below: that note quotes the awaited text, and note would
       take it for the awaited line and fire at once. */
    g_whenPending = 0;
    note("cg ", "rgoa_when: waiting up to %d s for \"%s\", then \"%s\"", seconds, g_whenText,
         g_whenCommand);
    g_whenPending = g_whenText[0] != 0;
    /* A wait of zero or fewer seconds becomes one second. */
    g_whenDeadline = nowMs() + (uint32_t)(seconds > 0 ? seconds : 1) * 1000u;
}

/* ---- entries ----------------------------------------------------------------------------- */
int rgoa_client_start(const RgoaGame *game, const char *modulePath, const char *transcript) {
    char identity[64];
    /* The game table and transcript come first, since the failure notes below already use both. */
    g_game = *game;
    g_log = transcript && transcript[0] ? fopen(transcript, "a") : NULL;
    g_sampleCount = 0;
    g_worstUs = 0;
    g_slowCalls = 0;
    g_readCalls = 0;
    g_readUs = g_readWorstUs = g_readPixels = 0;
    g_lib = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (!g_lib) {
        note("cg ", "cannot load %s: %s", modulePath, dlerror());
        return 0;
    }
    g_cb = (RgCbFn)dlsym(g_lib, "cb");
    g_ca = (RgCaFn)dlsym(g_lib, "ca");
    if (!g_cb || !g_ca) {
        note("cg ", "%s does not export cb and ca", modulePath);
        dlclose(g_lib);
        g_lib = NULL;
        return 0;
    }
    memset(&g_link, 0, sizeof g_link);
    g_link.magic = RG_HOSTLINK_MAGIC;
    g_game.cvar("cl_guid", identity, sizeof identity);
    /* At most 32 characters fit beside the terminator in identity[33]; a player without a cl_guid
       gets a fixed name. */
    snprintf(g_link.identity, sizeof g_link.identity, "%.32s",
             identity[0] ? identity : "openarena-player");
    g_link.execNamed = cbExecNamed;
    g_link.query = cbQuery;
    g_link.print = cbPrint;
    g_link.sendToServer = cbSendToServer;
    g_link.sendDatagram = cbSendDatagram;
    g_link.rendererQuery = cbRendererQuery;
    /* The peek code gets the same identity as the module, taken from the link after it was cut to
       length. The link and its callbacks are complete before the version question below, the first
       call into the module. */
    rgoa_peek_reset(g_link.identity);
    /* Clock and process id are mixed so that the number given to the link layer differs from one
       start to the next. */
    rgoa_init(&g_net, (uint32_t)(monoUs() * 2654435761u) ^ (uint32_t)getpid(), emitCommand,
              deliverPacket, NULL);
    note("cg ", "module %s loaded (version %d), %dx%d, glReadPixels %s", modulePath,
         (int)g_cb(&g_link, RG_EV_VERSION, 0, NULL, 0), g_game.width, g_game.height,
         findReadPixels() ? "found" : "not found");
    return 1;
}

/* One frame of the bridge: pump the link, run and time ca, file the sample, then serve the
   screenshot and rgoa_when aids. Those aids depend on flags set during the earlier steps, so they
   come last. */
void rgoa_client_frame(void) {
    uint64_t t0;
    uint32_t us;
    const char *err;
    if (!g_lib) return;
    /* Pumped before the clock is read, so the link's own work is not charged to the module. */
    rgoa_pump(&g_net, nowMs());
    t0 = monoUs();
    err = g_ca(&g_link, RGOA_CA_BUDGET_MS);
    us = (uint32_t)(monoUs() - t0);
    if (g_sampleCount < RGOA_MAX_SAMPLES) g_samples[g_sampleCount++] = us;
    if (us > g_worstUs) g_worstUs = us;
    /* Slow calls are all counted, but only the first ten are noted, so a slow machine does not
       flood the transcript. */
    if (us > 1000 && g_slowCalls++ < 10)
        note("cg ", "ca call %d took %u us (over a millisecond)", g_sampleCount, us);
    if (err) note("cg ", "ca: %s", err);
    if (g_shotWindow) {
        /* A call that follows a typed command does that command's work (a file written, a
         * list printed): counted apart, so that the figure is the screenshot's own. */
        if (g_typed && g_shotCount > 0) {
            g_typedLeftOut++;
            if (us > g_typedWorstUs) g_typedWorstUs = us;
        } else {
            /* The first sample of the window is the capturing call itself. It is filed here even
               after a typed line, because the branch above requires a sample to exist already. */
            if (g_shotCount == 0) g_captureUs = us;
            if (g_shotCount < (int)(sizeof g_shotSamples / sizeof g_shotSamples[0]))
                g_shotSamples[g_shotCount++] = us;
        }
    }
    /* Cleared after each ca call, so a typed line marks exactly the next call, the one that works
       off the queued event. */
    g_typed = 0;
    if (g_matchArmed && (!g_game.consoleCommand || g_matchShots >= 2000)) {
        g_matchArmed = 0;   /* the module did not capture (a request it dropped?) */
        note("cg ", "no screen read after %d engine screenshots: the engine's stop", g_matchShots);
    }
    /* Reached after ca, so once the module has read the screen no further engine screenshot is
       ordered. The same name is used on each frame. */
    if (g_matchArmed) {
        char line[128];
        snprintf(line, sizeof line, "screenshot %s\n", g_matchName);
        g_game.consoleCommand(line);
        g_matchShots++;
    }
    /* The signed difference survives the clock's wrap: with a deadline of 16 and a clock of
       4294967280 it is -32, so the wait goes on. */
    if (g_whenPending && (g_whenFired || (int32_t)(nowMs() - g_whenDeadline) >= 0)) {
        char line[300];
        g_whenPending = 0;
        note("cg ", "rgoa_when: %s; running \"%s\"",
             g_whenFired ? "the awaited line came" : "TIMED OUT", g_whenCommand);
        /* The awaited line is the server's verdict on a screenshot, so the timing window ends with
           it, or with the time-out. */
        if (strstr(g_whenText, "Server screenshot")) endShotWindow();
        snprintf(line, sizeof line, "%s\n", g_whenCommand);
        if (g_game.consoleCommand) g_game.consoleCommand(line);
    }
}

/* Returns 1 for the bridge's two commands even when no module is loaded, so the caller can treat
   them as taken; 0 leaves the command to the game. */
int rgoa_client_serverCommand(int argc, const char *const *argv) {
    if (argc < 1 || (strcmp(argv[0], "rgf") != 0 && strcmp(argv[0], "rga") != 0)) return 0;
    if (g_lib) rgoa_receive(&g_net, argc, argv, nowMs());
    return 1;
}

void rgoa_client_consoleLine(const char *line) {
    intptr_t r;
    size_t n;
    char copy[1024];
    if (!g_lib) {
        g_game.print("rgoa: the Ravelgarde module is not loaded\n");
        return;
    }
    n = strlen(line);
    /* Lines over 1023 characters are cut. The module gets a local copy because cb takes a writable
       pointer, and the length passed with it counts the terminator. */
    if (n > sizeof copy - 1) n = sizeof copy - 1;
    memcpy(copy, line, n);
    copy[n] = 0;
    note("con", "%s", copy);
    g_typed = 1;
    r = g_cb(&g_link, RG_EV_CONSOLE, (int32_t)n + 1, copy, 0);
    if (r) note("cg ", "cb(14): %s", (const char *)r);
}

/* Compares rather than subtracts: the difference of two 32-bit unsigned times may not fit the int
   that qsort expects. */
static int byValue(const void *a, const void *b) {
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x < y ? -1 : x > y;
}

void rgoa_client_stop(void) {
    if (!g_lib) return;
    endShotWindow();
    if (g_sampleCount) {
        /* Must come before the sort, which moves the first call's time away from index 0. */
        note("cg ", "first ca (the module's start-up): %u us", g_samples[0]);
        qsort(g_samples, (size_t)g_sampleCount, sizeof g_samples[0], byValue);
        /* With 1000 samples the median is entry 500 and the 99th percentile entry 989, from 999 *
           0.99 cut to a whole number. */
        note("cg ", "ca over %d frames: median %u us, 99th percentile %u us, worst %u us",
             g_sampleCount, g_samples[g_sampleCount / 2],
             g_samples[(int)((g_sampleCount - 1) * 0.99)], g_worstUs);
    }
    if (g_readCalls)
        note("cg ", "the module read the screen %d times (%llu pixels), %llu us in all, "
             "worst %llu us", g_readCalls, (unsigned long long)g_readPixels,
             (unsigned long long)g_readUs, (unsigned long long)g_readWorstUs);
    note("cg ", "link: %u frames sent, %u received, %u resent, %u pieces refused",
         g_net.stats.framesSent, g_net.stats.framesDelivered, g_net.stats.resends,
         g_net.stats.refused);
    /* From here g_cb and g_ca would point into unmapped code. With g_lib null, the frame, console
       and server command entries no longer reach the module or the link. */
    dlclose(g_lib);
    g_lib = NULL;
    g_cb = NULL;
    g_ca = NULL;
    if (g_udp >= 0) close(g_udp);
    g_udp = -1;
    note("cg ", "module unloaded");
    /* Closed last, so that the note above still reaches the transcript. */
    if (g_log) fclose(g_log);
    g_log = NULL;
}
