// Screen capture: the request table and its limits, the attempts and failure pictures, the
// renderer's bottom-first rows, the caption texts read back from the stamped canvas, bad
// hosts; and the capture warm-up at start-up, through cb and ca.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "fake_host.h"
#include "screenshot/screenshot.h"
#include "screenshot_host.h"

namespace {

using sshost::host;
using sshost::readCaptionLine;

// The slot and the fake host are globals, so reset runs on both sides of each test to keep one
// capture from colouring the next. A test that starts several independent captures in one body has
// to call reset again itself.
class Capture : public ::testing::Test {
protected:
    ScreenshotSlot* slot = &g_screenshot.slots[1];
    void SetUp() override { sshost::reset(); }
    void TearDown() override { sshost::reset(); }
    // Stands in for the code that queues a request: the text is cut to the slot's buffer, then the
    // state marks the slot as due. Nothing is captured until step() runs.
    void request(const char* text) {
        cl_copyText(slot->request, sizeof slot->request, text);
        slot->state = SS_STATE_CAPTURE;
    }
    // One call is one attempt. A failed attempt can leave the slot in SS_STATE_CAPTURE, and then a
    // further step() tries again. The last argument is the seed for random percents, fixed here so
    // that runs repeat.
    void step() { cl_captureScreen(&host().link, slot, 5000); }
    // Reads the text back from the picture's pixels, so slot->capture must exist. Check for
    // SS_STATE_CONVERT first, because a dropped request leaves the pointer null.
    std::string line(int n) { return readCaptionLine(slot->capture, n); }
};

TEST_F(Capture, RequestTableAndSizeLimits) {
    // On the renderer path caption line 4 is empty; the rectangle shows in the read call
    // (an 800 x 600 screen), the reduced size in line 5.
    struct Case { const char* request; int32_t w, h, x, y; const char* resulting; int32_t number; };
    // The request fields are check number, screenshot number, width, height, x percent, y percent
    // and sample. Offsets are the free space times the percent: 640 x 480 at 50 50 gives (800 -
    // 640) * 50 / 100 = 80 and (600 - 480) * 50 / 100 = 60. Samples 0 and 3 become 1 and 9 becomes
    // 4, while 5 x 3 is raised to 10 x 10. The number "-4-2" yields 42, since only its digits
    // count.
    const Case cases[] = {
        {"7 12", 311, 232, 244, 184, "Resulting: w=311 X h=232 sample=1", 12},
        {"7 3 640 480 50 50 2", 640, 480, 80, 60, "Resulting: w=320 X h=240 sample=2", 3},
        {"7 1 2000 2000 50 50 1", 283, 283, 258, 158, "Resulting: w=283 X h=283 sample=1", 1},
        {"7 1 1024 768 50 50 2", 648, 486, 76, 57, "Resulting: w=324 X h=243 sample=2", 1},
        {"7 1 640 480 0 100 0", 311, 232, 0, 368, "Resulting: w=311 X h=232 sample=1", 1},
        {"7 1 640 480 50 50 3", 311, 232, 244, 184, "Resulting: w=311 X h=232 sample=1", 1},
        {"7 1 640 480 50 50 9", 640, 480, 80, 60, "Resulting: w=160 X h=120 sample=4", 1},
        {"7 -4-2 5 3 20 30 1", 10, 10, 158, 177, "Resulting: w=10 X h=10 sample=1", 42},
        {"  \t7 9 \t", 311, 232, 244, 184, "Resulting: w=311 X h=232 sample=1", 9},
    };
    for (const Case& c : cases) {
        sshost::reset();
        request(c.request);
        step();
        ASSERT_EQ(slot->state, SS_STATE_CONVERT) << c.request;
        EXPECT_EQ(slot->number, c.number) << c.request;
        ASSERT_EQ(host().reads.size(), 1u) << c.request;
        EXPECT_EQ(host().reads[0].width, c.w) << c.request;
        EXPECT_EQ(host().reads[0].height, c.h) << c.request;
        EXPECT_EQ(host().reads[0].x, c.x) << c.request;
        EXPECT_EQ(host().reads[0].y, c.y) << c.request;
        EXPECT_EQ(line(4), "") << "the renderer attempt empties the detail text";
        EXPECT_EQ(line(5), c.resulting) << c.request;
    }
    // The loop leaves its last row in the slot, so this and the next three checks describe the
    // request with number 9.
    EXPECT_STREQ(slot->request, "7 9") << "blanks and tabs trimmed in place";
    EXPECT_EQ(line(2), "000009 203.0.113.5:27960 Test Server");
    // The reader spells a byte outside plain text as an escape of four characters. B2 marks a
    // successful capture here, and the failure tests expect B0 in the same place.
    EXPECT_EQ(line(1), "Ravelgarde Screenshot (\\xB2) Q3A baseq3 q3dm17");
    EXPECT_EQ(line(3), "PlayerIdentity01                 Player") << "identity padded to 32";
}

TEST_F(Capture, OutOfRangePercentsBecomeRandomValues) {
    for (const char* r : {"7 1 320 240 -5 101", "7 1 320 240 101 -5"}) {
        // Six seeds, 1 to 36, each with the bad percent on either side. The values themselves are
        // not fixed, only their range: a percent of 100 gives at most 800 - 320 = 480 across and
        // 600 - 240 = 360 up.
        for (uint32_t seed = 1; seed < 40; seed += 7) {
            sshost::reset();
            request(r);
            // Called directly because step() would pass the same seed each time.
            cl_captureScreen(&host().link, slot, seed);
            ASSERT_EQ(host().reads.size(), 1u);
            // Offsets of a 320 x 240 rectangle on 800 x 600 for percents 0 to 100.
            EXPECT_TRUE(host().reads[0].x >= 0 && host().reads[0].x <= 480) << host().reads[0].x;
            EXPECT_TRUE(host().reads[0].y >= 0 && host().reads[0].y <= 360) << host().reads[0].y;
        }
    }
}

TEST_F(Capture, AFailedCheckNumberDropsTheRequestSilently) {
    request("8 1 320 240");
    step();
    // A wrong check number ends the slot in one step, before any read, picture or console line, so
    // the player sees no sign of it.
    EXPECT_EQ(slot->state, SS_STATE_FINISHED);
    EXPECT_EQ(slot->capture, nullptr);
    EXPECT_TRUE(host().reads.empty());
    EXPECT_TRUE(host().printed.empty());
    host().link.sessionParams[2] = -1;   // compared as unsigned 32-bit numbers
    // 4294967295 is -1 taken as an unsigned 32-bit number. A signed comparison, or a reader that
    // stops at 2147483647, would drop this request.
    request("4294967295 1 320 240");
    step();
    EXPECT_EQ(slot->state, SS_STATE_CONVERT);
}

TEST_F(Capture, RendererRowsArriveBottomFirstAndBecomeTopFirstPictureRows) {
    request("7 1 400 300 25 75 2");
    step();
    ASSERT_EQ(host().reads.size(), 1u);
    const sshost::ReadCall& rc = host().reads[0];
    // Works out to 100 across and 225 up. Unequal percents and sizes make a swap of the two axes
    // show.
    EXPECT_EQ(rc.x, (800 - 400) * 25 / 100);
    EXPECT_EQ(rc.y, (600 - 300) * 75 / 100) << "counted from the bottom edge";
    EXPECT_EQ(rc.width, 400);
    EXPECT_EQ(rc.height, 300);
    EXPECT_EQ(rc.format, (uint32_t)sshost::GL_RGB_);
    EXPECT_EQ(rc.type, (uint32_t)sshost::GL_UNSIGNED_BYTE_);
    const CaptureRecord* r = slot->capture;
    ASSERT_EQ(r->sampledWidth, 200);
    ASSERT_EQ(r->sampledHeight, 150);
    EXPECT_EQ(line(1), "Ravelgarde Screenshot (\\xB2) Q3A baseq3 q3dm17");
    // Picture row i, column j: framebuffer pixel of the rectangle whose bottom row the
    // renderer delivered first.
    const uint32_t K = 3 * ((uint32_t)r->borderLeft + r->sampledWidth + r->borderRight) + 1;
    const int32_t bottom = 600 - 1 - rc.y;   // framebuffer row of the first delivered row
    // Steps of 7 and 11 thin out the checks but still reach both odd and even rows and columns.
    for (int32_t i = 0; i < 150; i += 7)
        for (int32_t j = 0; j < 200; j += 11) {
            // Sampling counts from the first delivered row. Here bottom is 600 - 1 - 225 = 374, so
            // picture row 149 comes from framebuffer row 374 and picture row 0 from 374 - 298 =
            // 76. Counting from the top edge of the rectangle would give 75 and shift the whole
            // picture by one row.
            const int32_t fy = bottom - (150 - 1 - i) * 2, fx = rc.x + j * 2;
            const uint8_t* p = r->canvas + (size_t)(r->borderTop + i) * K + 1 + 3 * (size_t)(r->borderLeft + j);
            ASSERT_EQ(p[0], sshost::patternR(fx, fy)) << i << "," << j;
            ASSERT_EQ(p[1], sshost::patternG(fx, fy)) << i << "," << j;
            ASSERT_EQ(p[2], sshost::patternB(fx, fy)) << i << "," << j;
        }
}

TEST_F(Capture, ALargerRectangleThanTheScreenIsCutToIt) {
    sshost::reset(200, 100);
    // Sampled by 2 this is 320 x 240, which the request limit allows, so the cut comes from the
    // 200 x 100 screen alone. It is made before sampling, hence 100 x 50, and with no free space
    // left the percent has no effect.
    request("7 1 640 480 50 50 2");
    step();
    ASSERT_EQ(host().reads.size(), 1u);
    EXPECT_EQ(host().reads[0].width, 200);
    EXPECT_EQ(host().reads[0].height, 100);
    EXPECT_EQ(host().reads[0].x, 0);
    EXPECT_EQ(line(5), "Resulting: w=100 X h=50 sample=2");
}

TEST_F(Capture, RendererFailuresGiveTheFailurePictureAtTheFirstAttempt) {
    struct Case { const char* name; int32_t w, h; bool routine; bool rq; const char* detail; };
    const Case cases[] = {
        {"no rendererQuery", 800, 600, true, false, "ERROR: NULL glReadPixels Function"},
        {"no read routine", 800, 600, false, true, ""},
        {"screen width 0", 0, 600, true, true, ""},
        {"negative screen height", 800, -3, true, true, ""},
    };
    for (const Case& c : cases) {
        sshost::reset(c.w, c.h);
        // These changes must follow reset, which sets the host up afresh.
        host().hasReadRoutine = c.routine;
        if (!c.rq) host().link.rendererQuery = nullptr;
        request("7 5 320 240");
        step();
        ASSERT_EQ(slot->state, SS_STATE_CONVERT) << c.name;
        // A single step() moves the count past the renderer attempts, so such a failure is final
        // at once and is not tried again.
        EXPECT_EQ(slot->attempts, SS_ATTEMPTS_RENDERER + 1) << c.name;
        EXPECT_EQ(line(1), "Ravelgarde Screenshot (\\xB0) Q3A baseq3 q3dm17") << c.name;
        EXPECT_EQ(line(4), c.detail) << c.name;
        EXPECT_EQ(line(5), "Screen Capture Failed") << c.name;
        EXPECT_TRUE(host().reads.empty()) << c.name;
        const CaptureRecord* r = slot->capture;
        const uint32_t K = 3 * ((uint32_t)r->borderLeft + r->sampledWidth + r->borderRight) + 1;
        // The picture area must be black. The byte step of 13 is not a multiple of 3, so the
        // checks pass through all three colour channels.
        for (uint32_t i = 0; i < r->sampledHeight; i += 9)
            for (uint32_t j = 0; j < 3u * r->sampledWidth; j += 13)
                ASSERT_EQ(r->canvas[(r->borderTop + i) * K + 1 + 3 * r->borderLeft + j], 0) << c.name;
    }
}

TEST_F(Capture, AZeroLocalWidthFailsFourTimesThenGivesAOnePixelFailurePicture) {
    // No request text is written, which makes this a local capture with its size taken from the
    // settings. Unlike a renderer failure, a bad size keeps the slot in SS_STATE_CAPTURE for three
    // attempts, and the fourth produces the picture.
    g_core.settings.ssWidth = 0;
    slot->state = SS_STATE_CAPTURE;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        step();
        EXPECT_EQ(slot->state, SS_STATE_CAPTURE) << attempt;
        EXPECT_EQ(slot->attempts, attempt);
    }
    step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    EXPECT_EQ(slot->attempts, 4);
    // The failure picture needs some size although the width is 0, so it falls back to 1 x 1. The
    // borders still carry the whole caption.
    EXPECT_EQ(slot->capture->sampledWidth, 1);
    EXPECT_EQ(slot->capture->sampledHeight, 1);
    EXPECT_EQ(line(4), "ERROR: Invalid Height/Width parameters specified");
    EXPECT_EQ(line(5), "Screen Capture Failed");
    EXPECT_EQ(line(2).substr(0, 8), "Player: ") << "a local screenshot's line 2";
}

