// bench_security.cpp - a 'C' security transfer from its header to the stored file, as a game
// pays for it: the packets go in through cb, the pump rounds of ca deliver them and process
// the complete transfer. Reported per transfer: the whole time, and max_ca_ms, the largest
// single ca call of the operation (the frame budget). The baseline does the same work at
// once with the libraries a user would pick (OpenSSL's MD5, zlib's uncompress, stdio).
//
// A copy of the test module is loaded with dlopen, so that its state is its own; the game is
// on a real server; the client's token comes from the module's master request. The stored
// file is flushed to disk before it replaces the old one, so the largest call holds one
// fsync: the runs with "tmpfs" keep the module directory in /dev/shm, where fsync costs
// nothing, to show the module's own share.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_module.h"
#include "peer/master_server.h"
#include "ravelgarde/hostlink.h"

namespace {

struct SecModule : BenchModule {
    HostLink link{};
    uint32_t tick = 1000000;
    std::string token;
    double lastCaMs = 0;

    explicit SecModule(const char* base);
    const char* Frame(uint32_t ms) {           // one timed ca call ms after the last
        setTick(1, tick += ms);
        auto t0 = std::chrono::steady_clock::now();
        const char* r = ca(&link, 0);
        lastCaMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return r;
    }
};

SecModule* g_sec = nullptr;
std::string g_request;   // the last master request datagram

void copyOut(char* buf, const char* text) {
    strncpy(buf, text, 255);
    buf[255] = 0;
}

intptr_t RG_CDECL query(int32_t code, char* buf) {
    if (code == RG_Q_SERVER_ADDR) return copyOut(buf, "203.0.113.5:27960"), 0;
    if (code == RG_Q_CVAR && strcmp(buf, "cl_ravelgarde") == 0) return copyOut(buf, "1"), 0;
    if (code == RG_Q_CVAR && strcmp(buf, "fs_homepath") == 0)
        return copyOut(buf, g_sec->home.c_str()), 0;
    return 1;
}
intptr_t RG_CDECL execNamed(const char*, char*) { return 0; }
intptr_t RG_CDECL print(const char*, int32_t) { return 0; }
intptr_t RG_CDECL sendToServer(int32_t, const void*) { return 0; }
intptr_t RG_CDECL sendDatagram(const char*, int32_t, int32_t n, const void* b) {
    g_request.assign((const char*)b, (size_t)n);
    return 0;
}

SecModule::SecModule(const char* base) {
    g_sec = this;
    if (!Load(base, "rgbenchsec.")) return;
    auto noResolve = (void (*)(int32_t))Find("rg_testSetNameResolution");
    if (!noResolve) { error = "the test module lacks an entry"; return; }
    noResolve(0);
    FILE* db = fopen((home + "rg/rgcl.db").c_str(), "wb");
    if (!db) { error = "cannot write rgcl.db"; return; }
    fputs("<p> S 2 127.0.0.1 27950 0\r\n", db);
    fclose(db);
    link.magic = RG_HOSTLINK_MAGIC;
    link.execNamed = &execNamed;
    link.query = &query;
    link.print = &print;
    link.sendToServer = &sendToServer;
    link.sendDatagram = &sendDatagram;
    setTick(1, tick);
    if (ca(&link, 0) != nullptr) { error = "start-up failed"; return; }
    for (int i = 0; i < 4 && g_request.empty(); ++i) {
        char line[] = "RG_NEXTMASTER";
        cb(&link, RG_EV_CONSOLE, (int32_t)sizeof line, line, 0);
        for (int r = 0; r < 3; ++r) Frame(60);
    }
    rgpeer::MasterRequest req =
        rgpeer::parseMasterRequest((const uint8_t*)g_request.data(), g_request.size());
    if (!req.ok) { error = "no master request: no token"; return; }
    token = req.token;
}

// One module per place, each a copy of its own; g_sec names the one being driven.
SecModule& secModule(bool tmpfs) {
    static SecModule* disk = nullptr;
    static SecModule* shm = nullptr;
    SecModule*& m = tmpfs ? shm : disk;
    if (!m) m = new SecModule(tmpfs ? "/dev/shm" : "/tmp");   // freed at exit by the OS
    g_sec = m;
    return *m;
}

rgpeer::Bytes fileOf(size_t n, bool text) {
    rgpeer::Bytes b(n);
    uint32_t s = 12345;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        b[i] = text ? (uint8_t)("abcdefgh ijk\n"[(s >> 16) % 13]) : (uint8_t)(s >> 16);
    }
    return b;
}

