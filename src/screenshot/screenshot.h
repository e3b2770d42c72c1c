// screenshot.h - screenshots: the five request slots, screen capture (DirectDraw first, the
// renderer's pixel read after it), the framed canvas with its caption in built-in fonts, and
// the PNG file made from it. The one header the top layer uses.
//
// A request (server command 'I' or rg_GetSs) takes a free slot with a random delay; the
// pipeline then runs one step of every busy slot per call: 1 capture (cl_captureScreen),
// 2 PNG conversion (cl_convertToPng, several calls, each a bounded slice of the
// compression), 3 upload to the server in 1024-byte pieces and the remote report, 4 the
// local files and the log, 99 finished and released.
//
// Sections: records | state | requests and pipeline | slot steps | capture | caption and
//           fonts | PNG | upload and report | files and log
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/md5.h"
#include "ravelgarde/hostlink.h"

enum {
    SS_SLOT_COUNT = 5,              // request slots
    SS_TEXT_SIZE = 256,             // request text, caption lines, detail and result texts
    SS_STATE_FREE = 0,
    SS_STATE_CAPTURE = 1,
    SS_STATE_CONVERT = 2,
    SS_STATE_UPLOAD = 3,
    SS_STATE_FILES = 4,
    SS_STATE_FINISHED = 99,
    SS_ATTEMPTS_RENDERER = 999,     // attempts value: DirectDraw failed, use the renderer
    SS_MAX_PIXELS = 82000,          // server requests: largest reduced picture
    SS_MARKER_NONE = 0xB0,          // method marker: no picture captured
    SS_MARKER_DDRAW = 0xB1,         //                DirectDraw
    SS_MARKER_RENDERER = 0xB2,      //                renderer pixel read
    SS_PNG_OVERHEAD = 57,           // file bytes around the zlib stream
    SS_FONT_ROWS = 11,              // glyph cell: 7 x 11
    SS_FONT_COLUMNS = 7,
    SS_HEX_ROWS = 5                 // hexadecimal digit: 7 x 5
};

// ---- records ---------------------------------------------------------------------------
struct PngDeflate;                  // zlib stream of a conversion in progress (png_encoder.cpp)

// The picture of one slot, made afresh at every capture attempt; owns its buffers.
struct CaptureRecord {
    uint8_t* image;                 // reduced picture rows (0 byte + RGB); later the zlib stream
    uint8_t* canvas;                // raw screen pixels; then the composed canvas; then the PNG
    uint16_t height, width;         // rectangle read, screen pixels
    uint16_t screenWidth, screenHeight;  // game window size (DirectDraw attempt)
    uint16_t offsetY, offsetX;      // position in percent, then the offset in pixels
    uint16_t sampledWidth, sampledHeight;  // size of the reduced picture
    uint16_t borderTop, borderLeft, borderRight, borderBottom;  // canvas margins
    uint32_t imageCapacity, canvasCapacity;  // allocated sizes of the two buffers
    uint32_t rawSize;               // bytes of the composed canvas
    uint32_t pngSize;               // bytes of the PNG file
    int32_t bitsPerPixel;           // colour depth of the DirectDraw surface
    int32_t pitch;                  // bytes per row of the DirectDraw surface
    uint8_t sampleRate;             // 1, 2 or 4
    PngDeflate* deflate;            // owned: the compression between conversion calls
};

// One screenshot request.
struct ScreenshotSlot {
    char request[SS_TEXT_SIZE];     // the server's request text; empty for a local screenshot
    uint32_t startTick;             // tick at which the request was accepted
    uint32_t delay;                 // ms before the slot's first step
    int32_t state;                  // SS_STATE_*
    int32_t number;                 // screenshot number from the request; 0 when local
    int32_t attempts;               // failed capture attempts; 999: use the renderer
    int32_t restarts;               // upload restart requests received
    CaptureRecord* capture;         // owned; null when none
    int32_t captureTime;            // calendar time (s since 1970) of the latest attempt
    uint8_t* uploadData;            // not owned: the PNG bytes being uploaded
    char uploadName[SS_TEXT_SIZE];  // "rg%06ld.png"
    uint8_t digest[16];             // MD5 of the PNG file
    int32_t uploadTag;              // 'A'..'Z'; 0 until assigned
    uint32_t pngSize;               // bytes of the PNG being uploaded
    uint32_t chunkIndex;            // next 1024-byte piece to send
    uint32_t lastChunkTick;         // tick of the last piece sent; 0 when none
    Md5Context digestWork;          // the PNG's digest while it is taken slice by slice
    uint32_t digestDone;            // PNG bytes digested so far
    int32_t digestState;            // 0 not begun, 1 in progress, 2 digest complete
    int32_t filePhase;              // file step: 0 log line, 1 page, 2 PNG
    int32_t fileNumber;             // file number taken by the file step
};

