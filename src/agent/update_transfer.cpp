// update_transfer.cpp - a module file sent by the server in pieces: a 'G' header (length in
// decimal, 32-digit MD5, file name ending in htm) and 'H' pieces of 1024 bytes numbered from
// 0, high byte first. Pieces arrive in order; after a gap the client asks for the pieces from
// the first missing one on ("OUPD" requests) at most every 3 s. The complete file goes to
// htm\ when its MD5 matches the header, otherwise to crptfile.dat.
//
// The MD5 is kept up to date as pieces arrive, so the last piece does not digest the whole
// file at once; a piece that rewrites bytes already digested starts the digest over.
// Transfers above UPDATE_SIZE_LIMIT are refused at the header, before any allocation.
#include <stdlib.h>
#include <string.h>

#include "agent/agent.h"
#include "agent/agent_files.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "platform/platform.h"
#include "protocol/packet_encoding.h"

enum {
    HEADER_TEXT_MAX = 1024,
    NAME_MAX_CHARS = 255,
    DIGEST_CATCH_UP = 64 << 10,   // bytes digested at most per piece beyond the piece itself
    PIECE_INDEX_LIMIT = 32768     // indexes from here on do not occur below 32 MiB
};

void cl_discardTransfer() {
    UpdateTransfer& t = g_agent.transfer;
    free(t.buffer);
    memset(&t, 0, sizeof t);
}

static void dropBuffer(UpdateTransfer& t) {
    free(t.buffer);
    t.buffer = nullptr;
    t.target[0] = 0;
}

// A plain file name: no directory part, no drive, no "..".
static bool plainName(const char* name) {
    return !strchr(name, '\\') && !strchr(name, '/') && !strchr(name, ':') && !strstr(name, "..");
}

void cl_onTransferHeader(HostLink* link, const char* text) {
    UpdateTransfer& t = g_agent.transfer;
    dropBuffer(t);
    char copy[HEADER_TEXT_MAX];
    cl_copyText(copy, sizeof copy, text ? text : "");
    ArgList args;
    args.Tokenize(copy, true);
    if (args.TokenLength(1) != 32 || args.TokenLength(2) < 1) return;
    int32_t size = 0;
    // The text begins with the length; a length that does not fit 31 bits, or exceeds
    // UPDATE_SIZE_LIMIT, is refused before anything is allocated.
    if (!cl_readDigitsFit(copy, &size) || size < 1 || size > UPDATE_SIZE_LIMIT) return;
    char name[NAME_MAX_CHARS + 1];
    cl_copyTextN(name, sizeof name, args.Token(2), NAME_MAX_CHARS);
    cl_copyText(t.expectedDigest, sizeof t.expectedDigest, args.Token(1));
    cl_copyText(t.target, sizeof t.target, "htm\\");
    cl_appendText(t.target, sizeof t.target, name);
    char kind = name[1];
    t.kindLetter = (char)(kind >= 'a' && kind <= 'z' ? kind - 32 : kind);
    size_t n = strlen(t.target);
    if (n < 3 || !cl_equalsNoCase(t.target + n - 3, "htm") || !plainName(name)) {
        t.target[0] = 0;
        return;
    }
    t.buffer = (uint8_t*)calloc(1, (size_t)size);   // pieces that never came read as zeros
    if (!t.buffer) {
        t.target[0] = 0;
        return;
    }
    t.size = size;
    t.lastPiece = -1;
    t.lastActivityTime = plat::tickMs();
    t.md5.Reset(0);
    t.hashed = 0;
}

// A resend request from piece on, or the stop notice. A kind letter of 0 ends the text there.
static void sendNotice(HostLink* link, char kind, int32_t piece, bool stop) {
    char text[32];
    if (stop) cl_formatText(text, sizeof text, "%cUPD%c-1", 'O', kind);
    else cl_formatText(text, sizeof text, "%cUPD%c%d", 'O', kind, piece);
    cl_sendServerPacket(link, text, (int32_t)strlen(text) + 1);
}

static void digestUpTo(UpdateTransfer& t, int32_t end, int32_t limit) {
    if (end > t.size) end = t.size;
    int32_t n = end - t.hashed;
    if (n > limit) n = limit;
    if (n <= 0) return;
    t.md5.Update(t.buffer + t.hashed, (size_t)n);
    t.hashed += n;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

static bool digestMatches(const uint8_t digest[16], const char* hex) {
    for (int i = 0; i < 16; ++i) {
        int hi = hexValue(hex[2 * i]), lo = hi < 0 ? -1 : hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0 || digest[i] != (uint8_t)(hi << 4 | lo)) return false;
    }
    return true;
}

static void writeFile(const char* name, const uint8_t* data, int32_t n) {
    char path[AGENT_PATH], temp[AGENT_PATH + 8];
    cl_agentPath(path, name);
    cl_copyText(temp, sizeof temp, path);
    cl_appendText(temp, sizeof temp, ".tmp");
    plat::File* f = plat::fileOpen(temp, plat::OPEN_WRITE);
    if (!f) return;
    bool ok = plat::fileWrite(f, data, n);
    plat::fileClose(f);
    if (!ok || !plat::fileRename(temp, path)) plat::fileDelete(temp);
}

static void complete(HostLink* link, UpdateTransfer& t) {
    digestUpTo(t, t.size, t.size);
    t.md5.Finish();
    if (!digestMatches(t.md5.digest, t.expectedDigest)) {
        cl_printMessage(link, "Corrupted File Received: %s", t.target);
        writeFile("crptfile.dat", t.buffer, t.size);
    } else {
        writeFile(t.target, t.buffer, t.size);
    }
    dropBuffer(t);
}

void cl_onTransferPiece(HostLink* link, const uint8_t* p, int32_t length) {
    UpdateTransfer& t = g_agent.transfer;
    uint32_t now = plat::tickMs();
    t.lastActivityTime = now;
    if (!p || length < 2) return;              // no room for the piece index
    int32_t index = (int32_t)p[0] << 8 | p[1];
    if (t.buffer && t.target[0]) {
        if (index >= PIECE_INDEX_LIMIT) return;
        if (index != 0 && index > t.lastPiece + 1) {
            if (now - t.lastRequestTime <= UPDATE_REQUEST_MS) return;
            char kind = t.target[5];
            kind = (char)(kind >= 'a' && kind <= 'z' ? kind - 32 : kind);
            sendNotice(link, kind, t.lastPiece + 1, false);
            t.lastRequestTime = now;
            return;
        }
        t.lastPiece = index;
        int64_t offset = (int64_t)index * UPDATE_PIECE_SIZE;
        int64_t n = length - 2;
        if (offset + n > t.size) n = t.size - offset;
        if (n > 0) {
            if (offset < t.hashed) {           // bytes already digested change
                t.md5.Reset(0);
                t.hashed = 0;
            }
            memcpy(t.buffer + offset, p + 2, (size_t)n);
            digestUpTo(t, (int32_t)(offset + n), (int32_t)n + DIGEST_CATCH_UP);
        }
        if (offset + (n > 0 ? n : 0) < t.size) return;
        complete(link, t);
        return;
    }
    if (t.buffer) dropBuffer(t);
    if (t.lastRequestTime != 0 && (now - t.lastRequestTime <= UPDATE_REQUEST_MS || !t.target[0]))
        return;
    sendNotice(link, t.kindLetter, 0, true);
    t.lastRequestTime = now;
}
