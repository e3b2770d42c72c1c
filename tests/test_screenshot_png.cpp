// The composed canvas and the PNG file: layout numbers, frame and panel, glyphs cell by cell,
// the row guard of the text stamp; the CRC, the file layout, the conversion in slices (the
// same stream as one compress call), and libpng reading every file back to the canvas.
#include <gtest/gtest.h>

#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "screenshot/screenshot.h"
#include "screenshot_host.h"

namespace {

using sshost::host;

// The canvas pixels a standard decoder finds in a PNG file, as filtered rows (0 byte + RGB).
struct Decoded { bool ok = false; uint32_t width = 0, height = 0; std::vector<uint8_t> rows; };

// The file in memory and the read position at, which never goes above n.
struct ReadState { const uint8_t* p; size_t n, at; };
void readBytes(png_structp png, png_bytep out, png_size_t n) {
    ReadState* s = static_cast<ReadState*>(png_get_io_ptr(png));
    // png_error does not return. It jumps back to the setjmp in decodeWithLibpng, so the copy
    // below runs only when enough bytes are left.
    if (s->at + n > s->n) png_error(png, "past the end");
    memcpy(out, s->p + s->at, n);
    s->at += n;
}

// Reads a file with libpng and gives the pixels back in the canvas's own row format, so a test can
// compare the two byte for byte. A file that libpng rejects comes back with ok false.
Decoded decodeWithLibpng(const uint8_t* file, size_t size) {
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadState s{file, size, 0};
    // setjmp returns 0 at first and a nonzero value when libpng reports an error, so this block is
    // the error path of all the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        d.ok = false;
        return d;
    }
    png_set_read_fn(png, &s, readBytes);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    const bool rgb8 = png_get_bit_depth(png, info) == 8 &&
                      png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
    std::vector<uint8_t> pixels((size_t)d.width * d.height * 3);
    std::vector<png_bytep> rows(d.height);
    // The row pointers lead into one block of 3 * width bytes per row, without the filter byte.
    for (uint32_t y = 0; y < d.height; ++y) rows[y] = &pixels[(size_t)y * d.width * 3];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    d.rows.reserve((size_t)d.height * (3 * d.width + 1));
    for (uint32_t y = 0; y < d.height; ++y) {
        // libpng removes the filter byte of a row while decoding. A 0 is put back in its place,
        // which makes a row 3 * width + 1 bytes long like a canvas row.
        d.rows.push_back(0);
        d.rows.insert(d.rows.end(), rows[y], rows[y] + 3 * d.width);
    }
    d.ok = rgb8;
    return d;
}

// PNG stores numbers with the high byte first: 0, 0, 1, 254 is 510. The first byte is cast before
// the shift because 128 or more shifted by 24 does not fit a signed int.
uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

class Canvas : public ::testing::Test {
protected:
    ScreenshotSlot* slot = &g_screenshot.slots[2];
    void SetUp() override { sshost::reset(); }
    void TearDown() override { sshost::reset(); }

