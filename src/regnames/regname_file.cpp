// regname_file.cpp - the registered-name file: loading, writing, and the reload of every
// server change that also merges an import file "regname1.dat".
//
// Plain file: "RG_REGNAMES" CR LF 0x1A, then one line per record:
//     "match" "password" Full|Partial CR LF
// Keyed file (rg_RegNamePw = K, k characters): the standard MD5 of K in 32 hex digits, then
// the same lines; every byte at offset p is stored XORed with K[p mod k]. The reader takes
// the records as a token sequence (three tokens each), in batches of at most 100 tokens.
//
// Writing never loses the file's names: the list replaces the file only while it is known
// to hold the file's names (holdsFile for that name). Otherwise the file is loaded first, under
// the key in effect, and the names added since are kept behind its own; when that load fails
// too the write is refused and the file stays as it is. A written file goes to a temporary
// file first, readable by its owner only, which then replaces the target.
#include <stdlib.h>
#include <string.h>

#include "common/md5.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "platform/platform.h"
#include "protocol/packet_encoding.h"
#include "regnames/regnames.h"

static const char kHeader[] = "RG_REGNAMES\r\n\x1a";
enum { HEADER_BYTES = 14, KEY_CHECK_BYTES = 32 };
static_assert(sizeof kHeader - 1 == HEADER_BYTES, "the plain header is 14 bytes");

static const char kImportName[] = "regname1.dat";
static const char kTempName[] = "rgclreg.tmp";     // next to the file it replaces
static const char kTempOther[] = "rgclreg2.tmp";   // when the file itself is kTempName

// ---- names and paths -----------------------------------------------------------------------
// The full path of a name in the module directory, false when it would not fit the path
// buffer (a cut path would name another file).
static bool pathOf(const char* name, char* out, size_t cap) {
    if (!g_core.moduleDirSettled) return false;   // no files before the directory is known
    size_t dir = strlen(cl_modulePath(""));
    if (!name || dir + strlen(name) >= sizeof g_core.pathBuffer || dir + strlen(name) >= cap)
        return false;
    cl_copyText(out, cap, cl_modulePath(name));
    return true;
}

// True when the name stays inside the module directory.
static bool knownName(const char* name) { return cl_isSafeFileName(name); }

static const char* lastPart(const char* name) {
    const char* last = name;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/') last = c + 1;
    return last;
}

// True when name may hold the registered names: inside the module directory, and none of the
// module's other files (its configuration files, data files, libraries, the import file and
// the temporary files), which a write would replace and rgcl.cfg would even run.
static bool acceptableName(const char* name) {
    if (!cl_isSafeFileName(name)) return false;
    const char* last = lastPart(name);
    static const char* const kOthers[] = {"rgcl.cfg", "rgcllog.cfg", "rgclcfg.tmp", kTempName,
                                          kTempOther};
    for (const char* other : kOthers)
        if (cl_equalsNoCase(last, other)) return false;
    if (cl_equalsNoCase(last, lastPart(g_regNames.acceptedName))) return true;
    // The module's data files; the check counts the rg_RegNameFn file among them, so it runs
    // with the setting holding the name in use until now.
    Settings& s = g_core.settings;
    char fresh[sizeof s.regNameFn];
    cl_copyText(fresh, sizeof fresh, s.regNameFn);
    cl_copyText(s.regNameFn, sizeof s.regNameFn, g_regNames.acceptedName);
    bool data = cl_isModuleDataFile(fresh);
    cl_copyText(s.regNameFn, sizeof s.regNameFn, fresh);
    return !data;
}

// True when name names the import file itself (Windows ignores case, "." parts and
// trailing dots and spaces).
static bool namesImportFile(const char* name) {
    while ((name[0] == '.' && (name[1] == '\\' || name[1] == '/'))) name += 2;
    size_t n = strlen(name);
    while (n > 0 && (name[n - 1] == '.' || name[n - 1] == ' ')) --n;
    char plain[256];
    cl_copyTextN(plain, sizeof plain, name, n);
    return cl_equalsNoCase(plain, kImportName);
}

static const char* keyText() { return g_core.settings.regNamePw; }
static size_t keyLength() { return strnlen(g_core.settings.regNamePw, sizeof g_core.settings.regNamePw - 1); }

