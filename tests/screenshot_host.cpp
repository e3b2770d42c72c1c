// screenshot_host.cpp - the in-process screenshot host of screenshot_host.h.
#include "screenshot_host.h"

#include <stdio.h>

#include "core/core.h"

namespace sshost {

// Stands in for the game and its renderer so that screenshot steps can run in-process against a
// known image. One global host holds both the inputs and the records, because the callbacks are
// plain functions that get no context pointer. Call reset first: it fills the framebuffer and puts
// the callbacks into the link that runToUpload hands to each step. The steps then pull pixels and
// server information through those callbacks, and readCaptionLine turns the composed canvas back
// into text for comparison.
static Host g_host;

Host& host() { return g_host; }

static void answer(char* buf, const std::string& s) {
    if (g_host.unterminatedInfo) {   // a host that writes all 256 bytes and no NUL
        memset(buf, 'Z', 256);
        return;
    }
    // Longer strings are cut to 255 characters plus the NUL.
    snprintf(buf, 256, "%s", s.c_str());
}

static intptr_t RG_CDECL query(int32_t code, char* buf) {
    // The buffer carries the key in and the answer out, so the key is copied before answer
    // overwrites it.
    std::string key(buf, strnlen(buf, 256));
    if (code == RG_Q_SERVERINFO) {
        if (key == "gamename") answer(buf, g_host.gamename);
        else if (key == "mapname") answer(buf, g_host.mapname);
        else if (key == "sv_hostname") answer(buf, g_host.hostname);
        else return 1;
        return 0;
    }
    if (code == RG_Q_SERVER_ADDR) { answer(buf, g_host.address); return 0; }
    if (code == RG_Q_CVAR && key == "name") { answer(buf, g_host.playerName); return 0; }
    return 1;
}

static intptr_t RG_CDECL print(const char* text, int32_t) {
    g_host.printed.emplace_back(text ? text : "");
    return 0;
}

static void RG_APIENTRY readPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                                   uint32_t format, uint32_t type, void* pixels) {
    g_host.reads.push_back({x, y, width, height, format, type});
    // A call with another format or type is still recorded, but leaves the caller's pixels
    // untouched.
    if (format != GL_RGB_ || type != GL_UNSIGNED_BYTE_) return;
    uint8_t* out = static_cast<uint8_t*>(pixels);
    const int32_t W = g_host.screenWidth, H = g_host.screenHeight;
    for (int32_t i = 0; i < height; ++i) {          // delivered row i: from the bottom
        // With H = 600 and y = 0, row i = 0 comes from framebuffer row 599, the bottom one.
        const int32_t fy = H - 1 - (y + i);
        if (x >= 0 && x + width <= W && fy >= 0 && fy < H) {   // the whole row on the screen
            memcpy(out, &g_host.framebuffer[((size_t)fy * W + x) * 3], 3 * (size_t)width);
            out += 3 * (size_t)width;
            continue;
        }
        // A row partly or wholly off the screen goes pixel by pixel, with black for each pixel
        // outside.
        for (int32_t j = 0; j < width; ++j, out += 3) {
            const int32_t fx = x + j;
            if (fx < 0 || fx >= W || fy < 0 || fy >= H) { out[0] = out[1] = out[2] = 0; continue; }
            memcpy(out, &g_host.framebuffer[((size_t)fy * W + fx) * 3], 3);
        }
    }
}

static intptr_t RG_CDECL rendererQuery(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return g_host.hasReadRoutine ? (intptr_t)&readPixels : 0;
        case RG_RQ_WIDTH: return g_host.screenWidth;
        case RG_RQ_HEIGHT: return g_host.screenHeight;
        case RG_RQ_FORMAT: return GL_RGB_;
        case RG_RQ_TYPE: return GL_UNSIGNED_BYTE_;
        default: return 0;
    }
}

