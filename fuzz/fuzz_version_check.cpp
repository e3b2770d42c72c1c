// fuzz_version_check.cpp - 'C' authentication payloads of any content through the version
// check, with the unpacking steps run after each, in a module directory without libraries.
#include "agent/agent.h"
#include "agent_fuzz_dir.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    agentfuzz::moduleDir();
    static uint32_t now = 1;
    now += 40000;
    plat::setFakeTick(true, now);
    char text[1100];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    memcpy(text, data, n);
    text[n] = 0;
    cl_onVersionCheck(agentfuzz::link(), text);
    for (int i = 0; i < 4; ++i) cl_agentUnpackStep(agentfuzz::link(), now);
    g_core.sessionKey[0] = 0;
    return 0;
}
