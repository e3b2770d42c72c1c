// Screen capture on the real Windows APIs (under Wine on a virtual display): the DirectDraw
// attempt reads the pixels that GDI painted into a window of this process, and the failure
// sequences of a minimised window, a foreground window of no process of ours and an all-black
// picture; the row copy skips rows whose memory faults.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "common/text.h"
#include "core/core_state.h"
#include "host/scene.h"
#include "platform/platform.h"
#include "screenshot/screenshot.h"
#include "screenshot_host.h"

namespace {

using sshost::host;

// Drives one screenshot slot through cl_captureScreen, one attempt per step, and reads the outcome
// from the slot's state, its attempt count and the caption lines of its capture record. SetUp
// paints a known scene into a window; local then chooses the picture size and arms the slot, and
// step must come after it. A slot that stays in the capture state wants another attempt, while the
// convert state means a picture is ready, be it the screen or the failure picture. Without a
// display the window tests skip themselves.
class Win32Capture : public ::testing::Test {
protected:
    ScreenshotSlot* slot = &g_screenshot.slots[3];
    bool shown = false;
    void SetUp() override {
        sshost::reset(640, 480);
        sceneRender(7);
        shown = sceneWindowOpen();
        settle();
    }
    // Some tests have closed the window already or never got one, so the close here must bear
    // being called again.
    void TearDown() override {
        sceneWindowClose();
        sshost::reset();
    }
    // Lets the window system draw what was painted.
    void settle() {
        // Five rounds of 20 ms give the window system about a tenth of a second; a capture taken
        // sooner could read the old pixels.
        for (int i = 0; i < 5; ++i) {
            scenePresent();
            Sleep(20);
        }
    }
    // Arms the slot for a new capture but leaves its attempt count as it is.
    void local(int32_t w, int32_t h) {
        g_core.settings.ssWidth = w;
        g_core.settings.ssHeight = h;
        slot->state = SS_STATE_CAPTURE;
    }
    void step() { cl_captureScreen(&host().link, slot, 4000); }
    std::string line(int n) { return sshost::readCaptionLine(slot->capture, n); }
};

TEST_F(Win32Capture, DirectDrawReadsThePaintedWindow) {
    if (!shown) GTEST_SKIP() << "no display: Wine without a virtual display makes no windows";
    local(640, 480);
    const uint64_t t0 = plat::microTicks();
    step();
    const uint64_t us = plat::microTicks() - t0;
    RecordProperty("directdraw_capture_us", (int)us);   // a figure for the record, not a test
    printf("DirectDraw capture step of 640 x 480: %u us\n", (unsigned)us);
    ASSERT_EQ(slot->state, SS_STATE_CONVERT) << line(4);
    ASSERT_EQ(slot->attempts, 0) << line(4);
    // The 28 characters are the title and the mark in brackets that names the source: \xB1 for
    // DirectDraw, \xB2 for the renderer, \xB0 for a failed capture.
    EXPECT_EQ(line(1).substr(0, 28), "Ravelgarde Screenshot (\\xB1)");
    const CaptureRecord* r = slot->capture;
    EXPECT_TRUE(r->bitsPerPixel == 16 || r->bitsPerPixel == 24 || r->bitsPerPixel == 32 ||
                r->bitsPerPixel == 15 || r->bitsPerPixel == 8) << r->bitsPerPixel;
    EXPECT_EQ(line(5), "Resulting: w=" + std::to_string(r->sampledWidth) + " X h=" +
                           std::to_string(r->sampledHeight) + " sample=1");
    int32_t cx, cy, wl, wt;
    ASSERT_TRUE(sceneWindowOrigins(&cx, &cy, &wl, &wt));
    // Bytes in one canvas row: a leading byte, then three per pixel, borders included. A row of
    // 640 pixels without borders takes 1921. The same leading byte is the + 1 in the address of
    // got.
    const uint32_t K = 3 * ((uint32_t)r->borderLeft + r->sampledWidth + r->borderRight) + 1;
    int checked = 0, matched = 0;
    // The steps of 9 and 11 take 54 * 59 = 3186 points from a 640 x 480 picture, so over 1000
    // remain once the window frame is left out.
    for (int32_t i = 0; i < r->sampledHeight; i += 9)
        for (int32_t j = 0; j < r->sampledWidth; j += 11) {
            // Turns a picture position into a screen position and then into one of the client
            // area. With wl 100, cx 104 and offsetX 0, column 0 gives x = -4, which lies in the
            // frame, and column 11 gives x = 7.
            const int32_t x = wl + r->offsetX + j - cx, y = wt + r->offsetY + i - cy;
            const uint8_t* want = scenePixel(x, y);
            if (!want) continue;   // the frame and title bar of the window
            const uint8_t* got = r->canvas + (size_t)(r->borderTop + i) * K + 1 + 3 * (size_t)(r->borderLeft + j);
            ++checked;
            bool same = true;
            // A channel of 5 bits loses its low three bits, up to 7, so a difference of 8 passes
            // on screens of 15 or 16 bits.
            for (int k = 0; k < 3; ++k) same = same && abs((int)want[k] - (int)got[k]) <= 8;
            matched += same;
        }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(matched, checked) << "sampled points of the scene in the DirectDraw picture";
}

TEST_F(Win32Capture, AMinimisedWindowFailsFourTimesThenGivesTheFailurePicture) {
    if (!shown) GTEST_SKIP() << "no display";
    HWND w = GetForegroundWindow();
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_MINIMIZE);
    settle();
    local(320, 240);
    // The first three failures leave the slot armed and only raise the count; the fourth, after
    // the loop, builds the failure picture.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        step();
        ASSERT_EQ(slot->state, SS_STATE_CAPTURE) << attempt;
        EXPECT_EQ(slot->attempts, attempt);
    }
    step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    EXPECT_EQ(line(1).substr(0, 28), "Ravelgarde Screenshot (\\xB0)");
    EXPECT_EQ(line(4), "Window Not Showing");
    EXPECT_EQ(line(5), "Screen Capture Failed");
    EXPECT_TRUE(host().reads.empty()) << "an ordinary failure never reaches the renderer";
}

