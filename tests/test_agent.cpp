// The agent as a game server drives it: the version check ('C') with the real test agent
// libraries loaded by the platform loader, installation from dll\ and from a packed file
// received in pieces, the security information's checks, authentication and the sealed
// confirmation, relayed calls ('N') with the scan lists, load-error reports and distress
// messages on the fake clock, and the staging of a replacement module.
#include <string.h>
#include <unistd.h>

#include "agent_fixture.h"

namespace {

using Agent = AgentHost;

const char kAgentFile[] = "rgag.dll";
const char kCandidate[] = "dll\\wa001290.dll";
const char kPacked[] = "htm\\wa001290.htm";

}  // namespace

TEST_F(Agent, StartUpLoadsTheInstalledAgentAndShowsItsVersion) {
    place(RG_AGENT_1290, kAgentFile);
    startUp();
    EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A1290) Enabled"));
    EXPECT_EQ(agentCalls(), (std::vector<std::string>{"77 version=1290", "1 version=1290"}));
    EXPECT_NE(link.agentModule, nullptr);
}

TEST_F(Agent, NoUsableAgentLeavesVersionZero) {
    const char* libraries[] = {nullptr, "", "not a library at all", "noentry"};
    for (const char* lib : libraries) {
        SCOPED_TRACE(lib ? lib : "missing");
        TearDown();
        SetUp();
        if (lib && std::string(lib) == "noentry") place(RG_AGENT_NOENTRY, kAgentFile);
        else if (lib) writeFile(modulePath(kAgentFile), lib);
        startUp();
        EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A0) Enabled"));
        EXPECT_TRUE(agentCalls().empty());
    }
}

// The whole chain: the server requires 1290, the client asks for it, the server sends the
// packed file, the next check unpacks, checks, installs and loads it, and the one after
// authenticates with the derived key.
TEST_F(Agent, RequiredAgentArrivesPackedIsInstalledAndAuthenticates) {
    makeDirs();
    writeSecurity(entryLine('A', 1290, RG_AGENT_1290));
    startOnServer();
    versionCheck(994, 1290);
    EXPECT_EQ(payloads(), (std::vector<std::string>{std::string("Ew 1290\0", 8)}));
    EXPECT_TRUE(link.sessionParams[0] == params[0] && link.sessionParams[3] == params[3]);

    std::string packed = rgpeer::packModuleFile(bytesOf(fileBytes(RG_AGENT_1290)), 1000);
    clearRecords();
    sendFile("wa001290.htm", packed);
    EXPECT_EQ(readFile(modulePath(kPacked)), packed);
    EXPECT_TRUE(payloads().empty()) << "no request while the pieces come in order";

    versionCheck(994, 1290);
    pumpLong();
    EXPECT_TRUE(readFile(modulePath(kCandidate)) == fileBytes(RG_AGENT_1290));
    EXPECT_TRUE(readFile(modulePath(kAgentFile)) == fileBytes(RG_AGENT_1290));
    EXPECT_NE(link.agentModule, nullptr);
    EXPECT_TRUE(payloads().empty()) << "installed; nothing asked";

    clearRecords();
    versionCheck(994, 1290);
    EXPECT_EQ(payloads(sessionKey()), (std::vector<std::string>{std::string("Dw\0", 3)}));
    EXPECT_TRUE(rgpeer::openFrame(sessionKey(), sent.back()).sealed);
    clearRecords();
    console("rg_Ver");
    EXPECT_TRUE(printedContains("| A1290)"));
}

TEST_F(Agent, CandidateInDllIsInstalledInTheSameCheck) {
    makeDirs();
    place(RG_AGENT_1291, kAgentFile);
    writeSecurity(entryLine('A', 1290, RG_AGENT_1290));
    place(RG_AGENT_1290, kCandidate);
    startOnServer();
    EXPECT_EQ(agentCalls().size(), 2u) << "1291 at start-up";
    versionCheck(994, 1290);
    EXPECT_TRUE(payloads().empty());
    EXPECT_EQ(readFile(modulePath(kAgentFile)), fileBytes(RG_AGENT_1290));
    versionCheck(994, 1290);
    EXPECT_TRUE(sentPayload(std::string("Dw\0", 3), sessionKey()));
}

