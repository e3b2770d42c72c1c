// unit_state.h - for tests of the module's sources linked statically: the global state
// objects are destroyed and built anew around each test, so that every test starts as from a
// fresh load, whatever ran before it in the same process.
#pragma once

#include <gtest/gtest.h>

#include <new>

#include "core/core_state.h"
#include "cvarrules/cvar_rules.h"
#include "master/master_table.h"
#include "regnames/regnames.h"

template <class T> void rebuildState(T& object) {
    object.~T();
    new (&object) T();
}

inline void freshModuleState() {
    rebuildState(g_core);
    rebuildState(g_cvarRules);
    rebuildState(g_master);
    rebuildState(g_regNames);
}

struct FreshModuleState : ::testing::Test {
    void SetUp() override { freshModuleState(); }
    void TearDown() override { freshModuleState(); }
};
