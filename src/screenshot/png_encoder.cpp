// png_encoder.cpp - the composed canvas as the smallest PNG file that holds it: the
// signature, IHDR, one IDAT chunk with the whole zlib stream, IEND. No other chunk.
//
// The canvas rows already carry PNG's filter byte 0, so the IDAT data is the canvas itself
// through zlib at the default level. A screenshot canvas takes many milliseconds to
// compress, more than a frame may spend, so the conversion is spread over several calls:
// each feeds deflate pieces of the canvas with Z_NO_FLUSH for about a millisecond, the last
// piece goes in with Z_FINISH. deflate's output does not depend on how its input is split,
// so the stream is byte for byte the one compress() makes in one call.
//
// CRC-32 of the chunks: the PNG (ISO HDLC) CRC, reflected polynomial 0xEDB88320, initial
// value 0xFFFFFFFF, final complement, from a 256-entry table built on first use. Seven more
// tables derived from it let the loop take eight bytes per step ("slicing by 8"), with the
// same result. The IDAT CRC is taken slice by slice as the stream grows, so the call that
// completes the file does not pay for all of it.
#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#include "core/core.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

struct PngDeflate {
    z_stream z;          // the stream between calls
    uint32_t fed;        // canvas bytes handed to deflate so far
    uint32_t crc;        // running CRC of "IDAT" and the stream bytes made so far
    uint32_t crcDone;    // stream bytes the running CRC covers
};

namespace {

const uint32_t kPiece = 8192;           // canvas bytes per deflate call
const uint64_t kSliceMicros = 700;      // work per conversion call before it yields

const char kNoMemory[] = "Memory Allocation Error (cl_convertToPng)";
const char kZlibError[] = "ZLIB Compression Error (cl_convertToPng)";

void buildCrcTable() {
    uint32_t (*t)[256] = g_screenshot.crcTable;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // t[k][i]: the CRC step of byte i followed by k zero bytes.
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    g_screenshot.crcReady = true;
}

// Writes the file with the IDAT CRC already known.
void writeFile(uint8_t* out, uint32_t pngSize, const uint8_t* stream, uint32_t width,
               uint32_t height, const uint8_t ihdrTail[5], const uint32_t* idatCrc);

void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

void fail(HostLink* link, ScreenshotSlot* slot, const char* message) {
    cl_pngReleaseDeflate(slot->capture);
    cl_printMessage(link, "%s", message);
    slot->state = SS_STATE_FINISHED;
}

}  // namespace

void cl_pngReleaseDeflate(CaptureRecord* record) {
    if (!record || !record->deflate) return;
    deflateEnd(&record->deflate->z);
    free(record->deflate);
    record->deflate = nullptr;
}