TEST_F(Capture, BadHostsAndHugeNumbersNeverCrash) {
    // Server information that fills the whole buffer without a NUL: lines are cut.
    host().unterminatedInfo = true;
    request("7 1 320 240");
    step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    // The marker is one byte on the canvas but four characters when read back, so 255 characters
    // come out as 258.
    EXPECT_EQ(line(1).size(), 255u + 3) << "cut to 255 characters, the marker read as \\xB2";

    // 255 digits: the check number wraps; it must match the session parameter to pass.
    sshost::reset();
    std::string digits(255, '9');
    request(digits.c_str());
    step();
    EXPECT_EQ(slot->state, SS_STATE_FINISHED);
    sshost::reset();
    // The expected number comes from cl_readDigits itself, so the test does not depend on a
    // wrapped value worked out by hand. With one token in the request, size and position fall back
    // to their defaults.
    host().link.sessionParams[2] = cl_readDigits(digits.c_str());
    request(digits.c_str());
    step();
    EXPECT_EQ(slot->state, SS_STATE_CONVERT);
    EXPECT_EQ(line(5), "Resulting: w=311 X h=232 sample=1");

    // Sizes far beyond any screen, locally (no size limit there).
    sshost::reset();
    // Cut to the screen, this size would fit easily. The allocation error therefore shows that the
    // requested size is refused before the cut, while 100000 x 20 further down gets through and is
    // cut to 800 x 20.
    g_core.settings.ssWidth = 2147483647;
    g_core.settings.ssHeight = 2147483647;
    g_core.settings.ssX = 2147483647;
    slot->state = SS_STATE_CAPTURE;
    for (int attempt = 0; attempt < 4; ++attempt) step();   // an ordinary failure, four times
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    EXPECT_EQ(line(4), "ERROR: Unable to Allocate Memory for the operation");
    EXPECT_EQ(line(5), "Screen Capture Failed");

    sshost::reset();
    g_core.settings.ssWidth = 100000;
    g_core.settings.ssHeight = 20;
    slot->state = SS_STATE_CAPTURE;
    step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    EXPECT_EQ(line(5), "Resulting: w=800 X h=20 sample=1");
}