static void scramble(uint8_t* bytes, size_t n, size_t from) {
    const char* key = keyText();
    size_t k = keyLength();
    if (k == 0) return;
    for (size_t i = 0; i < n; ++i) bytes[i] ^= (uint8_t)key[(from + i) % k];
}

static void keyCheckText(char out[33]) {
    uint8_t digest[16];
    cl_md5Digest(keyText(), (int32_t)keyLength(), 0, digest);
    cl_digestToHex(digest, out);
}

static const char* reasonText(RegNameLoad r) {
    switch (r) {
        case REGLOAD_BAD_KEY: return "Invalid RegNamePw";
        case REGLOAD_NO_HEADER: return "Header Missing";
        case REGLOAD_TOO_LARGE: return "File Too Large";
        case REGLOAD_UNREADABLE: return "File Unreadable";
        default: return "";
    }
}

// ---- loading -------------------------------------------------------------------------------
// Reads the whole file into a buffer with a terminating NUL; *size 0 for an empty file.
static RegNameLoad readWhole(const char* path, char** out, size_t* size) {
    *out = nullptr;
    *size = 0;
    plat::File* f = plat::fileOpen(path, plat::OPEN_READ);
    if (!f) return plat::fileExists(path) ? REGLOAD_UNREADABLE : REGLOAD_ABSENT;
    int64_t n = plat::fileSize(f);
    RegNameLoad r = REGLOAD_OK;
    if (n < 0) r = REGLOAD_UNREADABLE;
    else if (n == 0) r = REGLOAD_ABSENT;
    else if (n > REGNAME_FILE_MAX) r = REGLOAD_TOO_LARGE;
    char* buf = r == REGLOAD_OK ? static_cast<char*>(malloc((size_t)n + 1)) : nullptr;
    if (r == REGLOAD_OK && !buf) r = REGLOAD_UNREADABLE;
    size_t got = 0;
    while (r == REGLOAD_OK && got < (size_t)n) {
        int32_t k = plat::fileRead(f, buf + got, (int32_t)((size_t)n - got));
        if (k < 0) r = REGLOAD_UNREADABLE;
        if (k <= 0) break;
        got += (size_t)k;
    }
    plat::fileClose(f);
    if (r != REGLOAD_OK || got == 0) {
        free(buf);
        return r == REGLOAD_OK ? REGLOAD_ABSENT : r;
    }
    buf[got] = 0;
    *out = buf;
    *size = got;
    return REGLOAD_OK;
}

// Adds the records of text: three tokens each, at most 100 tokens per batch; the 100th token
// of a full batch begins the next one. Returns false when the list could not grow.
static bool addRecords(HostLink* link, char* text) {
    bool complete = true;
    for (char* p = text;;) {
        ArgList args;
        args.Tokenize(p, true);
        if (args.count == 0) break;
        bool full = args.count == ARG_MAX_TOKENS;
        int32_t use = full ? ARG_MAX_TOKENS - 1 : args.count;
        for (int32_t i = 0; i < use; i += 3) {
            const char* password = i + 1 < use ? args.Token(i + 1) : "";
            const char* kind = i + 2 < use ? args.Token(i + 2) : "";
            if (cl_addRegName(link, args.Token(i), password, kind, false) == REGADD_NO_MEMORY)
                complete = false;
        }
        if (!full) break;
        // Where the tokenizer went on after token 98: token 99 is read again from there.
        const int32_t last = ARG_MAX_TOKENS - 2;
        char* next = args.start[last] + args.length[last] + (args.follower[last] ? 1 : 0);
        args.Release();
        p = next;
    }
    return complete;
}

