// settings.cpp - the three setting handlers (text, flag, integer), the order in which the
// dispatcher tries the settings, and two effects of setting lines: the remote log key from
// rg_LogPw and the resolved address of rg_LogAddr.
//
// A setting line is the setting's name in any letter case, then a space and the value or
// the end of the line. Values are read within the line; nothing is copied unbounded.
#include "commands/settings.h"

#include <stdarg.h>
#include <string.h>

#include "commands/commands.h"
#include "common/hidden_text.h"
#include "common/md5.h"
#include "common/text.h"
#include "common/tokenizer.h"
#include "core/core.h"
#include "platform/platform.h"
#include "ravelgarde/protocol.h"

enum { ECHO_MAX = 512 };

// The value of a setting line: the text after the name and one space. Null when the line
// does not name the setting (a tab or any other character after the name does not count).
static const char* settingValue(const char* name, const char* line) {
    if (!cl_startsWithNoCase(line, name)) return nullptr;
    const char* after = line + strlen(name);
    if (*after == 0) return after;
    return *after == ' ' ? after + 1 : nullptr;
}

static bool inSet(char c, const char* set) { return c && strchr(set, c); }

// Narrows [*p, *p + *n) by the characters of set at both ends.
static void trimSpan(const char** p, size_t* n, const char* set) {
    while (*n > 0 && inSet(**p, set)) { ++*p; --*n; }
    while (*n > 0 && inSet((*p)[*n - 1], set)) --*n;
}

