// packed_file.cpp - unpacks a packed module file into a library file, in bounded steps.
//
// The text is read in blocks of PACKED_BLOCK characters by a character-level state machine:
// an unfinished tag, header token or digit pair at a block's end is carried over in the
// reader's state, so the result never depends on where blocks end. A paragraph begins at
// "<p>" (any case) and ends before the next '<'; other tags and text outside paragraphs are
// ignored. The first paragraph is the header:
//     <p> S<compressed hex> <unpacked hex> <32-digit MD5> <32-digit MD5 without first byte>
// and every later paragraph adds its digits 0-9 A-F (upper case only; anything else is
// noise), two per byte, high digit first, a final single digit making one byte too.
//
// Then, each phase in steps: the compressed data's digests against the header (exact text,
// so the header's digits must be upper case), zlib inflation with the unpacked length as the
// room (as uncompress does it: an error, a stream that needs more room or ends early fails),
// the expected length and digests of the caller, and a temporary file renamed to the output.
#include "agent/packed_file.h"

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "common/text.h"
#include "platform/platform.h"

static plat::File* fileOf(void* f) { return static_cast<plat::File*>(f); }

static void releaseBuffers(PackedReader* r) {
    if (r->file) plat::fileClose(fileOf(r->file));
    r->file = nullptr;
    if (r->zstream) {
        inflateEnd(static_cast<z_stream*>(r->zstream));
        free(r->zstream);
        r->zstream = nullptr;
    }
    free(r->compressed);
    r->compressed = nullptr;
    free(r->unpacked);
    r->unpacked = nullptr;
    if (r->out) {
        plat::fileClose(fileOf(r->out));
        r->out = nullptr;
        plat::fileDelete(r->temp);
    }
}

static PackedPhase fail(PackedReader* r) {
    releaseBuffers(r);
    r->phase = PACKED_FAILED;
    return r->phase;
}

void cl_packedAbort(PackedReader* r) {
    if (!r) return;
    releaseBuffers(r);
    r->phase = PACKED_IDLE;
}

bool cl_packedBegin(PackedReader* r, const char* packedPath, const char* outputPath,
                    int32_t expectedLength, const uint8_t* whole, const uint8_t* tail) {
    cl_packedAbort(r);
    memset(r, 0, sizeof *r);
    r->nibble = -1;
    cl_copyText(r->output, sizeof r->output, outputPath);
    cl_copyText(r->temp, sizeof r->temp, outputPath);
    cl_appendText(r->temp, sizeof r->temp, ".tmp");
    r->expectedLength = expectedLength;
    r->expectDigests = whole && tail;
    if (r->expectDigests) {
        memcpy(r->expectedWhole, whole, 16);
        memcpy(r->expectedTail, tail, 16);
    }
    r->phase = PACKED_READ;
    r->file = plat::fileOpen(packedPath, plat::OPEN_READ);
    if (!r->file) {
        fail(r);
        return false;
    }
    return true;
}