// A candidate that is not the listed library is never loaded while rg_Security is on; with
// rg_Security 0 the player's own library in dll\ is trusted.
TEST_F(Agent, CandidateMustMatchTheSecurityEntry) {
    makeDirs();
    writeSecurity(entryLine('A', 1290, RG_AGENT_1290));
    writeFile(modulePath(kCandidate), fileBytes(RG_AGENT_1290) + "x");   // digests differ
    startOnServer();
    versionCheck(994, 1290);
    EXPECT_TRUE(agentCalls().empty()) << "the candidate was never loaded";
    EXPECT_TRUE(sentPayload(std::string("Ew 1290\0", 8)));
    EXPECT_FALSE(fileExists(modulePath(kAgentFile)));

    clearRecords();
    console("rg_Security 0");
    versionCheck(994, 1290);
    EXPECT_FALSE(agentCalls().empty());
    EXPECT_TRUE(fileExists(modulePath(kAgentFile)));
    EXPECT_TRUE(payloads().empty());
}

// A packed file from the server is unpacked only for a listed version and must match the
// entry, even with rg_Security 0.
TEST_F(Agent, PackedFileNeedsTheSecurityEntryWhateverTheSetting) {
    makeDirs();
    std::string packed = rgpeer::packModuleFile(bytesOf(fileBytes(RG_AGENT_1290)));
    writeFile(modulePath(kPacked), packed);
    writeSecurity(entryLine('A', 1290, RG_AGENT_1291));   // the entry names another library
    startOnServer();
    console("rg_Security 0");
    versionCheck(994, 1290);
    pumpLong();
    EXPECT_FALSE(fileExists(modulePath(kCandidate))) << "unpacked data differs from the entry";
    EXPECT_TRUE(agentCalls().empty());
    EXPECT_TRUE(sentPayload(std::string("Ew 1290\0", 8))) << "asked again";

    TearDown();
    SetUp();
    makeDirs();
    writeFile(modulePath(kPacked), packed);
    writeSecurity("");                                   // not listed at all
    startOnServer();
    console("rg_Security 0");
    versionCheck(994, 1290);
    pumpLong();
    EXPECT_FALSE(fileExists(modulePath(kCandidate)));
    EXPECT_FALSE(sentPayload(std::string("Ew 1290\0", 8))) << "-1: a load error, not a request";
    EXPECT_EQ(datagrams.size(), 1u) << "the master is asked for security information";
}

TEST_F(Agent, CandidateReportingAnotherVersionIsSkipped) {
    makeDirs();
    place(RG_AGENT_1291, kCandidate);
    startOnServer();
    console("rg_Security 0");
    versionCheck(994, 1290);
    EXPECT_EQ(agentCalls(), (std::vector<std::string>{"77 version=1291"}));
    EXPECT_FALSE(fileExists(modulePath(kAgentFile)));
    EXPECT_FALSE(printedContains("ERROR"));
}

TEST_F(Agent, VersionCheckNoticeAndKey) {
    place(RG_AGENT_1290, kAgentFile);
    startOnServer();
    versionCheck(994, 1290);
    EXPECT_EQ(countPrinted("RG Server v1.203 (119)"), 1) << "'w' is 119";
    EXPECT_TRUE(sentPayload(std::string("Dw\0", 3), sessionKey()));
    // The same message again: authenticates again, no notice, the key is not emptied first.
    clearRecords();
    versionCheck(994, 1290);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(sentPayload(std::string("Dw\0", 3), sessionKey()));
    // A new first parameter empties the key, but the notice waits 120 s.
    clearRecords();
    params[0] = 55;
    versionCheck(996, 1290);   // not authenticated: the key stays empty
    EXPECT_TRUE(printed.empty() || !printedContains("RG Server"));
    clearRecords();
    command(rgpeer::textPayload('B', "Ftest"));   // any reply now goes out plain
    for (const auto& f : sent) EXPECT_FALSE(rgpeer::openFrame("", f).sealed);
    advance(120001);
    params[0] = 56;
    clearRecords();
    versionCheck(994, 1290);
    EXPECT_EQ(countPrinted("RG Server v1.203 (119)"), 1);
}

