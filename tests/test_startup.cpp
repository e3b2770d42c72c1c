// Start-up: module directory rules, old logs, random values, the banner.
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "common/hidden_text.h"
#include "core/builtin_cvars.h"
#include "core/core.h"
#include "fake_host.h"
#include "unit_state.h"

using StartUp = FakeHost;

static std::string cwdInModuleForm() {
    char buf[4096];
    EXPECT_NE(getcwd(buf, sizeof buf), nullptr);
    std::string s = buf;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

TEST_F(StartUp, ModuleDirectoryRules) {
    struct Case { std::string home; bool known; std::string dir; };
    const Case cases[] = {
        {"C:\\Games\\q3", true, "C:\\Games\\q3\\rg\\"},
        {"C:\\Games\\q3\\", true, "C:\\Games\\q3\\rg\\"},
        {"\"C:\\Quoted\"", true, "C:\\Quoted\\rg\\"},
        {"", true, cwdInModuleForm() + "\\rg\\"},
        {"ignored", false, cwdInModuleForm() + "\\rg\\"},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        std::string keep = homePath;
        homePath = c.home;
        knowsHomePath = c.known;
        startUp();
        EXPECT_STREQ(link.moduleDir, c.dir.c_str()) << c.home;
        homePath = keep;
    }
}

TEST_F(StartUp, HostWithoutQueryKeepsItsOwnDirectory) {
    link.query = nullptr;
    std::string dir = homePath + "rg/";
    strcpy(link.moduleDir, dir.c_str());
    ASSERT_EQ(cb(&link, RG_EV_DISCARD16, 0, nullptr, 0), 0);
    EXPECT_STREQ(link.moduleDir, dir.c_str());
    EXPECT_TRUE(fileExists(dir + "scrnshot"));
}

TEST_F(StartUp, DeletesOldPerRunLogsAndCreatesScreenshotDirectory) {
    const char* logs[] = {"rgclev.log", "rgclpkt.log", "rgagpkt.log", "rgclsend.log"};
    for (const char* l : logs) writeFile(modulePath(l), "old");
    writeFile(modulePath("rgcl.log"), "kept");
    startUp();
    for (const char* l : logs) EXPECT_FALSE(fileExists(modulePath(l))) << l;
    EXPECT_EQ(readFile(modulePath("rgcl.log")), "kept");
    EXPECT_TRUE(fileExists(modulePath("scrnshot")));
    EXPECT_EQ(std::string(link.messagePrefix), "^5Ravelgarde Client");
}

TEST_F(StartUp, BannerShowsEnabledOrDisabled) {
    startUp();
    EXPECT_TRUE(printedContains("Ravelgarde Client (v0.994 | A0) Enabled"));
    TearDown();
    SetUp();
    setCvar("cl_ravelgarde", "0");
    startUp();
    EXPECT_EQ(lastPrinted(), "Ravelgarde Client (v0.994 | A0) **DISABLED**");
    // Start-up runs once: later rounds print no second banner.
    pumpUntilIdle(3);
    EXPECT_EQ(printed.size(), 1u);
}

using StartUpValues = FreshModuleState;

// The random values, over many seeds.
TEST_F(StartUpValues, ClientTokenAndSessionNumber) {
    for (uint32_t seed = 0; seed < 5000; ++seed) {
        cl_seedRandom(seed * 7919u);
        cl_drawClientToken();
        size_t n = strlen(g_core.clientToken);
        ASSERT_GE(n, 8u);
        ASSERT_LE(n, 15u);
        ASSERT_EQ(strchr(g_core.clientToken, '"'), nullptr);
        for (size_t i = 0; i < n; ++i) ASSERT_GE((unsigned char)g_core.clientToken[i], 33);
        g_core.sessionNumber = 0;
        cl_drawSessionNumber();
        ASSERT_NE(g_core.sessionNumber, 0u);
    }
}

TEST_F(StartUpValues, ModulePathSharesOneBuffer) {
    strcpy(g_core.moduleDir, "D:\\q3\\rg\\");
    const char* a = cl_modulePath("one.cfg");
    const char* b = cl_modulePath("scrnshot\\two.png");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(b, "D:\\q3\\rg\\scrnshot\\two.png");
}

// The built-in cvar pair text: name, one space, quoted value, the next entry right after the
// closing quote; the first entry out of form ends the list.
TEST_F(StartUpValues, BuiltinCvarPairText) {
    const std::string n40(40, 'n'), v40(40, 'v');
    struct Case { std::string text; std::vector<std::string> pairs; };
    const Case cases[] = {
        {"a \"1\"b \"x y\"c \"\"", {"a=1", "b=x y", "c="}},
        {"a \"1\" b \"2\"", {"a=1"}},   // a space after the quote: an empty name, no quote
        {"a \"1\"b 2", {"a=1"}},        // no quote after the space
        {"a \"1\"b \"2", {"a=1"}},     // no closing quote
        {"a \"1\"bc", {"a=1"}},         // no space
        {"", {}},
        {n40 + " \"" + v40 + "\"z \"1\"",   // both cut to 31 characters
         {std::string(31, 'n') + "=" + std::string(31, 'v'), "z=1"}},
    };
    for (const Case& c : cases) {
        RecordArray list(sizeof(CvarPair), 4);
        cl_parseCvarPairs(c.text.c_str(), &list);
        std::vector<std::string> got;
        for (int32_t i = 0; i < list.count; ++i) {
            const CvarPair* p = list.Get<CvarPair>(i);
            got.push_back(std::string(p->name) + "=" + p->value);
        }
        EXPECT_EQ(got, c.pairs) << c.text;
    }
    // The module's own text is read to its end: one pair for every two quotes.
    std::string builtin = hid_CvarPairs();
    RecordArray list(sizeof(CvarPair), 4);
    cl_parseCvarPairs(builtin.c_str(), &list);
    EXPECT_GT(list.count, 0);
    EXPECT_EQ((size_t)list.count * 2, (size_t)std::count(builtin.begin(), builtin.end(), '"'));
}
