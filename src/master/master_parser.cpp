// master_parser.cpp - reads a master text (rgcl.db, the default record, received security
// information) into a table of four master records.
//
// The text is upper-cased and split at every "<P>" marker, so line breaks do not matter.
// Each segment is tokenized as a command line; its first character names its kind:
//   S kind name port contacts           a record; a known kind only becomes current again
//   M name number                       an alternate host of the current record
//   F category platform number value text1 text2   an entry of one of its nine lists
// Whatever does not fit (a fifth record, a fourth alternate host, a ninth entry, a repeated
// entry number, unknown letters, lines before the first S) is skipped silently.
#include <stdio.h>
#include <string.h>

#include "common/tokenizer.h"
#include "common/text.h"
#include "master/master_file.h"
#include "platform/platform.h"

static const char kCorrupted[] = "ERROR: Corrupted Data Buffer";

// Hexadecimal digits from the left, either letter case, wrapping modulo 2^32; the first other
// character ends the number.
static uint32_t readHex(const char* text) {
    uint32_t v = 0;
    for (;; ++text) {
        char c = *text;
        uint32_t d;
        if (c >= '0' && c <= '9') d = (uint32_t)(c - '0');
        else if (c >= 'A' && c <= 'F') d = (uint32_t)(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') d = (uint32_t)(c - 'a' + 10);
        else return v;
        v = (v << 4) | d;
    }
}

// A signed decimal that also takes back the unsigned form in which alternate host numbers are
// written: 4294967291 reads as -5, so a written number reads back unchanged.
static int32_t readAltHostNumber(const char* text) {
    const char* p = text + strspn(text, " \t\r\n\v\f");
    if (*p == '+') ++p;
    if (*p >= '0' && *p <= '9') {
        uint64_t v = 0;
        for (; *p >= '0' && *p <= '9' && v <= 0xFFFFFFFFu; ++p) v = v * 10u + (uint64_t)(*p - '0');
        if (v <= 0xFFFFFFFFu) return (int32_t)(uint32_t)v;
    }
    return cl_readSignedDecimal(text);
}

// address = name, or the name's first IPv4 address when it is a host name that resolves
// (two attempts).
static void resolveAddress(const char* name, char* address, size_t cap) {
    cl_copyText(address, cap, name);
    if (!g_master.resolveNames || !name[0] || plat::isDottedIPv4(name)) return;
    uint8_t a[4];
    if (plat::resolveHost(name, a) || plat::resolveHost(name, a))
        cl_formatText(address, cap, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
}

// Parsing position: the table being rebuilt and the record that M and F lines belong to.
struct ParseState {
    int32_t* count;          // records in use
    MasterRecord* table;     // room for four records
    MasterRecord* current;   // the last S line's record, or null
};

static void parseRecordLine(ParseState& s, const ArgList& args) {
    int32_t kind = cl_readSignedDecimal(args.Token(1));
    for (int32_t i = 0; i < *s.count; ++i)
        if (s.table[i].kind == kind) {
            s.current = &s.table[i];
            return;
        }
    if (*s.count >= MASTER_MAX_RECORDS) {
        s.current = nullptr;
        return;
    }
    MasterRecord* r = &s.table[*s.count];
    memset(r, 0, sizeof *r);
    r->kind = kind;
    if (kind != 0) {
        cl_copyText(r->name, sizeof r->name, args.Token(2));
        resolveAddress(r->name, r->address, sizeof r->address);
        r->port = cl_readSignedDecimal(args.Token(3));
        r->contacts = cl_readSignedDecimal(args.Token(4));
    }
    ++*s.count;
    s.current = r;
}

static void parseAltHostLine(ParseState& s, const ArgList& args) {
    MasterRecord* r = s.current;
    if (!r || r->altHostCount < 0 || r->altHostCount >= MASTER_MAX_ALT_HOSTS) return;
    MasterAltHost* h = &r->altHosts[r->altHostCount];
    memset(h, 0, sizeof *h);
    cl_copyText(h->name, sizeof h->name, args.Token(1));
    resolveAddress(h->name, h->address, sizeof h->address);
    h->number = readAltHostNumber(args.Token(2));
    ++r->altHostCount;
}

static void parseFileEntryLine(ParseState& s, const ArgList& args) {
    if (!s.current) return;
    MasterFileList* list = cl_masterList(s.current, args.Token(1)[0], args.Token(2)[0]);
    if (!list || list->count < 0 || list->count >= MASTER_MAX_ENTRIES) return;
    int32_t number = cl_readSignedDecimal(args.Token(3));
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].number == number) return;
    MasterFileEntry* e = &list->entries[list->count];
    memset(e, 0, sizeof *e);
    e->number = number;
    e->value = readHex(args.Token(4));
    cl_copyText(e->text1, sizeof e->text1, args.Token(5));
    cl_copyText(e->text2, sizeof e->text2, args.Token(6));
    ++list->count;
}

static void parseSegment(ParseState& s, char* segment) {
    char kind = segment[0];
    if (kind != 'S' && kind != 'M' && kind != 'F') return;
    ArgList args;
    args.Tokenize(segment, true);
    if (kind == 'S') parseRecordLine(s, args);
    else if (kind == 'M') parseAltHostLine(s, args);
    else parseFileEntryLine(s, args);
    args.Release();
}

// Removes every CR and LF at the end of [begin, end).
static void trimLineBreaks(char* begin, char* end) {
    while (end > begin && (end[-1] == '\r' || end[-1] == '\n')) *--end = 0;
}

const char* cl_parseMasterText(char* text, int32_t length, int32_t* count, MasterRecord* table) {
    if (!text || !count || !table || length < 1) return kCorrupted;
    if (strnlen(text, (size_t)length) != (size_t)length - 1) return kCorrupted;

    cl_toUpper(text);
    *count = 0;
    for (int32_t i = 0; i < MASTER_MAX_RECORDS; ++i) table[i].altHostCount = 0;
    ParseState s{count, table, nullptr};

    char* marker = strstr(text, "<P>");
    while (marker) {
        char* segment = marker + 3;
        char* next = strstr(segment, "<P>");
        char* end = next ? next : segment + strlen(segment);
        *end = 0;
        trimLineBreaks(segment, end);
        segment += strspn(segment, " \t");
        parseSegment(s, segment);
        marker = next;
    }
    return nullptr;
}