    // A fresh record holding a w x h picture (pattern pixels), composed with the lines.
    CaptureRecord* compose(uint16_t w, uint16_t h, const char* l4, const char* l5) {
        // Releasing first lets a test compose a second time in the same slot.
        cl_releaseScreenshotSlot(slot);
        CaptureRecord* r = slot->capture = cl_newCaptureRecord();
        r->sampledWidth = w;
        r->sampledHeight = h;
        // A row is one filter byte and three bytes per pixel: 320 x 240 gives 961 * 240 = 230640
        // bytes.
        r->imageCapacity = (3u * w + 1) * h;
        r->image = static_cast<uint8_t*>(malloc(r->imageCapacity));
        for (uint32_t i = 0; i < h; ++i) {
            uint8_t* row = r->image + i * (3u * w + 1);
            row[0] = 0;
            for (uint32_t j = 0; j < w; ++j) {
                row[1 + 3 * j] = sshost::patternR(j, i);
                row[2 + 3 * j] = sshost::patternG(j, i);
                row[3 + 3 * j] = sshost::patternB(j, i);
            }
        }
        // This line is a writable array because the composition puts the marker character between
        // the brackets; the layout test reads it back as 0xB1.
        char l1[SS_TEXT_SIZE] = "Ravelgarde Screenshot ( ) Q3A baseq3 q3dm17";
        slot->state = SS_STATE_CAPTURE;
        cl_composeScreenshot(&host().link, slot, r, SS_MARKER_DDRAW, l1, "line two", "line three",
                             l4, l5);
        return r;
    }
    static const uint8_t* pixel(const CaptureRecord* r, uint32_t x, uint32_t y) {
        // K is the length of a canvas row. For a canvas 510 pixels wide K is 1531, and pixel (95,
        // 10) starts at 10 * 1531 + 1 + 285 = 15596.
        const uint32_t K = 3 * ((uint32_t)r->borderLeft + r->sampledWidth + r->borderRight) + 1;
        return r->canvas + (size_t)y * K + 1 + 3 * (size_t)x;
    }
};

TEST_F(Canvas, LayoutFrameAndPanel) {
    // This is the longest of the five lines and wider than the picture, so it decides the canvas
    // width: 95 + 320 + 95 = 510.
    const std::string sixty(60, 'x');
    CaptureRecord* r = compose(320, 240, sixty.c_str(), "five");
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    const uint32_t W = r->borderLeft + r->sampledWidth + r->borderRight;
    const uint32_t H = r->borderTop + r->sampledHeight + r->borderBottom;
    EXPECT_EQ(r->borderLeft, 95);
    EXPECT_EQ(r->borderRight, 95);
    EXPECT_EQ(W, 510u);
    // 10 rows above the picture, 240 of picture and 96 of panel.
    EXPECT_EQ(H, 346u);
    EXPECT_EQ(3 * W + 1, 1531u);
    EXPECT_EQ(r->rawSize, 346u * 1531u);
    EXPECT_EQ(sshost::readCaptionLine(r, 1), "Ravelgarde Screenshot (\\xB1) Q3A baseq3 q3dm17");
    EXPECT_EQ(sshost::readCaptionLine(r, 4), sixty);
    const uint32_t K = 3 * W + 1;
    const uint32_t separator = 10 + 240 + 9;
    for (uint32_t y = 0; y < H; ++y) {
        ASSERT_EQ(r->canvas[(size_t)y * K], 0) << "filter byte of row " << y;
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = pixel(r, x, y);
            // The frame is tested first because its lines cross the areas below; the separator at
            // row 259 lies inside the panel.
            const bool frame = y == 0 || y == H - 1 || y == separator || x == 0 || x == W - 1;
            const bool picture = y >= 10 && y < 250 && x >= 95 && x < 415;
            // Rows 271 to 333 from column 15 on hold the caption lines. Their pixels are left out
            // of the check for black and are covered by readCaptionLine above.
            const bool text = y >= 250 + 21 && y < 250 + 84 && x >= 15;
            if (frame) {
                ASSERT_TRUE(p[0] == 127 && p[1] == 127 && p[2] == 127) << x << "," << y;
            } else if (picture) {
                ASSERT_EQ(p[0], sshost::patternR(x - 95, y - 10)) << x << "," << y;
                ASSERT_EQ(p[2], sshost::patternB(x - 95, y - 10)) << x << "," << y;
            } else if (!text) {
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
            }
        }
    }
    // A picture wider than the text keeps margins of 10; the panel is always 96 rows.
    r = compose(700, 20, "short", "");
    EXPECT_EQ(r->borderLeft, 10);
    EXPECT_EQ(r->borderRight, 10);
    EXPECT_EQ(r->borderBottom, 96);
}

