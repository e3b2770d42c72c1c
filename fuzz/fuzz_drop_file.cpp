// fuzz_drop_file.cpp - arbitrary drop files: read once, merged into a master table of two
// records and the second master file, and deleted.
//
// Checked: the drop file is gone afterwards and a second call in the same lifetime does
// nothing; the table stays within its bounds; nothing is written outside the module directory.
#include "common/hidden_text.h"
#include "security_fuzz_dir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzdir::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 17) return 0;
    fuzzdir::resetTable();
    std::string path = fuzzdir::g_dir + hid_DropFile();
    FILE* f = fopen(path.c_str(), "wb");
    fuzzdir::check(f != nullptr, "write the drop file");
    fuzzdir::check(fwrite(data, 1, size, f) == size, "write the drop file");
    fclose(f);

    g_master.dropFileDone = false;
    cl_applyDropFile(&fuzzdir::link());
    fuzzdir::check(access(path.c_str(), F_OK) != 0, "the drop file is deleted");
    fuzzdir::checkTable();
    MasterTable before = g_master.table;
    f = fopen(path.c_str(), "wb");
    fclose(f);
    cl_applyDropFile(&fuzzdir::link());
    fuzzdir::check(access(path.c_str(), F_OK) == 0, "taken in once per lifetime");
    fuzzdir::check(memcmp(&before, &g_master.table, sizeof before) == 0, "nothing merged again");
    fuzzdir::checkAndClean();
    return 0;
}
