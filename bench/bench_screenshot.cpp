// bench_screenshot.cpp - the screenshot path beside what a user would otherwise pick, in the
// same run: the PNG conversion against libpng writing the same canvas (zlib level 6, no
// filtering), cl_pngCrc32 against zlib's crc32, and the largest single step call over a
// whole capture and conversion (what one pipeline call costs the frame at most), for a
// server screenshot (311 x 232 through the renderer) and a local 640 x 480 one.
//
// Screenshot/ConvertRatio reports "ours_per_libpng" (time ratio, below 1 is faster);
// Screenshot/Crc32Ratio "ours_per_zlib"; Screenshot/LargestCall/* "largest_call_us" (over
// every screenshot of the run, so an interrupt of the process shows there) and
// "median_largest_call_us" (the largest call of a typical screenshot).
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/text.h"
#include "core/core_state.h"
#include "screenshot/screenshot.h"
#include "screenshot_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// A composed canvas of a server screenshot of a noisy screen: 311 x 232 picture, caption.
struct Composed { std::vector<uint8_t> canvas; uint32_t width, height; };

// Built on the first call and kept for the life of the program, so the benchmarks that share it
// convert the same pixels and the capture stays outside their timed loops, as each of them calls
// this before its loop starts.
const Composed& noisyCanvas() {
    static const Composed c = [] {
        sshost::reset(800, 600, true);
        // Slot 4 is shared by this function, oursConvert and largestCall. They run one after
        // another, and each sets the slot's state itself before stepping it, so none may rely on
        // what another left there.
        ScreenshotSlot* slot = &g_screenshot.slots[4];
        cl_copyText(slot->request, sizeof slot->request, "7 1");
        slot->state = SS_STATE_CAPTURE;
        cl_runScreenshotStep(&sshost::host().link, slot, 1);
        const CaptureRecord* r = slot->capture;
        // The pixels are copied out of the capture record here because the slot is released before
        // the function returns; the result must not point into the record.
        Composed out{std::vector<uint8_t>(r->canvas, r->canvas + r->rawSize),
                     (uint32_t)r->borderLeft + r->sampledWidth + r->borderRight,
                     (uint32_t)r->borderTop + r->sampledHeight + r->borderBottom};
        cl_releaseScreenshotSlot(slot);
        return out;
    }();
    return c;
}

// Our conversion of the canvas, every slice, into a PNG file; returns its size.
uint32_t oursConvert(const Composed& c) {
    // Puts the slot in the state a finished capture would leave, without capturing: record, canvas
    // bytes, sizes and borders are filled in by hand, then the converter is stepped until it
    // leaves the convert state. The record stays attached to the slot, so later iterations reuse
    // it.
    ScreenshotSlot* slot = &g_screenshot.slots[4];
    if (!slot->capture) slot->capture = cl_newCaptureRecord();
    CaptureRecord* r = slot->capture;
    // Grows the buffer only when it is too small. The old contents are not carried over, since the
    // whole canvas is overwritten just below, and the capacity must be updated together with the
    // pointer.
    if (r->canvasCapacity < c.canvas.size()) {
        free(r->canvas);
        r->canvas = static_cast<uint8_t*>(malloc(c.canvas.size()));
        r->canvasCapacity = (uint32_t)c.canvas.size();
    }
    // This copy runs on each call and so counts towards our time in the benchmarks; the libpng
    // side reads the shared canvas directly.
    memcpy(r->canvas, c.canvas.data(), c.canvas.size());
    r->rawSize = (uint32_t)c.canvas.size();
    r->borderTop = 10;
    // The bottom border takes what the height leaves: for a canvas 338 high, 338 - 10 - 232 = 96
    // rows.
    r->borderBottom = (uint16_t)(c.height - 10 - 232);
    r->sampledHeight = 232;
    // Relies on the right border being as wide as the left one: with a width of 331 and a left
    // border of 10, 331 - 20 gives the 311 pixels of the picture.
    r->sampledWidth = (uint16_t)(c.width - 2 * r->borderLeft);
    slot->state = SS_STATE_CONVERT;
    while (slot->state == SS_STATE_CONVERT) cl_convertToPng(&sshost::host().link, slot);
    return r->pngSize;
}

