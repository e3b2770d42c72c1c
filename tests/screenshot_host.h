// screenshot_host.h - an in-process host for the screenshot code of the static library: a
// HostLink whose query answers server information and cvars, and a renderer with a
// framebuffer that the pixel-read routine reads bottom row first, as OpenGL does. Used by the
// screenshot tests, the benchmarks and the fuzz target.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/core_state.h"
#include "ravelgarde/hostlink.h"
#include "screenshot/screenshot.h"

namespace sshost {

enum { GL_RGB_ = 0x1907, GL_UNSIGNED_BYTE_ = 0x1401 };

struct ReadCall { int32_t x, y, width, height; uint32_t format, type; };

struct Host {
    HostLink link{};
    int32_t screenWidth = 800, screenHeight = 600;   // rendererQuery 102 and 103
    std::vector<uint8_t> framebuffer;                // RGB, top row first
    bool hasReadRoutine = true;                      // rendererQuery 101 answers a routine
    bool unterminatedInfo = false;                   // server information fills all 256 bytes
    std::string gamename = "baseq3", mapname = "q3dm17", hostname = "Test Server";
    std::string address = "203.0.113.5:27960", playerName = "Player";
    std::vector<ReadCall> reads;                     // every pixel-read call
    std::vector<std::string> printed;                // every print call
};

Host& host();                                        // the one host the callbacks reach

// Fills the framebuffer with a pattern in which every pixel differs from its neighbours.
inline uint8_t patternR(int32_t x, int32_t y) { return (uint8_t)(x * 7 + y * 3); }
inline uint8_t patternG(int32_t x, int32_t y) { return (uint8_t)(y * 5 + 11); }
inline uint8_t patternB(int32_t x, int32_t y) { return (uint8_t)(x ^ (y << 2)); }

// A fresh host with a screenWidth x screenHeight pattern framebuffer, module state reset:
// every slot released, the settings and session parameters back to their load values.
Host& reset(int32_t screenWidth = 800, int32_t screenHeight = 600, bool noisy = false);

// Runs slot steps until the slot leaves states 1 and 2; returns the number of calls.
int32_t runToUpload(ScreenshotSlot* slot, uint32_t now = 1000, int32_t limit = 100000);

// Reads the text stamped at caption line n (1..5) of a composed canvas back from its glyph
// cells; a stacked hexadecimal cell reads as "\xNN". Cells that match nothing read as '?'.
std::string readCaptionLine(const CaptureRecord* r, int32_t n);

}  // namespace sshost
