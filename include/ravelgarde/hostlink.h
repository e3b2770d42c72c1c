/* ravelgarde/hostlink.h - what a game needs to load and drive the Ravelgarde client module.
 *
 * The game allocates one HostLink, fills the host fields and callbacks, keeps it alive while
 * the module is loaded and passes the same pointer to every call of the two exported entries
 * cb (events and questions) and ca (once per frame). The layout is fixed: on 32-bit builds the
 * offsets below are the interface; on 64-bit builds every pointer slot is pointer-sized and
 * naturally aligned, so offsets past the first pointer differ.
 *
 * Sections: calling conventions | callback types | HostLink | event codes | query codes |
 *           entry points
 */
#ifndef RAVELGARDE_HOSTLINK_H
#define RAVELGARDE_HOSTLINK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- calling conventions ---------------------------------------------------------------- */
#if defined(_WIN32) && !defined(_WIN64)
#  define RG_CDECL   __cdecl
#  define RG_STDCALL __stdcall
#else
#  define RG_CDECL
#  define RG_STDCALL
#endif
#if defined(_WIN32)
#  define RG_APIENTRY RG_STDCALL   /* OpenGL's convention for the pixel-read routine */
#else
#  define RG_APIENTRY
#endif

#define RG_HOSTLINK_MAGIC 0x264b8b9du

/* ---- callback types ---------------------------------------------------------------------- */
/* Declared here so that the agent entry type below names the same struct in C: a struct first
 * named inside a parameter list would be a different type, visible only in that list. */
struct HostLink;

typedef intptr_t (RG_CDECL *RgExecNamedFn)(const char *name, char *arg);      /* named request */
typedef intptr_t (RG_CDECL *RgQueryFn)(int32_t code, char *buf);              /* query by code, buf >= 256 */
typedef intptr_t (RG_CDECL *RgPrintFn)(const char *text, int32_t always65);   /* one console line */
typedef intptr_t (RG_CDECL *RgSendToServerFn)(int32_t length, const void *bytes);
typedef intptr_t (RG_CDECL *RgSendDatagramFn)(const char *address, int32_t port, int32_t length,
                                              const void *bytes);
typedef intptr_t (RG_CDECL *RgRendererQueryFn)(int32_t code);
typedef const char *(RG_CDECL *RgDigestServiceFn)(const void *bytes, int32_t length, int32_t seed);
typedef void (RG_APIENTRY *RgReadPixelsFn)(int32_t x, int32_t y, int32_t width, int32_t height,
                                           uint32_t format, uint32_t type, void *pixels);
/* entry "a" of the agent library */
typedef intptr_t (RG_STDCALL *RgAgentEntryFn)(struct HostLink *link, int32_t code, int32_t zero,
                                              void *ptr);

/* ---- HostLink ---------------------------------------------------------------------------- */
typedef struct HostLink {
    uint32_t          magic;              /*   0 host: RG_HOSTLINK_MAGIC */
    RgDigestServiceFn digestService;      /*   4 module: keyed digest service for the host */
    void             *reserved0;          /*   8 */
    void             *agentModule;        /*  12 module: handle of the loaded agent library */
    int32_t           clientUpdateStaged; /*  16 module: 1 once a replacement module is staged */
    char              identity[33];       /*  20 host: player identity, at most 32 characters */
    char              messagePrefix[32];  /*  53 module: console message prefix */
    char              moduleDir[256];     /*  85 module (or host): module directory, ends in '\' */
    uint8_t           updateKey[16];      /* 341 host: key bytes of master-update packets */
    uint8_t           reserved1[3];       /* 357 */
    int32_t           sessionParams[4];   /* 360 module: numbers of the server's authentication */
    /* Every callback may be null: the module then skips what needs it and says so once
     * through print (when print exists). What is lost without each: */
    RgExecNamedFn     execNamed;          /* 376 host: the enable flag for the next start and
                                             the host's named requests */
    RgQueryFn         query;              /* 380 host: cvars (the home path among them), server
                                             information, key bindings; needed in practice */
    RgPrintFn         print;              /* 384 host: every console line */
    RgSendToServerFn  sendToServer;       /* 388 host: every packet to the game server */
    void             *reserved2[2];       /* 392 */
    RgSendDatagramFn  sendDatagram;       /* 400 host: datagrams to masters and the log receiver */
    RgRendererQueryFn rendererQuery;      /* 404 host: the renderer's pixels for screenshots */
} HostLink;