TEST_F(Win32Capture, ADirectDrawSuccessAfterTwoForeignWindowAttemptsCountsThem) {
    if (!shown) GTEST_SKIP() << "no display";
    sceneWindowClose();   // the foreground window is no longer one of ours
    settle();
    local(200, 150);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        step();
        ASSERT_EQ(slot->state, SS_STATE_CAPTURE);
        EXPECT_EQ(line(4), "") << "no composition before the fourth attempt";
    }
    ASSERT_TRUE(sceneWindowOpen());
    settle();
    step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT) << line(4);
    EXPECT_EQ(line(1).substr(0, 28), "Ravelgarde Screenshot (\\xB1)");
    EXPECT_EQ(line(4), "Attempted: w=200 X h=150 at (x=50%,y=50%)");
    // The (2) at the end is the number of failed attempts before the success; a first-time success
    // has no such ending.
    EXPECT_EQ(line(5), "Resulting: w=200 X h=150 sample=1 (2)");
}

TEST_F(Win32Capture, ForeignWindowFourTimes) {
    if (!shown) GTEST_SKIP() << "no display";
    sceneWindowClose();
    settle();
    local(200, 150);
    for (int attempt = 0; attempt < 4; ++attempt) step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    // The detail text tells this case from the minimised window, although the fallback picture is
    // the same kind.
    EXPECT_EQ(line(4), "Application Not Active");
    EXPECT_EQ(line(5), "Screen Capture Failed");
}

TEST_F(Win32Capture, AnAllBlackPictureSwitchesToTheRendererInTheSameStep) {
    if (!shown) GTEST_SKIP() << "no display";
    // The window already shows the painted scene, so the black one must be presented by settle
    // before the step.
    std::fill(g_scene.rgb.begin(), g_scene.rgb.end(), 0);
    settle();
    local(100, 100);   // well inside the black client area
    step();
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    // The count jumps past SS_ATTEMPTS_RENDERER instead of going to 1, which shows that the
    // renderer took over within this one step.
    EXPECT_EQ(slot->attempts, SS_ATTEMPTS_RENDERER + 1);
    EXPECT_EQ(line(1).substr(0, 28), "Ravelgarde Screenshot (\\xB2)");
    EXPECT_EQ(line(4), "") << "the renderer attempt empties the detail text";
    EXPECT_EQ(line(5), "Resulting: w=100 X h=100 sample=1");
    ASSERT_EQ(host().reads.size(), 1u);
}

// Rows of a 4-byte-pixel "surface" over three pages; the middle page cannot be read.
TEST(Win32CaptureRows, ARowThatFaultsIsSkippedAndTheOthersCopied) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    uint8_t* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 3 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    // Each quarter page is one row and holds its row number plus 1. With pages of 4096 bytes, rows
    // are 1024 bytes and the values run from 1 to 12, never 0, so a 0 in dst marks a skipped row.
    for (size_t i = 0; i < 3 * page; ++i) base[i] = (uint8_t)(1 + i / (page / 4));
    DWORD old;
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_NOACCESS, &old));
    const int32_t pitch = (int32_t)(page / 4), columns = pitch / 4, rows = 12;
    std::string dst((size_t)rows * pitch, '\0');
    const int32_t copied = cl_copySurfaceRows(reinterpret_cast<uint8_t*>(&dst[0]), pitch, base,
                                              pitch, columns, rows, 4, 0, 0, columns, rows);
    EXPECT_EQ(copied, 8) << "rows 4 to 7 lie in the page that faults";
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t first = (uint8_t)dst[(size_t)r * pitch];
        if (r >= 4 && r < 8) EXPECT_EQ(first, 0) << "skipped row " << r;
        else EXPECT_EQ(first, (uint8_t)(1 + r)) << "copied row " << r;
    }
    VirtualFree(base, 0, MEM_RELEASE);
}

}  // namespace
