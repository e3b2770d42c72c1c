// server_queries.h - the game server's remote looks at the console state: a message to
// show, key binding and cvar searches, the player's own and changed cvars. Each search
// answers with one text reply and a closing count.
#pragma once

#include "ravelgarde/hostlink.h"

void cl_showServerMessage(HostLink* link, const char* text);     // 'A'
void cl_answerBindingSearch(HostLink* link, const char* text);   // 'B' 'E', reply 'A'
void cl_answerCvarSearch(HostLink* link, const char* text);      // 'B' 'F', reply 'Q'
void cl_answerUserCvars(HostLink* link);                         // 'B' 'G', reply 'Q'
void cl_answerChangedCvars(HostLink* link);                      // 'B' 'H', reply 'Q'
