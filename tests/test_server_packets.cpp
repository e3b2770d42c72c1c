// Commands from the game server as the host delivers them (event 13): authentication of 'P'
// and 'E' packets, the letter tables, and the replies to the server's queries, read back with
// the server side in peer/.
#include <string.h>

#include "fake_host.h"
#include "peer/peer.h"

namespace {

using rgpeer::Bytes;

// Plays the game server against the module. deliver queues one packet and pumps it through,
// command wraps a payload in a plain packet carrying sn, and reply and onlyReplyText open what
// came back. SetUp must have learnt sn before a plain command is built, and setKey must run before
// key is used to seal a packet or open a sealed reply. Records pile up across commands, so a test
// that expects a single reply calls clearRecords between them.
struct ServerPackets : FakeHost {
    uint32_t sn = 0;       // the module's SessionNumber, learnt from its 'J' announcement
    std::string key;       // the SessionKey both sides hold; empty: none

    void SetUp() override {
        FakeHost::SetUp();
        startUp();
        // The drawn number is never 0, so this packet is refused and the refusal itself carries
        // the real number. With no retries it is tried once, which gives exactly one answer.
        deliver(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));   // never the number
        ASSERT_EQ(sent.size(), 1u);
        // No key has been set yet, so the answer is opened without one.
        rgpeer::Reply j = rgpeer::parseReply(rgpeer::openFrame("", sent[0]).payload);
        ASSERT_EQ(j.kind, rgpeer::ReplyKind::Announce);
        sn = j.sessionNumber;
        ASSERT_NE(sn, 0u);
        // Drops the announcement, so that tests can count sent from zero.
        clearRecords();
    }
    // Derives the key on the peer side and lets the module derive its own from the same identity
    // and numbers, "identity n0 2 3 4". The two must agree before sealed packets mean anything.
    // Changing only n0 is enough to get a different key.
    void setKey(const std::string& identity, int32_t n0) {
        const int32_t numbers[4] = {n0, 2, 3, 4};
        key = rgpeer::deriveSessionKey(identity, numbers);
        const char* k = (const char*)event(RG_EV_SESSION_KEY, identity + " " + std::to_string(n0) +
                                                                  " 2 3 4");
        ASSERT_EQ(key, std::string(k));
    }
    // Queues the packet and runs pump rounds until exactly one drain has run.
    void deliver(const Bytes& bytes, int32_t retries = 0) {
        packet(bytes, retries);
        pumpUntilIdle(2);
    }
    void command(const Bytes& payload) { deliver(rgpeer::plainPacket(sn, payload)); }
    rgpeer::Reply reply(size_t i) {
        // The function returns a value, so a fatal ASSERT cannot be used here. An index out of
        // range is recorded as a failure and gives an empty Reply instead of reading past sent.
        EXPECT_LT(i, sent.size());
        if (i >= sent.size()) return {};
        rgpeer::Frame f = rgpeer::openFrame(key, sent[i]);
        EXPECT_TRUE(f.ok) << f.error;
        EXPECT_LE(f.payload.size(), (size_t)RG_MAX_PAYLOAD);
        return rgpeer::parseReply(f.payload);
    }
    // Puts the letter in front of the text, so one comparison covers both: "Q[0 cvar matches
    // found]" is letter Q followed by the summary.
    std::string onlyReplyText() {
        EXPECT_EQ(sent.size(), 1u);
        rgpeer::Reply r = reply(0);
        EXPECT_TRUE(r.terminated);
        return std::string(1, r.letter) + r.text;
    }
};

TEST_F(ServerPackets, PlainCommandWithTheRightNumberIsDispatched) {
    // The percent signs must come out as typed, which fails if the text is ever used as a format
    // string.
    command(rgpeer::textPayload('A', "50% done %s"));
    EXPECT_EQ(lastPrinted(), "50% done %s");
    // A text that reaches the packet's end without a NUL ends there.
    command(Bytes{'A', 'e', 'n', 'd'});
    EXPECT_EQ(lastPrinted(), "end");
    EXPECT_TRUE(sent.empty());
}

