// fuzz_master_update.cpp - arbitrary '1' bodies, unscrambled with the update key, merged into
// a master table of two records, rgcl.db rewritten when something is new.
//
// Checked: the table stays within its bounds with one record per kind; a rewritten rgcl.db
// parses back to the table's record count; nothing is written outside the module directory.
#include <vector>

#include "security_fuzz_dir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdir::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65535) return 0;
    fuzzdir::resetTable();
    // The body scrambled as a master sends it, so that most inputs read as master texts.
    std::vector<uint8_t> body(data, data + size);
    HostLink& link = fuzzdir::link();
    for (size_t i = 0; i < size; ++i) body[i] ^= link.updateKey[i % 16];
    cl_handleMasterUpdatePacket(&link, body.data(), (int32_t)body.size());
    fuzzdir::checkTable();

    std::string path = fuzzdir::g_dir + "rgcl.db";
    if (FILE* f = fopen(path.c_str(), "rb")) {
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        fclose(f);
        std::vector<MasterRecord> again(MASTER_MAX_RECORDS);
        int32_t count = -1;
        fuzzdir::check(!cl_parseMasterText(&text[0], (int32_t)text.size() + 1, &count,
                                           again.data()),
                       "the rewritten rgcl.db parses");
        fuzzdir::check(count == g_master.table.count, "rgcl.db holds the table");
    }
    fuzzdir::checkAndClean();
    return 0;
}
