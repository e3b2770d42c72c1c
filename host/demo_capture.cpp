// demo_capture.cpp - the demo step that shows a screenshot of the scene: the module's
// screenshot code, linked into rghost, captures the scene (through DirectDraw from the
// window on Windows, through the renderer's pixel read elsewhere), stamps its caption and
// converts it to PNG in slices between frames. The file goes next to the module's files as
// rg/scene_capture.png, and rghost checks it: it inflates the picture and compares sampled
// points with the scene as it was when the capture read it.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "core/core_state.h"
#include "host/demo.h"
#include "host/scene.h"
#include "host/sim_game.h"
#include "screenshot/screenshot.h"

static uint32_t be32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static bool near(const uint8_t* a, const uint8_t* b) {
    for (int k = 0; k < 3; ++k)
        if (a[k] > b[k] + 8 || b[k] > a[k] + 8) return false;   // a 16-bit desktop rounds
    return true;
}

int demoSceneCapture() {
    hostSay("--- a screenshot of the scene: capture, caption, PNG in slices between frames ---");
    ScreenshotSlot* slot = &g_screenshot.slots[0];
    cl_releaseScreenshotSlot(slot);
    g_core.settings.ssWidth = g_scene.width;
    g_core.settings.ssHeight = g_scene.height;
    slot->state = SS_STATE_CAPTURE;
    std::vector<uint8_t> seen;   // the scene when the capture read it
    int calls = 0;
    while ((slot->state == SS_STATE_CAPTURE || slot->state == SS_STATE_CONVERT) && calls < 5000) {
        const bool capturing = slot->state == SS_STATE_CAPTURE;
        cl_runScreenshotStep(&g_game.link, slot, (uint32_t)hostTickMs());
        ++calls;
        if (capturing) seen = g_scene.rgb;
        g_game.frames(1);
    }
    if (slot->state != SS_STATE_UPLOAD || !slot->capture) {
        hostSay("scene capture: FAILED (state %d)", slot->state);
        return 1;
    }
    const CaptureRecord* r = slot->capture;
    const bool renderer = slot->attempts >= SS_ATTEMPTS_RENDERER;
    const bool failed = !renderer && slot->attempts >= 4;
    const std::string path = g_game.homePath + "rg/scene_capture.png";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(r->canvas, 1, r->pngSize, f) != r->pngSize) {
        if (f) fclose(f);
        hostSay("scene capture: cannot write %s", path.c_str());
        return 1;
    }
    fclose(f);
    const uint32_t W = be32(r->canvas + 16), H = be32(r->canvas + 20);
    hostSay("scene capture: %ux%u PNG of %u bytes in rg/scene_capture.png, %d calls, through %s",
            W, H, r->pngSize, calls, renderer ? "the renderer" : failed ? "nothing (failure picture)" : "DirectDraw");

    // Inflate the picture and compare it with the scene at sampled points.
    const uint32_t K = 3 * W + 1;
    std::vector<uint8_t> rows((size_t)K * H);
    uLongf n = (uLongf)rows.size();
    if (uncompress(rows.data(), &n, r->canvas + 41, be32(r->canvas + 33)) != Z_OK || n != rows.size()) {
        hostSay("scene capture: the PNG does not inflate to its rows");
        return 1;
    }
    if (failed) return 0;
    const int32_t s = r->sampleRate;
    int32_t originX = 0, originY = 0;   // scene pixel of picture pixel (0, 0), step s
    if (!renderer) {
        int32_t cx, cy, wl, wt;
        if (!sceneWindowOrigins(&cx, &cy, &wl, &wt)) return 1;
        originX = wl + r->offsetX - cx;
        originY = wt + r->offsetY - cy;
    } else {
        originX = r->offsetX;
        originY = g_scene.height - r->offsetY - r->height;   // the renderer counts from the bottom
    }
    int checked = 0, matched = 0;
    for (int32_t i = 0; i < r->sampledHeight; i += 13)
        for (int32_t j = 0; j < r->sampledWidth; j += 17) {
            const int32_t x = originX + j * s, y = originY + i * s;
            if (x < 0 || y < 0 || x >= g_scene.width || y >= g_scene.height) continue;
            const uint8_t* want = &seen[((size_t)y * g_scene.width + x) * 3];
            const uint8_t* got = &rows[(size_t)(r->borderTop + i) * K + 1 + 3 * (size_t)(r->borderLeft + j)];
            ++checked;
            matched += near(want, got);
        }
    hostSay("scene capture: %d of %d sampled points match the scene", matched, checked);
    return checked > 0 && matched == checked ? 0 : 1;
}
