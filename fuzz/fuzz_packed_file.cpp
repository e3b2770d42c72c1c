// fuzz_packed_file.cpp - packed module files of any content unpacked by the module's reader,
// once without and once with expected values, in the smallest steps and at once.
#include <stdio.h>

#include "agent/agent.h"
#include "agent_fuzz_dir.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    agentfuzz::moduleDir();
    char packed[512], output[512];
    cl_copyText(packed, sizeof packed, cl_modulePath("htm\\fuzz.htm"));
    cl_copyText(output, sizeof output, cl_modulePath("dll\\fuzz.dll"));
    char native[512];
    cl_copyText(native, sizeof native, packed);
    for (char* c = native; *c; ++c)
        if (*c == '\\') *c = '/';
    FILE* f = fopen(native, "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    cl_extractPackedFile(packed, output, 0, nullptr, nullptr);
    const uint8_t whole[16] = {1}, tail[16] = {2};
    cl_extractPackedFile(packed, output, (int32_t)size, whole, tail);
    static PackedReader r;
    if (cl_packedBegin(&r, packed, output, -1, nullptr, nullptr))
        while (r.phase != PACKED_DONE && r.phase != PACKED_FAILED) cl_packedStep(&r, 1);
    cl_packedAbort(&r);
    return 0;
}
