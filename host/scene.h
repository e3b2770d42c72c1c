// scene.h - the reference host's animated test scene: sky, ground, a few moving shapes and a
// line of text with the frame number, rendered into a framebuffer (RGB, top row first). The
// renderer's pixel-read routine reads it bottom row first, as OpenGL does; on Windows a real
// window shows the same pixels, painted with GDI.
#pragma once

#include <stdint.h>

#include <vector>

#include "ravelgarde/hostlink.h"

enum { SCENE_WIDTH = 640, SCENE_HEIGHT = 480, SCENE_GL_RGB = 0x1907, SCENE_GL_UNSIGNED_BYTE = 0x1401 };

struct Scene {
    int32_t width = SCENE_WIDTH, height = SCENE_HEIGHT;  // framebuffer size in pixels
    std::vector<uint8_t> rgb;                            // width x height x 3, top row first
    uint32_t frame = 0;                                  // frame number shown in the text line
};

extern Scene g_scene;

void sceneRender(uint32_t frame);                        // draws frame number `frame`
const uint8_t* scenePixel(int32_t x, int32_t y);         // top-based; null outside
// The renderer's pixel-read routine: rows of 3 x width bytes, bottom row first; y counts from
// the bottom edge. Only RGB bytes are delivered; other formats leave the buffer alone.
void RG_APIENTRY sceneReadPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint32_t format, uint32_t type, void* pixels);
intptr_t RG_CDECL sceneRendererQuery(int32_t code);      // HostLink rendererQuery 101..105

// The scene in a real window (Windows only; elsewhere these do nothing and return false).
bool sceneWindowOpen();                                  // false without a display
void scenePresent();                                     // paints the framebuffer, pumps messages
void sceneWindowClose();
// Where the window's client area and the window itself lie on the screen (Windows only).
bool sceneWindowOrigins(int32_t* clientX, int32_t* clientY, int32_t* windowLeft, int32_t* windowTop);
