/* hostlink_c.c - the public headers as a C host includes them. The build compiles this file
 * as C11 with warnings as errors: every callback type must name the one HostLink type, and C
 * must see the same record layout as the module's C++. */
#include <stddef.h>

#include "ravelgarde/hostlink.h"
#include "ravelgarde/protocol.h"

static intptr_t RG_STDCALL echoAgent(HostLink *link, int32_t code, int32_t zero, void *ptr) {
    (void)zero;
    (void)ptr;
    return (intptr_t)link->magic + code;
}

/* An agent entry written in C against the header's HostLink has the entry type itself. */
static const RgAgentEntryFn kAgentEntry = echoAgent;

intptr_t rg_cCallAgent(HostLink *link, int32_t code) { return kAgentEntry(link, code, 0, NULL); }
size_t rg_cHostLinkSize(void) { return sizeof(HostLink); }
size_t rg_cRendererQueryOffset(void) { return offsetof(HostLink, rendererQuery); }
