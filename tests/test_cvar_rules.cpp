// Cvar rules driven as a game and its server drive them: 'K' packets, the download requests,
// one evaluation per periodic step, violation messages, the listing, and value replies.
#include <locale.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_host.h"
#include "peer/peer.h"

namespace {

using rgpeer::Bytes;

struct CvarRules : FakeHost {
    uint32_t sessionNumber = 0;

    // Start on a real server; the first periodic pass sends the first rule request, whose
    // plain frame carries the SessionNumber that server packets must repeat.
    void startOnServer() {
        serverAddress = "10.0.0.1:27960";
        startUp();
        std::vector<std::string> p = payloads();
        auto request = std::find(p.begin(), p.end(), std::string("BC0", 4));
        ASSERT_NE(request, p.end()) << "the first rule request goes out at once";
        sessionNumber = rgpeer::openFrame("", sent.at((size_t)(request - p.begin()))).sessionNumber;
        clearRecords();
    }
    void server(const Bytes& payload) {
        packet(rgpeer::plainPacket(sessionNumber, payload));
        ca(&link, -1);   // delivered at once, no time passes
    }
    void rule(const std::string& line) { server(rgpeer::rulePayload(line)); }
    void rules(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) rule(l);
        rule(std::to_string(lines.size()));
    }
    // Two rounds: exactly one of them does the periodic work.
    void step() {
        advance(60);
        frame();
        advance(60);
        frame();
    }
    // Payloads of the frames sent, NUL included.
    std::vector<std::string> payloads() const {
        std::vector<std::string> out;
        for (const auto& f : sent) {
            rgpeer::Frame fr = rgpeer::openFrame("", f);
            EXPECT_TRUE(fr.ok && !fr.sealed) << fr.error;
            out.emplace_back(fr.payload.begin(), fr.payload.end());
        }
        return out;
    }
    // Printed lines from the first one that begins with prefix on.
    std::vector<std::string> printedFrom(const std::string& prefix) const {
        for (size_t i = 0; i < printed.size(); ++i)
            if (printed[i].rfind(prefix, 0) == 0)
                return std::vector<std::string>(printed.begin() + (long)i, printed.end());
        return {};
    }
};

std::string text(const char* s) { return std::string(s) + '\0'; }

TEST_F(CvarRules, DownloadListsEveryRuleWithItsVerdict) {
    setCvar("speed", "25");
    setCvar("eq", "\"5\"");          // the host may quote a value: listed with one pair
    setCvar("gap", "3");
    setCvar("zero", "1");
    setCvar("mode", "1 2");
    setCvar("lower", "a");
    startOnServer();
    rules({"1 speed in 1 20", "1 eq in 5 5", "1 gap out 2.5 7", "1 zero out 0 0",
           "1 mode include \"0 1 2 3\"", "1 nothere exclude X", "1 lower include abc",
           "1 nothere include X"});
    EXPECT_EQ(printed, (std::vector<std::string>{
        "speed = \"25\" : must be INSIDE 1 to 20 (VIOLATION)",
        "eq = \"5\" : must be EQUAL to 5 (OK)",
        "gap = \"3\" : must be OUTSIDE 2.5 to 7 (VIOLATION)",
        "zero = \"1\" : must NOT be EQUAL to 0 (OK)",
        "mode = \"1 2\" : must INCLUDE \"0 1 2 3\" (OK)",
        "nothere = \"\" : must NOT INCLUDE \"X\" (VIOLATION)",
        "lower = \"a\" : must INCLUDE \"abc\" (VIOLATION)",
        "nothere = \"\" : must INCLUDE \"X\" (OK)",
        "4 Current Cvar Violations"}));
}

