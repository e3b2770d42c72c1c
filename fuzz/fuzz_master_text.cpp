// fuzz_master_text.cpp - arbitrary master texts: parsed into a four-record table, written as
// rgcl.db to a temporary directory, read back and parsed again. Host names are not resolved.
//
// Checked: a text with a NUL inside is refused and changes nothing; every count stays within
// its bounds and every text field is terminated; the written file parses, with the same
// records, kinds, entry numbers and values, and alternate host counts. Texts with blanks or
// empty texts move later tokens on a re-read (the format writes texts without quotes), so
// whole records are compared only when every text is a single non-empty token.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "master/master_file.h"

static std::string g_path;

static void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_master_text: %s\n", what);
        abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_master.resolveNames = false;
    char tmpl[] = "/dev/shm/rgfuzzmaster.XXXXXX";
    char tmpl2[] = "/tmp/rgfuzzmaster.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) dir = mkdtemp(tmpl2);
    check(dir != nullptr, "no temporary directory");
    g_path = std::string(dir) + "/rgcl.db";
    return 0;
}

static bool terminated(const char* field, size_t cap) { return strnlen(field, cap) < cap; }

static void checkBounds(int32_t count, const MasterRecord* table) {
    check(count >= 0 && count <= MASTER_MAX_RECORDS, "record count");
    for (int32_t i = 0; i < count; ++i) {
        const MasterRecord& r = table[i];
        check(terminated(r.name, sizeof r.name) && terminated(r.address, sizeof r.address),
              "record texts");
        check(r.altHostCount >= 0 && r.altHostCount <= MASTER_MAX_ALT_HOSTS, "alt host count");
        for (int32_t h = 0; h < r.altHostCount; ++h)
            check(terminated(r.altHosts[h].name, MASTER_NAME_SIZE) &&
                      terminated(r.altHosts[h].address, MASTER_NAME_SIZE),
                  "alt host texts");
        for (const MasterFileList& l : r.lists) {
            check(l.count >= 0 && l.count <= MASTER_MAX_ENTRIES, "entry count");
            for (int32_t e = 0; e < l.count; ++e)
                check(terminated(l.entries[e].text1, MASTER_DIGEST_SIZE) &&
                          terminated(l.entries[e].text2, MASTER_DIGEST_SIZE),
                      "entry texts");
        }
    }
}

// One token on a re-read: not empty and without the tokenizer's whitespace.
static bool singleToken(const char* t) { return t[0] && !strpbrk(t, " \t\r\n"); }

static bool textsSurviveRereading(const MasterRecord& r) {
    if (r.kind != 0 && !singleToken(r.name)) return false;
    for (int32_t h = 0; h < r.altHostCount; ++h)
        if (!singleToken(r.altHosts[h].name)) return false;
    for (const MasterFileList& l : r.lists)
        for (int32_t e = 0; e < l.count; ++e) {
            const MasterFileEntry& x = l.entries[e];
            if (x.text2[0] ? !singleToken(x.text1) || !singleToken(x.text2)
                           : x.text1[0] && !singleToken(x.text1))
                return false;
        }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    std::vector<MasterRecord> table(MASTER_MAX_RECORDS), again(MASTER_MAX_RECORDS);
    int32_t count = -7;
    const char* err = cl_parseMasterText(text.data(), (int32_t)size + 1, &count, table.data());
    if (memchr(data, 0, size)) {
        check(err != nullptr && count == -7, "a NUL inside must be refused");
        return 0;
    }
    check(err == nullptr, "a text without NUL must parse");
    checkBounds(count, table.data());

    check(cl_writeMasterFile(g_path.c_str(), count, table.data()), "write");
    FILE* f = fopen(g_path.c_str(), "rb");
    check(f != nullptr, "open the written file");
    std::string written;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) written.append(chunk, n);
    fclose(f);

    int32_t againCount = -1;
    check(cl_parseMasterText(&written[0], (int32_t)written.size() + 1, &againCount,
                             again.data()) == nullptr,
          "the written file must parse");
    check(againCount == count, "same record count");
    for (int32_t i = 0; i < count; ++i) {
        const MasterRecord& a = table[i];
        const MasterRecord& b = again[i];
        check(a.kind == b.kind && a.altHostCount == b.altHostCount, "same kinds and alt hosts");
        for (int32_t l = 0; l < MASTER_LIST_COUNT; ++l) {
            check(a.lists[l].count == b.lists[l].count, "same entry counts");
            for (int32_t e = 0; e < a.lists[l].count; ++e)
                check(a.lists[l].entries[e].number == b.lists[l].entries[e].number &&
                          a.lists[l].entries[e].value == b.lists[l].entries[e].value,
                      "same entry numbers and values");
        }
        if (textsSurviveRereading(a))
            check(memcmp(&a, &b, sizeof a) == 0, "the same record after a round trip");
    }
    return 0;
}
