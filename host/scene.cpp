// scene.cpp - the animated test scene, its pixel-read routine, and on Windows its window.
//
// The picture: a sky that darkens towards the top, green ground with darker stripes, a sun
// and a red box that move with the frame number, a blue triangle, and the text
// "FRAME nnnnn" in a small block font. Distinct colours in large areas, so that a capture
// can be checked at sampled points.
#include "host/scene.h"

#include <string.h>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

// Draws the test picture in memory and serves it to readers. sceneRender fills g_scene.rgb;
// sceneReadPixels, handed out by sceneRendererQuery, and the window's paint both read it through
// scenePixel, so a capture and the window show the same frame. Rows are stored from the top, and
// only sceneReadPixels turns them round. Nothing is locked, so rendering and reading must not
// overlap. sceneRender has to run before the window is opened or presented, as paint needs pixels
// to copy.
Scene g_scene;

namespace {

// Clips to the picture, so shapes and text may reach past an edge without a check of their own.
void put(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= g_scene.width || y >= g_scene.height) return;
    uint8_t* p = &g_scene.rgb[((size_t)y * g_scene.width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// 3 x 5 glyphs, rows top first, bit 4 the leftmost of three: digits, then F R A M E.
const uint8_t kBlockFont[15][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    {7, 4, 6, 4, 4}, {6, 5, 6, 5, 5}, {2, 5, 7, 5, 5}, {5, 7, 7, 5, 5}, {7, 4, 6, 4, 7},
};

// Each character takes 4 x scale pixels: three columns and a gap. One without a glyph, such as the
// space, draws nothing but still moves x on.
void drawText(int32_t x, int32_t y, const char* text, int32_t scale) {
    for (; *text; ++text, x += 4 * scale) {
        const char* letters = "FRAME";
        int32_t g = -1;
        if (*text >= '0' && *text <= '9') g = *text - '0';
        else if (const char* at = strchr(letters, *text)) g = 10 + (int32_t)(at - letters);
        if (g < 0) continue;
        // Column c tests bit 4 >> c. Row 1 of the digit 1 holds 6, binary 110, so its left and
        // middle columns are set; each set bit becomes a square of scale x scale pixels.
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t c = 0; c < 3; ++c)
                if (kBlockFont[g][r] & (4 >> c))
                    for (int32_t dy = 0; dy < scale; ++dy)
                        for (int32_t dx = 0; dx < scale; ++dx)
                            put(x + c * scale + dx, y + r * scale + dy, 255, 255, 255);
    }
}

}  // namespace

// Paints back to front: a later shape covers an earlier one, so the text comes last and stays
// readable. The picture depends only on the frame number and the size, so a frame can be drawn
// again exactly.
void sceneRender(uint32_t frame) {
    Scene& s = g_scene;
    s.frame = frame;
    s.rgb.resize((size_t)s.width * s.height * 3);
    const int32_t horizon = s.height * 2 / 3;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            if (y < horizon) put(x, y, (uint8_t)(40 + y / 4), (uint8_t)(90 + y / 3), 230);
            else if (((y - horizon) / 12 + (x + (int32_t)frame) / 40) % 2) put(x, y, 40, 150, 50);
            else put(x, y, 30, 120, 40);
        }
    // The centre stays at least 80 pixels from either side: at width 640, frame 200 gives 80 + 600
    // % 480 = 200. The width must be greater than 160 to leave a range for the remainder.
    const int32_t sunX = 80 + (int32_t)(frame * 3 % (uint32_t)(s.width - 160)), sunY = 90;
    for (int32_t y = -40; y <= 40; ++y)
        for (int32_t x = -40; x <= 40; ++x)
            if (x * x + y * y <= 1600) put(sunX + x, sunY + y, 255, 220, 60);
    // The box wraps round the right edge: at width 640, frame 120 starts it at 600, and it fills
    // columns 600 to 639 and 0 to 49.
    const int32_t boxX = (int32_t)(frame * 5 % (uint32_t)s.width);
    for (int32_t y = horizon - 70; y < horizon + 30; ++y)
        for (int32_t x = boxX; x < boxX + 90; ++x) put(x % s.width, y, 200, 40, 40);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = -y / 2; x <= y / 2; ++x) put(480 + x, horizon - 120 + y + 60, 40, 60, 200);
    char text[24];
    // Keeps the last five digits, so the text has a fixed length: frame 42 shows as 00042 and
    // frame 123456 as 23456.
    unsigned n = frame % 100000;
    memcpy(text, "FRAME ", 6);
    for (int i = 4; i >= 0; --i, n /= 10) text[6 + i] = (char)('0' + n % 10);
    text[11] = 0;
    drawText(20, 20, text, 4);
}