TEST_F(CvarRules, VerdictsAtTheEdges) {
    struct Case { const char* value; const char* rule; bool violated; };
    const Case cases[] = {
        {"1.0000005", "in 0 1", false}, {"1.000002", "in 0 1", true},
        {"-0.0000005", "in 0 1", false}, {"-0.000002", "in 0 1", true},
        {"0.0000005", "out 0 0", true}, {"0.000002", "out 0 0", false},
        {"5.0000005", "out 2 5", true}, {"5.000002", "out 2 5", false},
        {"\"1\"", "in 1 1", false},     {"abc", "in 0 1", false}, {"abc", "in 1 2", true},
        {"2", "include \"0 1 2 3\"", false}, {"1 2", "include \"0 1 2 3\"", false},
        {"12", "include \"0 1 2 3\"", true}, {"4", "include \"0 1 2 3\"", true},
        {"b", "include ABC", false},    {"\"7\"", "exclude 789", true}, {"", "exclude 7", true},
        {"", "include 7", false},
    };
    std::vector<std::string> lines;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        setCvar("v" + std::to_string(i), cases[i].value);
        lines.push_back("1 v" + std::to_string(i) + " " + cases[i].rule);
    }
    startOnServer();
    rules(lines);
    ASSERT_EQ(printed.size(), lines.size() + 1);
    int violations = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        bool v = printed[i].find("(VIOLATION)") != std::string::npos;
        EXPECT_EQ(v, cases[i].violated) << printed[i];
        violations += v;
    }
    EXPECT_EQ(printed.back(), std::to_string(violations) + " Current Cvar Violations");
}

