// The least of the integrity scans: the process list read from the system with this process
// found in it, the two periodic steps over it, the scan entries from 'S', and the built-in
// cvar pair check that runs inside the cvar rule step.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "agent/agent.h"
#include "core/builtin_cvars.h"
#include "core/scan_lists.h"
#include "cvarrules/cvar_rules.h"
#include "unit_state.h"

namespace {

struct Scans : FreshModuleState {
    void SetUp() override {
        FreshModuleState::SetUp();
        rebuildState(g_agent);
        g_scanEntries.Free();
        g_processes.Free();
        g_cvarPairs.Free();
        rebuildState(g_cvarPairCheck);
    }
    void TearDown() override {
        rebuildState(g_agent);
        g_scanEntries.Free();
        g_processes.Free();
        g_cvarPairs.Free();
        FreshModuleState::TearDown();
    }
};

const char* g_cvarValue = "0";
intptr_t RG_CDECL query(int32_t code, char* buf) {
    if (code != RG_Q_CVAR || strcmp(buf, "r_lockpvs") != 0) return 1;
    strcpy(buf, g_cvarValue);
    return 0;
}

}  // namespace

TEST_F(Scans, ProcessListHoldsThisProcessAndTheStepsMarkIt) {
    cl_readProcessList();
    ASSERT_GT(g_processes.count, 1);
    ASSERT_GE(g_agent.ownProcessIndex, 0);
    ProcessEntry* own = g_processes.Get<ProcessEntry>(g_agent.ownProcessIndex);
    EXPECT_EQ(own->pid, (uint32_t)getpid());
    EXPECT_STREQ(own->moduleFile, "rgtests");

    HostLink link{};
    cl_onScanEntry(&link, "RGTEST");
    cl_onScanEntry(&link, "");                 // no text: no entry
    EXPECT_EQ(g_scanEntries.count, 1);
    for (int32_t i = 0; i < g_processes.count; ++i) {
        cl_scanProcessStep(&link, 0);
        cl_scanMatchStep(&link, 0);
    }
    EXPECT_EQ(own->state, 3) << "its file name contains the scan entry";
    // A process that ends is marked gone by the process step.
    ProcessEntry gone = *own;
    gone.pid = 0x7FFFFFF0u;
    gone.state = 0;
    g_processes.Append(&gone);
    g_agent.processCursor = g_processes.count - 1;
    cl_scanProcessStep(&link, 0);
    EXPECT_EQ(g_processes.Get<ProcessEntry>(g_processes.count - 1)->state, 2);
}

TEST_F(Scans, ScanEntriesAreBounded) {
    HostLink link{};
    for (int i = 0; i < SCAN_ENTRY_LIMIT + 5; ++i) cl_onScanEntry(&link, std::string(300, 'x').c_str());
    EXPECT_EQ(g_scanEntries.count, SCAN_ENTRY_LIMIT);
    EXPECT_EQ(strlen(g_scanEntries.Get<ScanEntry>(0)->text), 127u);
}

TEST_F(Scans, BuiltinPairsAreReadOnePerRuleStep) {
    cl_loadBuiltinCvarPairs();
    ASSERT_EQ(g_cvarPairs.count, 4);
    HostLink link{};
    link.magic = RG_HOSTLINK_MAGIC;
    link.query = &query;
    g_cvarRules.syncState = -1;   // rules complete: the step evaluates (no rules here)
    g_cvarValue = "1";
    for (int i = 0; i < 4; ++i) cl_evaluateCvarRules(&link, 1000 + i);
    EXPECT_EQ(g_cvarPairCheck.steps, 4);
    // r_lockpvs (pair 2) differs; the others are missing, which also differs.
    EXPECT_EQ(g_cvarPairCheck.differing, 0xFu);
    g_cvarValue = "0";
    for (int i = 0; i < 4; ++i) cl_evaluateCvarRules(&link, 2000 + i);
    EXPECT_EQ(g_cvarPairCheck.differing, 0xBu) << "r_lockpvs holds its built-in value";
}