TEST_F(Canvas, GlyphsCellByCell) {
    // Drawn from the font tables by hand: '#' ink, '.' background, ' ' (row 5 of a stacked
    // cell) not written.
    struct Case { uint8_t byte; const char* rows[11]; };
    const Case cases[] = {
        {'A', {".......", "..###..", ".#...#.", "#.....#", "#.....#", "#.....#", "#######",
               "#.....#", "#.....#", "#.....#", "......."}},
        {'g', {".......", ".......", ".......", ".......", ".####..", "#....#.", "#...##.",
               ".###.#.", ".....#.", "#....#.", ".####.."}},
        {'~', {".......", ".......", ".##...#", "#..#..#", "#...##.", ".......", ".......",
               ".......", ".......", ".......", "......."}},
        {0xB1, {".####..", ".#..#..", ".####..", ".#...#.", ".####..", "       ", "...#...",
                "..##...", "...#...", "...#...", "..###.."}},
        {0xE4, {".#####.", ".#.....", ".####..", ".#.....", ".#####.", "       ", ".#.....",
                ".#...#.", ".#####.", ".....#.", ".....#."}},
        {0x07, {"..###..", ".#...#.", ".#.#.#.", ".#...#.", "..###..", "       ", ".#####.",
                ".#...#.", ".....#.", ".....#.", ".....#."}},
    };
    const uint32_t K = 3 * 20 + 1;
    std::vector<uint8_t> rows(11 * K);
    for (const Case& c : cases) {
        // 0x55 is neither ink (0xFF) nor background (0x00), so a pixel the stamp did not write can
        // be recognised.
        std::fill(rows.begin(), rows.end(), 0x55);
        // A cell is 7 pixels wide, so at x = 3 it covers columns 3 to 9; the checks after the loop
        // look at columns 2 and 10.
        cl_stampGlyph(rows.data(), K, 3, c.byte);
        for (int r = 0; r < 11; ++r)
            for (int j = 0; j < 7; ++j) {
                const uint8_t* p = &rows[(size_t)r * K + 1 + 3 * (3 + j)];
                const char want = c.rows[r][j];
                const uint8_t v = want == '#' ? 0xFF : want == '.' ? 0x00 : 0x55;
                ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v)
                    << "byte " << (int)c.byte << " row " << r << " column " << j;
            }
        EXPECT_EQ(rows[1 + 3 * 2], 0x55) << "left of the cell untouched";
        EXPECT_EQ(rows[1 + 3 * 10], 0x55) << "right of the cell untouched";
    }
}

TEST_F(Canvas, TextNeverWritesPastARow) {
    // A row of 40 pixels (K 121) with guard bytes after the 11 rows: cells stop before they
    // would reach the last pixel column.
    const uint32_t K = 121;
    // The 64 extra bytes lie behind the last row and catch a write that runs off its end.
    std::vector<uint8_t> rows(11 * K + 64, 0xAA);
    std::string text(255, 'M');
    cl_stampText(rows.data(), K, 0, text.c_str());
    for (size_t i = 11 * K; i < rows.size(); ++i) ASSERT_EQ(rows[i], 0xAA) << i;
    for (int r = 0; r < 11; ++r) {
        const uint8_t* row = &rows[(size_t)r * K];
        EXPECT_EQ(row[0], 0xAA) << "the filter byte is not written";
        for (int x = 39; x < 40; ++x) EXPECT_EQ(row[1 + 3 * x], 0xAA) << "last pixel column";
    }
    EXPECT_NE(rows[1 + 3 * 25 + 1 * K], 0xAA) << "cells up to x = 32 are drawn";
    // A row of 20 bytes has room for the filter byte and 6 whole pixels, one less than a cell
    // needs.
    std::vector<uint8_t> small(11 * 20, 0xAA);
    cl_stampText(small.data(), 20, 0, "A");
    for (uint8_t b : small) ASSERT_EQ(b, 0xAA) << "no cell fits a row of 6 pixels";
    cl_stampText(rows.data(), K, -8, "A");   // nothing left of the row
}

