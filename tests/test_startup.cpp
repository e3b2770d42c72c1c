// Start-up: module directory rules, old logs, random values, the banner.
#include <string.h>
#include <dirent.h>
#include <sys/stat.h>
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

// The enabled cvar as a host may deliver it: quoted, half-quoted or plain, at start-up and
// for event 113 alike.
TEST_F(StartUp, EnabledCvarMayComeQuoted) {
    struct Case { const char* value; bool enabled; };
    const Case cases[] = {{"1", true},      {"\"1\"", true},  {"\"1", true}, {"1\"", true},
                          {"0", false},     {"\"0\"", false}, {"", false},   {"\"\"", false},
                          {"\"", false}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        setCvar("cl_ravelgarde", c.value);
        EXPECT_EQ(cb(&link, RG_EV_IS_ENABLED, 0, nullptr, 0), c.enabled ? 1 : 0) << c.value;
        startUp();
        EXPECT_EQ(lastPrinted(), std::string("Ravelgarde Client (v0.994 | A0) ") +
                                     (c.enabled ? "Enabled" : "**DISABLED**"))
            << c.value;
    }
}

// Runs the body with the working directory set to dir, and back.
template <class F> static void inDirectory(const std::string& dir, F body) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    body();
    ASSERT_EQ(chdir(old), 0);
}

static std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Event 117 before start-up only sets the flag and makes the request: no file is read or
// written until start-up knows the module directory, and then only there.
TEST_F(StartUp, NoFileBeforeTheModuleDirectoryIsKnown) {
    setCvar("cl_ravelgarde", "0");
    std::string work = homePath + "work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    writeFile(work + "/rgcl.cfg", "rg_LogToFile 1\nrg_Ver\n");
    inDirectory(work, [&] {
        EXPECT_EQ(cb(&link, RG_EV_ENABLE, 0, nullptr, 0), 0);
        EXPECT_EQ(named.back(), std::make_pair(std::string("set_cl_ravelgarde"), std::string("1")));
        EXPECT_EQ(filesIn(work), std::vector<std::string>{"rgcl.cfg"});
        EXPECT_TRUE(printed.empty()) << "the working directory's rgcl.cfg was not run";
        startUp();
    });
    EXPECT_EQ(filesIn(work), std::vector<std::string>{"rgcl.cfg"});
    EXPECT_EQ(lastPrinted(), "Ravelgarde Client (v0.994 | A0) Enabled");
    EXPECT_TRUE(fileExists(modulePath("rgcl.db"))) << "loaded in the module directory";
    EXPECT_EQ(countPrinted("File Not Found: rgcl.cfg"), 1) << "the module directory's, once";
}

// A home path too long for "rg\" behind it falls back to the working directory; a working
// directory too long as well fails start-up with its reason, and nothing is cut.
TEST_F(StartUp, ModuleDirectoryThatDoesNotFitIsNotCut) {
    std::string cwd = cwdInModuleForm();
    ASSERT_LT(cwd.size(), 240u);
    for (size_t length : {252u, 253u, 254u}) {
        TearDown();
        SetUp();
        std::string keep = homePath;
        homePath = "C:\\" + std::string(length - 3, 'h');
        startUp();
        EXPECT_STREQ(link.moduleDir, (cwd + "\\rg\\").c_str()) << length;
        homePath = keep;
    }
    // 251 characters and "\rg\" fill the field's 255 exactly.
    TearDown();
    SetUp();
    std::string keep = homePath;
    homePath = "C:\\" + std::string(248, 'h');
    startUp();
    EXPECT_EQ(std::string(link.moduleDir), homePath + "\\rg\\");
    homePath = keep;

    // A working directory of more than 255 characters, and a home path that does not fit.
    TearDown();
    SetUp();
    std::string deep = homePath;
    for (int i = 0; i < 3; ++i) {
        deep += std::string(100, 'd') + "/";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    homePath = "C:\\" + std::string(260, 'h');
    inDirectory(deep, [&] {
        EXPECT_STREQ((const char*)cb(&link, RG_EV_DISCARD16, 0, nullptr, 0),
                     "RG ERROR: Client Failed to Initialize");
        advance(1000);
        EXPECT_STREQ(frame(), "RG ERROR: Client Failed to Initialize");
    });
    EXPECT_EQ(printed.size(), 1u) << "the reason is printed once";
    EXPECT_EQ(printed[0].rfind("RG ERROR: Module Directory Too Long: C:\\hhh", 0), 0u);
    homePath = keep;
}

TEST_F(StartUp, CreatesTheModuleDirectoryInAnExistingHome) {
    ASSERT_EQ(rmdir((homePath + "rg").c_str()), 0);
    startUp();
    EXPECT_TRUE(fileExists(modulePath("rgcl.db")));
    EXPECT_TRUE(fileExists(modulePath("scrnshot")));
}

// A host whose print calls back into the module during start-up: the event queues, the
// nested ca returns at once, and start-up runs once.
TEST_F(StartUp, CallsBackFromInsideStartUpDoNotStartItAgain) {
    int queued = 0;
    onPrint = [&](const std::string&) {
        if (queued == 4) return;
        ++queued;
        EXPECT_EQ(event(RG_EV_CONSOLE, "rg_Ver"), 0);
        EXPECT_EQ(ca(&link, 0), nullptr);
    };
    startUp();
    onPrint = nullptr;
    pumpUntilIdle(4);
    EXPECT_EQ(queued, 4);
    EXPECT_EQ(countPrinted("File Not Found: rgcl.cfg"), 1) << "the enable step ran once";
    EXPECT_EQ(countPrinted("Ravelgarde Client (v0.994 | A0) Enabled"), 1 + 4)
        << "one banner of start-up, one for each queued line";
}
