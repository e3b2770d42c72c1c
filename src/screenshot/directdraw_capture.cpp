// directdraw_capture.cpp - the DirectDraw attempt of a capture: a rectangle of the game
// window read from the primary surface, reduced by the sample rate and converted to RGB.
//
// The window must be the foreground window of our own process and showing. Every row is
// copied under a guard, so a row whose memory faults is skipped; rows and columns that lie
// off the surface are never read. A picture of one uniform colour counts as a failure: a
// full-screen game often draws past DirectDraw, which then sees a solid surface, and the
// renderer's pixel read is the better source.
#include <stdlib.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

namespace {

const char kSolid[] = "Captured Solid DDraw Texture";
const uint64_t kLargestBuffer = 256u << 20;   // larger counts as an allocation failure

int32_t clampField(int64_t v) { return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : (int32_t)v; }

// Reduces canvas rows (width * 4 bytes apart) into image rows of a 0 byte and wp pixels,
// converting each kept pixel; true when every pixel equals the first (or none was kept).
bool reduceAndConvert(CaptureRecord* r, int32_t s, int32_t bytesPerPixel,
                      const uint8_t (*palette)[3]) {
    const int32_t wp = r->width / s > 0 ? r->width / s : 1;
    const int32_t hp = r->height / s > 0 ? r->height / s : 1;
    const size_t canvasPitch = (size_t)r->width * 4;
    uint8_t* dst = r->image;
    uint8_t first[3] = {0, 0, 0};
    bool uniform = true;
    for (int32_t i = 0; i < hp; ++i) {
        const uint8_t* row = r->canvas + (size_t)i * s * canvasPitch;
        *dst++ = 0;
        uint8_t* start = dst;
        if (r->bitsPerPixel == 32 || r->bitsPerPixel == 24) {   // the usual desktops, unrolled
            const size_t step = (size_t)s * bytesPerPixel;
            const uint8_t* p = row;
            for (int32_t j = 0; j < wp; ++j, dst += 3, p += step) {
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
            }
        } else {
            for (int32_t j = 0; j < wp; ++j, dst += 3)
                cl_convertSurfacePixel(r->bitsPerPixel, row + (size_t)j * s * bytesPerPixel,
                                       palette, dst);
        }
        if (i == 0) memcpy(first, start, 3);
        for (const uint8_t* q = start; uniform && q < dst; q += 3)
            if (q[0] != first[0] || q[1] != first[1] || q[2] != first[2]) uniform = false;
    }
    return uniform;
}

}  // namespace

int32_t cl_surfaceBytesPerPixel(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return bitsPerPixel > 0 ? bitsPerPixel / 8 : 0;
    }
}

void cl_convertSurfacePixel(int32_t bitsPerPixel, const uint8_t* p, const uint8_t (*palette)[3],
                            uint8_t rgb[3]) {
    uint32_t v = 0;
    switch (bitsPerPixel) {
        case 8:
            if (palette) memcpy(rgb, palette[p[0]], 3);
            else rgb[0] = rgb[1] = rgb[2] = 0;
            return;
        case 15:
            v = (uint32_t)p[0] | (uint32_t)p[1] << 8;
            rgb[0] = (uint8_t)(((v >> 10) & 31) << 3);
            rgb[1] = (uint8_t)(((v >> 5) & 31) << 3);
            rgb[2] = (uint8_t)((v & 31) << 3);
            return;
        case 16:
            v = (uint32_t)p[0] | (uint32_t)p[1] << 8;
            rgb[0] = (uint8_t)(((v >> 11) & 31) << 3);
            rgb[1] = (uint8_t)(((v >> 5) & 63) << 2);
            rgb[2] = (uint8_t)((v & 31) << 3);
            return;
        case 24:
        case 32:
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
            return;
        default: rgb[0] = rgb[1] = rgb[2] = 0; return;
    }
}

int32_t cl_copySurfaceRows(uint8_t* dst, int32_t dstPitch, const uint8_t* bits, int32_t pitch,
                           int32_t surfaceWidth, int32_t surfaceHeight, int32_t bytesPerPixel,
                           int32_t left, int32_t top, int32_t columns, int32_t rows) {
    if (!dst || !bits || bytesPerPixel < 0 || columns < 0 || rows < 0) return 0;
    int64_t x0 = left, x1 = (int64_t)left + columns;
    if (x0 < 0) x0 = 0;
    if (x1 > surfaceWidth) x1 = surfaceWidth;
    if (x0 >= x1) return 0;
    const size_t n = (size_t)(x1 - x0) * (size_t)bytesPerPixel;
    int32_t copied = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const int64_t sy = (int64_t)top + r;
        if (sy < 0 || sy >= surfaceHeight) continue;
        const uint8_t* src = bits + sy * (int64_t)pitch + x0 * bytesPerPixel;
        uint8_t* out = dst + (int64_t)r * dstPitch + (x0 - left) * bytesPerPixel;
        if (plat::guardedRowCopy(out, src, n)) ++copied;
    }
    return copied;
}

