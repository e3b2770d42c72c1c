// bench_core.cpp - the cost of the two entries as a game pays it every frame.
//
// The test build of the module is loaded with dlopen, exactly as a game loads it, and driven
// through a HostLink whose callbacks do the least a host can do: the module is enabled, the
// game is on the local server, printing goes nowhere. The module's fake clock makes the
// pump run a round exactly when a benchmark wants one.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ravelgarde/hostlink.h"

namespace {

constexpr uint32_t kSleepMs = 60;      // rg_Sleep as the module starts
constexpr int32_t kDrainEvery = 200;   // queued packets between drains, below the queue's 256

struct Module {
    void* lib = nullptr;
    RgCbFn cb = nullptr;
    RgCaFn ca = nullptr;
    void (*setTick)(int32_t, uint32_t) = nullptr;
    HostLink link{};
    uint32_t tick = 1000000;
    std::string home;                   // a fresh home directory, removed at exit
    const char* error = nullptr;

    Module();
    ~Module();
    void Advance(uint32_t ms) { setTick(1, tick += ms); }
};

Module* g_module = nullptr;

void copyOut(char* buf, const char* text) {
    strncpy(buf, text, 255);
    buf[255] = 0;
}

intptr_t RG_CDECL query(int32_t code, char* buf) {
    if (code == RG_Q_SERVER_ADDR) {
        copyOut(buf, "loc");
        return 0;
    }
    if (code == RG_Q_CVAR && strcmp(buf, "cl_ravelgarde") == 0) {
        copyOut(buf, "1");
        return 0;
    }
    if (code == RG_Q_CVAR && strcmp(buf, "fs_homepath") == 0) {   // keeps the files in /tmp
        copyOut(buf, g_module->home.c_str());
        return 0;
    }
    return 1;
}

intptr_t RG_CDECL execNamed(const char*, char*) { return 0; }
intptr_t RG_CDECL print(const char*, int32_t) { return 0; }
intptr_t RG_CDECL sendToServer(int32_t, const void*) { return 0; }
intptr_t RG_CDECL sendDatagram(const char*, int32_t, int32_t, const void*) { return 0; }

Module::Module() {
    g_module = this;
    char tmpl[] = "/tmp/rgbench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        error = "cannot make a home directory";
        return;
    }
    home = std::string(tmpl) + "/";
    lib = dlopen(RG_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        error = "cannot load the test module";
        return;
    }
    cb = (RgCbFn)dlsym(lib, "cb");
    ca = (RgCaFn)dlsym(lib, "ca");
    setTick = (void (*)(int32_t, uint32_t))dlsym(lib, "rg_testSetTick");
    if (!cb || !ca || !setTick) {
        error = "the test module lacks an entry";
        return;
    }
    link.magic = RG_HOSTLINK_MAGIC;
    memcpy(link.identity, "BenchIdentity", 14);
    link.execNamed = &execNamed;
    link.query = &query;
    link.print = &print;
    link.sendToServer = &sendToServer;
    link.sendDatagram = &sendDatagram;
    setTick(1, tick);
    if (ca(&link, 0) != nullptr) error = "start-up failed";   // first round starts it up
}

Module::~Module() {
    if (lib) dlclose(lib);
    if (!home.empty()) {
        std::string cmd = "rm -rf '" + home + "'";
        if (system(cmd.c_str()) != 0) {}
    }
}

Module& module() {
    static Module m;
    return m;
}

// ca on a frame whose round is not yet due: the clock stands still.
void BM_FrameNotDue(benchmark::State& state) {
    Module& m = module();
    if (m.error) return state.SkipWithError(m.error);
    m.Advance(kSleepMs);
    m.ca(&m.link, 0);   // a round now, so the next ones are not due
    for (auto _ : state) benchmark::DoNotOptimize(m.ca(&m.link, 0));
}

// ca running one pump round with nothing to do: periodic work and drain take turns.
void BM_IdleRound(benchmark::State& state) {
    Module& m = module();
    if (m.error) return state.SkipWithError(m.error);
    for (auto _ : state) {
        m.Advance(kSleepMs);
        benchmark::DoNotOptimize(m.ca(&m.link, 0));
    }
}

// cb queueing a 1 KiB packet; the queue is emptied by ca(-1) outside the timing.
void BM_QueuePacket1KiB(benchmark::State& state) {
    Module& m = module();
    if (m.error) return state.SkipWithError(m.error);
    std::vector<uint8_t> packet(1024, 'x');
    memcpy(packet.data(), "RG_X", 4);   // a type letter no handler takes: dropped on delivery
    int32_t queued = 0;
    auto drain = [&] {
        for (; queued > 0; --queued) m.ca(&m.link, -1);
    };
    for (auto _ : state) {
        if (m.cb(&m.link, RG_EV_PACKET, (int32_t)packet.size(), packet.data(), 0) != 0) {
            state.SkipWithError("the packet was refused");
            break;
        }
        if (++queued == kDrainEvery) {
            state.PauseTiming();
            drain();
            state.ResumeTiming();
        }
    }
    drain();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)packet.size());
}

}  // namespace

BENCHMARK(BM_FrameNotDue)->Name("Core/ca/FrameNotDue");
BENCHMARK(BM_IdleRound)->Name("Core/ca/IdleRound");
BENCHMARK(BM_QueuePacket1KiB)->Name("Core/cb/QueuePacket1KiB");
