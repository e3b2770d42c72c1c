// fuzz_screenshot_request.cpp - arbitrary server request texts through cl_captureScreen with a
// fake renderer. Byte 0 picks the screen size and the host's behaviour; the rest is the
// request text (cut to the slot's 255 characters, as the slot holds it). Half of the inputs
// carry a session parameter that the request's check number passes.
//
// Checked: the step leaves the slot in state 1, 2 or 99; a composed canvas has its rows of
// 3 W + 1 bytes with filter byte 0, a reduced picture within the size limit, every pixel
// read inside the screen; small canvases go on through the PNG conversion, whose stream
// inflates back to exactly the canvas.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <zlib.h>

#include "common/text.h"
#include "common/tokenizer.h"
#include "screenshot/screenshot.h"

static int32_t g_screenW = 64, g_screenH = 48;
static bool g_routine = true;
static std::vector<uint8_t> g_frame;

static void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_screenshot_request: %s\n", what);
        abort();
    }
}

static intptr_t RG_CDECL fuzzQuery(int32_t code, char* buf) {
    if (code == RG_Q_SERVERINFO && strcmp(buf, "mapname") == 0) memset(buf, 'm', 256);   // no NUL
    else cl_copyText(buf, 256, "x");
    return 0;
}
static intptr_t RG_CDECL fuzzPrint(const char*, int32_t) { return 0; }

static void RG_APIENTRY fuzzRead(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t, uint32_t,
                                 void* pixels) {
    check(x >= 0 && y >= 0 && w >= 1 && h >= 1 && x + w <= g_screenW && y + h <= g_screenH,
          "the rectangle read lies inside the screen");
    uint8_t* out = static_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < h; ++i)
        memcpy(out + (size_t)i * w * 3, &g_frame[((size_t)(y + i) * g_screenW + x) * 3], (size_t)w * 3);
}

static intptr_t RG_CDECL fuzzRenderer(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return g_routine ? (intptr_t)&fuzzRead : 0;
        case RG_RQ_WIDTH: return g_screenW;
        case RG_RQ_HEIGHT: return g_screenH;
        case RG_RQ_FORMAT: return 0x1907;
        case RG_RQ_TYPE: return 0x1401;
        default: return 0;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static HostLink link;
    link.magic = RG_HOSTLINK_MAGIC;
    link.query = &fuzzQuery;
    link.print = &fuzzPrint;
    link.rendererQuery = &fuzzRenderer;
    const uint8_t mode = data[0];
    static const int32_t kSizes[8][2] = {{64, 48}, {1, 1}, {0, 40}, {700, 3}, {3, 900},
                                         {320, 240}, {-5, 10}, {800, 600}};
    g_screenW = kSizes[mode & 7][0];
    g_screenH = kSizes[mode & 7][1];
    g_routine = (mode & 8) == 0;
    if (g_screenW > 0 && g_screenH > 0) {
        g_frame.resize((size_t)g_screenW * g_screenH * 3);
        for (size_t i = 0; i < g_frame.size(); ++i) g_frame[i] = (uint8_t)(i * 31 + mode);
    }

    ScreenshotSlot* slot = &g_screenshot.slots[1];
    cl_releaseScreenshotSlot(slot);
    const size_t n = size - 1 < 255 ? size - 1 : 255;
    memcpy(slot->request, data + 1, n);
    slot->request[n] = 0;
    if (!slot->request[0]) return 0;   // an empty request is a local screenshot
    link.sessionParams[2] = (mode & 16) ? cl_readDigits(slot->request) : 12345;
    slot->state = SS_STATE_CAPTURE;
    cl_captureScreen(&link, slot, 77);
    check(slot->state == SS_STATE_CAPTURE || slot->state == SS_STATE_CONVERT ||
              slot->state == SS_STATE_FINISHED,
          "state 1, 2 or 99");
    if (slot->state != SS_STATE_CONVERT) return 0;
    const CaptureRecord* r = slot->capture;
    // A request of blanks is trimmed to empty: a local screenshot, which has no size limit.
    if (slot->request[0])
        check((uint32_t)r->sampledWidth * r->sampledHeight <= SS_MAX_PIXELS, "the size limit");
    const uint32_t W = (uint32_t)r->borderLeft + r->sampledWidth + r->borderRight;
    const uint32_t H = (uint32_t)r->borderTop + r->sampledHeight + r->borderBottom;
    const uint32_t K = 3 * W + 1;
    check(r->rawSize == H * K && r->canvasCapacity >= r->rawSize, "canvas size");
    for (uint32_t y = 0; y < H; ++y) check(r->canvas[(size_t)y * K] == 0, "filter bytes");
    if (r->rawSize > 150000) return 0;
    const std::vector<uint8_t> canvas(r->canvas, r->canvas + r->rawSize);
    for (int calls = 0; slot->state == SS_STATE_CONVERT && calls < 10000; ++calls)
        cl_convertToPng(&link, slot);
    check(slot->state == SS_STATE_UPLOAD, "the conversion completes");
    std::vector<uint8_t> back(canvas.size());
    uLongf got = (uLongf)back.size();
    check(uncompress(back.data(), &got, r->canvas + 41, r->pngSize - SS_PNG_OVERHEAD) == Z_OK &&
              got == canvas.size() && back == canvas,
          "the stream inflates to the canvas");
    return 0;
}