static void echo(HostLink* link, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
static void echo(HostLink* link, const char* fmt, ...) {
    char text[ECHO_MAX];
    va_list ap;
    va_start(ap, fmt);
    cl_formatTextV(text, sizeof text, fmt, ap);
    va_end(ap);
    cl_printStraight(link, text);
}

int32_t cl_setTextSetting(HostLink* link, const char* name, const char* line, char* storage,
                          int32_t maxLength, bool masked) {
    const char* value = settingValue(name, line);
    if (!value) return 0;
    size_t n = strlen(value);
    trimSpan(&value, &n, " \t");
    if (n > 0) {
        if (n > 1 && value[0] == '"' && value[n - 1] == '"') {   // also "" for empty
            ++value;
            n -= 2;
        }
        cl_copyTextN(storage, (size_t)maxLength + 1, value, n);
    }
    storage[maxLength] = 0;   // the field may have come from the host
    if (masked) {
        char stars[ECHO_MAX];
        size_t len = strnlen(storage, sizeof stars - 1);
        memset(stars, '*', len);
        stars[len] = 0;
        echo(link, "%s = %s", name, stars);
    } else {
        echo(link, "%s = %s", name, storage);
    }
    return 1;
}

int32_t cl_setFlagSetting(HostLink* link, const char* name, const char* line, int32_t* storage) {
    const char* value = settingValue(name, line);
    if (!value) return 0;
    size_t n = strlen(value);
    trimSpan(&value, &n, " \t\"");
    if (n > 0) *storage = cl_readDigitsClamped(value) > 0 ? 1 : 0;
    echo(link, "%s = %d (0=No, 1=Yes)", name, *storage);
    return 1;
}

int32_t cl_setIntSetting(HostLink* link, const char* name, const char* line, int32_t* storage,
                         int32_t lo, int32_t hi) {
    const char* value = settingValue(name, line);
    if (!value) return 0;
    size_t n = strlen(value);
    trimSpan(&value, &n, " \t\"");
    if (n > 0) {
        int32_t v = cl_readSignedDecimal(value);   // saturates; stops at the first non-digit
        *storage = v < lo ? lo : v > hi ? hi : v;
    }
    echo(link, "%s = %d (%d to %d)", name, *storage, lo, hi);
    return 1;
}

// ---- storage and order ---------------------------------------------------------------------
static_assert(sizeof(HostLink::messagePrefix) == 32, "rg_MsgPrefix holds 31 characters");
static_assert(sizeof(Settings::regNameFn) == 256, "rg_RegNameFn holds 255 characters");
static_assert(sizeof(Settings::regNamePw) == 32 && sizeof(Settings::logUser) == 32 &&
                  sizeof(Settings::logPw) == 32 && sizeof(Settings::logAddr) == 128,
              "text settings hold their maximum length");

static char* textStorage(HostLink* link, int32_t id) {
    Settings& s = g_core.settings;
    switch (id) {
        case SET_MSG_PREFIX: return link->messagePrefix;
        case SET_REGNAME_FN: return s.regNameFn;
        case SET_REGNAME_PW: return s.regNamePw;
        case SET_LOG_USER: return s.logUser;
        case SET_LOG_PW: return s.logPw;
        case SET_LOG_ADDR: return s.logAddr;
        default: return nullptr;
    }
}

static int32_t* numberStorage(int32_t id) {
    Settings& s = g_core.settings;
    switch (id) {
        case SET_SECURITY: return &s.security;
        case SET_SLEEP: return &s.sleepMs;
        case SET_LOG_TO_FILE: return &s.logToFile;
        case SET_SS_LOG: return &s.ssLog;
        case SET_SS_SAVE: return &s.ssSave;
        case SET_LOG_PORT: return &s.logPort;
        default: return nullptr;
    }
}

static bool trySetting(HostLink* link, int32_t id, const char* line) {
    const SettingDef& d = kSettings[id];
    switch (d.kind) {
        case SETTING_TEXT:
            return cl_setTextSetting(link, d.name, line, textStorage(link, id), d.hi, d.masked) != 0;
        case SETTING_FLAG: return cl_setFlagSetting(link, d.name, line, numberStorage(id)) != 0;
        case SETTING_INT:
            return cl_setIntSetting(link, d.name, line, numberStorage(id), d.lo, d.hi) != 0;
    }
    return false;
}

// ---- effects ---------------------------------------------------------------------------------
void cl_resolveLogAddr() {
    Settings& s = g_core.settings;
    cl_copyText(s.logAddrResolved, sizeof s.logAddrResolved, s.logAddr);
    if (!s.logAddr[0] || plat::isDottedIPv4(s.logAddr)) return;
    uint8_t a[4];
    if (plat::resolveHost(s.logAddr, a) || plat::resolveHost(s.logAddr, a))
        cl_formatText(s.logAddrResolved, sizeof s.logAddrResolved, "%u.%u.%u.%u", a[0], a[1], a[2],
                      a[3]);
}

void cl_updateLogKey() {
    Settings& s = g_core.settings;
    if (s.logPw[0])
        cl_md5Digest(s.logPw, (int32_t)strlen(s.logPw), RG_LOG_KEY_SEED, s.logKey);
}

// What the top layer bound to the setting runs after its line.
static void runEffect(HostLink* link, int32_t id) {
    if (kSettingEffects[id]) kSettingEffects[id](link);
}

bool cl_dispatchSettingLine(HostLink* link, const char* line) {
    static const int32_t kBeforeHidden[] = {SET_MSG_PREFIX, SET_SECURITY, SET_SLEEP,
                                            SET_LOG_TO_FILE, SET_SS_LOG, SET_SS_SAVE,
                                            SET_REGNAME_FN, SET_REGNAME_PW};
    static const int32_t kAfterHidden[] = {SET_LOG_USER, SET_LOG_PW, SET_LOG_ADDR, SET_LOG_PORT};
    for (int32_t id : kBeforeHidden)
        if (trySetting(link, id, line)) { runEffect(link, id); return true; }
    char hiddenName[32];
    cl_copyText(hiddenName, sizeof hiddenName, hid_DiagSetting());
    if (cl_setIntSetting(link, hiddenName, line, &g_core.settings.diagSetting, 0, 65535))
        return true;
    for (int32_t id : kAfterHidden)
        if (trySetting(link, id, line)) { runEffect(link, id); return true; }
    return false;
}

void cl_maskSecrets(const char* line, char* out, size_t cap) {
    size_t n = cl_copyText(out, cap, line);
    for (const SettingDef& d : kSettings) {
        if (!d.masked || !cl_startsWithNoCase(out, d.name)) continue;
        for (size_t i = strlen(d.name); i < n; ++i) out[i] = '*';
        return;
    }
}
