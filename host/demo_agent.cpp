// demo_agent.cpp - the demo's agent update, end to end with the real test agent library:
//   1. the security information lists agent 1290 (the demo's master server sent its entry);
//   2. the server's version check requires agent 1290; the client asks for it ("Ew 1290");
//   3. the server packs rgag1290 as the packed module file and sends it as 'G' and 'H' pieces;
//   4. the next check: the client unpacks it over several frames, checks it against the
//      security entry, copies it to rgag.dll and loads it;
//   5. the check after: the agent answers 1290, the client derives the key and confirms "Dw";
//   6. the server relays a call to the agent, which records it in rgagcall.log.
#include "host/demo_agent.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

#include "host/demo_server.h"
#include "host/module_loader.h"
#include "host/sim_game.h"
#include "peer/module_files.h"

static std::string g_libraryDir = ".";

static std::string agentLibrary() {
#if defined(_WIN32)
    return g_libraryDir + "\\rgag1290.dll";
#else
    return g_libraryDir + "/rgag1290.so";
#endif
}

static std::string rgPath(const std::string& name) {
#if defined(_WIN32)
    return g_game.homePath + "rg\\" + name;
#else
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    return g_game.homePath + "rg/" + n;
#endif
}

static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

static bool exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

void demoAgentSetLibraryDir(const std::string& dir) { g_libraryDir = dir; }

void demoAgentPrepare() {
    makeDir(rgPath("dll").c_str());
    makeDir(rgPath("htm").c_str());
    if (slurp(agentLibrary()).empty())
        hostSay("no %s: the agent part of the demo is left out", agentLibrary().c_str());
}

std::string demoAgentEntryLine() {
    std::string lib = slurp(agentLibrary());
    if (lib.empty()) return "";
    return rgpeer::masterEntryLine('A', 1290,
                                   rgpeer::moduleEntryOf(rgpeer::Bytes(lib.begin(), lib.end())));
}

static void sendPieces(const std::vector<rgpeer::Bytes>& payloads) {
    size_t sent = 0;
    for (const rgpeer::Bytes& p : payloads) {
        g_server.sendPlainQuiet(p, g_server.clientNumber);
        if (++sent % 16 == 0) g_game.frames(6);   // the queue holds 256 events
    }
    printf("srv | -> plain  'G' header and %zu 'H' pieces of 1024 bytes\n", payloads.size() - 1);
}

void demoAgentSession() {
    std::string lib = slurp(agentLibrary());
    if (lib.empty()) return;
    const int32_t numbers[4] = {0x2468ACE, 1357, 11, 5};
    hostSay("--- the server requires agent 1290, which the client does not have ---");
    g_server.key = "";   // a new first key parameter: the client's key is emptied
    g_server.fileRequests.clear();
    g_server.sendPlain(rgpeer::versionCheckPayload(1203, 994, 1290, numbers), g_server.clientNumber);
    g_game.frames(20);
    if (g_server.fileRequests.empty()) {
        hostSay("the client asked for no file");
        return;
    }
    hostSay("--- the server packs rgag1290 (rgpack's format) and sends it in pieces ---");
    std::string packed = rgpeer::packModuleFile(rgpeer::Bytes(lib.begin(), lib.end()));
    sendPieces(rgpeer::transferPayloads("wa001290.htm", packed));
    g_game.frames(20);
    hostSay("file rg/htm/wa001290.htm: %s", exists(rgPath("htm\\wa001290.htm")) ? "received" : "missing");

    hostSay("--- the next check: unpacked over several frames, checked, installed, loaded ---");
    g_server.sendPlain(rgpeer::versionCheckPayload(1203, 994, 1290, numbers), g_server.clientNumber);
    int frames = 0;
    while (!exists(rgPath("rgag.dll")) && frames < 1200) {
        g_game.frames(10);
        frames += 10;
    }
    g_game.frames(10);
    hostSay("after %d frames: rg/dll/wa001290.dll %s, rg/rgag.dll %s", frames,
            exists(rgPath("dll\\wa001290.dll")) ? "unpacked" : "missing",
            exists(rgPath("rgag.dll")) ? "installed" : "missing");

    hostSay("--- the check after: the agent answers 1290; the client derives the key and confirms ---");
    g_server.sendPlain(rgpeer::versionCheckPayload(1203, 994, 1290, numbers), g_server.clientNumber);
    g_server.key = rgpeer::deriveSessionKey(g_game.link.identity, numbers);
    g_game.frames(20);

    hostSay("--- the server hands the scans an entry and relays a call to the agent ---");
    g_server.sendSealed(rgpeer::textPayload('S', "cheatengine"));
    g_server.sendSealed(rgpeer::agentCallPayload(5, "hello agent"));
    g_game.frames(20);
    g_game.consoleLine("rg_Ver");
    g_game.frames(6);
    std::string calls = slurp(rgPath("rgagcall.log"));
    hostSay("file rg/rgagcall.log (the agent's record of its calls):");
    std::istringstream in(calls);
    std::string line;
    while (std::getline(in, line)) printf("    %s\n", line.c_str());
}
