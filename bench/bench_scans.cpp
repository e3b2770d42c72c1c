// bench_scans.cpp - the cost of reading the whole process list from the system, of one
// periodic step of that reading (what a frame pays after a server change), and of one step of
// each periodic scan.
#include <benchmark/benchmark.h>

#include "agent/agent.h"
#include "core/scan_lists.h"

namespace {

void BM_ReadProcessList(benchmark::State& state) {
    for (auto _ : state) cl_readProcessList();
    state.counters["processes"] = g_processes.count;
}
BENCHMARK(BM_ReadProcessList)->Unit(benchmark::kMicrosecond);

void BM_ProcessListStep(benchmark::State& state) {
    HostLink link{};
    cl_beginProcessList();
    for (auto _ : state) {
        if (!g_agent.processWalk) cl_beginProcessList();   // the next reading starts over
        cl_processListStep(&link, 0);
    }
}
BENCHMARK(BM_ProcessListStep)->Unit(benchmark::kMicrosecond);

void BM_ScanSteps(benchmark::State& state) {
    cl_readProcessList();
    HostLink link{};
    for (int i = 0; i < 20; ++i) cl_onScanEntry(&link, "somecheat");
    for (auto _ : state) {
        cl_scanProcessStep(&link, 0);
        cl_scanMatchStep(&link, 0);
    }
    g_scanEntries.Clear();
}
BENCHMARK(BM_ScanSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
