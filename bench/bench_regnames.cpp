// bench_regnames.cpp - the registered-name file as the pump meets it: the reload of a server
// change reads the whole file in one ca call, and every command that changes the list writes
// it whole. Files of typical sizes, and the largest file the module reads (REGNAME_FILE_MAX)
// filled with the shortest records, which is the costliest single call.
//
// The statically linked module sources work on real files in a temporary module directory;
// printing goes nowhere, so the figures are the module's own work and the file system's.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/text.h"
#include "core/core.h"
#include "regnames/regnames.h"

namespace {

intptr_t RG_CDECL print(const char*, int32_t) { return 0; }
intptr_t RG_CDECL send(int32_t, const void*) { return 0; }

struct Dir {
    std::string path;
    Dir() {
        char tmpl[] = "/tmp/rgbenchreg.XXXXXX";
        if (mkdtemp(tmpl)) path = std::string(tmpl) + "/";
    }
    ~Dir() {
        if (!path.empty() && system(("rm -rf '" + path + "'").c_str()) != 0) {}
    }
};

HostLink* prepare(const std::string& contents) {
    static Dir dir;
    static HostLink link{};
    link.magic = RG_HOSTLINK_MAGIC;
    link.print = &print;
    link.sendToServer = &send;
    cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir.path.c_str());
    g_core.moduleDirSettled = true;
    g_core.settings = Settings();
    cl_resetRegNames();
    FILE* f = fopen((dir.path + "regname.dat").c_str(), "wb");
    if (!f) return nullptr;
    fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
    return &link;
}

const std::string kHeader("RG_REGNAMES\r\n\x1a", 14);

// n records of typical length ("PlayerName123" "password123" Full).
std::string typicalFile(int64_t n) {
    std::string s = kHeader;
    for (int64_t i = 0; i < n; ++i)
        s += "\"PlayerName" + std::to_string(i) + "\" \"password" + std::to_string(i) + "\" Full\r\n";
    return s;
}

// The largest file read, made of the shortest records.
std::string worstFile() {
    std::string s = kHeader;
    while (s.size() + 6 <= REGNAME_FILE_MAX) s += "a b F ";
    return s;
}

void BM_Reload(benchmark::State& state, const std::string& contents) {
    HostLink* link = prepare(contents);
    if (!link) return state.SkipWithError("cannot write the file");
    for (auto _ : state) cl_reloadRegNames(link);
    state.counters["records"] = g_regNames.list.count;
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)contents.size());
}

void BM_ReloadTypical(benchmark::State& state) { BM_Reload(state, typicalFile(state.range(0))); }
void BM_ReloadLargest(benchmark::State& state) { BM_Reload(state, worstFile()); }

// A command's write of the whole list, with a key.
void BM_WriteTypical(benchmark::State& state) {
    HostLink* link = prepare(typicalFile(state.range(0)));
    if (!link) return state.SkipWithError("cannot write the file");
    cl_reloadRegNames(link);
    cl_copyText(g_core.settings.regNamePw, sizeof g_core.settings.regNamePw, "bench key");
    for (auto _ : state) cl_writeRegNames(link, "regname.dat");
    state.counters["records"] = g_regNames.list.count;
}

}  // namespace

BENCHMARK(BM_ReloadTypical)->Name("RegNames/ReloadOneCall")->Arg(5)->Arg(50)->Arg(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadLargest)->Name("RegNames/ReloadOneCall/LargestFile")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteTypical)->Name("RegNames/WriteKeyed")->Arg(5)->Arg(50)->Arg(400)
    ->Unit(benchmark::kMicrosecond);
