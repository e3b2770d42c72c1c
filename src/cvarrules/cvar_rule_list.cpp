// cvar_rule_list.cpp - the server's cvar rules: parsing one rule line, the rule list, and
// the download that makes sure the client holds the server's complete list.
//
// A rule line is "number name kind first [second]"; a line whose name is missing is the
// end-of-list marker carrying the server's total. While a download runs (RuleSyncState 0 or
// more) the client repeats its rule request every 8 s; each new rule, or 10 s without one,
// advances the state, which makes the next step request again at once.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "common/tokenizer.h"
#include "common/decimal.h"
#include "common/hidden_text.h"
#include "common/text.h"
#include "core/core.h"
#include "cvarrules/cvar_rules.h"
#include "platform/platform.h"
#include "protocol/packet_encoding.h"

CvarRuleState g_cvarRules;

enum {
    REQUEST_INTERVAL_MS = 8000,    // rule requests repeat at most this often
    PROGRESS_TIMEOUT_MS = 10000    // a download without new rules moves on after this
};

static bool isDuplicate(const CvarRule& fresh) {
    for (int32_t i = 0; i < g_cvarRules.rules.count; ++i) {
        const CvarRule* r = g_cvarRules.rules.Get<CvarRule>(i);
        if (r->kind != fresh.kind || !cl_equalsNoCase(r->name, fresh.name)) continue;
        if (fresh.kind > RULE_TEXT_KINDS) {
            if (cl_equalsNoCase(r->text, fresh.text)) return true;
        } else if (r->low == fresh.low && r->high == fresh.high) {
            return true;
        }
    }
    return false;
}

// Parses the tokens of one rule line; text is already cut into tokens.
static int32_t parseRule(const ArgList& args, bool* invalid) {
    int32_t total;   // the leading number must fit a signed 32-bit integer
    if (!cl_readDigitsFit(args.Token(0), &total)) return RULE_NOT_ADDED;
    if (args.TokenLength(1) == 0) return total;

    CvarRule rule;
    memset(&rule, 0, sizeof rule);
    if (args.TokenEquals(2, "include")) rule.kind = RULE_INCLUDE;
    else if (args.TokenEquals(2, "exclude")) rule.kind = RULE_EXCLUDE;
    else if (args.TokenEquals(2, "in")) rule.kind = RULE_IN;
    else if (args.TokenEquals(2, "out")) rule.kind = RULE_OUT;
    else {
        *invalid = true;
        return RULE_NOT_ADDED;
    }

    cl_copyText(rule.name, sizeof rule.name, args.Token(1));
    if (rule.kind > RULE_TEXT_KINDS) {
        cl_copyText(rule.text, sizeof rule.text, args.Token(3));
    } else {
        double a = cl_readDecimal(args.Token(3));
        double b = cl_readDecimal(args.Token(4));
        rule.low = a < b ? a : b;
        rule.high = a < b ? b : a;
    }
    if (isDuplicate(rule)) return RULE_NOT_ADDED;
    g_cvarRules.rules.Append(&rule);   // a list that cannot grow drops the rule
    return RULE_ADDED;
}

int32_t cl_addCvarRule(HostLink* link, char* text) {
    if (!text) return RULE_NOT_ADDED;
    ArgList args;
    args.Tokenize(text, true);
    bool invalid = false;
    int32_t result = parseRule(args, &invalid);
    args.Release();
    if (invalid) cl_printMessage(link, "Unable to Add Cvar Check - Invalid Specification: %s", text);
    return result;
}

void cl_onRulePacket(HostLink* link, const char* text) {
    if (!text) return;
    // The tokenizer cuts the text in place, so it works on a copy of the packet's text.
    size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    if (!copy) return;
    memcpy(copy, text, n + 1);
    int32_t r = cl_addCvarRule(link, copy);
    free(copy);

    CvarRuleState& s = g_cvarRules;
    int32_t total = s.rules.count;
    uint32_t now = plat::tickMs();
    if (s.syncState < 0) {
        if (r >= 0 && r != total) s.syncState = 0;   // the server's list changed: new pass
        return;
    }
    bool stalled = s.lastProgressTime != 0 && now - s.lastProgressTime > PROGRESS_TIMEOUT_MS;
    if (r == RULE_ADDED || stalled) {
        if (s.syncState < INT32_MAX) ++s.syncState;
        s.lastProgressTime = now;
        s.lastRequestTime = 0;
    }
    if (r >= 0) {
        if (total < r) {
            s.syncState = 0;
        } else {
            s.syncState = -1;
            cl_printCvarRuleListing(link);
        }
    }
}

void cl_requestCvarRules(HostLink* link, uint32_t now) {
    CvarRuleState& s = g_cvarRules;
    if (now - s.lastRequestTime < REQUEST_INTERVAL_MS) return;
    s.lastRequestTime = now;
    char fmt[16];
    cl_copyText(fmt, sizeof fmt, hid_RuleRequestFmt());
    char request[32];
    size_t n = cl_formatText(request, sizeof request, fmt, 'B', 'C', s.syncState);
    cl_sendServerPacket(link, request, (int32_t)n + 1);
}

void cl_clearCvarRules() {
    g_cvarRules.rules.Clear();
    g_cvarRules.syncState = 0;
}