// Loads name; report prints the failure messages. With replace the list is emptied first
// and afterwards holds the file's names exactly when the load succeeded.
static RegNameLoad loadFile(HostLink* link, const char* name, bool replace, bool report) {
    if (replace) g_regNames.list.Clear();
    char path[sizeof g_core.pathBuffer];
    RegNameLoad r = REGLOAD_UNREADABLE;
    char* buf = nullptr;
    size_t size = 0;
    if (knownName(name) && pathOf(name, path, sizeof path)) r = readWhole(path, &buf, &size);
    else cl_copyText(path, sizeof path, name ? name : "");
    if (r == REGLOAD_OK) {
        size_t start = HEADER_BYTES;
        if (keyLength() > 0) {
            scramble((uint8_t*)buf, size, 0);
            char check[33];
            keyCheckText(check);
            start = KEY_CHECK_BYTES;
            if (size < KEY_CHECK_BYTES || memcmp(buf, check, KEY_CHECK_BYTES) != 0)
                r = REGLOAD_BAD_KEY;
        } else if (size < HEADER_BYTES || memcmp(buf, kHeader, HEADER_BYTES) != 0) {
            r = REGLOAD_NO_HEADER;
        }
        if (r == REGLOAD_OK) {
            // A NUL byte would end the text early and drop the names behind it at the next
            // write; it is read as a blank instead.
            for (size_t i = start; i < size; ++i)
                if (buf[i] == 0) buf[i] = ' ';
            if (!addRecords(link, buf + start)) r = REGLOAD_UNREADABLE;
        }
        free(buf);
    }
    if (report) {
        if (r == REGLOAD_BAD_KEY) cl_printMessage(link, "Cannot load %s - Invalid RegNamePw", path);
        else if (r == REGLOAD_NO_HEADER) cl_printMessage(link, "Cannot load %s - Header Missing", path);
        else if (r == REGLOAD_TOO_LARGE) cl_printMessage(link, "Cannot load %s - File Too Large", path);
    }
    if (replace) {
        g_regNames.holdsFile = r == REGLOAD_OK || r == REGLOAD_ABSENT;
        cl_copyText(g_regNames.fileName, sizeof g_regNames.fileName, name ? name : "");
    }
    return r;
}

RegNameLoad cl_loadRegNames(HostLink* link, const char* name, bool replace) {
    return loadFile(link, name, replace, true);
}

// ---- the guard -----------------------------------------------------------------------------

// Makes the list hold the file's names before the file is replaced: loads name under the
// key in effect and puts the names entered since behind its records. When the load fails
// the list is left exactly as it was and the reason is returned.
static RegNameLoad loadBeforeWriting(HostLink* link, const char* name) {
    RecordArray entered(sizeof(RegNameRecord), 4);
    entered.Swap(g_regNames.list);
    RegNameLoad r = loadFile(link, name, true, false);
    if (r != REGLOAD_OK && r != REGLOAD_ABSENT) {
        entered.Swap(g_regNames.list);   // the failed load's list is freed with entered
        return r;
    }
    for (int32_t i = 0; i < entered.count; ++i) {
        const RegNameRecord* e = entered.Get<RegNameRecord>(i);
        if (e->matchText[0] && !g_regNames.list.Append(e))
            cl_printMessage(link, "%s", "Error: could not add Registered Name Record");
    }
    return r;
}

// ---- writing -------------------------------------------------------------------------------
static size_t lineLength(const RegNameRecord* r) {
    return strlen(r->matchText) + strlen(r->password) + (r->kind == REGNAME_FULL ? 4 : 7) + 8;
}

// The whole file in a fresh buffer, scrambled when a key is set; the caller frees it.
static uint8_t* buildFile(size_t* size, int32_t* records) {
    size_t total = keyLength() > 0 ? KEY_CHECK_BYTES : HEADER_BYTES;
    for (int32_t i = 0; i < g_regNames.list.count; ++i) {
        const RegNameRecord* r = g_regNames.list.Get<RegNameRecord>(i);
        if (r->matchText[0]) total += lineLength(r);
    }
    uint8_t* bytes = static_cast<uint8_t*>(malloc(total + 1));
    if (!bytes) return nullptr;
    size_t at;
    if (keyLength() > 0) {
        char check[33];
        keyCheckText(check);
        memcpy(bytes, check, KEY_CHECK_BYTES);
        at = KEY_CHECK_BYTES;
    } else {
        memcpy(bytes, kHeader, HEADER_BYTES);
        at = HEADER_BYTES;
    }
    *records = 0;
    for (int32_t i = 0; i < g_regNames.list.count; ++i) {
        const RegNameRecord* r = g_regNames.list.Get<RegNameRecord>(i);
        if (!r->matchText[0]) continue;
        at += cl_formatText((char*)bytes + at, total + 1 - at, "\"%s\" \"%s\" %s\r\n", r->matchText,
                            r->password, r->kind == REGNAME_FULL ? "Full" : "Partial");
        ++*records;
    }
    scramble(bytes, at, 0);
    *size = at;
    return bytes;
}