TEST_F(ServerPackets, WrongNumberIsAnsweredPlainWithJOncePerAttempt) {
    setKey("PlayerIdentity01", 1);
    Bytes p = rgpeer::plainPacket(sn, rgpeer::textPayload('A', "hello"));
    // Bytes 4 to 7 hold the number, lowest byte first, so this flips one bit of its second byte
    // and leaves the rest of the packet valid.
    p[5] ^= 0x40;
    packet(p, 2);
    // The whole expected frame, 14 bytes: the plain header with the number, then J, the number
    // again and a closing NUL. It is plain although a key is set.
    const Bytes j = {'R', 'G', '_', 'P', (uint8_t)sn, (uint8_t)(sn >> 8), (uint8_t)(sn >> 16),
                     (uint8_t)(sn >> 24), 'J', (uint8_t)sn, (uint8_t)(sn >> 8),
                     (uint8_t)(sn >> 16), (uint8_t)(sn >> 24), 0};
    // Two retries on top of the first try make three attempts. Each turn of the loop lets one
    // drain run and so sees one more answer.
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
        pumpUntilIdle(2);
        ASSERT_EQ(sent.size(), attempt);
        EXPECT_EQ(sent.back(), j);
    }
    pumpUntilIdle();
    EXPECT_EQ(sent.size(), 3u) << "dropped once the retries are spent";
    EXPECT_FALSE(printedContains("hello"));
}

TEST_F(ServerPackets, ShortPacketsAreDroppedWithoutAnswer) {
    const Bytes marker = {'R', 'G', '_', 'P', (uint8_t)sn, (uint8_t)(sn >> 8),
                          (uint8_t)(sn >> 16), (uint8_t)(sn >> 24)};
    // A wrong number normally earns a J, but only when a command follows it. The fourth case has a
    // number and nothing behind it, so it must stay unanswered.
    const Bytes cases[] = {
        {},                                        // nothing at all
        {'R', 'G'},                                // no type letter
        {'R', 'G', '_', 'P'},                      // no body
        {'R', 'G', '_', 'P', 1, 2, 3, 4},          // number only, even a wrong one
        marker,                                    // the right number and no command
        {'R', 'G', '_', 'E', 0, 0, 0, 0, 0},       // sealed header cut short
    };
    for (const Bytes& c : cases) packet(c, 1);
    pumpUntilIdle();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(printed.empty());
}

TEST_F(ServerPackets, SealedCommandNeedsTheKeyAndWaitsForIt) {
    const Bytes msg = rgpeer::textPayload('A', "sealed hello");
    // The same four numbers that setKey("PlayerIdentity01", 9) passes later, so the module ends up
    // with the key this packet was sealed under.
    const int32_t numbers[4] = {9, 2, 3, 4};
    const std::string serverKey = rgpeer::deriveSessionKey("PlayerIdentity01", numbers);

    // Arrives while no key is set: put back unchanged, passes once the key is there.
    packet(rgpeer::sealedPacket(serverKey, msg), 3);
    pumpUntilIdle(2);
    EXPECT_FALSE(printedContains("sealed hello"));
    setKey("PlayerIdentity01", 9);
    pumpUntilIdle(2);
    EXPECT_EQ(lastPrinted(), "sealed hello");
    EXPECT_TRUE(sent.empty());
}

TEST_F(ServerPackets, SealedCommandSurvivesAFailedAttemptUnderAnotherKey) {
    // An attempt under an old key must not leave the queued packet scrambled.
    setKey("PlayerIdentity01", 1);
    const int32_t numbers[4] = {7, 2, 3, 4};
    packet(rgpeer::sealedPacket(rgpeer::deriveSessionKey("PlayerIdentity01", numbers),
                                rgpeer::textPayload('A', "after rekey")),
           3);
    // The attempt under the key for 1 fails and uses up one of the retries. If opening worked on
    // the queued bytes without undoing it, the next attempt would start from garbage and fail even
    // with the right key.
    pumpUntilIdle(2);
    EXPECT_FALSE(printedContains("after rekey"));
    setKey("PlayerIdentity01", 7);
    pumpUntilIdle(2);
    EXPECT_EQ(lastPrinted(), "after rekey");
}

// Each forgery differs from a valid packet by one bit or by one byte of length. Unlike a wrong
// plain number, a sealed packet that fails its check gets no J, so sent stays empty as well.
TEST_F(ServerPackets, ForgedSealedPacketsAreNeverDispatched) {
    setKey("PlayerIdentity01", 1);
    const Bytes good = rgpeer::sealedPacket(key, rgpeer::textPayload('A', "forged"));
    std::vector<Bytes> forged;
    for (size_t i : {4u, 7u, 9u, 10u, 15u}) {   // check value, length, payload bytes
        Bytes b = good;
        b[i] ^= 0x10;
        forged.push_back(b);
    }
    forged.push_back(Bytes(good.begin(), good.end() - 1));   // one byte missing
    Bytes longer = good;
    longer.push_back(0);                                      // one byte too many
    forged.push_back(longer);
    for (const Bytes& b : forged) packet(b, 2);
    // More rounds than the two that deliver uses, so the retries are played out too and not just
    // the first attempt.
    pumpUntilIdle(12);
    EXPECT_FALSE(printedContains("forged"));
    EXPECT_TRUE(sent.empty());
}

