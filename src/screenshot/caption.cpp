// caption.cpp - the framed canvas of a screenshot: the reduced picture in a black field with
// a thin gray frame, and under it a 96-row panel with five caption lines in white (game, map,
// server, player, how the picture was taken). The canvas is already in PNG's row form: each
// row a 0 byte (filter "none") and 3 bytes per pixel.
//
// The margins grow with the longest caption line, so a line never runs past the canvas;
// cl_stampText also stops before a cell would reach the last pixel column.
#include <stdlib.h>
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"

namespace {

const char kGameTag[] = "Q3A";                     // the game of the caption's title line
const uint64_t kLargestCanvas = 512u << 20;        // larger counts as an allocation failure
const uint8_t kGray = 127;

// Asks the host; whatever it leaves in the buffer is used, cut to 255 characters.
void askHost(HostLink* link, int32_t code, const char* key, char* out) {
    memset(out, 0, SS_TEXT_SIZE);
    cl_copyText(out, SS_TEXT_SIZE, key);
    if (link->query) link->query(code, out);
    out[SS_TEXT_SIZE - 1] = 0;
}

void grayPixels(uint8_t* row, int32_t from, int32_t count) {
    memset(row + 1 + 3 * (size_t)from, kGray, 3 * (size_t)count);
}

}  // namespace

void cl_buildCaptionLines(HostLink* link, const ScreenshotSlot* slot, char* line1, char* line2,
                          char* line3) {
    char a[SS_TEXT_SIZE], b[SS_TEXT_SIZE];
    askHost(link, RG_Q_SERVERINFO, "gamename", a);
    askHost(link, RG_Q_SERVERINFO, "mapname", b);
    cl_formatText(line1, SS_TEXT_SIZE, "Ravelgarde Screenshot ( ) %s %s %s", kGameTag, a, b);
    if (slot->request[0]) {
        askHost(link, RG_Q_SERVER_ADDR, "", a);
        askHost(link, RG_Q_SERVERINFO, "sv_hostname", b);
        cl_formatText(line2, SS_TEXT_SIZE, "%06ld %s %s", (long)slot->number, a, b);
    } else {
        plat::LocalTime t = plat::localTimeAt(slot->captureTime);
        cl_formatText(line2, SS_TEXT_SIZE, "Player: %04u.%02u.%02u %02u:%02u:%02u", t.year, t.month,
                      t.day, t.hour, t.minute, t.second);
    }
    char identity[33];
    cl_copyTextN(identity, sizeof identity, link->identity, 32);
    askHost(link, RG_Q_CVAR, "name", a);
    size_t n = strlen(a);   // a cvar value may come in double quotes
    if (n > 0 && a[n - 1] == '"') a[--n] = 0;
    cl_formatText(line3, SS_TEXT_SIZE, "%-32s %s", identity, a[0] == '"' ? a + 1 : a);
}

void cl_stampGlyph(uint8_t* row, uint32_t rowSize, int32_t x, uint8_t byte) {
    if (!row || x < 0 || 3 * ((uint64_t)x + SS_FONT_COLUMNS) + 1 > rowSize) return;
    cl_prepareFonts();
    auto paint = [&](int32_t r, const uint8_t* ink) {
        uint8_t* p = row + (size_t)r * rowSize + 1 + 3 * (size_t)x;
        for (int32_t j = 0; j < SS_FONT_COLUMNS; ++j, p += 3) p[0] = p[1] = p[2] = ink[j];
    };
    if (byte >= 0x20 && byte <= 0x7E) {
        for (int32_t r = 0; r < SS_FONT_ROWS; ++r) paint(r, g_screenshot.glyphInk[byte - 0x20][r]);
        return;
    }
    for (int32_t r = 0; r < SS_HEX_ROWS; ++r) {
        paint(r, g_screenshot.hexInk[byte >> 4][r]);
        paint(r + SS_HEX_ROWS + 1, g_screenshot.hexInk[byte & 15][r]);
    }
}

void cl_stampText(uint8_t* row, uint32_t rowSize, int32_t x, const char* text) {
    if (!row || !text) return;
    for (const char* c = text; *c; ++c, x += 8) {
        if (x < 0 || 3 * (uint64_t)x + 22 >= rowSize) return;
        cl_stampGlyph(row, rowSize, x, (uint8_t)*c);
    }
}

void cl_composeScreenshot(HostLink* link, ScreenshotSlot* slot, CaptureRecord* r, uint8_t marker,
                          char* line1, const char* line2, const char* line3, const char* line4,
                          const char* line5) {
    line1[23] = (char)marker;
    const char* lines[5] = {line1, line2, line3, line4, line5};
    size_t longest = 0;
    for (const char* l : lines) longest = strnlen(l, SS_TEXT_SIZE - 1) > longest ? strnlen(l, SS_TEXT_SIZE - 1) : longest;
    const int32_t textWidth = 8 * (int32_t)longest + 30;
    r->borderBottom = (uint16_t)(r->borderBottom + 86);
    int32_t across = r->sampledWidth + r->borderLeft + r->borderRight;
    if (across < textWidth) {   // both margins together, so the picture stays centred
        const int32_t grow = (textWidth - across + 1) / 2;
        r->borderLeft = (uint16_t)(r->borderLeft + grow);
        r->borderRight = (uint16_t)(r->borderRight + grow);
    }
    const uint32_t W = (uint32_t)r->borderLeft + r->sampledWidth + r->borderRight;
    const uint32_t H = (uint32_t)r->borderTop + r->sampledHeight + r->borderBottom;
    const uint32_t K = 3 * W + 1;
    const uint64_t raw = (uint64_t)H * K;
    if (raw > kLargestCanvas || !r->canvas || r->canvasCapacity < raw) {
        free(r->canvas);
        r->canvasCapacity = 0;
        r->canvas = raw <= kLargestCanvas ? static_cast<uint8_t*>(malloc((size_t)raw)) : nullptr;
        if (!r->canvas) {
            cl_printMessage(link, "Memory Allocation Error (cl_captureScreen)");
            slot->state = SS_STATE_FINISHED;
            return;
        }
        r->canvasCapacity = (uint32_t)raw;
    }
    r->rawSize = (uint32_t)raw;
    uint8_t* c = r->canvas;
    memset(c, 0, (size_t)raw);

    const uint32_t separator = (uint32_t)r->borderTop + r->sampledHeight + 9;
    grayPixels(c, 0, (int32_t)W);
    grayPixels(c + (size_t)separator * K, 0, (int32_t)W);
    grayPixels(c + (size_t)(H - 1) * K, 0, (int32_t)W);
    for (uint32_t y = 1; y + 1 < H; ++y) {
        grayPixels(c + (size_t)y * K, 0, 1);
        grayPixels(c + (size_t)y * K, (int32_t)W - 1, 1);
    }

    const size_t stride = 3 * (size_t)r->sampledWidth + 1;
    if (r->image && r->imageCapacity >= stride * r->sampledHeight) {
        for (uint32_t i = 0; i < r->sampledHeight; ++i)
            memcpy(c + (size_t)(r->borderTop + i) * K + 1 + 3 * (size_t)r->borderLeft,
                   r->image + i * stride + 1, stride - 1);
    }

    const uint32_t firstLine = (uint32_t)r->borderTop + r->sampledHeight + 21;
    for (int32_t n = 0; n < 5; ++n)
        cl_stampText(c + (size_t)(firstLine + 13 * n) * K, K, 15, lines[n]);
    slot->state = SS_STATE_CONVERT;
}