TEST_F(Agent, AgentVersionZeroOnlyLooksAtTheClient) {
    writeSecurity(entryLine('C', 996, RG_CLIENT_995));
    startOnServer();
    versionCheck(994, 0);
    EXPECT_TRUE(sentPayload(std::string("Dw\0", 3), sessionKey())) << "0 equals agentVersion 0";
    clearRecords();
    versionCheck(996, 0);
    EXPECT_EQ(payloads(sessionKey()), (std::vector<std::string>{std::string("Fw 996\0", 7)}))
        << "sealed: the key stays while the first parameter does";
    EXPECT_FALSE(printedContains("Invalid Agent Version"));
}

TEST_F(Agent, CheckWaitsForATransferInProgress) {
    makeDirs();
    writeSecurity(entryLine('A', 1290, RG_AGENT_1290));
    startOnServer();
    command(rgpeer::transferHeader(3000, std::string(32, 'A'), "wa001290.htm"));
    command(rgpeer::transferPiece(0, (const uint8_t*)"abc", 3));
    clearRecords();
    advance(1000);
    versionCheck(994, 1290);
    EXPECT_TRUE(payloads().empty()) << "within 20 s of the last piece";
    advance(21000);
    versionCheck(994, 1290);
    EXPECT_TRUE(sentPayload(std::string("Ew 1290\0", 8))) << "the stale transfer is discarded";
}

// Load failures: the distress message from the second handled failure on, at most every
// 30 s; 'P' reports from the third; each report asks the master.
TEST_F(Agent, DistressAndLoadErrorCounters) {
    makeDirs();
    writeSecurity("");
    writeFile(modulePath(kPacked), "anything");
    startOnServer();
    const std::string distress = "RG Client in Distress - Cannot Authenticate with RG Server (A1290)";
    const std::string report = std::string("PError loading rgag\0", 20);
    versionCheck(994, 1290);
    EXPECT_EQ(countPrinted(distress), 0);
    EXPECT_FALSE(sentPayload(report));
    EXPECT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(std::string(datagrams[0].bytes.begin(), datagrams[0].bytes.begin() + 5), "RGMQ ");
    EXPECT_EQ(datagrams[0].port, 24305);

    clearRecords();
    versionCheck(994, 1290);          // within 30 s: not handled
    EXPECT_TRUE(datagrams.empty());
    advance(30001);
    versionCheck(994, 1290);
    EXPECT_EQ(countPrinted(distress), 1);
    EXPECT_FALSE(sentPayload(report)) << "second report";
    EXPECT_EQ(datagrams.size(), 1u);
    clearRecords();
    advance(30001);
    versionCheck(994, 1290);
    EXPECT_EQ(countPrinted(distress), 1);
    EXPECT_TRUE(sentPayload(report)) << "third report";
}

TEST_F(Agent, RelayedCallsAndScanLists) {
    place(RG_AGENT_1290, kAgentFile);
    startOnServer();
    pumpUntilIdle(20);   // the process list is read a few processes per periodic round
    command(rgpeer::textPayload('S', "cheatengine"));
    command(rgpeer::textPayload('S', "second entry"));
    command(rgpeer::agentCallPayload(5, "alpha beta"));
    std::vector<std::string> calls = agentCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2].rfind("81 processes=", 0), 0u);
    EXPECT_NE(calls[2], "81 processes=0");
    EXPECT_EQ(calls[3], "79 entries=2 cheatengine");
    EXPECT_EQ(calls[4], "5 alpha beta");

    command(rgpeer::agentCallPayload(6, ""));
    EXPECT_EQ(agentCalls().back(), "6 ") << "no token 1: the empty argument";
    EXPECT_EQ(agentCalls().size(), 6u) << "the lists go once per load";

    command(rgpeer::agentCallPayload(78, "ignored"));
    EXPECT_EQ(link.agentModule, nullptr);
    EXPECT_EQ(agentCalls().size(), 6u) << "78 is never passed on";
    command(rgpeer::agentCallPayload(7, "\"quoted\" rest"));
    calls = agentCalls();
    ASSERT_EQ(calls.size(), 9u) << "loaded again, lists again";
    EXPECT_EQ(calls[6].rfind("81 ", 0), 0u);
    EXPECT_EQ(calls[7], "79 entries=2 cheatengine");
    EXPECT_EQ(calls[8], "7 quoted\" rest");

    clearRecords();
    command(rgpeer::agentCallPayload(66, "x"));
    EXPECT_EQ(countPrinted("ERROR: agent refuses code 66"), 1);
    EXPECT_EQ(datagrams.size(), 1u) << "a load-error report";

    // A server change empties the scan entries.
    serverAddress = "203.0.113.8:27960";
    pumpUntilIdle(2);
    command(rgpeer::agentCallPayload(78, ""));
    command(rgpeer::agentCallPayload(8, "y"));
    EXPECT_EQ(agentCalls()[agentCalls().size() - 2], "79 entries=0 ");
}

