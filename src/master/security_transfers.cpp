// security_transfers.cpp - files that the game server sends in 'C' packets.
//
// A header ("KVFH") announces a transfer: id, unpacked size, sent size, the MD5 of the data as
// sent, and a name. Pieces ("KVFB") carry up to 1024 bytes each for offset number x 1024.
// Everything after the id is XORed with the ClientToken. Pieces are counted, not told apart;
// once a piece reaching the end has come and as many pieces as the size needs are counted,
// the periodic step checks the digest, unpacks with zlib when the two sizes differ, and then
// merges a master text (names holding "rgcl.db") into the table and rgcl2.db, drops names
// holding ".tmp", or stores the file in the module directory. A transfer that has its last
// piece but still misses pieces is cleared 120 s after its header.
//
// Limits of ours: a transfer above 16 MiB is ignored at its header, and so is one that would
// take the open transfers above 64 MiB or the list above 256 records. A file is stored only
// under a plain name or a path into a subdirectory other than dll\ and htm\, and never as a
// library, a program, a configuration file or one of the module's own files (the rgcl... and
// rgag... files, the registered names, the screenshot log, crptfile.dat): anything else
// would let a game server make the game load code or run commands at its next start.
//
// The work on a complete transfer is split into steps of at most 128 KiB (digest, unpacking,
// writing a temporary file that then replaces the target), so a large file never stalls a
// frame; the result is the same as doing it at once. Pieces that come for a transfer under
// work are ignored.
#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "common/hidden_text.h"
#include "common/md5.h"
#include "common/text.h"
#include "core/core.h"
#include "master/master.h"
#include "platform/platform.h"

enum Phase { PHASE_DIGEST, PHASE_UNPACK, PHASE_STORE, PHASE_WRITE, PHASE_DONE };

enum ErrorText { ERR_NONE, ERR_DIGEST, ERR_UNPACK, ERR_TEXT, ERR_OPEN, ERR_WRITE, ERR_NAME };

struct TransferWork {
    Phase phase;              // what the next step does
    ErrorText error;          // set when the transfer failed
    uint32_t done;            // bytes of the current phase done
    Md5Context md5;           // digest of the data as sent
    z_stream zs;              // unpacking; lives here because zlib keeps a pointer to it
    bool zsOpen;              // zs needs inflateEnd
    uint8_t* unpacked;        // unpackedSize + 1 bytes, or null when the data is used as it is
    plat::File* file;         // the temporary file being written, or null
    char temp[600];           // its path
    char target[600];         // the path it replaces
};

static uint32_t readBE32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static SecurityTransfer* transferAt(int32_t i) { return g_master.transfers.Get<SecurityTransfer>(i); }

// Frees what a transfer owns and makes its record free again.
static void clearTransfer(SecurityTransfer* t) {
    if (TransferWork* w = t->work) {
        if (w->zsOpen) inflateEnd(&w->zs);
        free(w->unpacked);
        if (w->file) {
            plat::fileClose(w->file);
            plat::fileDelete(w->temp);
        }
        free(w);
    }
    free(t->data);
    memset(t, 0, sizeof *t);
    t->state = -1;
}

void cl_releaseSecurityTransfers() {
    for (int32_t i = 0; i < g_master.transfers.count; ++i) clearTransfer(transferAt(i));
    g_master.transfers.Free();
}

MasterState::~MasterState() { cl_releaseSecurityTransfers(); }

// ---- 'C' packets ----------------------------------------------------------------------------

static uint64_t openTransferBytes() {
    uint64_t sum = 0;
    for (int32_t i = 0; i < g_master.transfers.count; ++i)
        if (transferAt(i)->id != 0) sum += transferAt(i)->sentSize;
    return sum;
}