// Writes bytes to a temporary file in the directory of name and moves it over name. False,
// with the target untouched and no temporary file left, when any step fails.
static bool replaceFile(const char* name, const uint8_t* bytes, size_t size) {
    const char* base = name;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    char tempName[sizeof g_regNames.fileName + sizeof kTempOther];
    cl_copyTextN(tempName, sizeof tempName, name, (size_t)(base - name));
    cl_appendText(tempName, sizeof tempName, cl_equalsNoCase(base, kTempName) ? kTempOther : kTempName);
    char temp[sizeof g_core.pathBuffer], target[sizeof g_core.pathBuffer];
    if (!pathOf(tempName, temp, sizeof temp) || !pathOf(name, target, sizeof target)) return false;
    return cl_replaceFile(temp, target, bytes, (int32_t)size, true);
}

bool cl_writeRegNames(HostLink* link, const char* name) {
    char path[sizeof g_core.pathBuffer];
    if (!knownName(name) || !pathOf(name, path, sizeof path)) {
        cl_printMessage(link, "Invalid File Name: %s", name ? name : "");
        return false;
    }
    if (!g_regNames.holdsFile || strcmp(g_regNames.fileName, name) != 0) {
        RegNameLoad r = loadBeforeWriting(link, name);
        if (r != REGLOAD_OK && r != REGLOAD_ABSENT) {
            cl_printMessage(link, "Registered Names not written: %s could not be loaded (%s) - "
                            "set rg_RegNamePw to the key it was written with (\"\" for none), "
                            "or remove the file", path, reasonText(r));
            return false;
        }
    }
    size_t size = 0;
    int32_t records = 0;
    uint8_t* bytes = buildFile(&size, &records);
    if (bytes && size > REGNAME_FILE_MAX) {   // the next load would refuse it
        free(bytes);
        cl_printMessage(link, "Registered Names not written: %d records need more than %d bytes "
                        "- delete some with rg_RegNameDel", records, (int)REGNAME_FILE_MAX);
        return false;
    }
    bool written = bytes && replaceFile(name, bytes, size);
    free(bytes);
    if (written) {
        g_regNames.holdsFile = true;
        cl_copyText(g_regNames.fileName, sizeof g_regNames.fileName, name);
        cl_printMessage(link, "%d Registered Name Record%s written to %s", records,
                        records == 1 ? "" : "s", path);
    } else {
        cl_printMessage(link, "Error: could not write Registered Names to %s", path);
    }
    cl_answerRegNameList(link);
    return written;
}

// ---- reload --------------------------------------------------------------------------------
void cl_reloadRegNames(HostLink* link) {
    const char* name = g_core.settings.regNameFn;
    cl_loadRegNames(link, name, true);
    if (namesImportFile(name)) return;   // merging a file into itself would delete it
    char path[sizeof g_core.pathBuffer];
    if (!pathOf(kImportName, path, sizeof path)) return;
    plat::File* f = plat::fileOpen(path, plat::OPEN_READ);
    if (!f) return;
    plat::fileClose(f);
    RegNameLoad r = cl_loadRegNames(link, kImportName, false);
    bool written = cl_writeRegNames(link, name);
    // Deleted only once its names are in memory and in the main file.
    if (written && (r == REGLOAD_OK || r == REGLOAD_ABSENT) && pathOf(kImportName, path, sizeof path))
        plat::fileDelete(path);
}

// ---- settings ------------------------------------------------------------------------------
void cl_onRegNameFnSetting(HostLink* link) {
    Settings& s = g_core.settings;
    if (!acceptableName(s.regNameFn)) {
        cl_printMessage(link, "Invalid File Name: %s", s.regNameFn);
        cl_copyText(s.regNameFn, sizeof s.regNameFn, g_regNames.acceptedName);
        char echo[300];
        cl_formatText(echo, sizeof echo, "rg_RegNameFn = %s", s.regNameFn);
        cl_printStraight(link, echo);
        return;
    }
    cl_copyText(g_regNames.acceptedName, sizeof g_regNames.acceptedName, s.regNameFn);
    cl_loadRegNames(link, s.regNameFn, true);
}

void cl_onRegNamePwSetting(HostLink* link) { cl_writeRegNames(link, g_core.settings.regNameFn); }