#ifdef __cplusplus
#  define RG_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#  define RG_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#if UINTPTR_MAX == 0xffffffffu
RG_STATIC_ASSERT(offsetof(HostLink, digestService) == 4, "digestService at 4");
RG_STATIC_ASSERT(offsetof(HostLink, agentModule) == 12, "agentModule at 12");
RG_STATIC_ASSERT(offsetof(HostLink, clientUpdateStaged) == 16, "clientUpdateStaged at 16");
RG_STATIC_ASSERT(offsetof(HostLink, identity) == 20, "identity at 20");
RG_STATIC_ASSERT(offsetof(HostLink, messagePrefix) == 53, "messagePrefix at 53");
RG_STATIC_ASSERT(offsetof(HostLink, moduleDir) == 85, "moduleDir at 85");
RG_STATIC_ASSERT(offsetof(HostLink, updateKey) == 341, "updateKey at 341");
RG_STATIC_ASSERT(offsetof(HostLink, sessionParams) == 360, "sessionParams at 360");
RG_STATIC_ASSERT(offsetof(HostLink, execNamed) == 376, "execNamed at 376");
RG_STATIC_ASSERT(offsetof(HostLink, query) == 380, "query at 380");
RG_STATIC_ASSERT(offsetof(HostLink, print) == 384, "print at 384");
RG_STATIC_ASSERT(offsetof(HostLink, sendToServer) == 388, "sendToServer at 388");
RG_STATIC_ASSERT(offsetof(HostLink, sendDatagram) == 400, "sendDatagram at 400");
RG_STATIC_ASSERT(offsetof(HostLink, rendererQuery) == 404, "rendererQuery at 404");
RG_STATIC_ASSERT(sizeof(HostLink) >= 408, "HostLink is at least 408 bytes");
#endif

/* ---- event codes of cb -------------------------------------------------------------------- */
enum {
    RG_EV_PACKET       = 13,  /* queued: one packet from the game server */
    RG_EV_CONSOLE      = 14,  /* queued: one console command line */
    RG_EV_DISCARD15    = 15,  /* queued, discarded when delivered */
    RG_EV_DISCARD16    = 16,  /* queued, discarded when delivered */
    RG_EV_VERSION      = 17,  /* answers the module version, 994 */
    RG_EV_SESSION_KEY  = 18,  /* derives the session key from "identity n0 n1 n2 n3";
                                 length: the text's bytes, read up to the first NUL;
                                 0 or below: a NUL-terminated text of at most 1023 bytes */
    RG_EV_COMPLETE     = 51,  /* console name completion, text changed in place;
                                 length: the size of the text's buffer; 0 or below: the
                                 buffer is taken to hold 256 bytes, and a single match is
                                 appended only when the result fits them */
    RG_EV_IS_ENABLED   = 113, /* 1 when cvar cl_ravelgarde begins with 1 */
    RG_EV_ENABLE       = 117, /* enable now */
    RG_EV_DISABLE      = 118  /* disable at the next start */
};

/* ---- query codes of HostLink.query ------------------------------------------------------ */
enum {
    RG_Q_CVAR          = 103, /* buf: cvar name -> value; 0 found */
    RG_Q_SERVERINFO    = 104, /* buf: server-information key -> value; 0 found */
    RG_Q_SERVER_ADDR   = 105, /* buf <- server address */
    RG_Q_BIND_FIND     = 106, /* buf: "%d %s" start, text -> key index; 0 found */
    RG_Q_BIND_COMMAND  = 107, /* buf: key index -> bound command; 0 success */
    RG_Q_BIND_NAME     = 108, /* buf: key index -> key name; 0 success */
    RG_Q_CVAR_SEARCH   = 109, /* buf: search text -> next matching line; 0 while delivered */
    RG_Q_CVAR_NEXT     = 110, /* buf <- flags; returns next cvar name or null */
    RG_Q_CVAR_CHANGED  = 111, /* buf <- value; returns next changed cvar name or null */
    RG_Q_DIAG_A        = 112, /* diagnostic */
    RG_Q_DIAG_B        = 113, /* diagnostic */
    RG_Q_INTEGRITY     = 115  /* text for an integrity check */
};

/* rendererQuery codes */
enum {
    RG_RQ_READ_PIXELS  = 101, /* address of the pixel-read routine (RgReadPixelsFn) */
    RG_RQ_WIDTH        = 102,
    RG_RQ_HEIGHT       = 103,
    RG_RQ_FORMAT       = 104,
    RG_RQ_TYPE         = 105
};

/* ---- entry points exported by rgcl.dll / rgcl.so ------------------------------------------ */
typedef intptr_t (RG_CDECL *RgCbFn)(HostLink *link, int32_t event, int32_t length, void *data,
                                    int32_t retries);
typedef const char *(RG_CDECL *RgCaFn)(HostLink *link, int32_t arg);

#define RG_MODULE_VERSION 994

#ifdef __cplusplus
}
#endif
#endif /* RAVELGARDE_HOSTLINK_H */