uint32_t cl_pngCrc32Update(uint32_t crc, const uint8_t* p, size_t n) {
    if (!g_screenshot.crcReady) buildCrcTable();
    const uint32_t (*t)[256] = g_screenshot.crcTable;
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, p += 8) {
        c ^= (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        c = t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t cl_pngCrc32(const uint8_t* bytes, size_t length) {
    return cl_pngCrc32Update(0, bytes, length);
}

namespace {

void writeFile(uint8_t* out, uint32_t pngSize, const uint8_t* stream, uint32_t width,
               uint32_t height, const uint8_t ihdrTail[5], const uint32_t* idatCrc) {
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const uint32_t n = pngSize - SS_PNG_OVERHEAD;
    memcpy(out, kSignature, 8);
    put32(out + 8, 13);
    memcpy(out + 12, "IHDR", 4);
    put32(out + 16, width);
    put32(out + 20, height);
    memcpy(out + 24, ihdrTail, 5);
    put32(out + 29, cl_pngCrc32(out + 12, 17));
    put32(out + 33, n);
    memcpy(out + 37, "IDAT", 4);
    memmove(out + 41, stream, n);
    put32(out + 41 + n, idatCrc ? *idatCrc : cl_pngCrc32(out + 37, (size_t)n + 4));
    put32(out + 45 + n, 0);
    memcpy(out + 49 + n, "IEND", 4);
    put32(out + 53 + n, cl_pngCrc32(out + 49 + n, 4));
}

}  // namespace

void cl_buildPngFile(uint8_t* out, uint32_t pngSize, const uint8_t* stream, uint32_t width,
                     uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t compression,
                     uint8_t filter, uint8_t interlace) {
    const uint8_t tail[5] = {bitDepth, colourType, compression, filter, interlace};
    writeFile(out, pngSize, stream, width, height, tail, nullptr);
}

void cl_convertToPng(HostLink* link, ScreenshotSlot* slot) { cl_convertToPngLimited(link, slot, 0); }

void cl_convertToPngLimited(HostLink* link, ScreenshotSlot* slot, uint32_t streamLimit) {
    CaptureRecord* r = slot->capture;
    if (!r || !r->canvas || r->rawSize == 0 || r->canvasCapacity < r->rawSize) {
        fail(link, slot, kZlibError);
        return;
    }
    const uint32_t raw = r->rawSize;
    if (!r->deflate) {   // the first call: the stream buffer and a fresh zlib stream
        uint32_t bound = raw + raw / 100 + 16;
        if (streamLimit && streamLimit < bound) bound = streamLimit;
        if (r->imageCapacity < bound) {
            free(r->image);
            r->imageCapacity = 0;
            r->image = static_cast<uint8_t*>(malloc(bound));
            if (!r->image) {
                fail(link, slot, kNoMemory);
                return;
            }
            r->imageCapacity = bound;
        }
        r->deflate = static_cast<PngDeflate*>(calloc(1, sizeof(PngDeflate)));
        if (!r->deflate || deflateInit(&r->deflate->z, Z_DEFAULT_COMPRESSION) != Z_OK) {
            free(r->deflate);
            r->deflate = nullptr;
            fail(link, slot, kZlibError);
            return;
        }
        r->deflate->z.next_out = r->image;
        r->deflate->z.avail_out = bound;
        r->deflate->crc = cl_pngCrc32(reinterpret_cast<const uint8_t*>("IDAT"), 4);
    }

    PngDeflate* d = r->deflate;
    const uint64_t start = plat::microTicks();
    int ret = Z_OK;
    do {
        const uint32_t piece = raw - d->fed < kPiece ? raw - d->fed : kPiece;
        const int flush = d->fed + piece == raw ? Z_FINISH : Z_NO_FLUSH;
        d->z.next_in = r->canvas + d->fed;
        d->z.avail_in = piece;
        ret = deflate(&d->z, flush);
        d->fed += piece - d->z.avail_in;
        if (ret == Z_STREAM_END) break;
        // Anything else than taking the whole piece means the stream buffer is full.
        if (ret != Z_OK || d->z.avail_in != 0 || flush == Z_FINISH) {
            fail(link, slot, kZlibError);
            return;
        }
    } while (plat::microTicks() - start < kSliceMicros);
    const uint32_t made = (uint32_t)d->z.total_out;
    d->crc = cl_pngCrc32Update(d->crc, r->image + d->crcDone, made - d->crcDone);
    d->crcDone = made;
    if (ret != Z_STREAM_END) return;   // state 2 goes on at the next call

    const uint32_t n = made;
    const uint32_t idatCrc = d->crc;
    cl_pngReleaseDeflate(r);
    const uint32_t pngSize = n + SS_PNG_OVERHEAD;
    if (r->canvasCapacity < pngSize) {
        free(r->canvas);
        r->canvasCapacity = 0;
        r->canvas = static_cast<uint8_t*>(malloc(pngSize));
        if (!r->canvas) {
            fail(link, slot, kNoMemory);
            return;
        }
        r->canvasCapacity = pngSize;
    }
    r->pngSize = pngSize;
    const uint32_t W = (uint32_t)r->borderLeft + r->sampledWidth + r->borderRight;
    const uint32_t H = (uint32_t)r->borderTop + r->sampledHeight + r->borderBottom;
    const uint8_t tail[5] = {8, 2, 0, 0, 0};   // 8 bits, RGB, deflate, no filter, no interlace
    writeFile(r->canvas, pngSize, r->image, W, H, tail, &idatCrc);
    slot->chunkIndex = 0;
    slot->state = SS_STATE_UPLOAD;
}