// One whole transfer per iteration: cb for every packet, ca rounds until the file is there.
void BM_Transfer(benchmark::State& state, size_t size, bool pack, bool tmpfs) {
    SecModule& m = secModule(tmpfs);
    if (m.error) return state.SkipWithError(m.error);
    rgpeer::Bytes file = fileOf(size, pack);
    std::string path = m.home + "rg/bench.bin";
    uint32_t id = 1;
    double maxCa = 0, sumMax = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        double iterMax = 0;
        state.PauseTiming();
        std::vector<rgpeer::Bytes> packets = rgpeer::transferPackets(id++, "bench.bin", file, pack, m.token);
        unlink(path.c_str());
        state.ResumeTiming();
        size_t queued = 0;
        for (rgpeer::Bytes& p : packets) {
            m.cb(&m.link, RG_EV_PACKET, (int32_t)p.size(), p.data(), 0);
            if (++queued % 200 == 0) {   // the queue holds 256: let drains run between
                for (int r = 0; r < 2; ++r) {
                    m.Frame(60);
                    if (m.lastCaMs > iterMax) iterMax = m.lastCaMs;
                    ++rounds;
                }
            }
        }
        for (int r = 0; r < 400; ++r) {
            m.Frame(60);
            if (m.lastCaMs > iterMax) iterMax = m.lastCaMs;
            ++rounds;
            if (access(path.c_str(), F_OK) == 0) break;
        }
        if (access(path.c_str(), F_OK) != 0) return state.SkipWithError("the file was not stored");
        sumMax += iterMax;
        if (iterMax > maxCa) maxCa = iterMax;
    }
    // The largest single ca call: its mean over the transfers, and the largest of all runs.
    state.counters["max_ca_ms"] = maxCa;
    state.counters["mean_max_ca_ms"] = sumMax / (double)state.iterations();
    state.counters["rounds"] = benchmark::Counter((double)rounds, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * (int64_t)size);
}

// The baseline: digest, unpack and write the same file at once.
void BM_TransferBaseline(benchmark::State& state, size_t size, bool pack, bool tmpfs) {
    rgpeer::Bytes file = fileOf(size, pack);
    rgpeer::Bytes sent = pack ? rgpeer::zlibPack(file) : file;
    std::string path = std::string(tmpfs ? "/dev/shm" : "/tmp") + "/rgbench_baseline.bin";
    std::vector<uint8_t> out(size + 1);
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    for (auto _ : state) {
        uint8_t d[16];
        unsigned int dn = 0;
        EVP_Digest(sent.data(), sent.size(), d, &dn, md, nullptr);
        benchmark::DoNotOptimize(d);
        const uint8_t* data = sent.data();
        if (pack) {
            uLongf n = (uLongf)size;
            uncompress(out.data(), &n, sent.data(), (uLong)sent.size());
            data = out.data();
        }
        FILE* f = fopen((path + ".tmp").c_str(), "wb");
        fwrite(data, 1, size, f);
        fflush(f);
        fsync(fileno(f));
        fclose(f);
        rename((path + ".tmp").c_str(), path.c_str());
    }
    EVP_MD_free(md);
    unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * (int64_t)size);
}

}  // namespace

#define RG_SEC_BENCH(name, size, pack, tmpfs, iters)                                          \
    BENCHMARK_CAPTURE(BM_Transfer, name, size, pack, tmpfs)                                   \
        ->Name("Security/Transfer/" #name)->Unit(benchmark::kMillisecond)->Iterations(iters); \
    BENCHMARK_CAPTURE(BM_TransferBaseline, name, size, pack, tmpfs)                           \
        ->Name("Security/Baseline/" #name)->Unit(benchmark::kMillisecond)

RG_SEC_BENCH(64KiB, 64 << 10, false, false, 300);
RG_SEC_BENCH(64KiBPacked, 64 << 10, true, false, 300);
RG_SEC_BENCH(64KiB_tmpfs, 64 << 10, false, true, 300);
RG_SEC_BENCH(64KiBPacked_tmpfs, 64 << 10, true, true, 300);
RG_SEC_BENCH(4MiBPacked_tmpfs, 4 << 20, true, true, 5);