TEST_F(CvarRules, CvarListCommandShowsTheListAnyTimeAndChangesNothing) {
    setCvar("speed", "25");
    startOnServer();
    console("rg_CvarList");
    EXPECT_EQ(printed, std::vector<std::string>{"0 Current Cvar Violations"});
    rules({"1 speed in 1 20"});
    // A typed command gets a round at once, which also runs a periodic step: the first one
    // announces the violation (the listings did not count as a message), the second is
    // within 10 s of it.
    const std::string message = "Cvar Violation: speed is 25, must be 1 to 20";
    const std::vector<std::string> listing = {
        "speed = \"25\" : must be INSIDE 1 to 20 (VIOLATION)", "1 Current Cvar Violation"};
    for (int i = 0; i < 2; ++i) {
        clearRecords();
        console("rg_cvarlist");
        std::vector<std::string> expected = listing;
        if (i == 0) expected.insert(expected.begin(), message);
        EXPECT_EQ(printed, expected);
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(CvarRules, ViolationCountWordAndEmptyList) {
    startOnServer();
    rule("0");
    EXPECT_EQ(printed, std::vector<std::string>{"0 Current Cvar Violations"});
    clearRecords();
    rule("5");                       // the server now has rules: a new pass
    rules({"1 missing exclude X"});
    EXPECT_EQ(lastPrinted(), "1 Current Cvar Violation");
}

TEST_F(CvarRules, DownloadRequestsUntilTheListIsComplete) {
    setCvar("speed", "25");
    startOnServer();
    // Nothing new: the request repeats every 8000 ms with the unchanged state.
    step();
    EXPECT_TRUE(sent.empty());
    advance(8000);
    step();
    EXPECT_EQ(payloads(), std::vector<std::string>{text("BC0")});
    clearRecords();
    // Each new rule advances the state; the next step asks again at once.
    rule("1 speed in 1 20");
    step();
    rule("1 speed in 1 20");          // duplicate: no advance
    step();
    rule("1 speed out 30 40");
    step();
    EXPECT_EQ(payloads(), (std::vector<std::string>{text("BC1"), text("BC2")}));
    EXPECT_TRUE(printed.empty()) << "no rule is evaluated during a download";
    clearRecords();
    // A marker above the count starts over, asking again at the usual interval.
    rule("3");
    step();
    EXPECT_TRUE(sent.empty());
    advance(8000);
    step();
    EXPECT_EQ(payloads(), std::vector<std::string>{text("BC0")});
    clearRecords();
    // With nothing new for more than 10 s, any line moves the download on.
    advance(10001);
    rule("1 speed in 1 20");          // duplicate, but the download stalled: advance
    step();
    EXPECT_EQ(payloads(), std::vector<std::string>{text("BC1")});
    clearRecords();
    rule("2");
    EXPECT_EQ(lastPrinted(), "1 Current Cvar Violation");
    clearRecords();
    step();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(printed, std::vector<std::string>{"Cvar Violation: speed is 25, must be 1 to 20"});
}

TEST_F(CvarRules, CompleteListReactsOnlyToAChangedTotal) {
    setCvar("speed", "25");
    startOnServer();
    rules({"1 speed in 1 20"});
    clearRecords();
    rule("1");                        // same total: nothing changes
    rule("1 other in 0 1");           // stored all the same, state stays complete
    EXPECT_TRUE(printed.empty());
    advance(20000);
    step();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(printed.size(), 1u) << "evaluating, not downloading";
    clearRecords();
    rule("7");                        // another total: a new pass, requests instead of checks
    advance(20000);
    step();
    EXPECT_EQ(payloads(), std::vector<std::string>{text("BC0")});
    EXPECT_TRUE(printed.empty());
    clearRecords();
    rule("1");                        // fewer than the client holds: the pass is complete
    EXPECT_EQ(lastPrinted(), "1 Current Cvar Violation");
    advance(20000);
    step();                           // other: passes
    step();                           // speed
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(lastPrinted(), "Cvar Violation: speed is 25, must be 1 to 20");
}

TEST_F(CvarRules, OneRulePerStepAndOneMessagePerTenSeconds) {
    setCvar("a", "5");
    setCvar("b", "9");
    startOnServer();
    rules({"1 a in 1 2", "1 b in 1 2"});
    clearRecords();
    step();                            // a
    step();                            // b
    step();                            // a again: within 10 s, silent
    EXPECT_EQ(printed, (std::vector<std::string>{"Cvar Violation: a is 5, must be 1 to 2",
                                                 "Cvar Violation: b is 9, must be 1 to 2"}));
    clearRecords();
    advance(9700);
    step();                            // b, 9940 ms after its message: still silent
    step();                            // a, more than 10000 ms after its message
    EXPECT_EQ(printed, std::vector<std::string>{"Cvar Violation: a is 5, must be 1 to 2"});
    clearRecords();
    setCvar("b", "1.5");               // fixed: never printed again
    advance(20000);
    step();
    step();
    EXPECT_EQ(printed, std::vector<std::string>{"Cvar Violation: a is 5, must be 1 to 2"});
}

TEST_F(CvarRules, MessagesForEveryKind) {
    setCvar("r1", "25");
    setCvar("r2", "0.5");
    setCvar("r3", "-1.25");
    setCvar("r4", "0.0000001");
    setCvar("r5", "\"x\"");
    startOnServer();
    rules({"1 r1 in 1 20", "1 r2 in 2 2", "1 r3 out -2 0", "1 r4 out 0 0",
           "1 r5 include \"0 1\"", "1 r5 exclude \"WXY\""});
    clearRecords();
    for (int i = 0; i < 6; ++i) step();
    EXPECT_EQ(printed, (std::vector<std::string>{
        "Cvar Violation: r1 is 25, must be 1 to 20",
        "Cvar Violation: r2 is 0.5, must be 2",
        "Cvar Violation: r3 is -1.25, must not be -2 to 0",
        "Cvar Violation: r4 is 0, must not be 0",
        "Cvar Violation: r5 is \"X\", must occur in \"0 1\"",
        "Cvar Violation: r5 is \"X\", must not occur in \"WXY\""}));
}

TEST_F(CvarRules, ValueReplies) {
    setCvar("speed", "25");
    setCvar("quoted", "\"5\"");
    setCvar("server_password", "secret");
    startOnServer();
    server(rgpeer::queryPayload('A', "speed"));
    server(rgpeer::queryPayload('A', "nothere"));
    server(rgpeer::queryPayload('A', "quoted"));
    server(rgpeer::queryPayload('A', "server_password"));
    server(rgpeer::queryPayload('B', "Server_PassWord"));
    EXPECT_EQ(payloads(), (std::vector<std::string>{
        text("Mspeed = \"25\""), text("Mnothere = \"\""), text("Mquoted = \"5\"")}));
    std::string longName(300, 'n');
    clearRecords();
    server(rgpeer::queryPayload('A', longName));
    EXPECT_EQ(payloads(), std::vector<std::string>{"M" + longName.substr(0, 255) + " = \"\"" + '\0'});
}

TEST_F(CvarRules, ViolationsAreReportedAfterTheFirstLQuery) {
    setCvar("speed", "25");
    startOnServer();
    rules({"1 speed in 1 20"});
    step();
    EXPECT_TRUE(sent.empty()) << "no value reports before the server asks for one";
    server(rgpeer::queryPayload('B', "cl_other"));
    EXPECT_EQ(payloads(), std::vector<std::string>{text("Lcl_other = \"\"")});
    clearRecords();
    advance(10001);
    step();
    EXPECT_EQ(lastPrinted(), "Cvar Violation: speed is 25, must be 1 to 20");
    EXPECT_EQ(payloads(), std::vector<std::string>{text("Lspeed = \"25\"")});
    clearRecords();
    step();                            // no message, no report
    EXPECT_TRUE(sent.empty());
}

TEST_F(CvarRules, ServerChangeEmptiesTheListAndStopsReports) {
    setCvar("speed", "25");
    startOnServer();
    rules({"1 speed in 1 20"});
    server(rgpeer::queryPayload('B', "speed"));
    serverAddress = "10.0.0.2:27960";
    step();
    clearRecords();
    rule("0");                         // download of the new server: nothing left over
    EXPECT_EQ(printed, std::vector<std::string>{"0 Current Cvar Violations"});
    rules({"1 speed in 1 20"});
    clearRecords();
    step();
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_TRUE(sent.empty()) << "value reports are off again after a server change";
}

TEST_F(CvarRules, LocalGameRunsNoRuleStep) {
    startUp();
    pumpUntilIdle(40);
    EXPECT_TRUE(sent.empty());
}

TEST_F(CvarRules, OddRuleTextsFromTheServer) {
    startOnServer();
    std::string name(70, 'n');
    setCvar(name.substr(0, 63), "3");
    rule("1 " + name + " in 1 2");
    rule("1 between speed 1 2");
    EXPECT_EQ(lastPrinted(), "Unable to Add Cvar Check - Invalid Specification: 1 between speed 1 2");
    // A 'K' packet whose text has no terminating NUL.
    Bytes unterminated = rgpeer::plainPacket(sessionNumber, {'K', '1', ' ', 'x', ' ', 'i', 'n', ' ', '4'});
    packet(unterminated);
    ca(&link, -1);
    clearRecords();
    rule("2");
    EXPECT_EQ(printed, (std::vector<std::string>{
        name.substr(0, 63) + " = \"3\" : must be INSIDE 1 to 2 (VIOLATION)",
        "x = \"\" : must be INSIDE 0 to 4 (OK)", "1 Current Cvar Violation"}));
}

}  // namespace

// Sets LC_NUMERIC to a locale that writes "0,5" while it lives; empty when none is installed.
struct CommaLocale {
    std::string name;
    std::string previous;
    CommaLocale() {
        previous = setlocale(LC_NUMERIC, nullptr);
        for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"})
            if (setlocale(LC_NUMERIC, n) && localeconv()->decimal_point[0] == ',') {
                name = n;
                return;
            }
        setlocale(LC_NUMERIC, previous.c_str());
    }
    ~CommaLocale() { setlocale(LC_NUMERIC, previous.c_str()); }
};

// A game that switched to a German or French locale: bounds and values are still read with
// '.', and numbers in messages and the listing are still written with it.
TEST_F(CvarRules, NumbersDoNotFollowTheGamesLocale) {
    CommaLocale comma;
    if (comma.name.empty())
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/bootstrap makes "
                        "de_DE.UTF-8); the locale independence is not checked here";
    char check[16];
    snprintf(check, sizeof check, "%.1f", 0.5);
    ASSERT_STREQ(check, "0,5") << "the C library follows " << comma.name;

    setCvar("ok", "0.75");
    setCvar("high", "2.5");
    setCvar("comma", "1,5");   // not a number with '.': reads as 1
    startOnServer();
    rules({"1 ok in 0.5 1.5", "1 high in 0.5 1.5", "1 comma in 1.25 2"});
    clearRecords();
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(printed, (std::vector<std::string>{"Cvar Violation: high is 2.5, must be 0.5 to 1.5",
                                                 "Cvar Violation: comma is 1, must be 1.25 to 2"}));
    clearRecords();
    console("rg_CvarList");
    EXPECT_TRUE(printedContains("0.5")) << "the listing writes '.'";
    for (const std::string& line : printed) EXPECT_EQ(line.find("0,5"), std::string::npos) << line;
}
