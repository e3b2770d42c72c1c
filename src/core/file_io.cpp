// file_io.cpp - reading a whole module file into memory, for the texts the module parses
// at once (the master databases, the drop file); and replacing a file whole or not at all,
// through a temporary file and a rename, so that no file is ever left half-written.
#include <stdlib.h>

#include "core/core.h"
#include "platform/platform.h"

char* cl_readWholeFile(const char* path, int32_t maxBytes, int32_t* length) {
    plat::File* f = plat::fileOpen(path, plat::OPEN_READ);
    if (!f) return nullptr;
    int64_t size = plat::fileSize(f);
    char* buf = nullptr;
    if (size >= 0 && size <= maxBytes && size < INT32_MAX) {
        buf = (char*)malloc((size_t)size + 1);
        int32_t got = 0;
        while (buf && got < size) {
            int32_t n = plat::fileRead(f, buf + got, (int32_t)size - got);
            if (n <= 0) break;
            got += n;
        }
        if (buf && got == size) {
            buf[got] = 0;
            *length = got;
        } else {
            free(buf);
            buf = nullptr;
        }
    }
    plat::fileClose(f);
    return buf;
}

plat::File* cl_openReplacement(const char* temp, bool privateFile) {
    return plat::fileOpen(temp, privateFile ? plat::OPEN_WRITE_PRIVATE : plat::OPEN_WRITE);
}

bool cl_commitReplacement(plat::File* f, bool ok, const char* temp, const char* target) {
    if (!f) return false;
    ok = ok && plat::fileFlush(f);
    plat::fileClose(f);
    ok = ok && plat::fileRename(temp, target);
    if (!ok) plat::fileDelete(temp);
    return ok;
}

bool cl_replaceFile(const char* temp, const char* target, const void* bytes, int32_t n,
                    bool privateFile) {
    plat::File* f = cl_openReplacement(temp, privateFile);
    if (!f) return false;
    return cl_commitReplacement(f, plat::fileWrite(f, bytes, n), temp, target);
}
