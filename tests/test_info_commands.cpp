// The information commands (searches and lists over the host's bindings and cvars, version,
// screenshot options) and the requests and relayed lines that go to the server.
#include <string>

#include "fake_host.h"

using InfoCommands = FakeHost;

// The search text is the whole rest of the line, spaces and semicolon included, and it matches
// anywhere in a command, so "+attack" also finds "+attack2; wait". The %s case shows that the
// typed text is printed as it is and not used as a format.
TEST_F(InfoCommands, KeyBindingSearch) {
    keys = {{"TAB", "+scores"}, {"MOUSE1", "+attack"}, {"F1", ""}, {"X", "+attack2; wait"}};
    startUp();
    struct Case { const char* line; std::vector<std::string> printed; };
    const Case cases[] = {
        {"rg_BindSrch zzz", {"\"zzz\" found in 0 key bindings"}},
        {"rg_BindSrch scores", {"TAB = +scores", "\"scores\" found in 1 key binding"}},
        {"RG_BIND? +attack", {"MOUSE1 = +attack", "X = +attack2; wait",
                              "\"+attack\" found in 2 key bindings"}},
        {"rg_bind? attack2; wait", {"X = +attack2; wait",
                                    "\"attack2; wait\" found in 1 key binding"}},
        {"rg_BindSrch %s", {"\"%s\" found in 0 key bindings"}},
    };
    for (const Case& c : cases) {
        clearRecords();
        console(c.line);
        EXPECT_EQ(printed, c.printed) << c.line;
    }
}

// The flags decide what rg_CvarUser lists: 128 alone or with 2 counts as user-defined, while 129
// and 192 do not. The name searches ignore flags, so my_other is still found by "my_o".
TEST_F(InfoCommands, CvarSearchesAndLists) {
    setCvar("sensitivity", "5");
    setCvar("my_sens", "1", 128);
    setCvar("my_other", "1", 129);
    setCvar("my_third", "1", 192);
    setCvar("m_sensx", "2", 128 | 2);
    startUp();
    // Changed only after startUp, because a module that finds cl_ravelgarde at 0 when it starts
    // comes up disabled.
    cvars[0].value = "0";   // cl_ravelgarde differs from its default
    struct Case { const char* line; std::vector<std::string> printed; };
    const Case cases[] = {
        {"rg_CvarSrch sens", {"sensitivity", "my_sens", "m_sensx", "\"sens\" found in 3 cvars"}},
        {"RG_CVAR? my_o", {"my_other", "\"my_o\" found in 1 cvar"}},
        {"RG_CVAR? my sens", {"\"my sens\" found in 0 cvars"}},   // both words together
        {"rg_CvarUser", {"my_sens", "m_sensx", "2 User-defined cvars found"}},
        {"rg_CvarChanged", {"cl_ravelgarde 0", "1 Changed cvar found"}},
    };
    for (const Case& c : cases) {
        clearRecords();
        console(c.line);
        EXPECT_EQ(printed, c.printed) << c.line;
    }
}

// The cases share one session and their order matters, since the options persist: the last line
// gives only two values and keeps X=3, Y=4 and Srate=5 from the line before. A minus sign is
// dropped, a sixth value is ignored, a number too large stops at 2147483647, and a word reads as
// 0.
TEST_F(InfoCommands, VersionAndScreenshotOptions) {
    startUp();
    struct Case { const char* line; const char* printed; };
    const Case cases[] = {
        {"rg_Ver", "Ravelgarde Client (v0.994 | A0) Enabled"},
        {"rg_SsOptions", "Screenshots: W=640, H=480, X=50%, Y=50%, Srate=1"},
        {"rg_SsOptions -320 200", "Screenshots: W=320, H=200, X=50%, Y=50%, Srate=1"},
        {"rg_SsOptions 1 2 3 4 5 6", "Screenshots: W=1, H=2, X=3%, Y=4%, Srate=5"},
        {"rg_SsOptions 99999999999 x", "Screenshots: W=2147483647, H=0, X=3%, Y=4%, Srate=5"},
    };
    for (const Case& c : cases) {
        clearRecords();
        console(c.line);
        EXPECT_EQ(printed, std::vector<std::string>{c.printed}) << c.line;
    }
}

// Expected payloads are built with an explicit length, or the closing NUL that goes out with the
// text would be lost. The space after the command is kept by some requests ("BJ now", " abc") and
// dropped by others ("U3", "Vstatus all"). A cvar name is cut to 255 characters, and the long
// rg_Plist line to 1100 bytes in all: "BD ", 1096 letters and the NUL.
TEST_F(InfoCommands, RequestsToTheServer) {
    startUp();
    const std::string longName(300, 'c');
    struct Case { std::string line; std::string payload; };
    const Case cases[] = {
        {"rg_Kick 3", std::string("U3\0", 3)},
        {"rg_Plist", std::string("BD \0", 4)},
        {"rg_Power now", std::string("BJ now\0", 7)},
        {"rg_CvarVal r_gamma", std::string("BBr_gamma\0", 10)},
        {"RG_CVAR= " + longName, "BB" + longName.substr(0, 255) + std::string(1, '\0')},
        {"RG_RCON status all", std::string("Vstatus all\0", 12)},
        {"RG_RCON", std::string("V\0", 2)},
        {"RG_PKT abc", std::string(" abc\0", 5)},
        {"rg_Plist " + std::string(2000, 'p'), "BD " + std::string(1096, 'p') + '\0'},
    };
    for (const Case& c : cases) {
        clearRecords();
        console(c.line);
        // Checked with ASSERT because plainPayload(0) needs a datagram to read.
        ASSERT_EQ(sent.size(), 1u) << c.line;
        EXPECT_EQ(plainPayload(0), c.payload) << c.line;
        EXPECT_TRUE(printed.empty()) << c.line;
    }
}

TEST_F(InfoCommands, RawPacketsAndAuthorization) {
    startUp();
    clearRecords();
    // Exactly the command name, received without a NUL: an empty payload.
    ASSERT_EQ(cb(&link, RG_EV_CONSOLE, 6, (void*)"RG_PKT", 0), 0);
    // The console event only waits in the queue until a frame runs, so nothing is sent before
    // this.
    advance(1);
    frame();
    ASSERT_EQ(sent.size(), 1u);
    // Eight bytes are what a datagram measures with no payload at all, so not even a closing NUL
    // was added.
    EXPECT_EQ(sent[0].size(), 8u);
    // Bytes after a NUL go out too: the received length decides.
    clearRecords();
    ASSERT_EQ(cb(&link, RG_EV_CONSOLE, 11, (void*)"RG_PKT\0\x01\x02\x03", 0), 0);
    advance(1);
    frame();
    ASSERT_EQ(sent.size(), 1u);
    // Of the 11 bytes received, 6 are the command name. The other 5 are the payload, the last of
    // them being the string literal's own NUL.
    EXPECT_EQ(plainPayload(0), std::string("\0\x01\x02\x03\0", 5));

    clearRecords();
    console("rg_auth");
    // Authorization goes through the host's named command with an empty argument and not as a
    // datagram, and the lower-case spelling is accepted.
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{
                         {"CL_RequestAuthorizationRG", ""}}));
    EXPECT_TRUE(sent.empty());
}
