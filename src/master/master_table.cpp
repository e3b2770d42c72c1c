// master_table.cpp - the module's one master table and the lookup of a file list by its two
// letters. Test builds also export a switch that keeps parsing off the name service.
#include "master/master_table.h"

MasterState g_master;

// Position of a list in a record: categories C, S, A; platforms W, L, M; -1 if unknown.
static int32_t listIndex(char category, char platform) {
    int32_t c = category == 'C' ? 0 : category == 'S' ? 1 : category == 'A' ? 2 : -1;
    int32_t p = platform == 'W' ? 0 : platform == 'L' ? 1 : platform == 'M' ? 2 : -1;
    return c < 0 || p < 0 ? -1 : c * 3 + p;
}

MasterFileList* cl_masterList(MasterRecord* record, char category, char platform) {
    int32_t i = listIndex(category, platform);
    return record && i >= 0 ? &record->lists[i] : nullptr;
}

const MasterFileList* cl_masterList(const MasterRecord* record, char category, char platform) {
    int32_t i = listIndex(category, platform);
    return record && i >= 0 ? &record->lists[i] : nullptr;
}

#ifdef RG_TEST_SEAM
#  if defined(_WIN32)
#    define RG_TEST_EXPORT extern "C" __declspec(dllexport)
#  else
#    define RG_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#  endif
// Tests keep host names as written instead of asking the name service.
RG_TEST_EXPORT void rg_testSetNameResolution(int32_t on) { g_master.resolveNames = on != 0; }
#endif
