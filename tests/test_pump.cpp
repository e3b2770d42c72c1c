// The frame pump: interval, phases, the first round, the server-change step.
#include "fake_host.h"
#include "peer/peer.h"

using Pump = FakeHost;

static const std::vector<uint8_t> kMasterPacket = {'x', 'x', 'x', 'M', 0};

// A 'P' packet with a number the module never draws: each delivery sends one 'J'.
static std::vector<uint8_t> wrongNumberPacket() {
    return rgpeer::plainPacket(0, rgpeer::textPayload('A', "x"));
}

TEST_F(Pump, RoundsComeEveryIntervalAndAlternate) {
    ASSERT_EQ(cb(&link, RG_EV_DISCARD16, 0, nullptr, 0), 0);   // start-up without a round
    frame();                      // first round: both halves
    clearRecords();
    packet(kMasterPacket);
    advance(10);
    frame();                      // not yet due
    EXPECT_TRUE(printed.empty());
    advance(50);
    frame();                      // due: phase 1, a drain
    EXPECT_EQ(lastPrinted(), "MASTER PACKET HERE");

    clearRecords();
    packet(kMasterPacket);
    advance(60);
    frame();                      // phase 0: periodic work only
    EXPECT_TRUE(printed.empty());
    advance(60);
    frame();                      // phase 1: drain
    EXPECT_EQ(lastPrinted(), "MASTER PACKET HERE");
}

TEST_F(Pump, FirstRoundRunsPeriodicWorkAndDrain) {
    ASSERT_EQ(cb(&link, RG_EV_DISCARD16, 0, nullptr, 0), 0);
    serverAddress = "10.0.0.7:27960";
    packet(kMasterPacket);
    clearRecords();
    frame();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NE(printed[0].find("10.0.0.7:27960"), std::string::npos);
    EXPECT_EQ(printed[1], "MASTER PACKET HERE");
}

TEST_F(Pump, ServerChangeIsCaseSensitiveButTheLocalMarkerIsNot) {
    serverAddress = "LOC";
    startUp();
    std::string localMessage;   // the server-change line among the start-up lines
    for (const std::string& line : printed)
        if (line.rfind("Ravelgarde Client", 0) != 0 && line.rfind("File Not Found", 0) != 0)
            localMessage = line;
    ASSERT_FALSE(localMessage.empty());
    EXPECT_EQ(localMessage.find("LOC"), std::string::npos) << "local game, no address shown";

    struct Step { const char* address; bool message; bool local; };
    const Step steps[] = {
        {"LOC", false, false},              // unchanged
        {"loc", true, true},                // case differs: a change, still local
        {"Host.Example:1", true, false},
        {"host.example:1", true, false},    // case differs: a change
        {"host.example:1", false, false},
    };
    for (const Step& s : steps) {
        clearRecords();
        serverAddress = s.address;
        pumpUntilIdle(2);                   // one periodic and one drain round
        EXPECT_EQ(!printed.empty(), s.message) << s.address;
        if (s.message) EXPECT_EQ(printed[0] == localMessage, s.local) << s.address;
        if (s.message && !s.local) EXPECT_NE(printed[0].find(s.address), std::string::npos);
    }
}

TEST_F(Pump, DisabledModuleRunsNoPeriodicWork) {
    setCvar("cl_ravelgarde", "0");
    serverAddress = "10.1.1.1:27960";
    startUp();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "Ravelgarde Client (v0.994 | A0) **DISABLED**");
    pumpUntilIdle(4);
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(Pump, SurvivesTickWrapAround) {
    setTick(0xFFFFFFF0u);
    startUp();
    clearRecords();
    packet(kMasterPacket);
    setTick(0x00000030u);   // 64 ms later across the wrap
    frame();
    EXPECT_EQ(lastPrinted(), "MASTER PACKET HERE");
}

TEST_F(Pump, FailedStartUpWaitsForTheNextInterval) {
    link.magic = 0;
    EXPECT_STREQ(frame(), "RG ERROR: Client Failed to Initialize");
    link.magic = RG_HOSTLINK_MAGIC;
    advance(10);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(printed.empty()) << "the failed round took its time before starting up";
    advance(50);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A0) Enabled"));
}

TEST_F(Pump, DrainStopsAfterTheEntryThatMadeTheFifthSend) {
    startUp();
    clearRecords();
    for (int i = 0; i < 6; ++i) packet(wrongNumberPacket());
    ASSERT_EQ(event(RG_EV_CONSOLE, "x7"), 0);
    packet(kMasterPacket);
    pumpUntilIdle(1);   // one drain: five sends, then it stops
    EXPECT_EQ(sent.size(), 5u);
    EXPECT_TRUE(printed.empty());
    pumpUntilIdle(2);   // periodic work, then the next drain takes the rest, oldest first
    EXPECT_EQ(sent.size(), 6u);
    EXPECT_EQ(printed, (std::vector<std::string>{"Unknown Command/Setting: x7",
                                                 "MASTER PACKET HERE"}));
}

TEST_F(Pump, DrainStopsWhenTheBudgetIsSpent) {
    startUp();
    clearRecords();
    for (int i = 0; i < 4; ++i) packet(wrongNumberPacket());
    msPerSend = 3;      // every delivery takes 3 ms
    advance(1000);
    frame(6);           // 0 and 3 ms spent: delivered; at 6 ms the budget is spent
    EXPECT_EQ(sent.size(), 2u);
    pumpUntilIdle(1);   // periodic work
    advance(1000);
    frame(6);
    EXPECT_EQ(sent.size(), 4u);
}

// A host whose print calls cb and then ca while the drain delivers: the nested ca returns at
// once, the new events wait behind the ones being delivered, and every one runs in order.
TEST_F(Pump, CallsBackFromInsideTheDrainWaitTheirTurn) {
    startUp();
    clearRecords();
    for (const char* line : {"a1", "a2", "a3"}) ASSERT_EQ(event(RG_EV_CONSOLE, line), 0);
    int fed = 0;
    onPrint = [&](const std::string& text) {
        if (text.find("Unknown Command/Setting: a") == std::string::npos || fed == 3) return;
        ++fed;
        ASSERT_EQ(event(RG_EV_CONSOLE, "b" + std::to_string(fed)), 0);
        EXPECT_EQ(ca(&link, 0), nullptr);
        EXPECT_EQ(ca(&link, -1), nullptr);
    };
    advance(1);
    frame();
    onPrint = nullptr;
    pumpUntilIdle(4);
    std::vector<std::string> expected;
    for (const char* t : {"a1", "a2", "a3", "b1", "b2", "b3"})
        expected.push_back(std::string("Unknown Command/Setting: ") + t);
    EXPECT_EQ(printed, expected);
}
