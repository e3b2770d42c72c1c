// Entries cb and ca as the host sees them: fixed answers, bad input, the session key event.
#include <stddef.h>
#include <string.h>

#include "fake_host.h"

using Entries = FakeHost;

extern "C" {   // tests/hostlink_c.c, the headers compiled as C
intptr_t rg_cCallAgent(HostLink* link, int32_t code);
size_t rg_cHostLinkSize(void);
size_t rg_cRendererQueryOffset(void);
}

TEST_F(Entries, FixedAnswersNeedNoStartUp) {
    EXPECT_EQ(cb(&link, RG_EV_VERSION, 0, nullptr, 0), 994);
    for (int ev : {19, 20, 21}) EXPECT_EQ(cb(&link, ev, 0, nullptr, 0), 90000);
    EXPECT_EQ(cb(&link, 114, 0, nullptr, 0), 1);
    EXPECT_STREQ((const char*)cb(&link, 115, 0, nullptr, 0), "General RG Information");
    EXPECT_STREQ((const char*)cb(&link, 116, 0, nullptr, 0), "");
    EXPECT_EQ(cb(&link, 999, 0, nullptr, 0), 0);
    EXPECT_TRUE(printed.empty()) << "nothing may start before an event of 16 or below";
}

TEST_F(Entries, EnabledQueryReadsTheHostCvar) {
    EXPECT_EQ(cb(&link, RG_EV_IS_ENABLED, 0, nullptr, 0), 1);
    setCvar("cl_ravelgarde", "0");
    EXPECT_EQ(cb(&link, RG_EV_IS_ENABLED, 0, nullptr, 0), 0);
}

TEST_F(Entries, BadRecordsAreRefusedAndRetried) {
    const char* failed = "RG ERROR: Client Failed to Initialize";
    EXPECT_STREQ((const char*)cb(nullptr, RG_EV_CONSOLE, 3, (void*)"ab", 0), failed);
    EXPECT_STREQ(ca(nullptr, 0), failed);
    EXPECT_EQ(ca(nullptr, -1), nullptr);
    link.magic = 0x12345678;
    EXPECT_STREQ((const char*)cb(&link, RG_EV_CONSOLE, 3, (void*)"ab", 0), failed);
    advance(1000);
    EXPECT_STREQ(ca(&link, 0), failed);
    EXPECT_TRUE(printed.empty());
    link.magic = RG_HOSTLINK_MAGIC;
    EXPECT_EQ(cb(&link, RG_EV_DISCARD16, 0, nullptr, 0), 0);
    EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A0) Enabled"));
}

TEST_F(Entries, OddLengthsNeverReadOutsideTheBytes) {
    startUp();
    char one = 'x';
    EXPECT_EQ(cb(&link, RG_EV_PACKET, 1000, nullptr, 0), 0);     // null data with a length
    EXPECT_EQ(cb(&link, RG_EV_PACKET, -5, &one, 0), 0);          // negative length
    EXPECT_EQ(cb(&link, RG_EV_PACKET, 0, &one, 0), 0);
    EXPECT_STREQ((const char*)cb(&link, RG_EV_PACKET, 0x7fffffff, &one, 0),
                 "RG ERROR: Event Too Large");
    EXPECT_EQ(cb(&link, RG_EV_SESSION_KEY, -1, &one, 0) != 0, true);
    EXPECT_EQ(cb(&link, RG_EV_COMPLETE, 0, nullptr, 0), 0);
    pumpUntilIdle();
}

TEST_F(Entries, SessionKeyEvent) {
    struct Case { const char* text; size_t keyLength; };
    const Case cases[] = {{"abc 1 2 3 4", 3}, {"", 0}, {"0123456789012345678901234567890123456789 5", 32}};
    for (const Case& c : cases) {
        std::string text = c.text;
        std::vector<char> bytes(text.begin(), text.end());
        bytes.push_back(0);
        const char* key = (const char*)cb(&link, RG_EV_SESSION_KEY, (int32_t)bytes.size(),
                                          bytes.data(), 0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(strlen(key), c.keyLength) << c.text;
        EXPECT_EQ(std::string(bytes.data()), text) << "the host's text is restored";
    }
    // A leading minus sign is skipped: -7 reads as 7.
    std::string a = (const char*)cb(&link, RG_EV_SESSION_KEY, 12, (void*)"id 7 8 9 10", 0);
    std::string b = (const char*)cb(&link, RG_EV_SESSION_KEY, 15, (void*)"id -7 8 9 -10", 0);
    EXPECT_EQ(a, b);
}

TEST_F(Entries, SessionKeyMixingVector) {
    // c='A'(0x41), i=0, n = {0x11223344, 0x55667788, 0x99, 0x01}:
    // (0x41 ^ 0x44) + (uint8)(0x55667788 >> 8) = 0x05 + 0x77 = 0x7C; ^ 0x99 = 0xE5
    const char* key = (const char*)cb(&link, RG_EV_SESSION_KEY, 0x20,
                                      (void*)"A 287454020 1432778632 153 1\0........", 0);
    ASSERT_EQ(strlen(key), 1u);
    EXPECT_EQ((uint8_t)key[0], 0xE5);
}

TEST_F(Entries, EnableAndDisableRequests) {
    startUp();
    clearRecords();
    EXPECT_EQ(cb(&link, RG_EV_DISABLE, 0, nullptr, 0), 0);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0], std::make_pair(std::string("set_cl_ravelgarde"), std::string("0")));
    EXPECT_EQ(lastPrinted(), "The Ravelgarde Client will be disabled the NEXT TIME upon startup.");
    // Still enabled until the next start: a packet is handled.
    packet({'x', 'x', 'x', 'M', 0});
    ca(&link, -1);
    EXPECT_EQ(lastPrinted(), "MASTER PACKET HERE");
    EXPECT_EQ(cb(&link, RG_EV_ENABLE, 0, nullptr, 0), 0);
    EXPECT_EQ(named.back(), std::make_pair(std::string("set_cl_ravelgarde"), std::string("1")));
}

TEST(PublicHeader, CSeesTheSameRecordAndAgentEntryType) {
    EXPECT_EQ(rg_cHostLinkSize(), sizeof(HostLink));
    EXPECT_EQ(rg_cRendererQueryOffset(), offsetof(HostLink, rendererQuery));
    HostLink link{};
    link.magic = RG_HOSTLINK_MAGIC;
    EXPECT_EQ(rg_cCallAgent(&link, 77), (intptr_t)RG_HOSTLINK_MAGIC + 77);
}