static void startTransfer(uint32_t id, const uint8_t* body, int32_t m) {
    uint32_t unpackedSize = readBE32(body + 8);
    uint32_t sentSize = readBE32(body + 12);
    // No data can ever complete a transfer of 0 bytes; id 0 marks a free record.
    if (id == 0 || sentSize == 0) return;
    if (sentSize > TRANSFER_SIZE_LIMIT || unpackedSize > TRANSFER_SIZE_LIMIT) return;
    if (openTransferBytes() + sentSize > TRANSFER_OPEN_LIMIT) return;

    SecurityTransfer t;
    memset(&t, 0, sizeof t);
    t.id = id;
    t.unpackedSize = unpackedSize;
    t.sentSize = sentSize;
    t.pieceCount = sentSize / TRANSFER_PIECE_SIZE + (sentSize % TRANSFER_PIECE_SIZE != 0);
    t.startTime = plat::tickMs();
    memcpy(t.digest, body + 16, 16);
    t.state = -1;
    size_t room = (size_t)(m - 32);
    cl_copyTextN(t.name, sizeof t.name, (const char*)body + 32, room);

    for (int32_t i = 0; i < g_master.transfers.count; ++i)
        if (transferAt(i)->id == 0) {
            *transferAt(i) = t;
            return;
        }
    if (g_master.transfers.count < TRANSFER_RECORD_LIMIT) g_master.transfers.Append(&t);
}

static void addPiece(SecurityTransfer* t, const uint8_t* body, int32_t m) {
    if (t->work || m < 12) return;
    uint64_t offset = (uint64_t)readBE32(body + 8) * TRANSFER_PIECE_SIZE;
    int64_t n = m - 12;
    if (n < 1) return;
    if (offset + (uint64_t)n > t->sentSize) n = (int64_t)t->sentSize - (int64_t)offset;
    if (n < 1 || n > TRANSFER_PIECE_SIZE) return;
    if (!t->data) {
        t->data = (uint8_t*)calloc((size_t)t->sentSize + 1, 1);
        if (!t->data) return;
    }
    ++t->piecesReceived;
    memcpy(t->data + offset, body + 12, (size_t)n);
    if (offset + (uint64_t)n >= t->sentSize) t->state = 1;
}

void cl_handleTransferPacket(HostLink* link, uint8_t* body, int32_t m) {
    if (!body || m < 0) return;
    const char* token = g_core.clientToken;
    size_t t = strnlen(token, sizeof g_core.clientToken);
    if (t > 0 && m > 4)
        for (int32_t p = 4; p < m; ++p) body[p] ^= (uint8_t)token[(size_t)(p + 8) % t];
    if (m < 8) return;
    uint32_t id = readBE32(body);
    SecurityTransfer* found = nullptr;
    for (int32_t i = 0; i < g_master.transfers.count && !found; ++i)
        if (transferAt(i)->id == id) found = transferAt(i);
    if (memcmp(body + 4, "KVFH", 4) == 0) {
        if (!found && m >= 32) startTransfer(id, body, m);
    } else if (memcmp(body + 4, "KVFB", 4) == 0) {
        if (found && id != 0) addPiece(found, body, m);
    }
}

// ---- names a transfer may be stored under -----------------------------------------------------

static bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A plain file name or a path into a subdirectory other than dll\ and htm\; no part that
// Windows would read as another name (empty, ".", trailing dot or blank, a short-name "~"),
// and nothing the module loads as code or settings or keeps as its own file.
static bool mayStoreUnder(const char* name) {
    if (!cl_isSafeFileName(name)) return false;   // no absolute path, drive or ".." part
    const char* last = name;
    for (const char* part = name;;) {
        size_t len = 0;
        while (part[len] && !isSeparator(part[len])) ++len;
        if (len == 0 || part[len - 1] == '.' || part[len - 1] == ' ') return false;
        if (part == name && part[len]) {   // the first of several parts: a subdirectory
            char dir[4] = {};
            if (len == 3) {
                memcpy(dir, part, 3);
                if (cl_equalsNoCase(dir, "dll") || cl_equalsNoCase(dir, "htm")) return false;
            }
        }
        last = part;
        if (!part[len]) break;
        part += len + 1;
    }
    if (strchr(name, '~')) return false;
    // Configuration files would run as commands; core knows the module's data files (the
    // registered names under whatever name the setting gives among them) and refuses every
    // library and program.
    if (cl_endsWithNoCase(last, ".cfg") || cl_isModuleDataFile(name)) return false;
    if (last != name) return true;
    // In the module directory itself: the library's files, which begin with "rgcl" (so also
    // the drop file and both master files), the agent's ("rgag"), and the registered names'
    // default file.
    return !cl_startsWithNoCase(name, "rgcl") && !cl_startsWithNoCase(name, "rgag") &&
           !cl_equalsNoCase(name, "regname.dat");
}