TEST_F(Capture, SurfacePixelConversion) {
    struct Case { int32_t bpp; uint8_t bytes[4]; uint8_t r, g, b; };
    // Bytes are low byte first: {0x00, 0xF8} is 0xF800, pure red. Five bits are shifted up by
    // three, so 31 becomes 248, and six-bit green by two, so 63 becomes 252; the low bits are not
    // filled in. At 15 bits the top bit is ignored. 24 and 32 bits are stored blue first, 8 bits
    // index the palette, and the depth 12 gives black.
    const Case cases[] = {
        {16, {0xFF, 0xFF}, 248, 252, 248},       {15, {0xFF, 0x7F}, 248, 248, 248},
        {16, {0x00, 0xF8}, 248, 0, 0},           {16, {0xE0, 0x07}, 0, 252, 0},
        {16, {0x1F, 0x00}, 0, 0, 248},           {15, {0x00, 0x7C}, 248, 0, 0},
        {15, {0xE0, 0x03}, 0, 248, 0},           {15, {0x1F, 0x00}, 0, 0, 248},
        {15, {0xFF, 0xFF}, 248, 248, 248},       {24, {1, 2, 3}, 3, 2, 1},
        {32, {10, 20, 30, 40}, 30, 20, 10},      {12, {0xFF, 0xFF}, 0, 0, 0},
        {8, {2}, 7, 8, 9},
    };
    const uint8_t palette[256][3] = {{0, 0, 0}, {1, 1, 1}, {7, 8, 9}};
    for (const Case& c : cases) {
        // Starts as 1, 1, 1 so that an expected black proves the bytes were written and not merely
        // left alone.
        uint8_t rgb[3] = {1, 1, 1};
        cl_convertSurfacePixel(c.bpp, c.bytes, palette, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.bpp << " " << (int)c.bytes[0];
        EXPECT_EQ(rgb[1], c.g) << c.bpp << " " << (int)c.bytes[0];
        EXPECT_EQ(rgb[2], c.b) << c.bpp << " " << (int)c.bytes[0];
    }
    // Bits are rounded up to whole bytes, so 15 bits take 2.
    EXPECT_EQ(cl_surfaceBytesPerPixel(8), 1);
    EXPECT_EQ(cl_surfaceBytesPerPixel(15), 2);
    EXPECT_EQ(cl_surfaceBytesPerPixel(16), 2);
    EXPECT_EQ(cl_surfaceBytesPerPixel(24), 3);
    EXPECT_EQ(cl_surfaceBytesPerPixel(32), 4);
    EXPECT_EQ(cl_surfaceBytesPerPixel(48), 6);
}

TEST_F(Capture, SurfaceRowsOffTheSurfaceAreNotRead) {
    // A 4 x 3 surface of 2-byte pixels, pitch 10; a 3 x 4 rectangle at (2, 1) reaches past
    // its right and bottom edges.
    uint8_t surface[30];
    for (int i = 0; i < 30; ++i) surface[i] = (uint8_t)(i + 1);
    uint8_t dst[4][12];
    // Surface bytes run from 1 to 30, so a remaining 0xEE can only be a byte the copy did not
    // touch.
    memset(dst, 0xEE, sizeof dst);
    // Returns the number of rows copied. Only rows 1 and 2 of the four wanted exist. Row 1, column
    // 2 starts at 1 * 10 + 2 * 2 = 14, which holds 15, and two columns of 2 bytes fill dst[0][0]
    // to dst[0][3].
    EXPECT_EQ(cl_copySurfaceRows(&dst[0][0], 12, surface, 10, 4, 3, 2, 2, 1, 3, 4), 2);
    EXPECT_EQ(dst[0][0], 15);                     // row 1 at byte 4
    EXPECT_EQ(dst[0][3], 18);
    EXPECT_EQ(dst[0][4], 0xEE) << "column 4 lies off the surface";
    EXPECT_EQ(dst[1][0], 25);
    EXPECT_EQ(dst[2][0], 0xEE) << "row 3 lies off the surface";
    memset(dst, 0xEE, sizeof dst);
    // Rows -2 and -1 do not exist, so surface row 0 lands in dst row 2. Column -1 leaves the first
    // two bytes of that row untouched. Clipped pixels keep their place in the rectangle and are
    // not moved to its corner.
    EXPECT_EQ(cl_copySurfaceRows(&dst[0][0], 12, surface, 10, 4, 3, 2, -1, -2, 3, 4), 2);
    EXPECT_EQ(dst[2][2], 1) << "the surface's first pixel, right of a column off the left edge";
    EXPECT_EQ(dst[2][0], 0xEE);
}

// The start-up warm-up, as a host sees it: one local capture through the renderer.
class CaptureWarmUp : public FakeHost {};

intptr_t RG_CDECL warmUpRenderer(int32_t code);
// Global because the renderer callbacks are plain function pointers without a context argument;
// the test has to clear it first.
std::vector<sshost::ReadCall> g_warmReads;
void RG_APIENTRY warmUpRead(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t f, uint32_t t,
                            void* pixels) {
    g_warmReads.push_back({x, y, w, h, f, t});
    // Rows are written without padding, so the caller's buffer must hold w * h * 3 bytes: 921600
    // for 640 x 480.
    memset(pixels, 0x40, (size_t)w * h * 3);
}
intptr_t RG_CDECL warmUpRenderer(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return (intptr_t)&warmUpRead;
        case RG_RQ_WIDTH: return 1024;
        case RG_RQ_HEIGHT: return 768;
        case RG_RQ_FORMAT: return 0x1907;
        case RG_RQ_TYPE: return 0x1401;
        default: return 0;
    }
}

TEST_F(CaptureWarmUp, StartUpReadsTheScreenOnceThroughTheRenderer) {
    g_warmReads.clear();
    // Must be set before startUp(), because the capture happens inside it.
    link.rendererQuery = &warmUpRenderer;
    startUp();
    ASSERT_EQ(g_warmReads.size(), 1u);
    const sshost::ReadCall& r = g_warmReads[0];
    // The rectangle is centred: 192 across and 144 up.
    EXPECT_EQ(r.x, (1024 - 640) / 2);
    EXPECT_EQ(r.y, (768 - 480) / 2);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A0) Enabled"));
    pumpUntilIdle(4);
    EXPECT_EQ(g_warmReads.size(), 1u) << "only the start-up reads the screen";
}

TEST_F(CaptureWarmUp, AHostWithoutRendererStillStarts) {
    // The renderer is left unset, so the warm-up capture cannot succeed. That must neither stop
    // the start-up nor print an error.
    startUp();
    EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A0) Enabled"));
    EXPECT_FALSE(printedContains("Memory Allocation Error"));
}

}  // namespace