struct MemoryOut { std::vector<uint8_t> bytes; };
// Called by libpng with each piece of output; the io pointer is the MemoryOut handed to
// png_set_write_fn.
void writeBytes(png_structp png, png_bytep data, png_size_t n) {
    MemoryOut* m = static_cast<MemoryOut*>(png_get_io_ptr(png));
    m->bytes.insert(m->bytes.end(), data, data + n);
}
// Has to exist although it does nothing: given a null flush function, libpng falls back to its
// own, which treats the io pointer as a FILE.
void flushNothing(png_structp) {}

// libpng writing the same pixels: RGB 8 bits, no filtering, zlib level 6.
size_t libpngWrite(const Composed& c, MemoryOut& out) {
    // Clearing keeps the vector's capacity, so after the first iteration the output normally grows
    // without new allocations in the timed part.
    out.bytes.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure by jumping back here; the structures
    // are freed and the size 0 stands for failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, writeBytes, flushNothing);
    png_set_IHDR(png, info, c.width, c.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // zlib takes this constant as level 6.
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_write_info(png, info);
    // Bytes from one canvas row to the next: a leading filter byte and three per pixel, so 3 * 331
    // + 1 = 994 at a width of 331. The row pointer skips that first byte because libpng writes a
    // filter byte of its own.
    const size_t K = 3 * (size_t)c.width + 1;
    for (uint32_t y = 0; y < c.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&c.canvas[y * K + 1]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes.size();
}

void BM_ConvertOurs(benchmark::State& state) {
    const Composed& c = noisyCanvas();
    for (auto _ : state) benchmark::DoNotOptimize(oursConvert(c));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.canvas.size());
}

void BM_ConvertLibpng(benchmark::State& state) {
    const Composed& c = noisyCanvas();
    MemoryOut out;
    for (auto _ : state) benchmark::DoNotOptimize(libpngWrite(c, out));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.canvas.size());
}

void BM_ConvertRatio(benchmark::State& state) {
    const Composed& c = noisyCanvas();
    MemoryOut out;
    Clock::duration ours{}, theirs{};
    uint32_t oursSize = 0;
    size_t theirSize = 0;
    // Both converters run back to back in each iteration, so a change in clock speed or load falls
    // on both sums and largely cancels in the ratio. With sums of 8 ms and 10 ms the ratio is 0.8.
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        oursSize = oursConvert(c);
        Clock::time_point t1 = Clock::now();
        theirSize = libpngWrite(c, out);
        Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / state.iterations();
    state.counters["libpng_ms"] = std::chrono::duration<double, std::milli>(theirs).count() / state.iterations();
    state.counters["ours_per_libpng"] = std::chrono::duration<double>(ours).count() /
                                        std::chrono::duration<double>(theirs).count();
    // File sizes from the last iteration, to be read beside the ratio: a faster conversion that
    // yields a much larger file is not doing the same work.
    state.counters["ours_bytes"] = oursSize;
    state.counters["libpng_bytes"] = (double)theirSize;
}

const std::vector<uint8_t>& mebibyte() {
    static const std::vector<uint8_t> b = [] {
        std::vector<uint8_t> v(1 << 20);
        uint32_t x = 0x1234567;
        // A linear congruential generator that wraps modulo 2^32. The top byte is taken because
        // the low bits of such a generator repeat quickly; the lowest one merely alternates.
        for (uint8_t& e : v) e = (uint8_t)((x = x * 1664525u + 1013904223u) >> 24);
        return v;
    }();
    return b;
}

void BM_Crc32Ratio(benchmark::State& state) {
    const std::vector<uint8_t>& b = mebibyte();
    // Compared once before the timing, so no speed is reported for a checksum that disagrees with
    // zlib's.
    if (cl_pngCrc32(b.data(), b.size()) != (uint32_t)crc32(0, b.data(), (uInt)b.size())) {
        state.SkipWithError("the two CRCs differ");
        return;
    }
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(cl_pngCrc32(b.data(), b.size()));
        Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(crc32(0, b.data(), (uInt)b.size()));
        Clock::time_point t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    // The buffer is exactly 1 MiB, so the iteration count is also the number of MiB processed.
    const double mib = (double)state.iterations();
    state.counters["ours_MiB/s"] = mib / std::chrono::duration<double>(ours).count();
    state.counters["zlib_MiB/s"] = mib / std::chrono::duration<double>(theirs).count();
    state.counters["ours_per_zlib"] = std::chrono::duration<double>(ours).count() /
                                      std::chrono::duration<double>(theirs).count();
}