int32_t cl_captureDirectDraw(CaptureRecord* r, int32_t width, int32_t height, int32_t xPercent,
                             int32_t yPercent, int32_t s, char* detail, HostLink* link) {
    (void)link;
    if (height < 1 || width < 1) {
        cl_copyText(detail, SS_TEXT_SIZE, "ERROR: Invalid Height/Width parameters specified");
        return 0;
    }
    free(r->image);
    free(r->canvas);
    r->image = r->canvas = nullptr;
    r->imageCapacity = r->canvasCapacity = 0;
    const uint64_t imageSize = (3 * (uint64_t)width + 1) * (uint64_t)height;
    const uint64_t canvasSize = (uint64_t)width * (uint64_t)height * 4;
    if (imageSize <= kLargestBuffer && canvasSize <= kLargestBuffer) {
        r->image = static_cast<uint8_t*>(calloc(1, (size_t)imageSize));
        // Zeroed too: a row that cannot be read stays black instead of showing old memory.
        r->canvas = static_cast<uint8_t*>(calloc(1, (size_t)canvasSize));
    }
    if (!r->image || !r->canvas) {
        cl_copyText(detail, SS_TEXT_SIZE, "ERROR: Unable to Allocate Memory for the operation");
        return 0;
    }
    r->imageCapacity = (uint32_t)imageSize;
    r->canvasCapacity = (uint32_t)canvasSize;
    r->height = (uint16_t)height;
    r->width = (uint16_t)width;
    r->offsetY = (uint16_t)clampField(yPercent);
    r->offsetX = (uint16_t)clampField(xPercent);
    r->sampleRate = (uint8_t)s;

    plat::WindowPlacement place;
    if (!plat::foregroundWindowOfThisProcess(&place)) {
        cl_copyText(detail, SS_TEXT_SIZE, "Application Not Active");
        return 0;
    }
    if (place.minimized) {
        cl_copyText(detail, SS_TEXT_SIZE, "Window Not Showing");
        return 0;
    }
    r->screenWidth = (uint16_t)clampField((int64_t)place.right - place.left + 1);
    r->screenHeight = (uint16_t)clampField((int64_t)place.bottom - place.top + 1);

    int32_t surfaceW = 0, surfaceH = 0, bpp = 0;
    const char* failText = nullptr;
    plat::ScreenSurface* surface = plat::screenOpen(&surfaceW, &surfaceH, &bpp, &failText);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (surface) {
        if (r->offsetY > 100) r->offsetY = (uint16_t)(cl_random() % 101);
        if (r->offsetX > 100) r->offsetX = (uint16_t)(cl_random() % 101);
    }
    if (!surface || !plat::screenLock(surface, &bits, &pitch)) {
        plat::screenClose(surface);
        cl_copyText(detail, SS_TEXT_SIZE, kSolid);
        return 0;
    }
    r->bitsPerPixel = bpp;
    r->pitch = pitch;
    const int32_t yp = r->offsetY, xp = r->offsetX;
    if (r->width > r->screenWidth) r->width = r->screenWidth;
    if (r->height > r->screenHeight) r->height = r->screenHeight;
    r->offsetY = (uint16_t)((r->screenHeight - r->height) * yp / 100);
    r->offsetX = (uint16_t)((r->screenWidth - r->width) * xp / 100);
    const int32_t b = cl_surfaceBytesPerPixel(bpp);
    cl_copySurfaceRows(r->canvas, (int32_t)r->width * 4, bits, pitch, surfaceW, surfaceH, b,
                       r->offsetX + place.left, r->offsetY + place.top, r->width, r->height);
    plat::screenUnlock(surface);

    uint8_t palette[256][3];
    memset(palette, 0, sizeof palette);
    if (bpp == 8 && !plat::screenPalette(surface, palette)) plat::systemPalette(palette);
    const bool solid = r->width < 1 || r->height < 1 || reduceAndConvert(r, s, b, palette);
    plat::screenClose(surface);
    if (solid) {
        cl_copyText(detail, SS_TEXT_SIZE, kSolid);
        return 0;
    }
    return 1;
}
