// agent_files.cpp - versioned names, bounded whole reads, copies that never leave a
// half-written file, and the comparison of a library file with its security entry.
#include "agent/agent_files.h"

#include <stdlib.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"

// Builds module paths and moves library bytes between disk and memory. cl_readWholeFile is the one
// bounded reader: copying and entry checking both go through it and free the buffer it hands over.
// The versioned name is lower-cased before cl_modulePath makes a path of it.
void cl_versionedPath(char (&out)[AGENT_PATH], const char* fmt, int32_t version) {
    char pattern[64], name[64];
    cl_copyText(pattern, sizeof pattern, fmt);
    cl_formatText(name, sizeof name, pattern, 'w', (unsigned)version, ".dll");
    for (char* c = name; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c + 32);
    cl_copyText(out, sizeof out, cl_modulePath(name));
}

void cl_agentPath(char (&out)[AGENT_PATH], const char* name) {
    char copy[64];
    cl_copyText(copy, sizeof copy, name);
    cl_copyText(out, sizeof out, cl_modulePath(copy));
}

bool cl_readWholeFile(const char* path, int32_t limit, uint8_t** data, int32_t* size) {
    *data = nullptr;
    *size = 0;
    plat::File* f = plat::fileOpen(path, plat::OPEN_READ);
    if (!f) return false;
    int64_t n = plat::fileSize(f);
    // The size is checked before the allocation and the narrowing casts; a short read later also
    // counts as failure.
    bool ok = n > 0 && n < limit;
    uint8_t* buf = ok ? (uint8_t*)malloc((size_t)n) : nullptr;
    ok = buf && plat::fileRead(f, buf, (int32_t)n) == (int32_t)n;
    plat::fileClose(f);
    if (!ok) {
        free(buf);
        return false;
    }
    *data = buf;
    *size = (int32_t)n;
    return true;
}

bool cl_copyModuleFile(const char* from, const char* to, int32_t limit) {
    uint8_t* data;
    int32_t n;
    if (!cl_readWholeFile(from, limit, &data, &n)) return false;
    // The extra 8 bytes leave room for ".tmp" after the longest module path.
    char temp[AGENT_PATH + 8];
    cl_copyText(temp, sizeof temp, to);
    cl_appendText(temp, sizeof temp, ".tmp");
    plat::File* out = plat::fileOpen(temp, plat::OPEN_WRITE);
    bool ok = out && plat::fileWrite(out, data, n);
    if (out) plat::fileClose(out);
    free(data);
    // The file is closed before the rename, and the target is not touched until then, so a failed
    // write leaves the old copy in place.
    ok = ok && plat::fileRename(temp, to);
    if (!ok) plat::fileDelete(temp);
    return ok;
}

void cl_libraryDigests(const uint8_t* data, int32_t n, uint8_t whole[16], uint8_t tail[16]) {
    cl_md5Digest(data, n, 0, whole);
    // With n 0 the pointer stays put and the length does not go negative.
    cl_md5Digest(n > 0 ? data + 1 : data, n > 0 ? n - 1 : 0, 0, tail);
}

bool cl_fileMatchesEntry(const char* path, const ModuleEntry& entry) {
    if (entry.length < 1 || entry.length > PACKED_UNPACKED_LIMIT) return false;
    uint8_t* data;
    int32_t n;
    // The limit is exclusive, hence the + 1: for length 5000, a 5001-byte file is refused unread,
    // while a shorter one fails the length comparison below.
    if (!cl_readWholeFile(path, (int32_t)entry.length + 1, &data, &n)) return false;
    uint8_t whole[16], tail[16];
    cl_libraryDigests(data, n, whole, tail);
    free(data);
    return (uint32_t)n == entry.length && memcmp(whole, entry.whole, 16) == 0 &&
           memcmp(tail, entry.tail, 16) == 0;
}
