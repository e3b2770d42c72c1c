// The event queue and its delivery: overflow, order, retries, the newest-first path.
#include <string.h>

#include "fake_host.h"
#include "peer/peer.h"

using EventQueueTest = FakeHost;

static const std::vector<uint8_t> kMasterPacket = {'x', 'x', 'x', 'M', 0};

TEST_F(EventQueueTest, TheQueueHoldsExactly256) {
    startUp();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(event(RG_EV_DISCARD15, "e"), 0) << i;
    EXPECT_STREQ((const char*)event(RG_EV_DISCARD15, "e"), "RG ERROR: Event Overflow");
    pumpUntilIdle(4);   // the drain empties it again
    EXPECT_EQ(event(RG_EV_DISCARD15, "e"), 0);
}

TEST_F(EventQueueTest, DrainDeliversOldestFirstAndNegativeArgumentNewestFirst) {
    startUp();
    clearRecords();
    for (const char* line : {"x1", "x2", "x3"})
        ASSERT_EQ(event(RG_EV_CONSOLE, line), 0);
    advance(1);
    frame();
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "Unknown Command/Setting: x1");
    EXPECT_EQ(printed[2], "Unknown Command/Setting: x3");

    clearRecords();
    for (const char* line : {"y1", "y2", "y3"}) ASSERT_EQ(event(RG_EV_CONSOLE, line), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ca(&link, -1), nullptr);
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "Unknown Command/Setting: y3");
    EXPECT_EQ(printed[2], "Unknown Command/Setting: y1");
    EXPECT_EQ(ca(&link, -1), nullptr);   // empty queue: nothing
    EXPECT_EQ(printed.size(), 3u);
}

// While disabled a packet is not handled: it is put back while its retries last.
TEST_F(EventQueueTest, UnhandledPacketIsPutBackWhileRetriesLast) {
    struct Case { int retries; int drainsWhileDisabled; bool survives; };
    for (Case c : {Case{2, 2, true}, Case{2, 3, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(c.retries * 10 + c.drainsWhileDisabled);
        TearDown();
        SetUp();
        setCvar("cl_ravelgarde", "0");
        startUp();
        packet(kMasterPacket, c.retries);
        for (int i = 0; i < c.drainsWhileDisabled; ++i) ASSERT_EQ(ca(&link, -1), nullptr);
        EXPECT_FALSE(printedContains("MASTER PACKET HERE"));
        cb(&link, RG_EV_ENABLE, 0, nullptr, 0);
        ca(&link, -1);
        EXPECT_EQ(printedContains("MASTER PACKET HERE"), c.survives);
    }
}

// A sealed packet opens only when every byte still matches its check value: one that fails
// under the wrong key is put back, and its copy must open once the key is right.
TEST_F(EventQueueTest, RequeuedCopyKeepsItsBytes) {
    const int32_t numbers[4] = {11, 22, 33, 44};
    const std::string key = rgpeer::deriveSessionKey("PlayerIdentity01", numbers);
    const std::string text = std::string(600, 'q') + " intact";
    for (bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst ? "ca(-1)" : "drain");
        TearDown();
        SetUp();
        startUp();
        packet(rgpeer::sealedPacket(key, rgpeer::textPayload('A', text)), 1);
        if (newestFirst) ca(&link, -1);
        else pumpUntilIdle(1);             // no key yet: put back once
        EXPECT_FALSE(printedContains("intact"));
        event(RG_EV_SESSION_KEY, "PlayerIdentity01 11 22 33 44");
        if (newestFirst) ca(&link, -1);
        else pumpUntilIdle(2);
        EXPECT_EQ(lastPrinted(), text);
    }
}

TEST_F(EventQueueTest, ConsoleLineIsServedAtTheNextFrame) {
    startUp();
    advance(1);
    frame();                                  // a drain round: the timer restarts
    clearRecords();
    ASSERT_EQ(event(RG_EV_CONSOLE, "nope"), 0);
    advance(1);                               // far below rg_Sleep
    frame();
    EXPECT_EQ(lastPrinted(), "Unknown Command/Setting: nope");
}

TEST_F(EventQueueTest, DiscardedAndUnknownCodesLeaveTheQueue) {
    startUp();
    for (int code : {15, 16, 0, -3, 7}) ASSERT_EQ(event(code, "d", 5), 0);
    // 15 and 16 are consumed; the others are not handled and retried 5 times each.
    pumpUntilIdle(20);
    for (int i = 0; i < 256 - 0; ++i) ASSERT_EQ(event(15, "e"), 0) << "queue not empty: " << i;
}