// ---- the work on a complete transfer ------------------------------------------------------------

static const uint8_t* output(const SecurityTransfer* t) {
    return t->work->unpacked ? t->work->unpacked : t->data;
}

// One step of at most budget bytes; returns the bytes spent.
static uint32_t digestStep(SecurityTransfer* t, uint32_t budget) {
    TransferWork* w = t->work;
    uint32_t n = t->sentSize - w->done < budget ? t->sentSize - w->done : budget;
    w->md5.Update(t->data + w->done, n);
    w->done += n;
    if (w->done < t->sentSize) return n;
    w->md5.Finish();
    if (memcmp(w->md5.digest, t->digest, 16) != 0) {
        w->error = ERR_DIGEST;
        return n;
    }
    w->done = 0;
    w->phase = PHASE_STORE;
    if (t->unpackedSize != t->sentSize) {
        w->phase = PHASE_UNPACK;
        w->unpacked = (uint8_t*)malloc((size_t)t->unpackedSize + 1);
        if (!w->unpacked || inflateInit(&w->zs) != Z_OK) w->error = ERR_UNPACK;
        else w->zsOpen = true;
    }
    return n;
}

// zlib's uncompress into exactly unpackedSize bytes, a slice of input and output per step. A
// stream that needs more room, ends early or is cut off fails.
static uint32_t unpackStep(SecurityTransfer* t, uint32_t budget) {
    TransferWork* w = t->work;
    z_stream& zs = w->zs;
    uint32_t inLeft = t->sentSize - (uint32_t)zs.total_in;
    uint32_t outLeft = t->unpackedSize - (uint32_t)zs.total_out;
    zs.next_in = t->data + zs.total_in;
    zs.avail_in = inLeft < budget ? inLeft : budget;
    zs.next_out = w->unpacked + zs.total_out;
    zs.avail_out = outLeft < budget ? outLeft : budget;
    uLong before = zs.total_in + zs.total_out;
    int r = inflate(&zs, Z_NO_FLUSH);
    uint32_t spent = (uint32_t)(zs.total_in + zs.total_out - before);
    if (r == Z_STREAM_END) {
        if (zs.total_out != t->unpackedSize) w->error = ERR_UNPACK;   // the data fills less
        else w->phase = PHASE_STORE;
    } else if (r != Z_OK) {
        w->error = ERR_UNPACK;   // more than unpackedSize, cut off, or not a zlib stream
    }
    return spent > 0 ? spent : 1;
}

// Decides where the file goes; a master text is merged at once (it is at most 64 KiB).
static uint32_t storeStep(HostLink* link, SecurityTransfer* t) {
    TransferWork* w = t->work;
    w->phase = PHASE_DONE;
    if (strstr(t->name, RG_MASTER_UPDATE_NAME)) {
        if (t->unpackedSize > MASTER_TEXT_LIMIT) {
            w->error = ERR_TEXT;
            return 1;
        }
        uint8_t* text = w->unpacked ? w->unpacked : t->data;   // both have a spare byte
        text[t->unpackedSize] = 0;
        char conflict[128], fresh[128], path[600];
        cl_copyText(conflict, sizeof conflict, hid_SecurityConflictMsg());
        cl_copyText(fresh, sizeof fresh, hid_SecurityNewMsg());
        cl_copyText(path, sizeof path, cl_modulePath(hid_SecondMasterFile()));
        if (!cl_mergeMasterText(link, (char*)text, (int32_t)t->unpackedSize, conflict, fresh, path))
            w->error = ERR_TEXT;
        return t->unpackedSize + 1;
    }
    if (strstr(t->name, RG_TRANSFER_TMP_NAME)) return 1;
    if (!mayStoreUnder(t->name)) {
        w->error = ERR_NAME;
        return 1;
    }
    cl_copyText(w->target, sizeof w->target, cl_modulePath(t->name));
    cl_formatText(w->temp, sizeof w->temp, "%s%s", w->target, RG_TRANSFER_TMP_NAME);
    w->file = cl_openReplacement(w->temp, false);
    if (!w->file) {
        w->error = ERR_OPEN;
        return 1;
    }
    w->done = 0;
    w->phase = PHASE_WRITE;
    return 1;
}