TEST(PngCrc, CheckValueAndZlibAgreement) {
    EXPECT_EQ(cl_pngCrc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(cl_pngCrc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
    // With a length of 0 the pointer must not be read, and the result is 0.
    EXPECT_EQ(cl_pngCrc32(nullptr, 0), 0u);
    std::vector<uint8_t> bytes(70000);
    uint32_t x = 99;
    // Takes the top byte of each generator value, since the low bits of such a generator repeat
    // after a short period.
    for (uint8_t& b : bytes) b = (uint8_t)((x = x * 1664525u + 1013904223u) >> 24);
    for (size_t n : {1u, 3u, 255u, 4096u, 70000u})
        EXPECT_EQ(cl_pngCrc32(bytes.data(), n), (uint32_t)crc32(0, bytes.data(), (uInt)n)) << n;
}

// Canvases of several kinds through the conversion in slices.
class Conversion : public Canvas {
protected:
    // A composed canvas: picture from the given fill, 'noisy' random bytes or a pattern.
    CaptureRecord* canvasOf(uint16_t w, uint16_t h, int kind) {
        CaptureRecord* r = compose(w, h, "Attempted: w=1 X h=1 at (x=50%,y=50%)", "Resulting");
        if (kind == 1) {   // noise everywhere except the filter bytes
            const uint32_t K = 3 * ((uint32_t)r->borderLeft + r->sampledWidth + r->borderRight) + 1;
            uint32_t x = 7;
            // The filter bytes stay 0: libpng would read another value as a filter type and change
            // the row or reject it. The noise hardly compresses, which gives a long stream and a
            // conversion of several calls.
            for (uint32_t i = 0; i < r->rawSize; ++i)
                r->canvas[i] = i % K == 0 ? 0 : (uint8_t)((x = x * 1103515245u + 12345u) >> 16);
        }
        return r;
    }
};

TEST_F(Conversion, SlicesGiveCompressBytesAndLibpngReadsTheCanvasBack) {
    struct Case { uint16_t w, h; int kind; };
    const Case cases[] = {{1, 1, 0}, {320, 240, 0}, {331, 232, 1}, {640, 480, 1}, {50, 400, 0}};
    for (const Case& c : cases) {
        CaptureRecord* r = canvasOf(c.w, c.h, c.kind);
        // The conversion puts the finished file into r->canvas, so the pixels have to be copied
        // before it starts.
        const std::vector<uint8_t> canvas(r->canvas, r->canvas + r->rawSize);
        const uint32_t W = r->borderLeft + r->sampledWidth + r->borderRight;
        const uint32_t H = r->borderTop + r->sampledHeight + r->borderBottom;
        // expectLen goes in as the size of the buffer, the most compress can need, and comes out
        // as the length of the stream.
        uLongf expectLen = compressBound((uLong)canvas.size());
        std::vector<uint8_t> expect(expectLen);
        ASSERT_EQ(compress(expect.data(), &expectLen, canvas.data(), (uLong)canvas.size()), Z_OK);
        const int32_t calls = sshost::runToUpload(slot);
        ASSERT_EQ(slot->state, SS_STATE_UPLOAD) << c.w;
        EXPECT_EQ(slot->chunkIndex, 0u);
        if (c.kind == 1 && c.w == 640) EXPECT_GT(calls, 2) << "a large noisy canvas takes several calls";
        const uint8_t* f = r->canvas;
        // The file is the stream plus a fixed number of bytes. The stream starts at 41: 8 bytes of
        // signature, 25 of the IHDR chunk, then 8 for the length and type of IDAT.
        const uint32_t n = r->pngSize - SS_PNG_OVERHEAD;
        ASSERT_EQ(n, (uint32_t)expectLen) << c.w;
        EXPECT_EQ(memcmp(f + 41, expect.data(), n), 0) << "the same stream as compress, " << c.w;
        EXPECT_EQ(memcmp(f, "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), 0);
        EXPECT_EQ(be32(f + 16), W);
        EXPECT_EQ(be32(f + 20), H);
        EXPECT_EQ(memcmp(f + 24, "\x08\x02\0\0\0", 5), 0);
        // A chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset
        // 12. For IDAT below it is the n + 4 bytes from offset 37.
        EXPECT_EQ(be32(f + 29), cl_pngCrc32(f + 12, 17));
        EXPECT_EQ(be32(f + 33), n);
        EXPECT_EQ(memcmp(f + 37, "IDAT", 4), 0);
        EXPECT_EQ(be32(f + 41 + n), (uint32_t)crc32(0, f + 37, n + 4));
        // The IDAT checksum takes the 4 bytes at 41 + n, so the closing chunk starts at 45 + n.
        EXPECT_EQ(memcmp(f + 45 + n, "\0\0\0\0IEND\xae\x42\x60\x82", 12), 0);
        Decoded d = decodeWithLibpng(f, r->pngSize);
        ASSERT_TRUE(d.ok) << c.w;
        EXPECT_EQ(d.width, W);
        EXPECT_EQ(d.height, H);
        EXPECT_TRUE(d.rows == canvas) << "libpng reads back exactly the canvas, " << c.w;
    }
}

TEST_F(Conversion, AStreamBufferTooSmallFailsWithTheZlibMessage) {
    canvasOf(100, 100, 1);
    int32_t calls = 0;
    // The limit of 1000 calls ends the loop if the conversion neither fails nor finishes. The
    // noisy canvas compresses to far more than the 2000 bytes allowed here.
    while (slot->state == SS_STATE_CONVERT && calls++ < 1000)
        cl_convertToPngLimited(&host().link, slot, 2000);
    EXPECT_EQ(slot->state, SS_STATE_FINISHED);
    ASSERT_EQ(host().printed.size(), 1u);
    EXPECT_EQ(host().printed[0], "ZLIB Compression Error (cl_convertToPng)");
    EXPECT_EQ(slot->capture->pngSize, 0u) << "no file";
    // The failure has to drop the zlib stream at once and not leave it for the release of the
    // slot.
    EXPECT_EQ(slot->capture->deflate, nullptr);
}

TEST_F(Conversion, ReleasingASlotInTheMiddleOfAConversionFreesItsStream) {
    canvasOf(640, 480, 1);
    // A single call must leave this canvas unfinished; otherwise there would be no open stream to
    // release.
    cl_convertToPng(&host().link, slot);
    ASSERT_EQ(slot->state, SS_STATE_CONVERT);
    ASSERT_NE(slot->capture->deflate, nullptr);
    cl_releaseScreenshotSlot(slot);   // the leak check of the sanitizer build sees the rest
    EXPECT_EQ(slot->capture, nullptr);
    EXPECT_EQ(slot->state, 0);
}

TEST_F(Conversion, AServerScreenshotFromRequestToFile) {
    // No canvas is composed beforehand: the slot starts in the capture state, so this run covers
    // capture, composition and conversion together.
    cl_copyText(slot->request, sizeof slot->request, "7 12");
    slot->state = SS_STATE_CAPTURE;
    sshost::runToUpload(slot);
    ASSERT_EQ(slot->state, SS_STATE_UPLOAD);
    const CaptureRecord* r = slot->capture;
    Decoded d = decodeWithLibpng(r->canvas, r->pngSize);
    ASSERT_TRUE(d.ok);
    // The captured picture is 311 x 232. Adding the left border twice works because both side
    // borders are equal; the height is 10 + 232 + 96 = 338.
    EXPECT_EQ(d.width, 311u + 2 * r->borderLeft);
    EXPECT_EQ(d.height, 10u + 232 + 96);
}

}  // namespace
