// fuzz_regname_file.cpp - arbitrary registered-name file contents, plain or keyed: the first
// input byte chooses the key (none or one of three), the rest is the file. The file is
// loaded, written back and loaded again; the second load must give the same records.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "command_fuzz_host.h"
#include "regnames/regnames.h"

static std::vector<RegNameRecord> records() {
    std::vector<RegNameRecord> out;
    for (int32_t i = 0; i < g_regNames.list.count; ++i)
        out.push_back(*g_regNames.list.Get<RegNameRecord>(i));
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 17) return 0;
    HostLink* link = fuzzhost::reset();
    static const char* const kKeys[] = {"", "k", "key of 31 characters, the most", "\x01\xff"};
    cl_copyText(g_core.settings.regNamePw, sizeof g_core.settings.regNamePw, kKeys[data[0] % 4]);
    FILE* f = fopen((fuzzhost::g_dir + "regname.dat").c_str(), "wb");
    if (!f) abort();
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    RegNameLoad first = cl_loadRegNames(link, "regname.dat", true);
    if (first != REGLOAD_OK && first != REGLOAD_ABSENT) {
        // Not loaded: no write may replace the file.
        if (g_regNames.holdsFile || cl_writeRegNames(link, "regname.dat")) abort();
        return 0;
    }
    std::vector<RegNameRecord> loaded = records();
    for (const RegNameRecord& r : loaded)
        if (!r.matchText[0] || !r.password[0] || strchr(r.matchText, '"')) abort();
    if (!cl_writeRegNames(link, "regname.dat")) abort();
    if (cl_loadRegNames(link, "regname.dat", true) != REGLOAD_OK) abort();
    std::vector<RegNameRecord> again = records();
    if (again.size() != loaded.size()) abort();
    for (size_t i = 0; i < again.size(); ++i)
        if (memcmp(&again[i], &loaded[i], sizeof(RegNameRecord)) != 0) abort();
    return 0;
}