static uint32_t writeStep(SecurityTransfer* t, uint32_t budget) {
    TransferWork* w = t->work;
    uint32_t n = t->unpackedSize - w->done < budget ? t->unpackedSize - w->done : budget;
    bool ok = plat::fileWrite(w->file, output(t) + w->done, (int32_t)n);
    w->done += n;
    if (ok && w->done < t->unpackedSize) return n;
    ok = cl_commitReplacement(w->file, ok, w->temp, w->target);
    w->file = nullptr;
    if (!ok) w->error = ERR_WRITE;
    w->phase = PHASE_DONE;
    return n > 0 ? n : 1;
}

static const char* errorText(ErrorText e) {
    switch (e) {
        case ERR_DIGEST: return hid_TransferDigestError();
        case ERR_UNPACK: return hid_TransferUnpackError();
        case ERR_TEXT: return hid_TransferTextError();
        case ERR_OPEN: return hid_TransferOpenError();
        case ERR_WRITE: return hid_TransferWriteError();
        default: return hid_TransferNameError();
    }
}

static void finishTransfer(HostLink* link, SecurityTransfer* t) {
    ErrorText e = t->work->error;
    if (e != ERR_NONE) {
        char fmt[64], text[64];
        cl_copyText(text, sizeof text, errorText(e));
        cl_copyText(fmt, sizeof fmt, hid_TransferFailedFmt());
        cl_printMessage(link, fmt, text, t->name);
    }
    clearTransfer(t);
}

// Works on one complete transfer within budget bytes; returns the bytes spent.
static uint32_t workOn(HostLink* link, SecurityTransfer* t, uint32_t budget) {
    if (!t->work) {
        t->work = (TransferWork*)calloc(1, sizeof(TransferWork));
        if (!t->work) return budget;   // try again at the next step
        t->work->md5.Reset(0);
    }
    TransferWork* w = t->work;
    uint32_t spent = 0;
    while (spent < budget && w->error == ERR_NONE && w->phase != PHASE_DONE) {
        uint32_t left = budget - spent;
        switch (w->phase) {
            case PHASE_DIGEST: spent += digestStep(t, left); break;
            case PHASE_UNPACK: spent += unpackStep(t, left); break;
            case PHASE_STORE: spent += storeStep(link, t); break;
            case PHASE_WRITE: spent += writeStep(t, left); break;
            case PHASE_DONE: break;
        }
    }
    if (w->error != ERR_NONE || w->phase == PHASE_DONE) finishTransfer(link, t);
    return spent;
}

void cl_processSecurityTransfers(HostLink* link, uint32_t now) {
    uint32_t budget = TRANSFER_STEP_BYTES;
    for (int32_t i = 0; i < g_master.transfers.count; ++i) {
        SecurityTransfer* t = transferAt(i);
        if (t->state == -1 || !t->data) continue;
        if (t->piecesReceived < t->pieceCount) {
            if (t->startTime == 0 || now - t->startTime > TRANSFER_EXPIRY) clearTransfer(t);
            continue;
        }
        if (budget == 0) continue;   // its turn comes at the next step
        uint32_t spent = workOn(link, t, budget);
        budget = spent >= budget ? 0 : budget - spent;
    }
}
