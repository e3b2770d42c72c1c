// The player-name rule: names outside printable ASCII are reported every 30 s while on a
// real server; the name itself is never changed.
#include <string>
#include <vector>

#include "fake_host.h"
#include "peer/peer.h"

namespace {

using PlayerName = FakeHost;

const char kMessage[] = "Only normal characters are allowed in the Player Name";
const std::string kReport = std::string("N84 151") + '\0';

std::vector<std::string> reports(const FakeHost& h) {
    std::vector<std::string> out;
    for (const auto& f : h.sent) {
        rgpeer::Frame fr = rgpeer::openFrame("", f);
        std::string p(fr.payload.begin(), fr.payload.end());
        if (!p.empty() && p[0] == 'N') out.push_back(p);
    }
    return out;
}

TEST_F(PlayerName, OnlyPrintableAsciiPasses) {
    struct Case { std::string name; bool reported; };
    const std::vector<Case> cases = {
        {"Plain ^7Name~ 0123 !?", false},
        {"", false},
        {"Tab\tName", true},
        {std::string("Del") + '\x7f', true},
        {"Ren\xe9", true},                     // accented letter in an 8-bit code page
        {"\x01\x02\x03\xff", true},            // several: one report per check is enough
        {" ~", false},
    };
    serverAddress = "10.0.0.1:27960";
    startUp();
    for (const Case& c : cases) {           // one check every 30 s, each on the next name
        SCOPED_TRACE(c.name);
        setCvar("name", c.name);
        clearRecords();
        advance(30000);
        frame();
        advance(60);
        frame();
        EXPECT_EQ(reports(*this), c.reported ? std::vector<std::string>{kReport}
                                             : std::vector<std::string>{});
        EXPECT_EQ(printedContains(kMessage), c.reported);
        EXPECT_EQ(findCvar("name")->value, c.name) << "the name is left as it is";
    }
}

TEST_F(PlayerName, CheckedEveryThirtySeconds) {
    setCvar("name", "Bad\tName");
    serverAddress = "10.0.0.1:27960";
    startUp();                                  // first check at once
    ASSERT_EQ(reports(*this).size(), 1u);
    clearRecords();
    for (int i = 0; i < 3; ++i) {               // rounds 10 s apart
        advance(10000);
        frame();
        advance(60);
        frame();
    }
    // 30.18 s after the first check: exactly one more report, then none for the next 29 s.
    EXPECT_EQ(reports(*this).size(), 1u);
    clearRecords();
    advance(29000);
    frame();
    advance(60);
    frame();
    EXPECT_TRUE(reports(*this).empty());
    EXPECT_FALSE(printedContains(kMessage));
}

TEST_F(PlayerName, NoCheckWithoutAServerOrANameCvar) {
    for (size_t i = 0; i < cvars.size(); ++i)   // no "name" cvar
        if (cvars[i].name == "name") cvars.erase(cvars.begin() + (long)i);
    serverAddress = "10.0.0.1:27960";
    startUp();
    EXPECT_TRUE(reports(*this).empty());
    serverAddress = "loc";
    setCvar("name", "Bad\tName");
    pumpUntilIdle(80);                          // 80 s on a local game
    EXPECT_TRUE(reports(*this).empty());
    EXPECT_FALSE(printedContains(kMessage));
}

}  // namespace
