// capture.cpp - the capture step of a screenshot slot: the request's parameters, the attempts
// (DirectDraw first, the renderer's pixel read when DirectDraw itself fails or sees a solid
// picture), and the caption texts that say what happened; composition ends the step.
//
// An ordinary failure (window not ours, not showing, bad size, no memory) is tried again at
// the next pipeline call, up to four attempts, and then gives a black failure picture.
#include <stdlib.h>
#include <string.h>

#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

namespace {

const char kInvalidSize[] = "ERROR: Invalid Height/Width parameters specified";
const char kNoMemory[] = "ERROR: Unable to Allocate Memory for the operation";
const char kFailed[] = "Screen Capture Failed";

// Larger buffers count as an allocation failure: a 32-bit size must never wrap.
const uint64_t kLargestBuffer = 256u << 20;

int32_t clampField(int64_t v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : (int32_t)v; }

int32_t randomPercent() { return cl_random() % 101; }

// Keeps buf when it holds at least size bytes, else replaces it; false when that fails.
bool ensureBuffer(uint8_t** buf, uint32_t* capacity, uint64_t size) {
    if (size > kLargestBuffer) return false;
    if (*buf && *capacity >= size) return true;
    free(*buf);
    *capacity = 0;
    *buf = static_cast<uint8_t*>(malloc(size ? (size_t)size : 1));
    if (!*buf) return false;
    *capacity = (uint32_t)size;
    return true;
}

struct Params { int32_t width, height, x, y, s; };

int32_t rateInRange(int32_t s) { return s < 1 ? 1 : s > 4 ? 4 : s == 3 ? 1 : s; }

// Tokens 1 to 6 of a server request; token 0 is the check number.
Params readRequest(ScreenshotSlot* slot) {
    ArgList args;
    args.Tokenize(slot->request, true);
    Params p{640, 480, 50, 50, 1};
    slot->number = args.count > 1 ? cl_readDigits(args.Token(1)) : 0;
    if (args.count > 2) p.width = cl_readDigits(args.Token(2));
    if (args.count > 3) p.height = cl_readDigits(args.Token(3));
    if (args.count > 4) p.x = cl_readSignedDecimal(args.Token(4));
    if (args.count > 5) p.y = cl_readSignedDecimal(args.Token(5));
    if (args.count > 6) p.s = cl_readDigits(args.Token(6));
    args.Release();
    if (p.width < 10) p.width = 10;
    if (p.height < 10) p.height = 10;
    if (p.x < 0 || p.x > 100) p.x = randomPercent();
    if (p.y < 0 || p.y > 100) p.y = randomPercent();
    p.s = rateInRange(p.s);
    while ((int64_t)p.width * p.height / (p.s * p.s) > SS_MAX_PIXELS) {
        p.width = (int32_t)((int64_t)p.width * 15 / 16);
        p.height = (int32_t)((int64_t)p.height * 15 / 16);
    }
    return p;
}

// Picture rows from rows delivered bottom first: delivered row i * s becomes picture row
// h' - 1 - i, keeping every s-th pixel.
void reduceBottomFirst(CaptureRecord* r, int32_t s) {
    const int32_t w = r->width, h = r->height;
    const int32_t wp = w / s > 0 ? w / s : 1, hp = h / s > 0 ? h / s : 1;
    const size_t stride = 3 * (size_t)wp + 1;
    for (int32_t i = 0; i < hp; ++i) {
        const uint8_t* src = r->canvas + (size_t)i * s * 3 * (size_t)w;
        uint8_t* dst = r->image + (size_t)(hp - 1 - i) * stride;
        *dst++ = 0;
        if (s == 1) memcpy(dst, src, 3 * (size_t)wp);
        else for (int32_t j = 0; j < wp; ++j, dst += 3) memcpy(dst, src + (size_t)j * s * 3, 3);
    }
}

bool rendererRead(CaptureRecord* r, int32_t width, int32_t height, int32_t x, int32_t y,
                  int32_t s, char* detail, HostLink* link) {
    if (!link->rendererQuery) {
        cl_copyText(detail, SS_TEXT_SIZE, "ERROR: NULL glReadPixels Function");
        return false;
    }
    if (height < 1 || width < 1) {
        cl_copyText(detail, SS_TEXT_SIZE, kInvalidSize);
        return false;
    }
    const int64_t screenW = (int64_t)link->rendererQuery(RG_RQ_WIDTH);
    const int64_t screenH = (int64_t)link->rendererQuery(RG_RQ_HEIGHT);
    if (screenW < 1 || screenH < 1) return false;
    const uint64_t imageSize = (3 * (uint64_t)width + 1) * (uint64_t)height;
    if (!ensureBuffer(&r->image, &r->imageCapacity, imageSize) ||
        !ensureBuffer(&r->canvas, &r->canvasCapacity, 3 * (uint64_t)width * (uint64_t)height)) {
        cl_copyText(detail, SS_TEXT_SIZE, kNoMemory);
        return false;
    }
    memset(r->image, 0, (size_t)imageSize);
    r->height = (uint16_t)height;
    r->width = (uint16_t)width;
    if (x > 100) x = randomPercent();
    if (y > 100) y = randomPercent();
    r->sampleRate = (uint8_t)s;
    RgReadPixelsFn read = (RgReadPixelsFn)link->rendererQuery(RG_RQ_READ_PIXELS);
    if (!read) return false;
    if (r->width > screenW) r->width = (uint16_t)screenW;
    if (r->height > screenH) r->height = (uint16_t)screenH;
    // The renderer counts rows from the bottom edge.
    const int64_t offY = (screenH - r->height) * y / 100;
    const int64_t offX = (screenW - r->width) * x / 100;
    r->offsetY = (uint16_t)clampField(offY);
    r->offsetX = (uint16_t)clampField(offX);
    const uint32_t format = (uint32_t)link->rendererQuery(RG_RQ_FORMAT);
    const uint32_t type = (uint32_t)link->rendererQuery(RG_RQ_TYPE);
    read((int32_t)(offX > INT32_MAX ? INT32_MAX : offX), (int32_t)(offY > INT32_MAX ? INT32_MAX : offY),
         r->width, r->height, format, type, r->canvas);
    reduceBottomFirst(r, s);
    return true;
}

}  // namespace

