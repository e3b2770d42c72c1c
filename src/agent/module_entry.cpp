// module_entry.cpp - the security information's word on a module version: the first entry
// of that version in the list of the category (A agent, C client) and platform W, walking the
// master records in table order. The master table is the master subsystem's data and this
// subsystem's input by design: received security information is merged into it there.
#include <string.h>

#include "agent/agent.h"
#include "master/master_table.h"   // input by design: the merged security information

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// 32 hexadecimal digits of either case into 16 bytes; anything else gives all zero bytes,
// which no library's digest is.
static void readDigest(const char* text, uint8_t out[16]) {
    memset(out, 0, 16);
    if (strlen(text) != 32) return;
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        bytes[i] = (uint8_t)(hi << 4 | lo);
    }
    memcpy(out, bytes, 16);
}

bool cl_findModuleEntry(char category, int32_t version, ModuleEntry* out) {
    const MasterTable& t = g_master.table;
    int32_t count = t.count < 0 ? 0 : t.count > MASTER_MAX_RECORDS ? MASTER_MAX_RECORDS : t.count;
    for (int32_t r = 0; r < count; ++r) {
        const MasterFileList* list = cl_masterList(&t.records[r], category, 'W');
        if (!list) return false;
        int32_t n = list->count < 0 ? 0 : list->count > MASTER_MAX_ENTRIES ? MASTER_MAX_ENTRIES
                                                                           : list->count;
        for (int32_t i = 0; i < n; ++i) {
            const MasterFileEntry& e = list->entries[i];
            if (e.number != version) continue;
            if (out) {
                out->length = e.value;
                char text[MASTER_DIGEST_SIZE];
                memcpy(text, e.text1, sizeof text);
                text[sizeof text - 1] = 0;
                readDigest(text, out->whole);
                memcpy(text, e.text2, sizeof text);
                text[sizeof text - 1] = 0;
                readDigest(text, out->tail);
            }
            return true;
        }
    }
    return false;
}
