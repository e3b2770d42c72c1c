// bench_screenshot_delivery.cpp - whole screenshots as a game pays for them, frame by frame:
// a server screenshot from the 'I' packet through cb to the last piece of the upload, the
// remote report and the saved files; and a local one from rg_GetSs to its saved file. Every
// ca call is timed; reported are the largest single call over the run (the frame budget), the
// median over screenshots of each one's largest call, and the median call.
//
// A copy of the test module is loaded with dlopen, so that its state is its own. The game
// runs at 60 frames a second on the module's fake clock, so the pieces' half second passes
// without waiting. The files are flushed to disk before they replace the old ones, so the
// runs in /tmp hold the file system's flushes; the runs in /dev/shm show the module's own share.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_module.h"
#include "peer/peer.h"
#include "peer/screenshot_peer.h"
#include "ravelgarde/hostlink.h"

namespace {

struct ShotModule : BenchModule {
    HostLink link{};
    uint32_t tick = 1000000;
    uint32_t sessionNumber = 0;
    std::vector<rgpeer::Bytes> frames;      // what the module sent, since the last clear
    int saved = 0;                          // "Screenshot saved to" lines printed
    int datagrams = 0;
    std::vector<uint8_t> screen;            // 800 x 600 noise, read bottom row first

    explicit ShotModule(const char* base);
    double frame() {                        // one timed ca call, 16 ms after the last
        setTick(1, tick += 16);
        auto t0 = std::chrono::steady_clock::now();
        ca(&link, 8);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    void line(const char* text) {
        std::vector<char> b(text, text + strlen(text) + 1);
        cb(&link, RG_EV_CONSOLE, (int32_t)b.size(), b.data(), 0);
    }
    void packet(const rgpeer::Bytes& p) {
        rgpeer::Bytes copy = p;
        cb(&link, RG_EV_PACKET, (int32_t)copy.size(), copy.data(), 0);
    }
};

ShotModule* g_mod = nullptr;

void copyOut(char* buf, const char* text) {
    strncpy(buf, text, 255);
    buf[255] = 0;
}
intptr_t RG_CDECL query(int32_t code, char* buf) {
    if (code == RG_Q_SERVER_ADDR) return copyOut(buf, "203.0.113.5:27960"), 0;
    if (code == RG_Q_SERVERINFO) return copyOut(buf, "Benchmark Server"), 0;
    if (code == RG_Q_CVAR && strcmp(buf, "cl_ravelgarde") == 0) return copyOut(buf, "1"), 0;
    if (code == RG_Q_CVAR && strcmp(buf, "fs_homepath") == 0) return copyOut(buf, g_mod->home.c_str()), 0;
    if (code == RG_Q_CVAR && strcmp(buf, "name") == 0) return copyOut(buf, "Player"), 0;
    return 1;
}
intptr_t RG_CDECL execNamed(const char*, char*) { return 0; }
intptr_t RG_CDECL print(const char* text, int32_t) {
    if (text && strncmp(text, "Screenshot saved to", 19) == 0) ++g_mod->saved;
    return 0;
}
intptr_t RG_CDECL sendToServer(int32_t n, const void* b) {
    g_mod->frames.emplace_back((const uint8_t*)b, (const uint8_t*)b + n);
    return 0;
}
intptr_t RG_CDECL sendDatagram(const char*, int32_t, int32_t, const void*) {
    ++g_mod->datagrams;
    return 0;
}
void RG_APIENTRY readPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t, uint32_t, void* out) {
    uint8_t* p = static_cast<uint8_t*>(out);
    for (int32_t i = 0; i < h; ++i)
        memcpy(p + (size_t)i * w * 3, &g_mod->screen[((size_t)(599 - (y + i)) * 800 + x) * 3], (size_t)w * 3);
}
intptr_t RG_CDECL renderer(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return (intptr_t)&readPixels;
        case RG_RQ_WIDTH: return 800;
        case RG_RQ_HEIGHT: return 600;
        case RG_RQ_FORMAT: return 0x1907;
        case RG_RQ_TYPE: return 0x1401;
        default: return 0;
    }
}