bool cl_captureRenderer(CaptureRecord* record, int32_t width, int32_t height, int32_t xPercent,
                        int32_t yPercent, int32_t sampleRate, char* detail, char* result,
                        HostLink* link) {
    detail[0] = 0;
    result[0] = 0;
    if (rendererRead(record, width, height, xPercent, yPercent, sampleRate, detail, link))
        return true;
    cl_copyText(result, SS_TEXT_SIZE, kFailed);
    return false;
}

void cl_captureScreen(HostLink* link, ScreenshotSlot* slot, uint32_t now) {
    cl_seedRandom(now);
    cl_prepareFonts();
    slot->request[SS_TEXT_SIZE - 1] = 0;
    cl_trimInPlace(slot->request, " \t");
    slot->captureTime = (int32_t)plat::calendarTime();

    Params p;
    if (slot->request[0]) {
        if ((uint32_t)cl_readDigits(slot->request) != (uint32_t)link->sessionParams[2]) {
            slot->state = SS_STATE_FINISHED;   // not a genuine request: dropped silently
            return;
        }
        p = readRequest(slot);
    } else {
        const Settings& o = g_core.settings;
        p = Params{o.ssWidth, o.ssHeight, o.ssX, o.ssY, rateInRange(o.ssSampleRate)};
    }
    while (p.width % p.s) --p.width;
    while (p.height % p.s) --p.height;

    char line1[SS_TEXT_SIZE], line2[SS_TEXT_SIZE], line3[SS_TEXT_SIZE];
    char detail[SS_TEXT_SIZE], result[SS_TEXT_SIZE];
    cl_buildCaptionLines(link, slot, line1, line2, line3);
    cl_formatText(detail, sizeof detail, "Attempted: w=%d X h=%d at (x=%d%%,y=%d%%)", p.width,
                  p.height, p.x, p.y);
    result[0] = 0;
    uint8_t marker = SS_MARKER_NONE;

    cl_releaseCaptureRecord(slot->capture);
    slot->capture = cl_newCaptureRecord();
    if (!slot->capture) {
        cl_printMessage(link, "Memory Allocation Error (cl_captureScreen)");
        slot->state = SS_STATE_FINISHED;
        return;
    }
    CaptureRecord* rec = slot->capture;
    // The record keeps sizes in 16 bits; no screen is wider or taller.
    const int32_t w = clampField(p.width), h = clampField(p.height);
    if (cl_captureDirectDraw(rec, w, h, p.x, p.y, p.s, detail, link)) {
        marker = SS_MARKER_DDRAW;
    } else {
        if (strstr(detail, "DDraw")) slot->attempts = SS_ATTEMPTS_RENDERER;
        cl_copyText(result, sizeof result, kFailed);
        ++slot->attempts;
        if (slot->attempts < 4) return;   // tried again at the next pipeline call
        if (slot->attempts >= SS_ATTEMPTS_RENDERER &&
            cl_captureRenderer(rec, w, h, p.x, p.y, p.s, detail, result, link))
            marker = SS_MARKER_RENDERER;
    }

    rec->sampledWidth = (uint16_t)(rec->width / p.s > 0 ? rec->width / p.s : 1);
    rec->sampledHeight = (uint16_t)(rec->height / p.s > 0 ? rec->height / p.s : 1);
    if (!result[0]) {
        cl_formatText(result, sizeof result, "Resulting: w=%d X h=%d sample=%d", rec->sampledWidth,
                      rec->sampledHeight, p.s);
        if (slot->attempts > 0 && marker == SS_MARKER_DDRAW) {
            char suffix[24];
            cl_formatText(suffix, sizeof suffix, " (%d)", slot->attempts);
            cl_appendText(result, sizeof result, suffix);
        }
    }
    cl_composeScreenshot(link, slot, rec, marker, line1, line2, line3, detail, result);
}
