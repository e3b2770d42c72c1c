// pending.cpp - placeholders until the cvar rules land; removed with them.
#include "cvarrules/cvar_rules.h"

void cl_onRulePacket(HostLink*, const char*) {}
void cl_clearCvarRules() {}
void cl_stopValueReports() {}
void cl_evaluateCvarRules(HostLink*, uint32_t) {}
void cl_printCvarRuleListing(HostLink*) {}
void cl_sendCvarValue(HostLink*, const char*, char) {}
void cl_checkPlayerName(HostLink*, uint32_t) {}
