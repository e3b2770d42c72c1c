// Entries cb and ca as the host sees them: fixed answers, bad input, the session key event.
#include <stddef.h>
#include <string.h>

#include "fake_host.h"
#include "peer/peer.h"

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

// Event bytes are read within the given length only: each buffer below is exactly as long as
// the length says and carries no NUL, so a read past it is caught by the address sanitizer,
// and what the module prints shows how much of it was taken.
TEST_F(Entries, OddLengthsNeverReadOutsideTheBytes) {
    startUp();
    clearRecords();
    auto exact = [](const std::string& s) { return std::vector<char>(s.begin(), s.end()); };
    std::vector<char> line = exact("rg_Ver and more");
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, 6, line.data(), 0), 0);     // only "rg_Ver"
    std::vector<char> unknown = exact("rg_Zzz");
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, 6, unknown.data(), 0), 0);  // no NUL of its own
    char one = 'x';
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, 1000, nullptr, 0), 0);      // null data with a length
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, -5, &one, 0), 0);           // negative length: no bytes
    EXPECT_EQ(cb(&link, RG_EV_CONSOLE, 0, &one, 0), 0);
    // A message packet cut by its length: the text ends where the bytes end. The module's
    // SessionNumber comes from its answer to a packet with the wrong one.
    std::vector<uint8_t> wrong = rgpeer::plainPacket(0, rgpeer::textPayload('A', "x"));
    EXPECT_EQ(cb(&link, RG_EV_PACKET, (int32_t)wrong.size(), wrong.data(), 0), 0);
    EXPECT_EQ(ca(&link, -1), nullptr);
    ASSERT_EQ(sent.size(), 1u);
    uint32_t sn = rgpeer::parseReply(rgpeer::openFrame("", sent[0]).payload).sessionNumber;
    std::vector<uint8_t> message = rgpeer::plainPacket(sn, rgpeer::textPayload('A', "hello"));
    message.resize(message.size() - 3);   // "hel", no NUL
    EXPECT_EQ(cb(&link, RG_EV_PACKET, (int32_t)message.size(), message.data(), 0), 0);
    EXPECT_STREQ((const char*)cb(&link, RG_EV_PACKET, 0x7fffffff, &one, 0),
                 "RG ERROR: Event Too Large");
    advance(1);
    frame();
    EXPECT_EQ(printed, (std::vector<std::string>{"Ravelgarde Client (v0.994 | A0) Enabled",
                                                 "Unknown Command/Setting: rg_Zzz", "hel"}));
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

// A host written without a length for events 18 and 51 passes 0: the texts are read up to
// their NUL (event 18) or within a buffer of 256 bytes (event 51).
TEST_F(Entries, LengthZeroMeansATerminatedText) {
    char keyText[] = "abc 1 2 3 4";
    const char* key = (const char*)cb(&link, RG_EV_SESSION_KEY, 0, keyText, 0);
    EXPECT_EQ(strlen(key), 3u);
    EXPECT_STREQ(keyText, "abc 1 2 3 4");
    std::string longText(2000, 'k');
    key = (const char*)cb(&link, RG_EV_SESSION_KEY, -1, &longText[0], 0);
    EXPECT_EQ(strlen(key), 32u) << "read to its NUL, within the module's limit";

    char typed[256] = "RG_VE";
    EXPECT_EQ(cb(&link, RG_EV_COMPLETE, 0, typed, 0), 0);
    EXPECT_STREQ(typed, "RG_VEr ");
    char several[256] = "rg_Reg";
    EXPECT_EQ(cb(&link, RG_EV_COMPLETE, 0, several, 0), 0);
    EXPECT_EQ(printed.size(), 7u) << "the text, then the four commands and two settings";
    char full[256];
    memset(full, 'x', sizeof full);
    memcpy(full, "rg_Ver", 6);   // no NUL within 256 bytes: left alone
    EXPECT_EQ(cb(&link, RG_EV_COMPLETE, 0, full, 0), 0);
    EXPECT_EQ(full[6], 'x');
}

// Each callback in turn is missing: the module does what it can without it, never calls
// through a null pointer, and says once which one is missing.
TEST_F(Entries, MissingCallbacksAreSkipped) {
    struct Case { const char* name; void (*clear)(HostLink*); };
    const Case cases[] = {
        {"query", [](HostLink* l) { l->query = nullptr; }},
        {"sendToServer", [](HostLink* l) { l->sendToServer = nullptr; }},
        {"execNamed", [](HostLink* l) { l->execNamed = nullptr; }},
        {"sendDatagram", [](HostLink* l) { l->sendDatagram = nullptr; }},
        {"print", [](HostLink* l) { l->print = nullptr; }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::string dir = homePath + "rg/";
        strcpy(link.moduleDir, dir.c_str());   // for the host without query
        c.clear(&link);
        startUp();
        for (const char* line : {"rg_Plist", "rg_CvarSrch a", "rg_BindSrch a", "rg_CvarUser",
                                 "rg_CvarChanged", "RG_AUTH", "RG_PKT xyz", "rg_cl_Disable"})
            console(line);
        cb(&link, RG_EV_ENABLE, 0, nullptr, 0);
        cb(&link, RG_EV_IS_ENABLED, 0, nullptr, 0);
        packet(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));   // answered with 'J'
        pumpUntilIdle(4);
        EXPECT_EQ(ca(nullptr, 0), nullptr) << "after start-up a null record does nothing";
        EXPECT_EQ(ca(nullptr, -1), nullptr);
        // Nothing of this session sends a datagram; the other three are missed once each.
        std::string notice = std::string("RG ERROR: Host Callback Missing: ") + c.name;
        bool used = strcmp(c.name, "print") != 0 && strcmp(c.name, "sendDatagram") != 0;
        EXPECT_EQ(countPrinted(notice), used ? 1 : 0) << c.name;
        if (strcmp(c.name, "sendToServer") != 0) EXPECT_FALSE(sent.empty()) << c.name;
    }
}
