// cvar_rule_check.cpp - checks the rules against the game's cvar values: one rule per
// periodic step, a console message per violation at most every 10 s per rule, the full
// listing for rg_CvarList, and the cvar value replies ('L', 'M') to the server.
//
// Numeric tests allow a tolerance of 1e-6. Text tests look for the upper-cased value inside
// the rule text as stored, so an empty or missing value occurs in every text.
#include <string.h>

#include "common/decimal.h"
#include "common/hidden_text.h"
#include "common/tokenizer.h"
#include "common/text.h"
#include "core/builtin_cvars.h"
#include "core/core.h"
#include "cvarrules/cvar_rules.h"
#include "protocol/packet_encoding.h"

static const double kTolerance = 0.000001;
enum {
    REPORT_INTERVAL_MS = 10000,   // a violated rule is announced at most this often
    VALUE_BUFFER = 256,           // what query 103 may write
    NUMBER_TEXT = 512             // room for any double written with six decimals
};

// The host's value of a cvar, unquoted; empty when there is no such cvar.
static const char* readValue(HostLink* link, const char* name, char (&buf)[VALUE_BUFFER]) {
    cl_readHostCvar(link, name, buf, sizeof buf);
    return buf;
}

// The value as a rule tests it: upper case for text rules, a number for numeric ones.
struct TestedValue {
    char text[VALUE_BUFFER];   // text rules: the value in upper case
    double number;             // numeric rules: the value read as a decimal number
};

static void prepareValue(const CvarRule& rule, const char* value, TestedValue* v) {
    if (rule.kind > RULE_TEXT_KINDS) {
        cl_copyText(v->text, sizeof v->text, value);
        cl_toUpper(v->text);
        v->number = 0.0;
    } else {
        v->text[0] = 0;
        v->number = cl_readDecimal(value);
    }
}

static bool isViolated(const CvarRule& rule, const TestedValue& v) {
    double x = v.number;
    switch (rule.kind) {
        case RULE_IN: return x < rule.low - kTolerance || x > rule.high + kTolerance;
        case RULE_OUT: return rule.low - kTolerance < x && x < rule.high + kTolerance;
        case RULE_INCLUDE: return strstr(rule.text, v.text) == nullptr;
        case RULE_EXCLUDE: return strstr(rule.text, v.text) != nullptr;
        default: return false;
    }
}

// Copies a number written with six decimals, trailing zeros removed.
static void writeNumber(char (&out)[NUMBER_TEXT], double value) {
    cl_copyText(out, sizeof out, cl_formatTrimmed(value, 6));
}

static void printViolation(HostLink* link, const CvarRule& rule, const TestedValue& v) {
    char fmt[96];
    if (rule.kind > RULE_TEXT_KINDS) {
        cl_copyText(fmt, sizeof fmt,
                    rule.kind == RULE_INCLUDE ? hid_RuleIncludeMsg() : hid_RuleExcludeMsg());
        cl_printMessage(link, fmt, rule.name, v.text, rule.text);
        return;
    }
    bool equality = rule.low == rule.high;
    if (rule.kind == RULE_IN)
        cl_copyText(fmt, sizeof fmt, equality ? hid_RuleInEqualMsg() : hid_RuleInRangeMsg());
    else
        cl_copyText(fmt, sizeof fmt, equality ? hid_RuleOutEqualMsg() : hid_RuleOutRangeMsg());
    char x[NUMBER_TEXT], low[NUMBER_TEXT], high[NUMBER_TEXT];
    writeNumber(x, v.number);
    writeNumber(low, rule.low);
    writeNumber(high, rule.high);
    if (equality) cl_printMessage(link, fmt, rule.name, x, low);
    else cl_printMessage(link, fmt, rule.name, x, low, high);
}

void cl_stopValueReports() { g_cvarRules.reportRuleValues = false; }

void cl_evaluateCvarRules(HostLink* link, uint32_t now) {
    cl_checkBuiltinCvarPair(link);   // integrity check of the built-in pairs (core data)
    CvarRuleState& s = g_cvarRules;
    if (s.syncState >= 0) {
        cl_requestCvarRules(link, now);
        return;
    }
    if (s.cursor < 0 || s.cursor >= s.rules.count) s.cursor = 0;
    CvarRule* rule = s.rules.Get<CvarRule>(s.cursor);
    bool reported = false;
    if (rule && rule->name[0]) {
        char buf[VALUE_BUFFER];
        TestedValue v;
        prepareValue(*rule, readValue(link, rule->name, buf), &v);
        if (isViolated(*rule, v) &&
            (rule->lastReportTime == 0 || now - rule->lastReportTime > REPORT_INTERVAL_MS)) {
            printViolation(link, *rule, v);
            rule->lastReportTime = now;
            reported = true;
        }
    }
    ++s.cursor;
    if (reported && s.reportRuleValues) cl_sendCvarValue(link, rule->name, 'L');
}

// Appends the condition of one rule as the listing writes it.
static void appendCondition(char* line, size_t cap, const CvarRule& rule) {
    char part[2 * NUMBER_TEXT + 64];
    if (rule.kind > RULE_TEXT_KINDS) {
        cl_formatText(part, sizeof part, "must %sINCLUDE \"%s\" ",
                      rule.kind == RULE_INCLUDE ? "" : "NOT ", rule.text);
    } else if (rule.low == rule.high) {
        char low[NUMBER_TEXT];
        writeNumber(low, rule.low);
        cl_formatText(part, sizeof part, "must %s to %s ",
                      rule.kind == RULE_IN ? "be EQUAL" : "NOT be EQUAL", low);
    } else {
        char low[NUMBER_TEXT], high[NUMBER_TEXT];
        writeNumber(low, rule.low);
        writeNumber(high, rule.high);
        cl_formatText(part, sizeof part, "must be %s %s to %s ",
                      rule.kind == RULE_IN ? "INSIDE" : "OUTSIDE", low, high);
    }
    cl_appendText(line, cap, part);
}

void cl_printCvarRuleListing(HostLink* link) {
    CvarRuleState& s = g_cvarRules;
    int32_t violations = 0;
    for (int32_t i = 0; i < s.rules.count; ++i) {
        const CvarRule* rule = s.rules.Get<CvarRule>(i);
        if (!rule->name[0]) continue;
        char buf[VALUE_BUFFER];
        const char* value = readValue(link, rule->name, buf);
        char line[4 * NUMBER_TEXT];
        cl_formatText(line, sizeof line, "%s = \"%s\" : ", rule->name, value);
        appendCondition(line, sizeof line, *rule);
        TestedValue v;
        prepareValue(*rule, value, &v);
        bool violated = isViolated(*rule, v);
        if (violated) ++violations;
        cl_appendText(line, sizeof line, violated ? "(VIOLATION)" : "(OK)");
        cl_printMessage(link, "%s", line);
    }
    cl_printMessage(link, "%d Current Cvar Violation%s", violations, violations == 1 ? "" : "s");
}

void cl_sendCvarValue(HostLink* link, const char* name, char letter) {
    if (!name || cl_containsNoCase(name, "password")) return;   // never sent
    char shortName[VALUE_BUFFER];
    cl_copyText(shortName, sizeof shortName, name);
    char value[VALUE_BUFFER];
    readValue(link, shortName, value);

    char reply[2 * VALUE_BUFFER + 8];
    size_t n = cl_formatText(reply, sizeof reply, "%c%s = \"%s\"", letter, shortName, value);
    if (letter == 'L') g_cvarRules.reportRuleValues = true;
    cl_sendServerPacket(link, reply, (int32_t)n + 1);
}
