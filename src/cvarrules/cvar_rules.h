// cvar_rules.h - server-set rules on cvar values: storage, download, evaluation, reports,
// and the player-name rule.
//
// The server sends one rule per 'K' packet and an end-of-list marker with the total; the
// client asks again (every 8 s) until it holds that many rules, then checks one rule per
// periodic step and tells the player about violations.
#pragma once

#include <stdint.h>

#include "common/record_array.h"
#include "ravelgarde/hostlink.h"

enum CvarRuleKind : uint8_t {
    RULE_IN = 1,          // numeric value must lie inside low..high (or equal low)
    RULE_OUT = 2,         // numeric value must lie outside low..high (or differ from low)
    RULE_INCLUDE = 21,    // upper-cased value must occur in the rule text
    RULE_EXCLUDE = 22     // upper-cased value must not occur in the rule text
};
enum { RULE_TEXT_KINDS = 20 };   // kinds above this are text rules

enum {
    RULE_ADDED = -2,      // cl_addCvarRule: a new rule was appended
    RULE_NOT_ADDED = -1   // cl_addCvarRule: invalid, duplicate or out-of-range number
};

struct CvarRule {
    char name[64];            // cvar name as sent, at most 63 characters
    uint8_t kind;             // CvarRuleKind
    char text[64];            // text rules: rule text as sent, at most 63 characters
    double low;               // numeric rules: lower bound
    double high;              // numeric rules: upper bound, never below low
    uint32_t lastReportTime;  // tick of the last violation message; 0 never
};

struct CvarRuleState {
    RecordArray rules{sizeof(CvarRule), 4};  // CvarRuleList, in order of arrival
    int32_t syncState = 0;           // RuleSyncState: -1 complete, 0 or more download steps
    uint32_t lastProgressTime = 0;   // tick of the last download advance; 0 none yet
    uint32_t lastRequestTime = 0;    // tick of the last rule request; 0 sends at once
    int32_t cursor = 0;              // index of the next rule to evaluate
    bool reportRuleValues = false;   // ReportRuleValues: 'L' reply after each violation
    uint32_t lastNameCheckTime = 0;  // tick of the last player-name check
};

extern CvarRuleState g_cvarRules;

// cvar_rule_list.cpp
int32_t cl_addCvarRule(HostLink* link, char* text);             // -2 added, -1 not, >= 0 total
void cl_onRulePacket(HostLink* link, const char* text);          // server command 'K'
void cl_requestCvarRules(HostLink* link, uint32_t now);          // at most every 8000 ms
void cl_clearCvarRules();                                        // at a server change

// cvar_rule_check.cpp
void cl_stopValueReports();                                      // at a server change
void cl_evaluateCvarRules(HostLink* link, uint32_t now);         // one periodic step
void cl_printCvarRuleListing(HostLink* link);                    // rg_CvarList
void cl_sendCvarValue(HostLink* link, const char* name, char letter);  // 'L' or 'M' reply

// player_name.cpp
void cl_checkPlayerName(HostLink* link, uint32_t now);           // every 30 s
