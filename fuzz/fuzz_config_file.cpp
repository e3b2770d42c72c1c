// fuzz_config_file.cpp - arbitrary configuration file contents: the input is written to a
// file in a temporary module directory and loaded as a configuration file.
#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "command_fuzz_host.h"
#include "commands/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 17) return 0;
    HostLink* link = fuzzhost::reset();
    std::vector<uint8_t> bytes(data, data + size);
    fuzzhost::avoidLookups(bytes.data(), bytes.size());
    FILE* f = fopen((fuzzhost::g_dir + "fuzz.cfg").c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(bytes.data(), 1, size, f);
    fclose(f);
    cl_loadConfig(link, "fuzz.cfg", size > 0 ? data[0] % 6 : 0);
    return 0;
}