// ---- state -------------------------------------------------------------------------------
struct ScreenshotState {
    ScreenshotSlot slots[SS_SLOT_COUNT] = {};  // the request slots, all zero when free
    bool fontsReady = false;                   // both fonts converted to ink bytes
    uint8_t glyphInk[95][SS_FONT_ROWS][SS_FONT_COLUMNS] = {};  // 0x00 / 0xFF per pixel, 0x20..0x7E
    uint8_t hexInk[16][SS_HEX_ROWS][SS_FONT_COLUMNS] = {};     // the same for the digits 0..F
    bool crcReady = false;                     // crcTable computed
    uint32_t crcTable[8][256] = {};            // PNG CRC-32: [0] per byte value, [1..7] derived
    int32_t uploadTagCounter = 0;              // uploads tagged so far; tag 'A' + count mod 26
    int32_t fileCounter = 0;                   // file steps run so far; file number mod 1000
    ~ScreenshotState();                        // frees every slot's capture record
};

extern ScreenshotState g_screenshot;

// ---- requests and pipeline (screenshot_requests.cpp) ---------------------------------------
// Text of length bytes: token 0 the largest delay in seconds, token 1 the request text
// (empty: a local screenshot). Takes the first free slot; dropped silently when none is free,
// length is below 1 or the text is empty or begins with a blank.
void cl_requestScreenshot(HostLink* link, int32_t length, const char* text);
// One pipeline call: one step of every busy slot whose delay has passed (index: that slot
// only, -1 all); a slot that finishes is released and ends the call.
void cl_processScreenshots(HostLink* link, uint32_t now, int32_t index);

// ---- slot steps (screenshot_slots.cpp) ------------------------------------------------------
void cl_screenshotWarmUp(HostLink* link, uint32_t t0);       // start-up: one capture on slot 0
void cl_runScreenshotStep(HostLink* link, ScreenshotSlot* slot, uint32_t now);  // states 1..4
void cl_releaseScreenshotSlot(ScreenshotSlot* slot);         // frees the record, zeroes all
CaptureRecord* cl_newCaptureRecord();                        // zeroed, margins 10, rate 1
void cl_releaseCaptureRecord(CaptureRecord* record);         // null allowed

// ---- capture (capture.cpp, directdraw_capture.cpp) ------------------------------------------
void cl_captureScreen(HostLink* link, ScreenshotSlot* slot, uint32_t now);   // state-1 step
// 1 on success; 0 with the reason in detail (SS_TEXT_SIZE bytes).
int32_t cl_captureDirectDraw(CaptureRecord* record, int32_t width, int32_t height, int32_t xPercent,
                             int32_t yPercent, int32_t sampleRate, char* detail, HostLink* link);
// The renderer attempt after a DirectDraw failure; true when a picture was read.
bool cl_captureRenderer(CaptureRecord* record, int32_t width, int32_t height, int32_t xPercent,
                        int32_t yPercent, int32_t sampleRate, char* detail, char* result,
                        HostLink* link);
// One surface pixel of the given depth as R, G, B; palette used for 8 bits (may be null).
void cl_convertSurfacePixel(int32_t bitsPerPixel, const uint8_t* pixel,
                            const uint8_t (*palette)[3], uint8_t rgb[3]);
int32_t cl_surfaceBytesPerPixel(int32_t bitsPerPixel);       // 1, 2, 2, 3, 4; else bits / 8
// Copies rows 0..rows-1 of a rectangle whose top-left pixel is (left, top) on a surface of
// surfaceWidth x surfaceHeight pixels and pitch bytes per row into dst (dstPitch bytes per
// row). Rows off the surface, and rows whose reading faults, are skipped; columns off the
// surface are not read. Returns the number of rows copied.
int32_t cl_copySurfaceRows(uint8_t* dst, int32_t dstPitch, const uint8_t* bits, int32_t pitch,
                           int32_t surfaceWidth, int32_t surfaceHeight, int32_t bytesPerPixel,
                           int32_t left, int32_t top, int32_t columns, int32_t rows);