// ---- reading ----------------------------------------------------------------------------
static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static int hexDigit(char c) {   // any case: header numbers
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

static int dataDigit(char c) {  // upper case only: data paragraphs
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A header number: its leading hexadecimal digits, saturating instead of wrapping.
static uint32_t leadingHex(const char* token) {
    uint64_t v = 0;
    for (const char* c = token; *c && hexDigit(*c) >= 0; ++c) {
        v = v * 16 + (uint64_t)hexDigit(*c);
        if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return (uint32_t)v;
}

// Ends the header token in r->token; false when the file is unreadable.
static bool endToken(PackedReader* r) {
    r->inToken = false;
    switch (r->field) {
        case 1: r->compressedLength = leadingHex(r->token); break;
        case 2: r->unpackedLength = leadingHex(r->token); break;
        case 3:
        case 4:
            if (r->tokenLength != 32) return false;
            cl_copyText(r->headerDigest[r->field - 3], 33, r->token);
            break;
        default: break;
    }
    ++r->field;
    return true;
}

static bool appendByte(PackedReader* r, uint8_t b) {
    if (r->have >= r->compressedLength) return false;   // beyond the compressed length
    r->compressed[r->have++] = b;
    return true;
}

// The paragraph that is open ends (at a '<' or the end of the file).
static bool endParagraph(PackedReader* r) {
    uint8_t kind = r->para;
    r->para = 0;
    if (kind == 1) {
        if (r->inToken && !endToken(r)) return false;
        if (r->field < 5) return false;                   // no S, or a token missing
        r->headerDone = true;
        if (r->compressedLength < 1 || r->compressedLength > PACKED_COMPRESSED_LIMIT ||
            r->unpackedLength < 1 || r->unpackedLength > PACKED_UNPACKED_LIMIT)
            return false;
        r->compressed = (uint8_t*)malloc(r->compressedLength);
        return r->compressed != nullptr;
    }
    if (kind == 2 && r->nibble >= 0) {
        bool ok = appendByte(r, (uint8_t)(r->nibble << 4));
        r->nibble = -1;
        return ok;
    }
    return true;
}

static bool headerChar(PackedReader* r, char c) {
    if (r->field == 0) {                       // spaces, then the capital S
        if (c == 'S') {
            r->field = 1;
            r->inToken = true;                 // the first number follows S at once
            r->tokenLength = 0;
            r->token[0] = 0;
            return true;
        }
        return isSeparator(c);
    }
    if (r->field >= 5) return true;            // the rest of the header is ignored
    if (isSeparator(c)) {
        if (!r->inToken) return true;
        if (r->tokenLength == 0) return false; // S followed by a blank: the number is missing
        return endToken(r);
    }
    if (!r->inToken) {
        r->inToken = true;
        r->tokenLength = 0;
    }
    if (r->tokenLength < (int32_t)sizeof r->token - 1) {
        r->token[r->tokenLength] = c;
        r->token[r->tokenLength + 1] = 0;
    }
    ++r->tokenLength;
    return true;
}

static bool dataChar(PackedReader* r, char c) {
    int d = dataDigit(c);
    if (d < 0) return true;
    if (r->nibble < 0) {
        r->nibble = d;
        return true;
    }
    bool ok = appendByte(r, (uint8_t)(r->nibble << 4 | d));
    r->nibble = -1;
    return ok;
}

static bool readChar(PackedReader* r, char c) {
    if (c == '<') {
        if (r->para && !endParagraph(r)) return false;
        r->tag = 1;
        return true;
    }
    if (r->tag == 1) {
        r->tag = (c == 'p' || c == 'P') ? 2 : 0;
        return true;
    }
    if (r->tag == 2) {
        r->tag = 0;
        if (c == '>') {
            r->para = r->headerDone ? 2 : 1;
            r->nibble = -1;
        }
        return true;
    }
    if (r->para == 1) return headerChar(r, c);
    if (r->para == 2) return dataChar(r, c);
    return true;                               // outside paragraphs, or inside another tag
}

static PackedPhase stepRead(PackedReader* r, uint32_t budget) {
    char block[PACKED_BLOCK];
    for (uint32_t spent = 0; spent < budget;) {
        int32_t n = plat::fileRead(fileOf(r->file), block, sizeof block);
        if (n < 0) return fail(r);
        if (n == 0) {                          // the end of the file
            plat::fileClose(fileOf(r->file));
            r->file = nullptr;
            if (r->para && !endParagraph(r)) return fail(r);
            if (!r->headerDone || r->have != r->compressedLength) return fail(r);
            r->whole.Reset(0);
            r->tail.Reset(0);
            r->done = 0;
            return r->phase = PACKED_DIGEST;
        }
        for (int32_t i = 0; i < n; ++i)
            if (!readChar(r, block[i])) return fail(r);
        spent += (uint32_t)n;
    }
    return r->phase;
}

// ---- digests, inflation, checks, output ----------------------------------------------------
// Feeds data[done..done+chunk) to the whole digest and the same bytes past the first to the
// tail digest; true when all length bytes are in.
static bool feedDigests(PackedReader* r, const uint8_t* data, uint32_t length, uint32_t budget) {
    uint32_t chunk = length - r->done < budget ? length - r->done : budget;
    r->whole.Update(data + r->done, chunk);
    uint32_t from = r->done == 0 ? 1 : r->done;
    if (from < r->done + chunk) r->tail.Update(data + from, r->done + chunk - from);
    r->done += chunk;
    if (r->done < length) return false;
    r->whole.Finish();
    r->tail.Finish();
    return true;
}

static PackedPhase stepDigest(PackedReader* r, uint32_t budget) {
    if (!feedDigests(r, r->compressed, r->compressedLength, budget / 2 + 1)) return r->phase;
    char whole[33], tail[33];
    cl_digestToHex(r->whole.digest, whole);
    cl_digestToHex(r->tail.digest, tail);
    if (strcmp(whole, r->headerDigest[0]) != 0 || strcmp(tail, r->headerDigest[1]) != 0)
        return fail(r);
    r->unpacked = (uint8_t*)malloc(r->unpackedLength);
    z_stream* z = (z_stream*)calloc(1, sizeof(z_stream));
    if (!r->unpacked || !z) {
        free(z);
        return fail(r);
    }
    if (inflateInit(z) != Z_OK) {
        free(z);
        return fail(r);
    }
    r->zstream = z;
    z->next_in = r->compressed;
    z->avail_in = r->compressedLength;
    return r->phase = PACKED_INFLATE;
}

static PackedPhase stepInflate(PackedReader* r, uint32_t budget) {
    z_stream* z = static_cast<z_stream*>(r->zstream);
    uLong produced = z->total_out;
    uint32_t room = r->unpackedLength - (uint32_t)produced;
    z->next_out = r->unpacked + produced;
    z->avail_out = room < budget ? room : budget;
    int ret = inflate(z, Z_NO_FLUSH);
    if (ret == Z_STREAM_END) {
        r->actualLength = (uint32_t)z->total_out;
        inflateEnd(z);
        free(z);
        r->zstream = nullptr;
        free(r->compressed);
        r->compressed = nullptr;
        if (r->expectedLength >= 1 && (uint32_t)r->expectedLength != r->actualLength)
            return fail(r);
        r->whole.Reset(0);
        r->tail.Reset(0);
        r->done = 0;
        return r->phase = r->expectDigests ? PACKED_CHECK : PACKED_WRITE;
    }
    if (ret != Z_OK) return fail(r);           // data error, or no room or input left
    return r->phase;
}

static PackedPhase stepCheck(PackedReader* r, uint32_t budget) {
    if (r->actualLength > 0 && !feedDigests(r, r->unpacked, r->actualLength, budget / 2 + 1))
        return r->phase;
    if (r->actualLength == 0) {                // nothing to digest: the empty message's MD5
        r->whole.Finish();
        r->tail.Finish();
    }
    if (memcmp(r->whole.digest, r->expectedWhole, 16) != 0 ||
        memcmp(r->tail.digest, r->expectedTail, 16) != 0)
        return fail(r);
    r->done = 0;
    return r->phase = PACKED_WRITE;
}

static PackedPhase stepWrite(PackedReader* r, uint32_t budget) {
    if (!r->out) {
        r->out = plat::fileOpen(r->temp, plat::OPEN_WRITE);
        if (!r->out) return fail(r);
    }
    uint32_t chunk = r->actualLength - r->done < budget ? r->actualLength - r->done : budget;
    if (chunk > 0 && !plat::fileWrite(fileOf(r->out), r->unpacked + r->done, (int32_t)chunk))
        return fail(r);                        // the temporary file is deleted
    r->done += chunk;
    if (r->done < r->actualLength) return r->phase;
    plat::fileClose(fileOf(r->out));
    r->out = nullptr;
    if (!plat::fileRename(r->temp, r->output)) {
        plat::fileDelete(r->temp);
        return fail(r);
    }
    releaseBuffers(r);
    return r->phase = PACKED_DONE;
}

PackedPhase cl_packedStep(PackedReader* r, uint32_t budget) {
    if (budget < PACKED_BLOCK) budget = PACKED_BLOCK;
    switch (r->phase) {
        case PACKED_READ: return stepRead(r, budget);
        case PACKED_DIGEST: return stepDigest(r, budget);
        case PACKED_INFLATE: return stepInflate(r, budget);
        case PACKED_CHECK: return stepCheck(r, budget);
        case PACKED_WRITE: return stepWrite(r, budget);
        default: return r->phase;
    }
}

int32_t cl_extractPackedFile(const char* packedPath, const char* outputPath,
                             int32_t expectedLength, const uint8_t* expectedWhole,
                             const uint8_t* expectedTail) {
    static PackedReader r;   // large; one extraction at a time runs on the game's thread
    memset(&r, 0, sizeof r);
    if (!cl_packedBegin(&r, packedPath, outputPath, expectedLength, expectedWhole, expectedTail))
        return 0;
    while (r.phase != PACKED_DONE && r.phase != PACKED_FAILED)
        cl_packedStep(&r, PACKED_STEP_BYTES);
    int32_t ok = r.phase == PACKED_DONE ? 1 : 0;
    cl_packedAbort(&r);
    return ok;
}
