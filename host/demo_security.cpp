// demo_security.cpp - the master server part of the demo. Before start-up a master server
// from peer/ starts on a free loopback UDP port and rgcl.db is written to list it. Later,
// with the game on a real server, RG_NEXTMASTER makes the module contact the masters in turn;
// the request datagram reaches the master over real UDP, which learns the client's token
// from it and answers with a '1' update (a new file entry for rgcl.db) and two 'C' transfers:
// a packed text file, stored in the module directory, and a master text merged into rgcl2.db.
#include "host/demo_security.h"

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/demo_agent.h"
#include "host/sim_game.h"
#include "host/udp_link.h"
#include "peer/master_server.h"

static rgpeer::MasterServer g_master;
static size_t g_logShown = 0;

static std::string digestHex(const std::string& text) {
    uint8_t d[16];
    rgpeer::md5((const uint8_t*)text.data(), text.size(), d);
    char out[33];
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02X", d[i]);
    return out;
}

static void masterFrame() {
    g_master.poll();
    for (; g_logShown < g_master.log.size(); ++g_logShown)
        hostSay("%s", g_master.log[g_logShown].c_str());
}

static std::string moduleFile(const std::string& name) {
    return g_game.homePath + "rg/" + name;
}

void securityDemoPrepare() {
    if (!udpLinkPort() || !g_master.start(0)) {
        hostSay("no loopback UDP: the master server part of the demo is left out");
        return;
    }
    udpLinkAlsoEachFrame(masterFrame);
    std::string port = std::to_string(g_master.socket.port);
    hostSay("a master server listens on 127.0.0.1:%s (UDP)", port.c_str());
    for (int i = 0; i < 16; ++i) g_master.updateKey[i] = g_game.link.updateKey[i];

    // The master database the module reads at start-up: the loopback master (kind 3) and a
    // record of kind 1, which is never contacted.
    std::ofstream db(moduleFile("rgcl.db"), std::ios::binary | std::ios::trunc);
    db << "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n"
       << "<p> S 3 127.0.0.1 " << port << " 0\r\n"
       << "<p> S 1 127.0.0.9 27950 0\r\n";
    db.close();
    remove(moduleFile("rgcl2.db").c_str());
    remove(moduleFile("motd.txt").c_str());

    // The update lists the real test agent 1290, which the agent part of the demo installs.
    std::string agent = "the agent library, version 1290";
    std::string agentLine = demoAgentEntryLine();
    if (agentLine.empty())
        agentLine = "<p> F A W 1290 " + std::to_string(agent.size()) + " " + digestHex(agent) +
                    " " + digestHex(agent.substr(1)) + "\r\n";
    g_master.updateText = "<p> S 3 127.0.0.1 " + port + " 0\r\n" + agentLine;
    std::string motd = "Message of the day from the Ravelgarde master server.\n";
    for (int i = 1; i <= 40; ++i) motd += "  line " + std::to_string(i) + ": play fair.\n";
    g_master.files.push_back({"motd.txt", rgpeer::Bytes(motd.begin(), motd.end()), true});
    std::string client = "the client library, version 994";
    std::string text = "<p> S 3 127.0.0.1 " + port + " 0\r\n<p> F C W 994 " +
                       std::to_string(client.size()) + " " + digestHex(client) + " " +
                       digestHex(client.substr(1)) + "\r\n";
    g_master.files.push_back({"rgcl.db", rgpeer::Bytes(text.begin(), text.end()), false});
}

void securityDemo() {
    if (!g_master.socket.port) return;
    hostSay("--- security information: the masters are contacted in turn, over real UDP ---");
    for (int attempt = 0; attempt < 4 && g_master.requests == 0; ++attempt) {
        g_game.consoleLine("RG_NEXTMASTER");
        g_game.frames(40);
    }
    if (g_master.requests == 0) hostSay("the master server received no request");
    g_game.frames(80);
    hostSay("--- the master database after the '1' update, and what the transfers left ---");
    showModuleFile("rgcl.db");
    showModuleFile("rgcl2.db");
    showModuleFile("motd.txt");
    g_master.stop();
    udpLinkAlsoEachFrame(nullptr);
}