// ---- caption and fonts (caption.cpp, fonts.cpp) ---------------------------------------------
void cl_prepareFonts();                                      // once per load
const uint8_t* cl_glyphMasks(int32_t code);                  // 11 row masks for 0x20..0x7E
const uint8_t* cl_hexDigitMasks(int32_t digit);              // 5 row masks for 0..15
void cl_buildCaptionLines(HostLink* link, const ScreenshotSlot* slot, char* line1, char* line2,
                          char* line3);                      // SS_TEXT_SIZE bytes each
// Builds the canvas and ends the capture step: state 2, or 99 when it cannot be allocated.
void cl_composeScreenshot(HostLink* link, ScreenshotSlot* slot, CaptureRecord* record,
                          uint8_t marker, char* line1, const char* line2, const char* line3,
                          const char* line4, const char* line5);
void cl_stampText(uint8_t* row, uint32_t rowSize, int32_t x, const char* text);
void cl_stampGlyph(uint8_t* row, uint32_t rowSize, int32_t x, uint8_t byte);

// ---- PNG (png_encoder.cpp) ------------------------------------------------------------------
// The state-2 step: one bounded slice of the compression per call; state 3 once the file is
// complete, 99 on failure. streamLimit caps the zlib stream's buffer (0: the usual bound).
void cl_convertToPng(HostLink* link, ScreenshotSlot* slot);
void cl_convertToPngLimited(HostLink* link, ScreenshotSlot* slot, uint32_t streamLimit);
void cl_buildPngFile(uint8_t* out, uint32_t pngSize, const uint8_t* stream, uint32_t width,
                     uint32_t height, uint8_t bitDepth, uint8_t colourType, uint8_t compression,
                     uint8_t filter, uint8_t interlace);
uint32_t cl_pngCrc32(const uint8_t* bytes, size_t length);
uint32_t cl_pngCrc32Update(uint32_t crc, const uint8_t* bytes, size_t length);  // crc of 0: start
void cl_pngReleaseDeflate(CaptureRecord* record);           // ends a conversion in progress

// ---- upload and report (screenshot_upload.cpp) ----------------------------------------------
enum {
    SS_PIECE_BYTES = 1024,          // PNG bytes per upload piece
    SS_PIECE_INTERVAL = 500,        // ms at least between two pieces
    SS_RESTART_LIMIT = 19,          // resend requests that still move an upload
    SS_REPORT_MAX = 1200,           // bytes of a remote report datagram, NUL included
    SS_DIGEST_SLICE = 256 * 1024    // PNG bytes digested per call
};
// The state-3 step: a local screenshot only takes its digest; a server one sends the header
// with piece 0, then one piece per call at least 500 ms apart, then the remote report; state 4.
// The digest is taken in slices of SS_DIGEST_SLICE bytes, one per call, before the header.
void cl_uploadStep(HostLink* link, ScreenshotSlot* slot, uint32_t now);
// Resend request text: "PNG", the upload tag, then '-' (start over) or a piece number.
void cl_onUploadResend(HostLink* link, const char* text);
// The remote report datagram of a slot into out (SS_REPORT_MAX bytes); returns its length.
int32_t cl_buildRemoteReport(HostLink* link, const ScreenshotSlot* slot, uint8_t* out);
// What the host answers to query code (103 to 105) for key, into out (SS_TEXT_SIZE bytes);
// empty when the host has no answer.
void cl_screenshotHostText(HostLink* link, int32_t code, const char* key, char* out);

// ---- files and log (screenshot_files.cpp) ---------------------------------------------------
// The state-4 step, in up to three calls (each file on its own flush): a line in rgsslog.htm,
// and for local screenshots (or with rg_SsSave) the page and the PNG under scrnshot; the
// slot is finished (99) whatever happens.
void cl_fileStep(HostLink* link, ScreenshotSlot* slot);
// text with '<', '>', '&' and '"' written as character references, into out (cap bytes,
// always terminated, cut at a whole reference); returns the length written.
size_t cl_escapeHtml(char* out, size_t cap, const char* text);
