// agent_fixture.h - a host for the agent tests: the fixture host with a real server address,
// the client's SessionNumber learnt from its 'J' answer, the server's commands sent plain,
// the test agent libraries and the replacement module placed as files, the security
// information written into rgcl.db, and the agent's own record of its calls read back.
#pragma once

#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "peer/module_files.h"
#include "peer/peer.h"

struct AgentHost : FakeHost {
    uint32_t sn = 0;                       // the client's SessionNumber
    int32_t params[4] = {1234567, 42, 7, 9};

    // The security information: lines "<p> F ..." under one master record of kind 2.
    void writeSecurity(const std::string& entryLines) {
        writeFile(modulePath("rgcl.db"), "<p> S 2 MASTER.INVALID 24305 0\r\n" + entryLines);
    }
    static std::string fileBytes(const char* path) {
        FILE* f = fopen(path, "rb");
        std::string s;
        if (!f) return s;
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
    static rgpeer::Bytes bytesOf(const std::string& s) { return rgpeer::Bytes(s.begin(), s.end()); }
    static std::string entryLine(char category, int32_t version, const char* libraryPath) {
        return rgpeer::masterEntryLine(category, version,
                                       rgpeer::moduleEntryOf(bytesOf(fileBytes(libraryPath))));
    }
    void place(const char* libraryPath, const std::string& moduleName) {
        writeFile(modulePath(moduleName), fileBytes(libraryPath));
    }
    void makeDirs() {
        mkdir((homePath + "rg/dll").c_str(), 0755);
        mkdir((homePath + "rg/htm").c_str(), 0755);
    }
    // Start-up on a real server, then the SessionNumber from the 'J' answer.
    void startOnServer() {
        serverAddress = "203.0.113.7:27960";
        startUp();
        packet(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));
        pumpUntilIdle(2);
        for (const auto& f : sent) {
            rgpeer::Reply r = rgpeer::parseReply(rgpeer::openFrame("", f).payload);
            if (r.kind == rgpeer::ReplyKind::Announce) sn = r.sessionNumber;
        }
        ASSERT_NE(sn, 0u);
        clearRecords();
    }
    void command(const rgpeer::Bytes& payload, int rounds = 2) {
        packet(rgpeer::plainPacket(sn, payload));
        pumpUntilIdle(rounds);
    }
    void versionCheck(int32_t client, int32_t agent, int rounds = 2) {
        command(rgpeer::versionCheckPayload(1203, client, agent, params), rounds);
    }
    std::string sessionKey() const { return rgpeer::deriveSessionKey(link.identity, params); }
    // Payloads of the frames sent, opened with the key (empty: plain frames only); the cvar
    // rule requests that run on every real server are left out.
    std::vector<std::string> payloads(const std::string& key = "") const {
        std::vector<std::string> out;
        for (const auto& f : sent) {
            rgpeer::Frame fr = rgpeer::openFrame(key, f);
            std::string p = fr.ok ? std::string(fr.payload.begin(), fr.payload.end()) : "?";
            if (p.compare(0, 2, "BC") != 0) out.push_back(p);
        }
        return out;
    }
    bool sentPayload(const std::string& payload, const std::string& key = "") const {
        for (const std::string& p : payloads(key))
            if (p == payload) return true;
        return false;
    }
    std::vector<std::string> agentCalls() const {
        std::vector<std::string> lines;
        std::string all = readFile(modulePath("rgagcall.log"));
        size_t at = 0, nl;
        while ((nl = all.find('\n', at)) != std::string::npos) {
            lines.push_back(all.substr(at, nl - at));
            at = nl + 1;
        }
        return lines;
    }
    // Sends a file as the server does: the 'G' header and its pieces.
    void sendFile(const std::string& name, const std::string& file) {
        for (const rgpeer::Bytes& p : rgpeer::transferPayloads(name, file)) {
            packet(rgpeer::plainPacket(sn, p));
            pumpUntilIdle(2);
        }
    }
    // Pump rounds until no unpacking remains (the job runs in periodic rounds).
    void pumpLong(int rounds = 60) { pumpUntilIdle(rounds); }
};
