/* rgag.c - the test agent library: a small library of our own with the agent's one entry "a"
 * (__stdcall on 32-bit Windows, exported undecorated). It answers the version it was built
 * with (RGAG_VERSION) to codes 77 and 1, returns an error text for code 66, and appends one
 * line per call to rgagcall.log in the module directory, so that tests can read back what it
 * received:
 *     <code> <argument text>        relayed calls
 *     81 processes=<count>          the process list
 *     79 entries=<count> <first>    the scan-entry list and its first text
 * Built with RGAG_NO_ENTRY it exports "b" instead, a library without the agent's entry.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ravelgarde/hostlink.h"

#if defined(_WIN32)
#  define RGAG_EXPORT __declspec(dllexport)
#else
#  define RGAG_EXPORT __attribute__((visibility("default")))
#endif

/* The module's record list as it hands it over: storage, count, record size. */
struct RecordList {
    uint8_t *items;
    int32_t count;
    int32_t recordSize;
};

static void record(const HostLink *link, const char *line) {
    char path[300];
    size_t n = strnlen(link->moduleDir, sizeof link->moduleDir - 1);
    if (n + 12 >= sizeof path) return;
    memcpy(path, link->moduleDir, n);
    memcpy(path + n, "rgagcall.log", 13);
#if !defined(_WIN32)
    for (char *c = path; *c; ++c)
        if (*c == '\\') *c = '/';
#endif
    FILE *f = fopen(path, "ab");
    if (!f) return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

static intptr_t entry(HostLink *link, int32_t code, int32_t zero, void *ptr) {
    char line[1200];
    (void)zero;
    if (code == 77 || code == 1) {
        snprintf(line, sizeof line, "%d version=%d", code, RGAG_VERSION);
        record(link, line);
        return RGAG_VERSION;
    }
    if (code == 81 || code == 79) {
        const struct RecordList *list = (const struct RecordList *)ptr;
        const char *first = "";
        if (code == 79 && list && list->count > 0 && list->recordSize > 0) first = (const char *)list->items;
        snprintf(line, sizeof line, code == 81 ? "%d processes=%d%s" : "%d entries=%d %.127s", code,
                 list ? list->count : -1, first);
        record(link, line);
        return 0;
    }
    snprintf(line, sizeof line, "%d %.1000s", code, ptr ? (const char *)ptr : "(null)");
    record(link, line);
    if (code == 66) return (intptr_t)"agent refuses code 66";
    return 0;
}

#if defined(RGAG_NO_ENTRY)
RGAG_EXPORT intptr_t RG_STDCALL b(HostLink *link, int32_t code, int32_t zero, void *ptr) {
    return entry(link, code, zero, ptr);
}
#else
RGAG_EXPORT intptr_t RG_STDCALL a(HostLink *link, int32_t code, int32_t zero, void *ptr) {
    return entry(link, code, zero, ptr);
}
#endif