// Every step call from the request to the finished file, timed one by one.
void largestCall(benchmark::State& state, bool server) {
    double largest = 0, total = 0, largestCapture = 0, largestConvert = 0;
    int64_t calls = 0;
    std::vector<double> perShot;   // the largest call of each screenshot
    for (auto _ : state) {
        // Preparing the slot is kept out of the benchmark's own time. The counters below do not
        // depend on this, as they come from the clock readings around each step.
        state.PauseTiming();
        sshost::reset(800, 600, true);
        ScreenshotSlot* slot = &g_screenshot.slots[4];
        // Drops whatever record an earlier benchmark or iteration left in slot 4, so each
        // screenshot starts without one.
        cl_releaseScreenshotSlot(slot);
        if (server) cl_copyText(slot->request, sizeof slot->request, "7 1");
        slot->state = SS_STATE_CAPTURE;
        state.ResumeTiming();
        double shotLargest = 0;
        while (slot->state == SS_STATE_CAPTURE || slot->state == SS_STATE_CONVERT) {
            // Read before the step, because the step may change the state: the call that ends the
            // capture is still counted as capture.
            const bool capture = slot->state == SS_STATE_CAPTURE;
            Clock::time_point t0 = Clock::now();
            cl_runScreenshotStep(&sshost::host().link, slot, 1);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            largest = us > largest ? us : largest;
            shotLargest = us > shotLargest ? us : shotLargest;
            // A reference to one of the two maxima, so the next line updates the one for the
            // current phase.
            double& part = capture ? largestCapture : largestConvert;
            part = us > part ? us : part;
            total += us;
            ++calls;
        }
        perShot.push_back(shotLargest);
        // The loop ends on any state other than capture or convert, so reaching the upload state
        // is what tells success from failure.
        if (slot->state != SS_STATE_UPLOAD) {
            state.SkipWithError("the screenshot did not reach the upload");
            return;
        }
    }
    std::sort(perShot.begin(), perShot.end());
    state.counters["largest_call_us"] = largest;   // over every screenshot of the run
    // The upper middle value of the sorted list: with 30 screenshots, index 15, the 16th smallest.
    // Unlike the overall maximum, it is not moved by a single interrupted call.
    state.counters["median_largest_call_us"] = perShot.empty() ? 0 : perShot[perShot.size() / 2];
    state.counters["largest_capture_us"] = largestCapture;
    state.counters["largest_convert_us"] = largestConvert;
    state.counters["calls_per_screenshot"] = (double)calls / state.iterations();
    state.counters["total_ms"] = total / 1000 / state.iterations();
}

void BM_LargestCallServer(benchmark::State& state) { largestCall(state, true); }
void BM_LargestCallLocal(benchmark::State& state) { largestCall(state, false); }

}  // namespace

// The size in these names is plain text, not taken from the canvas, so a change to the picture or
// its borders has to be carried over by hand.
BENCHMARK(BM_ConvertOurs)->Name("Screenshot/Convert/Ours/331x338")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertLibpng)->Name("Screenshot/Convert/Libpng/331x338")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRatio)->Name("Screenshot/ConvertRatio")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Ratio)->Name("Screenshot/Crc32Ratio/1MiB")->Unit(benchmark::kMicrosecond);
// A fixed count keeps runs comparable, since a maximum tends to rise with the number of
// screenshots it is taken over.
BENCHMARK(BM_LargestCallServer)->Name("Screenshot/LargestCall/Server311x232")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_LargestCallLocal)->Name("Screenshot/LargestCall/Local640x480")->Unit(benchmark::kMillisecond)->Iterations(30);