TEST_F(ServerPackets, IgnoredAndLaterLettersAreConsumedSilently) {
    // Includes a B without its second letter and 0xFF, which is negative when read as a signed
    // char and would break a table lookup by letter.
    const Bytes cases[] = {
        {'Z', 'x', 0}, {'B', 'C', 'x', 0}, {'B', 'I', 0}, {'B'}, {'D', 0}, {0xFF, 0},
        {'I', '5', 0}, {'O', 'P', 'N', 'G', 0}, {'J', 0}, {'E', 0}, {'F', 0}, {'L', 'x', 0}, {'M', 'x', 0}, {'P', 0},
        {'Q', 0}, {'R', 0}, {'T', 0}, {'B', 'D', 'x', 0},
    };
    for (const Bytes& c : cases) packet(rgpeer::plainPacket(sn, c));
    setKey("PlayerIdentity01", 1);
    packet(rgpeer::sealedPacket(key, {}));   // sealed, but no command inside
    pumpUntilIdle();
    // A plain packet with a refused number would have been answered with J, so the silence also
    // shows that these passed authentication before they were ignored.
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(printed.empty());
}

TEST_F(ServerPackets, AnAuthenticatedPacketIsNeverPutBack) {
    setCvar("sv_fps", "20");
    packet(rgpeer::plainPacket(sn, rgpeer::queryPayload('F', "fps")), 3);
    pumpUntilIdle(12);
    ASSERT_EQ(sent.size(), 1u) << "one reply, although retries remain";
    EXPECT_EQ(reply(0).text, "\"sv_fps\" [1 cvar match found]");
}

TEST_F(ServerPackets, KeyBindingSearchReply) {
    keys = {{"MOUSE1", "+attack"}, {"w", "+forward"}, {"F1", "say 100% attack"}};
    struct Case { const char* text; const char* reply; };
    // The search text may stand anywhere in the bound command: "attack" finds both "+attack" and
    // "say 100% attack". The summary says "match" for one and "matches" for none or several.
    const Case cases[] = {
        {"attack", "A[MOUSE1 = +attack] [F1 = say 100% attack] [2 key binding matches found]"},
        {"forw", "A[w = +forward] [1 key binding match found]"},
        {"nothing", "A[0 key binding matches found]"},
    };
    for (const Case& c : cases) {
        clearRecords();
        command(rgpeer::queryPayload('E', c.text));
        EXPECT_EQ(onlyReplyText(), c.reply);
    }
}

TEST_F(ServerPackets, CvarSearchLeavesOutPasswords) {
    cvars.clear();
    // All four names contain "ass" if case is ignored. The two with "password" in them, in either
    // spelling, are missing from the list and from the count of 2.
    for (const char* name : {"sv_password", "rconPassWord", "passage", "bass"}) setCvar(name, "1");
    command(rgpeer::queryPayload('F', "ass"));
    EXPECT_EQ(onlyReplyText(), "Q\"passage\" \"bass\" [2 cvar matches found]");
    clearRecords();
    command(rgpeer::queryPayload('F', "bas"));
    EXPECT_EQ(onlyReplyText(), "Q\"bass\" [1 cvar match found]");
    clearRecords();
    command(rgpeer::queryPayload('F', "zzz"));
    EXPECT_EQ(onlyReplyText(), "Q[0 cvar matches found]");
}

TEST_F(ServerPackets, UserAndChangedCvarLists) {
    cvars.clear();
    // All three have bit 128, but only the one whose flags are exactly 128 counts as a user cvar;
    // 129 and 192 carry a further bit and are left out.
    setCvar("mine", "1", 128);
    setCvar("archived", "1", 129);
    setCvar("rom", "1", 192);
    command(Bytes{'B', 'G', 0});
    EXPECT_EQ(onlyReplyText(), "Q\"mine\" [1 user cvar found]");

    clearRecords();
    command(Bytes{'B', 'H', 0});
    EXPECT_EQ(onlyReplyText(), "Q[0 changed cvars found]");
    // A second setCvar changes the value while the first one stays the default to compare with.
    // "rom" is changed first here, yet the reply lists "mine" before it.
    setCvar("rom", "2");
    setCvar("mine", "3");
    clearRecords();
    command(Bytes{'B', 'H', 0});
    EXPECT_EQ(onlyReplyText(), "Q\"mine\" \"rom\" [2 changed cvars found]");
    clearRecords();
    command(Bytes{'B', 'H'});   // no text at all: the list needs none
    EXPECT_EQ(onlyReplyText(), "Q\"mine\" \"rom\" [2 changed cvars found]");
}

