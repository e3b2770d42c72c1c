// fuzz_screenshot_delivery.cpp - arbitrary sequences of server 'I' request bodies and 'O'
// resend bodies, with pipeline calls between them, on a small fake renderer. The input is
// split at 0xFF bytes into records; a record's first byte says what it is (even: an 'I' body,
// odd: an 'O' body, and how many ms pass before the next pipeline call), the rest is the body.
// At the end the pipeline runs until every slot is free again.
//
// Checked: every slot is in a known state, its delay below 2^31 ms and its request at most
// 255 characters; every frame sent is a 'G' header ending in its NUL or an 'H' piece whose
// bytes are the PNG's own at the piece's offset, never past its end; and the slots empty.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

static void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_screenshot_delivery: %s\n", what);
        abort();
    }
}

static intptr_t RG_CDECL fuzzQuery(int32_t, char* buf) {
    cl_copyText(buf, 256, "x");
    return 0;
}
static intptr_t RG_CDECL fuzzPrint(const char*, int32_t) { return 0; }

static void RG_APIENTRY fuzzRead(int32_t, int32_t, int32_t w, int32_t h, uint32_t, uint32_t,
                                 void* pixels) {
    memset(pixels, 0x5A, (size_t)w * h * 3);
}
static intptr_t RG_CDECL fuzzRenderer(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return (intptr_t)&fuzzRead;
        case RG_RQ_WIDTH: return 24;
        case RG_RQ_HEIGHT: return 16;
        case RG_RQ_FORMAT: return 0x1907;
        case RG_RQ_TYPE: return 0x1401;
        default: return 0;
    }
}

// Every piece names a slot's PNG by its tag; the bytes must be that PNG's.
static intptr_t RG_CDECL fuzzSend(int32_t length, const void* bytes) {
    const uint8_t* f = static_cast<const uint8_t*>(bytes);
    check(length >= 9 && memcmp(f, "RG_P", 4) == 0, "a plain frame");
    const uint8_t* p = f + 8;
    const int32_t n = length - 8;
    if (p[0] == 'G') {
        check(p[n - 1] == 0 && (int32_t)strlen((const char*)p) == n - 1, "a header and its NUL");
        return 0;
    }
    check(p[0] == 'H' && n >= 4 && n <= 4 + SS_PIECE_BYTES, "a piece of at most 1024 bytes");
    const uint32_t index = (uint32_t)p[1] << 8 | p[2];
    bool found = false;
    for (const ScreenshotSlot& s : g_screenshot.slots) {
        if (s.uploadTag != p[3] || s.state != SS_STATE_UPLOAD || !s.uploadData) continue;
        if ((s.chunkIndex & 0xFFFF) != index) continue;
        const uint64_t offset = (uint64_t)s.chunkIndex * SS_PIECE_BYTES;
        check(offset + (uint64_t)(n - 4) <= s.pngSize, "a piece inside the file");
        check(memcmp(p + 4, s.uploadData + offset, (size_t)(n - 4)) == 0, "the file's bytes");
        found = true;
    }
    check(found, "a piece of an upload in progress");
    return 0;
}

static void checkSlots() {
    for (const ScreenshotSlot& s : g_screenshot.slots) {
        check(s.state == 0 || s.state == 1 || s.state == 2 || s.state == 3 || s.state == 4 ||
                  s.state == 99,
              "a known state");
        check(s.delay < 0x80000000u, "a delay below 2^31 ms");
        check(strnlen(s.request, SS_TEXT_SIZE) < SS_TEXT_SIZE, "a terminated request");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HostLink link;
    link.magic = RG_HOSTLINK_MAGIC;
    link.query = &fuzzQuery;
    link.print = &fuzzPrint;
    link.rendererQuery = &fuzzRenderer;
    link.sendToServer = &fuzzSend;
    link.sessionParams[2] = 7;
    for (ScreenshotSlot& s : g_screenshot.slots) cl_releaseScreenshotSlot(&s);
    uint32_t now = 100000;
    plat::setFakeTick(true, now);

    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0xFF) ++end;
        if (end > at) {
            const uint8_t kind = data[at];
            char text[2048];
            const size_t n = end - at - 1 < sizeof text - 1 ? end - at - 1 : sizeof text - 1;
            memcpy(text, data + at + 1, n);
            text[n] = 0;
            if (kind & 1) cl_onUploadResend(&link, text);
            else cl_requestScreenshot(&link, (int32_t)n, text);
            checkSlots();
            now += (uint32_t)(kind >> 1) * 40u;
            plat::setFakeTick(true, now);
            cl_processScreenshots(&link, now, -1);
            checkSlots();
        }
        at = end + 1;
    }
    // Delays are cut short here: every slot must come to its end.
    for (ScreenshotSlot& s : g_screenshot.slots) s.delay = 0;
    for (int calls = 0; calls < 20000; ++calls) {
        bool busy = false;
        for (const ScreenshotSlot& s : g_screenshot.slots) busy |= s.state != 0;
        if (!busy) break;
        now += 500;
        plat::setFakeTick(true, now);
        cl_processScreenshots(&link, now, -1);
        checkSlots();
    }
    for (const ScreenshotSlot& s : g_screenshot.slots) check(s.state == 0, "every slot ends");
    plat::setFakeTick(false, 0);
    return 0;
}