const uint8_t* scenePixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= g_scene.width || y >= g_scene.height || g_scene.rgb.empty())
        return nullptr;
    return &g_scene.rgb[((size_t)y * g_scene.width + x) * 3];
}

void RG_APIENTRY sceneReadPixels(int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint32_t format, uint32_t type, void* pixels) {
    if (format != SCENE_GL_RGB || type != SCENE_GL_UNSIGNED_BYTE || !pixels || width < 0 ||
        height < 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < height; ++i) {
        // With y = 0 and a height of 480, delivered row 0 is stored row 479. Positions outside the
        // picture come out black, so an accepted read fills the full 3 x width x height bytes.
        const int32_t fy = g_scene.height - 1 - (y + i);   // delivered row i, from the bottom
        for (int32_t j = 0; j < width; ++j, out += 3) {
            const uint8_t* p = scenePixel(x + j, fy);
            if (p) memcpy(out, p, 3);
            else out[0] = out[1] = out[2] = 0;
        }
    }
}

intptr_t RG_CDECL sceneRendererQuery(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return (intptr_t)&sceneReadPixels;
        case RG_RQ_WIDTH: return g_scene.width;
        case RG_RQ_HEIGHT: return g_scene.height;
        case RG_RQ_FORMAT: return SCENE_GL_RGB;
        case RG_RQ_TYPE: return SCENE_GL_UNSIGNED_BYTE;
        default: return 0;
    }
}

#if defined(_WIN32)
static HWND g_window = nullptr;

static void paint(HDC dc) {
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = g_scene.width;
    bi.bmiHeader.biHeight = -g_scene.height;   // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    // GDI wants B, G, R and rows padded to four bytes.
    const int32_t stride = (g_scene.width * 3 + 3) & ~3;
    std::vector<uint8_t> bgr((size_t)stride * g_scene.height);
    for (int32_t y = 0; y < g_scene.height; ++y)
        for (int32_t x = 0; x < g_scene.width; ++x) {
            const uint8_t* p = scenePixel(x, y);
            uint8_t* q = &bgr[(size_t)y * stride + 3 * x];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    SetDIBitsToDevice(dc, 0, 0, g_scene.width, g_scene.height, 0, 0, 0, g_scene.height, bgr.data(),
                      &bi, DIB_RGB_COLORS);
}

static LRESULT CALLBACK windowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        if (!g_scene.rgb.empty()) paint(dc);
        EndPaint(w, &ps);
        return 0;
    }
    // Reports the background as erased: paint covers the whole client area, and an erase before it
    // would only flicker.
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(w, msg, wp, lp);
}

bool sceneWindowOpen() {
    if (g_window) return true;
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "rghostScene";
    RegisterClassA(&wc);
    // Starts as the client area and is then widened by the frame and caption, so the scene fits
    // the window pixel for pixel.
    RECT r = {0, 0, g_scene.width, g_scene.height};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&r, style, FALSE);
    g_window = CreateWindowExA(0, wc.lpszClassName, "rghost - test scene", style, 40, 30,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                               nullptr);
    if (!g_window) return false;
    ShowWindow(g_window, SW_SHOWNORMAL);
    SetForegroundWindow(g_window);
    scenePresent();
    return true;
}

void scenePresent() {
    if (!g_window) return;
    HDC dc = GetDC(g_window);
    if (dc) {
        paint(dc);
        ReleaseDC(g_window, dc);
    }
    // Sends out drawing calls that GDI may have batched, so the frame is not held back while the
    // host goes on to the module's pump.
    GdiFlush();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void sceneWindowClose() {
    if (g_window) DestroyWindow(g_window);
    g_window = nullptr;
}

bool sceneWindowOrigins(int32_t* clientX, int32_t* clientY, int32_t* windowLeft, int32_t* windowTop) {
    if (!g_window) return false;
    POINT origin = {0, 0};
    WINDOWPLACEMENT wp;
    memset(&wp, 0, sizeof wp);
    wp.length = sizeof wp;
    if (!ClientToScreen(g_window, &origin) || !GetWindowPlacement(g_window, &wp)) return false;
    *clientX = origin.x;
    *clientY = origin.y;
    *windowLeft = wp.rcNormalPosition.left;
    *windowTop = wp.rcNormalPosition.top;
    return true;
}
#else
// These stubs let SimGame call the window functions without platform checks; false from
// sceneWindowOpen just leaves out the message in init.
bool sceneWindowOrigins(int32_t*, int32_t*, int32_t*, int32_t*) { return false; }
bool sceneWindowOpen() { return false; }
void scenePresent() {}
void sceneWindowClose() {}
#endif
