// cvar_rules.h - server-set rules on cvar values: storage, download, evaluation, reports,
// and the player-name rule.
#pragma once

#include <stdint.h>

#include "ravelgarde/hostlink.h"

void cl_onRulePacket(HostLink* link, const char* text);          // server command 'K'
void cl_clearCvarRules();                                        // at a server change
void cl_stopValueReports();                                      // at a server change
void cl_evaluateCvarRules(HostLink* link, uint32_t now);         // one periodic step
void cl_printCvarRuleListing(HostLink* link);                    // rg_CvarList
void cl_sendCvarValue(HostLink* link, const char* name, char letter);  // 'L' or 'M' reply
void cl_checkPlayerName(HostLink* link, uint32_t now);           // every 30 s
