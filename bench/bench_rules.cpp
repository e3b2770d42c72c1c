// bench_rules.cpp - the cost of the cvar rule step the pump runs in every periodic round, and
// of the full listing that rg_CvarList and a completed download print.
//
// The rules live in the statically linked module sources; the host's cvar query writes a
// fixed value and printing goes nowhere, so the figures are the module's own work. Half the
// rules are numeric, half text; every value violates its rule, so messages are formatted.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "cvarrules/cvar_rules.h"

namespace {

intptr_t RG_CDECL query(int32_t code, char* buf) {
    if (code != RG_Q_CVAR) return 1;
    strcpy(buf, "\"25\"");
    return 0;
}
intptr_t RG_CDECL print(const char*, int32_t) { return 0; }
intptr_t RG_CDECL send(int32_t, const void*) { return 0; }

HostLink makeLink() {
    HostLink link{};
    link.magic = RG_HOSTLINK_MAGIC;
    link.query = &query;
    link.print = &print;
    link.sendToServer = &send;
    return link;
}

void loadRules(HostLink* link, int64_t n) {
    cl_clearCvarRules();
    for (int64_t i = 0; i < n; ++i) {
        std::string line = "1 cvar_" + std::to_string(i) +
                           (i % 2 ? " include \"0 1 2 3\"" : " in 1 20");
        std::vector<char> text(line.begin(), line.end());
        text.push_back(0);
        cl_addCvarRule(link, text.data());
    }
    g_cvarRules.syncState = -1;   // download complete: steps evaluate
}

// One periodic step: one rule read from the host, tested, and (once per 10 s per rule)
// announced. The clock moves 60 ms per step, so with 50 rules each rule is visited every
// 3 s and about every fourth visit prints its message.
void BM_RuleStep(benchmark::State& state) {
    HostLink link = makeLink();
    loadRules(&link, state.range(0));
    uint32_t now = 1000000;
    for (auto _ : state) {
        cl_evaluateCvarRules(&link, now);
        now += 60;
    }
    state.SetItemsProcessed(state.iterations());
    cl_clearCvarRules();
}
BENCHMARK(BM_RuleStep)->Arg(50)->Arg(1000);

// A step while nothing is violated: the read and the test alone.
void BM_RuleStepNoViolation(benchmark::State& state) {
    HostLink link = makeLink();
    cl_clearCvarRules();
    for (int64_t i = 0; i < state.range(0); ++i) {
        std::string line = "1 cvar_" + std::to_string(i) + (i % 2 ? " include \"25 30\"" : " in 1 30");
        std::vector<char> text(line.begin(), line.end());
        text.push_back(0);
        cl_addCvarRule(&link, text.data());
    }
    g_cvarRules.syncState = -1;
    uint32_t now = 1000000;
    for (auto _ : state) {
        cl_evaluateCvarRules(&link, now);
        now += 60;
    }
    state.SetItemsProcessed(state.iterations());
    cl_clearCvarRules();
}
BENCHMARK(BM_RuleStepNoViolation)->Arg(50);

// The listing walks the whole list at once.
void BM_RuleListing(benchmark::State& state) {
    HostLink link = makeLink();
    loadRules(&link, state.range(0));
    for (auto _ : state) cl_printCvarRuleListing(&link);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    cl_clearCvarRules();
}
BENCHMARK(BM_RuleListing)->Arg(50);

// Parsing one rule line, duplicate search over a list of 50 included.
void BM_RuleLineParse(benchmark::State& state) {
    HostLink link = makeLink();
    loadRules(&link, 50);
    char line[] = "3 cvar_new out 0.5 7.25";
    for (auto _ : state) {
        benchmark::DoNotOptimize(cl_addCvarRule(&link, line));
        --g_cvarRules.rules.count;   // keep the list at 50
    }
    state.SetItemsProcessed(state.iterations());
    cl_clearCvarRules();
}
BENCHMARK(BM_RuleLineParse);

}  // namespace
