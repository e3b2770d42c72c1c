// demo_security.h - the security-information part of `rghost demo`: a master server from
// peer/ on a loopback UDP port that the module's master database lists.
#pragma once

void securityDemoPrepare();   // before start-up: the master server and the demo's rgcl.db
void securityDemo();          // on a real server: RG_NEXTMASTER, the contact and the answers