TEST_F(ServerPackets, LongListsStopListingButKeepCounting) {
    cvars.clear();
    keys.clear();
    for (int i = 0; i < 40; ++i) {
        std::string name = "long" + std::to_string(i) + std::string(200, 'n');
        setCvar(name, "1", 128);
        keys.push_back({"K" + std::to_string(i), "long " + std::string(200, 'c')});
    }
    struct Case { Bytes query; const char* summary; size_t listedMax; };
    const Case cases[] = {
        {rgpeer::queryPayload('F', "long"), "[40 cvar matches found]", 5},
        {Bytes{'B', 'G', 0}, "[40 user cvars found]", 5},
        {rgpeer::queryPayload('E', "long"), "[40 key binding matches found]", 5},
    };
    setKey("PlayerIdentity01", 1);   // replies go out sealed
    for (const Case& c : cases) {
        clearRecords();
        deliver(rgpeer::sealedPacket(key, c.query));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][3], 'E');
        rgpeer::Reply r = reply(0);
        EXPECT_EQ(r.summary, c.summary);
        EXPECT_EQ(r.count, 40);
        size_t listed = r.names.size() + r.bindings.size();
        // For names of 205 characters, four entries take 1 + 4 * 208 = 833 characters with the
        // letter, quotes and spaces. A fifth name would bring that to 1038, above the limit, so
        // listing stops while the count runs on to 40.
        EXPECT_GE(listed, 4u);
        EXPECT_LE(listed, c.listedMax);
        EXPECT_LT(r.text.size(), 1100u);
    }
}

TEST_F(ServerPackets, EntriesAreListedOnlyWhileTheTextStaysBelowItsLimit) {
    // Four entries of 200 characters fill a cvar list to 813 characters and a binding list to
    // 833. The fifth is listed only if its name (and command) and the text stay below 990 for
    // cvar lists and 1024 for bindings; it is counted either way.
    struct Case { Bytes query; size_t lastLength; size_t listed; };
    // A cvar entry adds two quotes and a space, so four take 1 + 4 * 203 = 813, and 813 + 176 =
    // 989 still fits while 177 gives 990 and does not. A binding entry such as "[K1 = ...] " adds
    // 8, which makes 833; with the two characters of the key name, 188 gives 1023 and 189 gives
    // 1024.
    const Case cases[] = {
        {rgpeer::queryPayload('F', "lim"), 176, 5}, {rgpeer::queryPayload('F', "lim"), 177, 4},
        {Bytes{'B', 'G', 0}, 176, 5},               {Bytes{'B', 'G', 0}, 177, 4},
        {Bytes{'B', 'H', 0}, 176, 5},               {Bytes{'B', 'H', 0}, 177, 4},
        {rgpeer::queryPayload('E', "lim"), 188, 5}, {rgpeer::queryPayload('E', "lim"), 189, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, (char)c.query[1]) + " " + std::to_string(c.lastLength));
        cvars.clear();
        keys.clear();
        std::vector<std::string> texts;
        for (int i = 1; i <= 5; ++i) {
            std::string t = "lim" + std::to_string(i);
            // Resizing keeps the "lim" and the digit in front, so each text is still found by the
            // search and differs from the others.
            t.resize(i < 5 ? 200 : c.lastLength, 'n');
            setCvar(t, "1", 128);   // a user cvar,
            setCvar(t, "2");        // changed from its default
            keys.push_back({"K" + std::to_string(i), t});
            texts.push_back(t);
        }
        clearRecords();
        command(c.query);
        ASSERT_EQ(sent.size(), 1u);
        rgpeer::Reply r = reply(0);
        EXPECT_EQ(r.count, 5);
        // A reply fills either names or bindings, so joining them lets one comparison serve both
        // kinds of list.
        std::vector<std::string> listed = r.names;
        for (const auto& b : r.bindings) listed.push_back(b.second);
        EXPECT_EQ(listed, std::vector<std::string>(texts.begin(), texts.begin() + (long)c.listed));
    }
}

TEST_F(ServerPackets, CvarValueQueriesReportTheValue) {
    setCvar("speed", "25");
    // Both queries carry the same name, but the first is answered with letter M and the second
    // with L. Nothing is cleared between them, so the replies are read by position.
    command(rgpeer::queryPayload('A', "speed"));
    command(rgpeer::queryPayload('B', "speed"));
    ASSERT_EQ(sent.size(), 2u);
    rgpeer::Reply m = reply(0), l = reply(1);
    EXPECT_EQ(m.letter, 'M');
    EXPECT_EQ(l.letter, 'L');
    for (const rgpeer::Reply& r : {m, l}) {
        EXPECT_EQ(r.name, "speed");
        EXPECT_EQ(r.value, "25");
    }
}

}  // namespace
