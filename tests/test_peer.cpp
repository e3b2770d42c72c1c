// The server side's reading of client payloads and frames (peer/), on payloads written out
// by hand as the client sends them.
#include <gtest/gtest.h>

#include <string>

#include "peer/peer.h"

namespace {

using rgpeer::Bytes;
using rgpeer::ReplyKind;

// Payloads travel with a closing zero byte; parseReply reports its presence in terminated.
Bytes text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

TEST(PeerReplies, EveryKindOfPayload) {
    // count is -1 where parseReply takes no number from the payload: "BJ 2" keeps its 2 as text,
    // while "BC12" gives 12. The Q list without names gives 0, read from its closing summary,
    // which is a real count and not a missing one.
    struct Case { Bytes payload; ReplyKind kind; std::string text; int32_t count; };
    const Case cases[] = {
        {text("BD list"), ReplyKind::Request, " list", -1},
        {text("BJ 2"), ReplyKind::Request, " 2", -1},
        {text("BBsv_cheats"), ReplyKind::Request, "sv_cheats", -1},
        {text("BC12"), ReplyKind::RuleRequest, "12", 12},
        {text("U3"), ReplyKind::Kick, "3", -1},
        {text("Vstatus"), ReplyKind::Rcon, "status", -1},
        {text("Q[0 cvar matches found]"), ReplyKind::CvarList, "[0 cvar matches found]", 0},
        {text("Dw"), ReplyKind::Other, "w", -1},
        {{}, ReplyKind::Invalid, "", -1},
    };
    for (const Case& c : cases) {
        rgpeer::Reply r = rgpeer::parseReply(c.payload);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.count, c.count) << c.text;
        EXPECT_EQ(r.terminated, !c.payload.empty()) << c.text;
    }
    // Without the closing zero the text is still read to the end of the payload; the flag is what
    // tells the difference.
    rgpeer::Reply unterminated = rgpeer::parseReply({'U', '7'});
    EXPECT_FALSE(unterminated.terminated);
    EXPECT_EQ(unterminated.text, "7");
}

TEST(PeerReplies, ListsValuesAndAnnouncement) {
    rgpeer::Reply a = rgpeer::parseReply(
        text("A[MOUSE1 = +attack] [F1 = say a = b] [2 key binding matches found]"));
    ASSERT_EQ(a.bindings.size(), 2u);
    // The split is at the first " = ", so a later one stays in the bound text.
    EXPECT_EQ(a.bindings[1], std::make_pair(std::string("F1"), std::string("say a = b")));
    EXPECT_EQ(a.count, 2);

    rgpeer::Reply q = rgpeer::parseReply(text("Q\"a\" \"b c\" [7 user cvars found]"));
    EXPECT_EQ(q.names, (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(q.summary, "[7 user cvars found]");
    // The number comes from the summary and not from the names seen: two names are listed here and
    // the count is 7.
    EXPECT_EQ(q.count, 7);

    rgpeer::Reply m = rgpeer::parseReply(text("Mname = \"\"Player\"\""));
    EXPECT_EQ(m.kind, ReplyKind::CvarValue);
    EXPECT_EQ(m.name, "name");
    // One pair of quotes is taken off as delimiters; the inner pair belongs to the value.
    EXPECT_EQ(m.value, "\"Player\"");

    rgpeer::Reply j = rgpeer::parseReply({'J', 0x44, 0x33, 0x22, 0x11, 0});
    EXPECT_EQ(j.sessionNumber, 0x11223344u);
    EXPECT_TRUE(j.terminated);
}

TEST(PeerFrames, BrokenFramesAreRefusedWithAReason) {
    const Bytes good = rgpeer::sealedPacket("key", text("Qx"));
    Bytes badLength = good;
    // The marker is at 0 to 3, the check value at 4 to 7, the length at 8 and 9. This raises the
    // low length byte from 3 ('Q', 'x', 0) to 4, one more than is present.
    badLength[9] += 1;
    Bytes badCheck = good;
    badCheck[4] ^= 1;
    const Bytes cases[] = {
        {},                                  // nothing
        {'R', 'G', '_', 'P', 1, 2, 3},       // shorter than a plain header
        {'X', 'G', '_', 'P', 1, 2, 3, 4},    // not our marker
        {'R', 'G', '_', 'Z', 1, 2, 3, 4},    // unknown frame letter
        {'R', 'G', '_', 'E', 1, 2, 3, 4, 0}, // sealed header cut short
        badLength,
        badCheck,
    };
    for (const Bytes& c : cases) {
        rgpeer::Frame f = rgpeer::openFrame("key", c);
        EXPECT_FALSE(f.ok);
        EXPECT_FALSE(f.error.empty());
        EXPECT_TRUE(f.payload.empty());
    }
    EXPECT_FALSE(rgpeer::openFrame("kez", good).ok);
    EXPECT_TRUE(rgpeer::openFrame("key", good).ok);
}

}  // namespace

namespace {
// The length field of a sealed packet holds 16 bits: a larger payload is refused, not
// wrapped into a length the client would read as another packet.
TEST(PeerSealing, PayloadsBeyondTheLengthFieldAreRefused) {
    std::string error;
    Bytes fits(65535, 'a');
    Bytes body = rgpeer::sealBody("key", fits, &error);
    EXPECT_EQ(body.size(), 65535u + 6);
    EXPECT_TRUE(error.empty());
    // Cut to 16 bits, 65536 would become length 0 and 70000 would become 4464.
    for (size_t n : {65536u, 70000u}) {
        error.clear();
        EXPECT_TRUE(rgpeer::sealBody("key", Bytes(n, 'a'), &error).empty()) << n;
        EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
        // sealedPacket is called without an error text here, so the empty result is the sign of
        // the refusal.
        EXPECT_TRUE(rgpeer::sealedPacket("key", Bytes(n, 'a')).empty()) << n;
    }
}
}  // namespace