TEST_F(Agent, OlderAgentGetsNoLists) {
    place(RG_AGENT_1280, kAgentFile);
    startOnServer();
    command(rgpeer::agentCallPayload(5, "a"));
    EXPECT_EQ(agentCalls().back(), "5 a");
    EXPECT_EQ(agentCalls().size(), 3u);
}

TEST_F(Agent, RelayedCallFailures) {
    startOnServer();
    command(rgpeer::agentCallPayload(5, "x"));
    EXPECT_EQ(countPrinted("ERROR loading rgag.dll (A)"), 1);
    EXPECT_EQ(datagrams.size(), 1u);

    place(RG_AGENT_NOENTRY, kAgentFile);
    clearRecords();
    command(rgpeer::agentCallPayload(5, "x"));
    EXPECT_EQ(countPrinted("ERROR loading rgag.dll (B)"), 1);
    clearRecords();
    command(rgpeer::agentCallPayload(5, "x"));
    EXPECT_TRUE(sentPayload(std::string("PCorrupt rgag\0", 14))) << "the third report";
}

// A replacement module: dll\wc000995.dll copied to rgclnew.dll answers 995 to event 17.
TEST_F(Agent, ClientUpdateIsStaged) {
    makeDirs();
    writeSecurity(entryLine('C', 995, RG_CLIENT_995));
    place(RG_CLIENT_995, "dll\\wc000995.dll");
    place(RG_AGENT_1290, kAgentFile);
    startOnServer();
    versionCheck(995, 1290);
    EXPECT_EQ(link.clientUpdateStaged, 1);
    EXPECT_EQ(readFile(modulePath("rgclnew.dll")), fileBytes(RG_CLIENT_995));
    EXPECT_EQ(link.agentModule, nullptr) << "the agent is freed for the update";
    EXPECT_TRUE(payloads().empty());
}

TEST_F(Agent, ClientUpdateFromPackedFileAndRefusals) {
    makeDirs();
    writeSecurity(entryLine('C', 995, RG_CLIENT_995));
    writeFile(modulePath("htm\\wc000995.htm"),
              rgpeer::packModuleFile(bytesOf(fileBytes(RG_CLIENT_995))));
    startOnServer();
    versionCheck(995, 0);
    pumpLong(120);
    EXPECT_EQ(link.clientUpdateStaged, 1);
    EXPECT_TRUE(fileExists(modulePath("rgclnew.dll")));

    // A module that answers another version (995 for 996) is not staged and its copies are
    // deleted; so is a library without cb.
    for (const char* library : {RG_CLIENT_995, RG_AGENT_1290}) {
        SCOPED_TRACE(library);
        TearDown();
        SetUp();
        link.clientUpdateStaged = 0;   // a fresh game
        makeDirs();
        writeSecurity(entryLine('C', 996, library));
        place(library, "dll\\wc000996.dll");
        startOnServer();
        versionCheck(996, 0);
        EXPECT_EQ(link.clientUpdateStaged, 0);
        EXPECT_FALSE(fileExists(modulePath("rgclnew.dll")));
        EXPECT_FALSE(fileExists(modulePath("dll\\wc000996.dll")));
        EXPECT_TRUE(sentPayload(std::string("Fw 996\0", 7)));
    }
}

TEST_F(Agent, InstalledAgentIsRemovedBeforeAnInstallation) {
    makeDirs();
    place(RG_AGENT_1290, kAgentFile);
    startOnServer();
    versionCheck(994, 1291);   // the security information lists no 1291
    EXPECT_FALSE(fileExists(modulePath(kAgentFile)));
    EXPECT_EQ(link.agentModule, nullptr);
    EXPECT_FALSE(sentPayload(std::string("Ew 1291\0", 8))) << "unusable, so not asked for";
    EXPECT_EQ(datagrams.size(), 1u) << "a load-error report asks the master";
    clearRecords();
    console("rg_Ver");
    EXPECT_TRUE(printedContains("| A0)"));
}