ShotModule::ShotModule(const char* base) {
    g_mod = this;
    screen.resize(800 * 600 * 3);
    uint32_t s = 12345;
    for (uint8_t& b : screen) b = (uint8_t)((s = s * 1103515245u + 12345u) >> 16);
    if (!Load(base, "rgbenchshot.")) return;
    link.magic = RG_HOSTLINK_MAGIC;
    memcpy(link.identity, "BenchIdentity", 14);
    link.execNamed = &execNamed;
    link.query = &query;
    link.print = &print;
    link.sendToServer = &sendToServer;
    link.sendDatagram = &sendDatagram;
    link.rendererQuery = &renderer;
    link.sessionParams[2] = 7;
    setTick(1, tick);
    if (ca(&link, 0) != nullptr) { error = "start-up failed"; return; }
    for (const char* l : {"rg_SsSave 1", "rg_LogUser bench", "rg_LogPw pw", "rg_LogAddr 127.0.0.1",
                          "rg_LogPort 27999"}) {
        line(l);
        for (int i = 0; i < 4; ++i) frame();
    }
    packet(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));   // learns the number
    for (int i = 0; i < 8; ++i) frame();
    for (const rgpeer::Bytes& f : frames) {
        rgpeer::Reply r = rgpeer::parseReply(rgpeer::openFrame("", f).payload);
        if (r.kind == rgpeer::ReplyKind::Announce) sessionNumber = r.sessionNumber;
    }
    if (!sessionNumber) error = "no SessionNumber announced";
}

ShotModule& shotModule(bool tmpfs) {
    static ShotModule* disk = nullptr;
    static ShotModule* shm = nullptr;
    ShotModule*& m = tmpfs ? shm : disk;
    if (!m) m = new ShotModule(tmpfs ? "/dev/shm" : "/tmp");   // freed at exit by the OS
    g_mod = m;
    return *m;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void wholeScreenshot(benchmark::State& state, bool server, bool tmpfs) {
    ShotModule& m = shotModule(tmpfs);
    if (m.error) {
        state.SkipWithError(m.error);
        return;
    }
    double largest = 0;
    std::vector<double> perShot, calls;
    int64_t pieces = 0;
    for (auto _ : state) {
        m.frames.clear();
        const int savedBefore = m.saved, datagramsBefore = m.datagrams;
        rgpeer::UploadReceiver upload;
        double shotLargest = 0;
        if (server) m.packet(rgpeer::plainPacket(m.sessionNumber,
                                                 rgpeer::screenshotRequestPayload(0, "7 1")));
        else m.line("rg_GetSs");
        for (int f = 0; f < 20000 && m.saved == savedBefore; ++f) {
            const double ms = m.frame();
            calls.push_back(ms);
            shotLargest = ms > shotLargest ? ms : shotLargest;
        }
        for (const rgpeer::Bytes& fr : m.frames) upload.take(rgpeer::openFrame("", fr).payload);
        if (m.saved == savedBefore || (server && (!upload.digestMatches() || m.datagrams == datagramsBefore))) {
            state.SkipWithError("the screenshot was not delivered whole");
            return;
        }
        pieces += upload.pieceCount();
        perShot.push_back(shotLargest);
        largest = shotLargest > largest ? shotLargest : largest;
    }
    state.counters["largest_ca_ms"] = largest;
    state.counters["median_largest_ca_ms"] = median(perShot);
    state.counters["median_ca_ms"] = median(calls);
    state.counters["ca_calls_per_shot"] = (double)calls.size() / state.iterations();
    if (server) state.counters["pieces_per_shot"] = (double)pieces / state.iterations();
}

void BM_ServerShot(benchmark::State& s, bool tmpfs) { wholeScreenshot(s, true, tmpfs); }
void BM_LocalShot(benchmark::State& s, bool tmpfs) { wholeScreenshot(s, false, tmpfs); }

}  // namespace

BENCHMARK_CAPTURE(BM_ServerShot, disk, false)->Name("Screenshot/Delivered/Server311x232/disk")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ServerShot, tmpfs, true)->Name("Screenshot/Delivered/Server311x232/tmpfs")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_LocalShot, disk, false)->Name("Screenshot/Delivered/Local640x480/disk")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_LocalShot, tmpfs, true)->Name("Screenshot/Delivered/Local640x480/tmpfs")->Unit(benchmark::kMillisecond)->Iterations(10);