Host& reset(int32_t screenWidth, int32_t screenHeight, bool noisy) {
    // The slots are module globals that outlive a test, so they are released here.
    for (ScreenshotSlot& s : g_screenshot.slots) cl_releaseScreenshotSlot(&s);
    g_core.settings = Settings();
    g_host = Host();
    g_host.screenWidth = screenWidth;
    g_host.screenHeight = screenHeight;
    if (screenWidth > 0 && screenHeight > 0) {
        g_host.framebuffer.resize((size_t)screenWidth * screenHeight * 3);
        uint32_t seed = 12345;
        for (int32_t y = 0; y < screenHeight; ++y)
            for (int32_t x = 0; x < screenWidth; ++x) {
                uint8_t* p = &g_host.framebuffer[((size_t)y * screenWidth + x) * 3];
                if (noisy) {
                    for (int k = 0; k < 3; ++k) {
                        // The fixed seed gives the same noise on every run; bits 16 to 23 are
                        // taken because the low bits of such a generator repeat quickly.
                        seed = seed * 1103515245u + 12345u;
                        p[k] = (uint8_t)(seed >> 16);
                    }
                } else {
                    p[0] = patternR(x, y);
                    p[1] = patternG(x, y);
                    p[2] = patternB(x, y);
                }
            }
    }
    HostLink& l = g_host.link;
    l.magic = RG_HOSTLINK_MAGIC;
    // 17 bytes are the 16 characters and their NUL.
    memcpy(l.identity, "PlayerIdentity01", 17);
    l.query = &query;
    l.print = &print;
    l.rendererQuery = &rendererQuery;
    l.sessionParams[2] = 7;
    return g_host;
}

// Every step gets the same now, so no time passes between them. A return value equal to limit can
// mean that the slot never finished.
int32_t runToUpload(ScreenshotSlot* slot, uint32_t now, int32_t limit) {
    int32_t calls = 0;
    while ((slot->state == SS_STATE_CAPTURE || slot->state == SS_STATE_CONVERT) && calls < limit) {
        cl_runScreenshotStep(&g_host.link, slot, now);
        ++calls;
    }
    return calls;
}

// Whether the 7-pixel cell rows [row, row + count) at pixel x match the masks.
static bool cellMatches(const CaptureRecord* r, uint32_t K, uint32_t row, int32_t x,
                        const uint8_t* masks, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = 0; j < SS_FONT_COLUMNS; ++j) {
            // Bit 6 is the leftmost column: mask 0x41 wants white at columns 0 and 6 and black
            // between.
            const uint8_t want = (masks[i] >> (6 - j)) & 1 ? 0xFF : 0x00;
            // Each canvas row starts with one extra byte before its RGB data, hence the + 1 here
            // and K = 3 * W + 1.
            const uint8_t* p = r->canvas + (size_t)(row + i) * K + 1 + 3 * (size_t)(x + j);
            if (p[0] != want || p[1] != want || p[2] != want) return false;
        }
    return true;
}

std::string readCaptionLine(const CaptureRecord* r, int32_t n) {
    const uint32_t W = (uint32_t)r->borderLeft + r->sampledWidth + r->borderRight;
    const uint32_t K = 3 * W + 1;
    const uint32_t row = (uint32_t)r->borderTop + r->sampledHeight + 21 + 13 * (uint32_t)(n - 1);
    std::string text;
    // Cells are 8 pixels apart, and the bound keeps all 7 columns inside the row: W = 100 gives x
    // = 15 to 87, ten cells.
    for (int32_t x = 15; 3 * x + 22 < (int32_t)K; x += 8) {
        char found = 0;
        for (int32_t c = 0x21; c <= 0x7E && !found; ++c)   // blanks are read last
            if (cellMatches(r, K, row, x, cl_glyphMasks(c), SS_FONT_ROWS)) found = (char)c;
        if (found) { text += found; continue; }
        int32_t hi = -1, lo = -1;
        for (int32_t d = 0; d < 16; ++d) {
            if (hi < 0 && cellMatches(r, K, row, x, cl_hexDigitMasks(d), SS_HEX_ROWS)) hi = d;
            if (lo < 0 && cellMatches(r, K, row + 6, x, cl_hexDigitMasks(d), SS_HEX_ROWS)) lo = d;
        }
        // A cell that matches both two stacked zeros and the blank glyph is read as a space, not
        // as \x00.
        if (hi >= 0 && lo >= 0 && !(hi == 0 && lo == 0 &&
                                     cellMatches(r, K, row, x, cl_glyphMasks(0x20), SS_FONT_ROWS))) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%X%X", hi, lo);
            text += hex;
        } else if (cellMatches(r, K, row, x, cl_glyphMasks(0x20), SS_FONT_ROWS)) {
            text += ' ';
        } else {
            text += '?';
        }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Trailing blanks are dropped, so a blank line reads as an empty string.
    return text;
}

}  // namespace sshost
