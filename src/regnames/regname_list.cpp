// regname_list.cpp - the registered-name list: adding a record, the password digest, the
// list message for the server, and the console commands that add, delete and list names.
//
// A deleted record stays in its slot with an empty match text, so slot numbers do not move
// until the list is next loaded from the file. Passwords and digests are never printed.
#include <string.h>

#include "common/md5.h"
#include "common/text.h"
#include "core/core.h"
#include "protocol/packet_encoding.h"
#include "ravelgarde/protocol.h"
#include "regnames/regnames.h"

RegNameState g_regNames;

enum {
    MASK_MAX = 4096,        // the printer shows no more characters than this
    MESSAGE_LIMIT = 1024    // an entry is appended while the text stays below this
};

void cl_resetRegNames() {
    g_regNames.list.Free();
    g_regNames.holdsFile = false;
    g_regNames.fileName[0] = 0;
    cl_copyText(g_regNames.acceptedName, sizeof g_regNames.acceptedName, "regname.dat");
}

void cl_regNamePasswordDigest(const char* password, char out[33]) {
    Md5Context md5;
    md5.ResetTo(RG_REGNAME_MD5_A, RG_REGNAME_MD5_B, RG_REGNAME_MD5_C, RG_REGNAME_MD5_D);
    md5.Update(password, strlen(password));
    md5.Finish();
    cl_digestToHex(md5.digest, out);
}

// The span of text without leading and trailing spaces and tabs.
static const char* trimmed(const char* text, size_t* n) {
    if (!text) text = "";
    while (*text == ' ' || *text == '\t') ++text;
    size_t len = strlen(text);
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t')) --len;
    *n = len;
    return text;
}

// One asterisk per character, as many as the printer can show.
static const char* masked(size_t n) {
    static char stars[MASK_MAX + 1];
    if (n > MASK_MAX) n = MASK_MAX;
    memset(stars, '*', n);
    stars[n] = 0;
    return stars;
}

RegNameAdd cl_addRegName(HostLink* link, const char* match, const char* password,
                         const char* kind, bool write) {
    size_t mn, pn;
    match = trimmed(match, &mn);
    password = trimmed(password, &pn);
    int shownMatch = (int)(mn < (size_t)MASK_MAX ? mn : (size_t)MASK_MAX);
    if (mn == 0 || pn == 0) {
        cl_printMessage(link, "Invalid / Blank Match Text (%.*s) and/or Password (%s)", shownMatch,
                        match, masked(pn));
        return REGADD_INVALID;
    }
    RegNameRecord r;
    memset(&r, 0, sizeof r);
    cl_copyTextN(r.matchText, sizeof r.matchText, match, mn);
    cl_copyTextN(r.password, sizeof r.password, password, pn);
    // A cut can end in a blank, which the next load would trim away: the password the
    // server knows would change with it. The blanks go now.
    cl_trimInPlace(r.matchText, " \t");
    cl_trimInPlace(r.password, " \t");
    // A double quote ends a field of the file's lines and of the list message: such a record
    // would come back from the file as different names.
    if (strchr(r.matchText, '"') || strchr(r.password, '"')) {
        cl_printMessage(link, "Invalid Match Text (%.*s) and/or Password (%s) - double quotes "
                        "cannot be stored", shownMatch, match, masked(pn));
        return REGADD_INVALID;
    }
    cl_regNamePasswordDigest(r.password, r.passwordDigest);
    r.kind = cl_equalsNoCase(kind, "Full") ? REGNAME_FULL : REGNAME_PARTIAL;
    if (!g_regNames.list.Append(&r)) {
        cl_printMessage(link, "%s", "Error: could not add Registered Name Record");
        return REGADD_NO_MEMORY;
    }
    if (write) cl_writeRegNames(link, g_core.settings.regNameFn);
    else cl_printMessage(link, "Added Registered Name Record: %.*s", shownMatch, match);
    return REGADD_OK;
}

int32_t cl_regNameListMessage(char* out, size_t cap) {
    if (!out || cap < REGNAME_MESSAGE_CAP) return 0;
    size_t len = cl_copyText(out, cap, "R");
    bool any = false;
    for (int32_t i = 0; i < g_regNames.list.count; ++i) {
        const RegNameRecord* r = g_regNames.list.Get<RegNameRecord>(i);
        if (!r->matchText[0]) continue;
        size_t m = strnlen(r->matchText, sizeof r->matchText - 1);
        size_t d = strnlen(r->passwordDigest, sizeof r->passwordDigest - 1);
        if (m + d + len + 6 >= MESSAGE_LIMIT) continue;   // skipped; a shorter one may fit
        len += cl_formatText(out + len, cap - len, "\"%.*s\" \"%.*s\" %d ", (int)m, r->matchText,
                             (int)d, r->passwordDigest, r->kind);
        any = true;
    }
    return any ? (int32_t)len : 0;
}

void cl_answerRegNameList(HostLink* link) {
    static char text[REGNAME_MESSAGE_CAP];
    int32_t n = cl_regNameListMessage(text, sizeof text);
    if (n > 0) cl_sendServerPacket(link, text, n + 1);
}

// ---- commands ------------------------------------------------------------------------------
void cl_regNameFullCommand(HostLink* link, const char* match, const char* password) {
    cl_addRegName(link, match, password, "Full", true);
}

void cl_regNamePartialCommand(HostLink* link, const char* match, const char* password) {
    cl_addRegName(link, match, password, "Partial", true);
}

void cl_regNameDelCommand(HostLink* link, const char* rest) {
    int32_t n = cl_readSignedDecimal(rest);
    RegNameRecord* r = n >= 1 ? g_regNames.list.Get<RegNameRecord>(n - 1) : nullptr;
    if (!r) {
        cl_printMessage(link, "%s", "Invalid Slot # Specified");
        return;
    }
    cl_printMessage(link, "Deleting Registered Name \"%s\"", r->matchText);
    memset(r, 0, sizeof *r);
    cl_writeRegNames(link, g_core.settings.regNameFn);
}

void cl_regNameListCommand(HostLink* link) {
    int32_t n = g_regNames.list.count;
    for (int32_t i = 0; i < n; ++i) {
        const RegNameRecord* r = g_regNames.list.Get<RegNameRecord>(i);
        if (!r->matchText[0]) cl_printMessage(link, "%-3d: Deleted", i + 1);
        else cl_printMessage(link, "%-3d: \"%s\" %s", i + 1, r->matchText,
                             r->kind == REGNAME_FULL ? "Full" : "Partial");
    }
    cl_printMessage(link, "End of Registered Name List (%d Record%s)", n, n == 1 ? "" : "s");
}
