// master_writer.cpp - writes a master table in the rgcl.db format:
//   the header "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n", then per record
//   "<p> S kind name port contacts", its alternate hosts "<p> M name number" and its file
//   entries "<p> F category platform number value text1 text2", each line ended by CR LF.
// The F lines follow the fixed list order A W, A L, A M, C W, C L, C M, S W, S L, S M, not the
// order of the lists in the record. The text goes to "<path>.tmp", which is flushed and then
// renamed over path, so a failed write never leaves a half-written database behind.
#include <stdarg.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "master/master_file.h"
#include "platform/platform.h"

static const char kHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";

static bool writeText(plat::File* f, const char* text) {
    return plat::fileWrite(f, text, (int32_t)strlen(text));
}

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
static bool writeLine(plat::File* f, const char* fmt, ...) {
    char line[512];   // the longest line, an S line with a 127-character name, takes about 170
    va_list ap;
    va_start(ap, fmt);
    cl_formatTextV(line, sizeof line, fmt, ap);
    va_end(ap);
    return writeText(f, line);
}

static int32_t clampCount(int32_t n, int32_t max) { return n < 0 ? 0 : n > max ? max : n; }

static bool writeRecord(plat::File* f, const MasterRecord& r) {
    bool ok = writeLine(f, "<p> S %d %.127s %d %d\r\n", r.kind, r.name, r.port, r.contacts);
    int32_t alts = clampCount(r.altHostCount, MASTER_MAX_ALT_HOSTS);
    for (int32_t i = 0; ok && i < alts; ++i)
        ok = writeLine(f, "<p> M %.127s %u\r\n", r.altHosts[i].name, (uint32_t)r.altHosts[i].number);
    static const char kCategories[] = "ACS";
    static const char kPlatforms[] = "WLM";
    for (int32_t c = 0; ok && c < 3; ++c)
        for (int32_t p = 0; ok && p < 3; ++p) {
            const MasterFileList* list = cl_masterList(&r, kCategories[c], kPlatforms[p]);
            int32_t n = clampCount(list->count, MASTER_MAX_ENTRIES);
            for (int32_t i = 0; ok && i < n; ++i) {
                const MasterFileEntry& e = list->entries[i];
                ok = writeLine(f, "<p> F %c %c %d %X %.32s %.32s\r\n", kCategories[c],
                               kPlatforms[p], e.number, (unsigned)e.value, e.text1, e.text2);
            }
        }
    return ok;
}

bool cl_writeMasterFile(const char* path, int32_t count, const MasterRecord* table) {
    count = clampCount(count, MASTER_MAX_RECORDS);
    if (!path || !path[0] || (count > 0 && !table)) return false;
    char target[1024], temp[1024];
    if (strlen(path) + 5 > sizeof temp) return false;   // the path and ".tmp" must fit
    cl_copyText(target, sizeof target, path);           // path may be a shared buffer
    cl_formatText(temp, sizeof temp, "%s.tmp", target);

    plat::File* f = cl_openReplacement(temp, false);
    if (!f) return false;
    bool ok = writeText(f, kHeader);
    for (int32_t i = 0; ok && i < count; ++i) ok = writeRecord(f, table[i]);
    return cl_commitReplacement(f, ok, temp, target);
}
