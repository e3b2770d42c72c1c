// security_merge.cpp - merging received master records into the master table.
//
// Every merge runs twice: a trial over the whole table that only resets contact counters and
// finds contradictions (a stored entry of the same list and number with another length or
// digest), then, when the trial found something new, the same merge applied to the record of
// the incoming kind. One merge adds at most one entry per list and one alternate host, and
// alternate hosts come in only together with something else new; so a record that is sent
// again and again fills the table one step at a time.
#include <string.h>

#include "common/text.h"
#include "core/core.h"
#include "master/master.h"

int32_t cl_mergeFileEntry(const MasterFileEntry* e, MasterFileList* list, bool apply) {
    int32_t n = list->count < 0 ? 0 : list->count > MASTER_MAX_ENTRIES ? MASTER_MAX_ENTRIES : list->count;
    int32_t lowest = -1;
    for (int32_t i = 0; i < n; ++i) {
        const MasterFileEntry& s = list->entries[i];
        if (s.number == e->number) {
            bool same = s.value == e->value && cl_equalsNoCase(s.text1, e->text1) &&
                        cl_equalsNoCase(s.text2, e->text2);
            return same ? 0 : -1;
        }
        if (lowest < 0 || s.number < list->entries[lowest].number) lowest = i;
    }
    if (apply) {
        if (n < MASTER_MAX_ENTRIES) {
            list->entries[n] = *e;
            list->count = n + 1;
        } else {
            list->entries[lowest] = *e;
        }
    }
    return 1;
}

int32_t cl_mergeAltHost(const MasterAltHost* h, MasterRecord* r, bool apply) {
    if (r->altHostCount >= 2) return 0;   // a merge fills at most two of the three places
    int32_t n = r->altHostCount < 0 ? 0 : r->altHostCount;
    for (int32_t i = 0; i < n; ++i)
        if (strcmp(r->altHosts[i].address, h->address) == 0) return 0;
    if (apply) {
        r->altHosts[n] = *h;
        r->altHostCount = n + 1;
    }
    return 1;
}

// The nine lists in merge order: A L, A M, A W, C L, C M, C W, S L, S M, S W.
static const char kMergeOrder[MASTER_LIST_COUNT][2] = {
    {'A', 'L'}, {'A', 'M'}, {'A', 'W'}, {'C', 'L'}, {'C', 'M'},
    {'C', 'W'}, {'S', 'L'}, {'S', 'M'}, {'S', 'W'},
};

int32_t cl_mergeMasterRecord(const MasterRecord* in, bool apply) {
    MasterTable& t = g_master.table;
    bool changed = false, matched = false;
    int32_t count = t.count < 0 ? 0 : t.count > MASTER_MAX_RECORDS ? MASTER_MAX_RECORDS : t.count;
    for (int32_t ri = 0; ri < count; ++ri) {
        MasterRecord* r = &t.records[ri];
        if (r->kind == in->kind) matched = true;
        else if (apply) continue;
        if (r->contacts > 0) {
            r->contacts = 0;
            changed = true;
        }
        for (const auto& letters : kMergeOrder) {
            const MasterFileList* from = cl_masterList(in, letters[0], letters[1]);
            MasterFileList* into = cl_masterList(r, letters[0], letters[1]);
            int32_t n = from->count < 0 ? 0 : from->count > MASTER_MAX_ENTRIES ? MASTER_MAX_ENTRIES : from->count;
            for (int32_t i = 0; i < n; ++i) {
                int32_t res = cl_mergeFileEntry(&from->entries[i], into, apply);
                if (res < 0) return -1;
                if (res > 0) {
                    changed = true;
                    break;
                }
            }
        }
        int32_t hosts = in->altHostCount < 0 ? 0 : in->altHostCount > MASTER_MAX_ALT_HOSTS
                                                      ? MASTER_MAX_ALT_HOSTS : in->altHostCount;
        for (int32_t i = 0; i < hosts; ++i)
            if (cl_mergeAltHost(&in->altHosts[i], r, apply) == 1) break;
        if (changed && r->kind != in->kind && !matched) changed = false;
    }
    if (matched) return changed ? 1 : 0;
    if (count < MASTER_MAX_RECORDS) {
        changed = true;
        if (apply) {
            t.records[count] = *in;
            t.count = count + 1;
        }
    }
    return changed ? 1 : 0;
}

void cl_mergeReceivedTable(HostLink* link, const MasterRecord* parsed, int32_t parsedCount,
                           const char* conflictMsg, const char* newMsg, const char* outputPath) {
    // The texts may live in shared buffers that printing overwrites: keep copies.
    char conflict[128], fresh[128], path[512];
    cl_copyText(conflict, sizeof conflict, conflictMsg);
    cl_copyText(fresh, sizeof fresh, newMsg);
    cl_copyText(path, sizeof path, outputPath);
    bool any = false;
    for (int32_t i = 0; i < parsedCount && i < MASTER_MAX_RECORDS; ++i) {
        int32_t r = cl_mergeMasterRecord(&parsed[i], false);
        if (r < 0) {
            cl_printMessage(link, "%s", conflict);
            return;
        }
        if (r > 0) {
            cl_mergeMasterRecord(&parsed[i], true);
            any = true;
        }
    }
    if (!any) return;
    cl_printMessage(link, "%s", fresh);
    cl_writeMasterFile(path, g_master.table.count, g_master.table.records);
}

bool cl_mergeMasterText(HostLink* link, char* text, int32_t length, const char* conflictMsg,
                        const char* newMsg, const char* outputPath) {
    static MasterRecord parsed[MASTER_MAX_RECORDS];   // 24 KiB: kept off the game's stack
    memset(parsed, 0, sizeof parsed);
    int32_t count = 0;
    if (cl_parseMasterText(text, length + 1, &count, parsed)) return false;
    if (count > 0) cl_mergeReceivedTable(link, parsed, count, conflictMsg, newMsg, outputPath);
    return true;
}
