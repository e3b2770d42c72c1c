// demo_agent.h - the agent part of `rghost demo`: the server requires agent 1290, which the
// client does not have; it asks for it, receives the packed file in pieces, unpacks, checks,
// installs and loads it, and authenticates; then the server relays a call to the agent.
#pragma once

#include <string>

void demoAgentSetLibraryDir(const std::string& dir);   // where rgag1290.dll / .so lies
void demoAgentPrepare();                               // before start-up: dll\ and htm\
// The master-file line of the security entry for rgag1290 ("" without the library), which
// the demo's master server sends in its update.
std::string demoAgentEntryLine();
void demoAgentSession();                               // the scripted update and authentication
