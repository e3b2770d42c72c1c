// fuzz_rule_text.cpp - arbitrary rule lines for cl_addCvarRule. The input up to its first NUL
// is the line; the bytes after it are the value the host reports for every cvar, so that the
// listing and one evaluation step run over whatever rule was stored. The list is emptied
// every 64 rules so that duplicates are searched in a list of some size.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cvarrules/cvar_rules.h"

static std::string g_value;

static intptr_t RG_CDECL fuzzQuery(int32_t code, char* buf) {
    if (code != RG_Q_CVAR || g_value.size() % 7 == 3) return 1;   // sometimes: no such cvar
    size_t n = g_value.size() < 255 ? g_value.size() : 255;
    memcpy(buf, g_value.data(), n);
    buf[n] = 0;
    return 0;
}
static intptr_t RG_CDECL fuzzPrint(const char*, int32_t) { return 0; }
static intptr_t RG_CDECL fuzzSend(int32_t length, const void*) {
    if (length < 0 || length > 1200) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HostLink link;
    link.magic = RG_HOSTLINK_MAGIC;
    link.query = &fuzzQuery;
    link.print = &fuzzPrint;
    link.sendToServer = &fuzzSend;

    const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
    size_t lineLength = nul ? (size_t)(nul - data) : size;
    std::vector<char> line(data, data + lineLength);
    line.push_back(0);
    std::vector<char> original(line);
    g_value.assign(nul ? (const char*)nul + 1 : "", nul ? size - lineLength - 1 : 0);

    if (g_cvarRules.rules.count >= 64) cl_clearCvarRules();
    int32_t before = g_cvarRules.rules.count;
    int32_t r = cl_addCvarRule(&link, line.data());
    if (line != original) abort();                              // the text is restored
    int32_t after = g_cvarRules.rules.count;
    if (r == RULE_ADDED ? after != before + 1 : after != before) abort();
    if (r < RULE_ADDED) abort();

    if (r == RULE_ADDED) {
        const CvarRule* rule = g_cvarRules.rules.Get<CvarRule>(after - 1);
        if (strnlen(rule->name, sizeof rule->name) > 63 || strnlen(rule->text, sizeof rule->text) > 63)
            abort();
        if (isnan(rule->low) || isnan(rule->high) || rule->low > rule->high) abort();
        if (rule->kind != RULE_IN && rule->kind != RULE_OUT && rule->kind != RULE_INCLUDE &&
            rule->kind != RULE_EXCLUDE)
            abort();
        g_cvarRules.syncState = -1;
        g_cvarRules.cursor = after - 1;
        cl_evaluateCvarRules(&link, 1000000u + (uint32_t)size);
        cl_printCvarRuleListing(&link);
    }
    return 0;
}
