// bench_unpack.cpp - the frame cost of receiving a library: the largest single ca call while
// a packed module file is unpacked (the agent below 200000 bytes, a client below 600000),
// with the module loaded as a host loads it and driven frame by frame; one unpacking step on
// its own; and the same unpacking done at once, beside zlib's uncompress of the same data,
// the floor any unpacking pays.
//
// Counters: max_ca_us is the longest ca call from the 'C' message until the unpacking ends,
// unpack_calls the ca calls that took; finish_us the call in which it ends and the check goes
// on (the candidate is checked, copied and loaded; here it is no library, so it fails).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "agent/agent.h"
#include "peer/module_files.h"
#include "peer/peer.h"

namespace {

// A library-like file: code-like runs that compress to about half.
rgpeer::Bytes library(size_t n) {
    rgpeer::Bytes b(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (i % 16 < 8) ? (uint8_t)(x >> 24) : (uint8_t)(i % 64);
    }
    return b;
}

std::string g_home;
intptr_t RG_CDECL query(int32_t code, char* buf) {
    if (code == RG_Q_CVAR && !strcmp(buf, "fs_homepath")) { strcpy(buf, g_home.c_str()); return 0; }
    if (code == RG_Q_CVAR && !strcmp(buf, "cl_ravelgarde")) { strcpy(buf, "1"); return 0; }
    if (code == RG_Q_SERVER_ADDR) { strcpy(buf, "198.51.100.1:27960"); return 0; }
    return 1;
}
bool g_finished;   // the check went on after the unpacking: a request or a report left
intptr_t RG_CDECL nothing0(const char*, int32_t) { return 0; }
intptr_t RG_CDECL nothing1(int32_t n, const void* bytes) {
    const uint8_t* b = (const uint8_t*)bytes;
    if (n > 8 && (b[8] == 'F' || b[8] == 'E' || b[8] == 'P')) g_finished = true;
    return 0;
}
intptr_t RG_CDECL nothing2(const char*, int32_t, int32_t, const void*) {
    g_finished = true;
    return 0;
}
intptr_t RG_CDECL nothing3(const char*, char*) { return 0; }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

double nowUs() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One whole reception: fresh module, 'C' asks for the version whose packed file waits in
// htm\, frames until the candidate is written.
// Arg 0: an agent of 199000 bytes; 1: a client of 599000 bytes (both no real library, so the
// final call fails to load them); 2: the real test agent rgag1290, installed and loaded.
void BM_LargestCaCallWhileUnpacking(benchmark::State& state) {
    const bool client = state.range(0) == 1;
    const size_t size = client ? 599000 : 199000;
    rgpeer::Bytes lib = library(size);
    if (state.range(0) == 2) {
        std::ifstream f(RG_AGENT_1290, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::string s = ss.str();
        lib.assign(s.begin(), s.end());
    }
    std::string packed = rgpeer::packModuleFile(lib);
    std::string entry = rgpeer::masterEntryLine(client ? 'C' : 'A', client ? 995 : 1290,
                                                rgpeer::moduleEntryOf(lib));
    double worst = 0, finish = 0, calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char tmpl[] = "/tmp/rgbench.XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        g_home = std::string(tmpl) + "/";
        std::string rg = g_home + "rg/";
        mkdir(rg.c_str(), 0755);
        mkdir((rg + "dll").c_str(), 0755);
        mkdir((rg + "htm").c_str(), 0755);
        writeFile(rg + "rgcl.db", "<p> S 2 MASTER.INVALID 24305 0\r\n" + entry);
        writeFile(rg + (client ? "htm/wc000995.htm" : "htm/wa001290.htm"), packed);
        void* m = dlopen(RG_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!m) abort();
        auto cb = (RgCbFn)dlsym(m, "cb");
        auto ca = (RgCaFn)dlsym(m, "ca");
        auto tick = (void (*)(int32_t, uint32_t))dlsym(m, "rg_testSetTick");
        HostLink link{};
        link.magic = RG_HOSTLINK_MAGIC;
        link.query = query;
        link.print = nothing0;
        link.sendToServer = nothing1;
        link.sendDatagram = nothing2;
        link.execNamed = nothing3;
        uint32_t t = 1000000;
        tick(1, t);
        ca(&link, 0);
        const int32_t params[4] = {1, 2, 3, 4};
        rgpeer::Bytes check = rgpeer::sealedPacket(
            "", rgpeer::versionCheckPayload(1203, client ? 995 : 994, client ? 0 : 1290, params));
        cb(&link, RG_EV_PACKET, (int32_t)check.size(), check.data(), 0);
        g_finished = false;
        std::string candidate = rg + (client ? "dll/wc000995.dll" : "dll/wa001290.dll");
        state.ResumeTiming();
        double longest = 0, last = 0;
        int n = 0;
        for (int frame = 0; frame < 2000; ++frame) {
            t += 70;
            tick(1, t);
            double a = nowUs();
            ca(&link, 0);
            last = nowUs() - a;
            if (g_finished || access(candidate.c_str(), F_OK) == 0 ||
                access((rg + "rgag.dll").c_str(), F_OK) == 0)
                break;
            if (last > longest) longest = last;
            ++n;
        }
        state.PauseTiming();
        worst = longest > worst ? longest : worst;
        finish = last > finish ? last : finish;
        calls = n;
        dlclose(m);
        system(("rm -rf '" + std::string(tmpl) + "'").c_str());
        state.ResumeTiming();
    }
    state.counters["max_ca_us"] = worst;
    state.counters["finish_us"] = finish;
    state.counters["unpack_calls"] = calls;
}
BENCHMARK(BM_LargestCaCallWhileUnpacking)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same unpacking at once, and zlib's uncompress of the same compressed data.
void BM_UnpackAtOnce(benchmark::State& state) {
    rgpeer::Bytes lib = library((size_t)state.range(0));
    char tmpl[] = "/tmp/rgbench.XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string in = std::string(tmpl) + "/in.htm", out = std::string(tmpl) + "/out.dll";
    writeFile(in, rgpeer::packModuleFile(lib));
    for (auto _ : state) benchmark::DoNotOptimize(cl_extractPackedFile(in.c_str(), out.c_str(), 0, nullptr, nullptr));
    state.SetBytesProcessed(state.iterations() * (int64_t)lib.size());
    system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}
BENCHMARK(BM_UnpackAtOnce)->Arg(199000)->Arg(599000)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressOnly(benchmark::State& state) {
    rgpeer::Bytes lib = library((size_t)state.range(0));
    uLongf n = compressBound((uLong)lib.size());
    rgpeer::Bytes z(n), back(lib.size());
    compress(z.data(), &n, lib.data(), (uLong)lib.size());
    for (auto _ : state) {
        uLongf m = (uLongf)back.size();
        benchmark::DoNotOptimize(uncompress(back.data(), &m, z.data(), n));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)lib.size());
}
BENCHMARK(BM_ZlibUncompressOnly)->Arg(199000)->Arg(599000)->Unit(benchmark::kMillisecond);

}  // namespace
