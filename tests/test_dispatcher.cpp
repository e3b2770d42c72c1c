// The dispatcher as the host drives it: console lines (event 14) served by the next frame.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "common/hidden_text.h"
#include "fake_host.h"

using Dispatcher = FakeHost;

// Each test starts the client on the fake host, types console lines and compares what the host
// recorded: printed text, named host calls and sent frames. Startup and earlier lines leave
// records too, so a test clears them before the line it measures. The cases cover name matching,
// the disabled state, masking of passwords in unknown lines, and the diagnostics kept out of
// completion.
static const char kBanner[] = "Ravelgarde Client (v0.994 | A0) Enabled";

TEST_F(Dispatcher, CommandsMatchTheWholeFirstTokenInAnyCase) {
    startUp();
    struct Case { const char* line; const char* printed; };
    const Case cases[] = {
        {"RG_VER followed by extra words", kBanner},
        {"  \trg_ver\t  ", kBanner},                        // trimmed before matching
        {"rg_Ver // a comment", kBanner},
        {"rg_Verx", "Unknown Command/Setting: rg_Verx"},
        {"// only a comment", "Unknown Command/Setting: "},
        {"   ", "Unknown Command/Setting: "},
        {"rg_Sleep\t100", "Unknown Command/Setting: rg_Sleep\t100"},  // a tab does not name it
        {"rg_Sleep100", "Unknown Command/Setting: rg_Sleep100"},      // nor does a digit
        {"say 100% %s %n", "Unknown Command/Setting: say 100% %s %n"},
    };
    // Comparing the whole printed list also catches an extra line. The last case shows that typed
    // percent signs are echoed as text, not used as a format.
    for (const Case& c : cases) {
        clearRecords();
        console(c.line);
        EXPECT_EQ(printed, std::vector<std::string>{c.printed}) << c.line;
    }
}

TEST_F(Dispatcher, OnlyEnableWorksWhileDisabled) {
    // Must be set before startUp, so that the client comes up disabled.
    setCvar("cl_ravelgarde", "0");
    startUp();
    const std::string disabled = "Ravelgarde Client is currently Disabled";
    // Commands, a setting and an unknown word all get the same single refusal, with no host call
    // and no frame.
    for (const char* line : {"rg_Ver", "rg_Sleep 200", "rg_cl_Disable", "RG_AUTH", "nonsense",
                             "RG_PKT abc"}) {
        clearRecords();
        console(line);
        EXPECT_EQ(printed, std::vector<std::string>{disabled}) << line;
        EXPECT_TRUE(named.empty() && sent.empty()) << line;
    }
    clearRecords();
    console("RG_CL_ENABLE");
    // Stops the test before named[0] would index an empty list.
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named[0], std::make_pair(std::string("set_cl_ravelgarde"), std::string("1")));
    EXPECT_EQ(lastPrinted(), kBanner);
    clearRecords();
    // A setting typed without a value prints its current one. 200 lies within 20 to 500, so it
    // would show here had the refused line been applied.
    console("rg_Sleep");
    EXPECT_EQ(lastPrinted(), "rg_Sleep = 60 (20 to 500)") << "the refused line changed nothing";
}

TEST_F(Dispatcher, DisableOnlyAsksTheHostForTheNextStart) {
    startUp();
    clearRecords();
    console("rg_cl_Disable");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0], std::make_pair(std::string("set_cl_ravelgarde"), std::string("0")));
    EXPECT_EQ(printed, std::vector<std::string>{
                           "The Ravelgarde Client will be disabled the NEXT TIME upon startup."});
    clearRecords();
    // The running session keeps serving commands after the disable request.
    console("rg_Ver");
    EXPECT_EQ(lastPrinted(), kBanner);
}

TEST_F(Dispatcher, UnknownLinesNeverShowAPassword) {
    startUp();
    console("rg_LogToFile 1");
    clearRecords();
    // The tab keeps the name from matching, so the line is echoed as unknown. Everything after the
    // name is masked one for one: tab plus "secret" gives 7 stars, tab plus "hunter2" gives 8.
    console("rg_LogPw\tsecret");
    console("RG_REGNAMEPW\thunter2");
    EXPECT_EQ(printed, (std::vector<std::string>{"Unknown Command/Setting: rg_LogPw*******",
                                                 "Unknown Command/Setting: RG_REGNAMEPW********"}));
    std::string log = readFile(modulePath("rgcl.log"));
    // Proves the masked line reached the log, without which the two absence checks below would
    // pass on an empty file.
    EXPECT_NE(log.find("rg_LogPw*******"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

TEST_F(Dispatcher, HiddenDiagnostics) {
    startUp();
    std::string q13 = hid_DiagQuery13(), q12 = hid_DiagQuery12(), pairs = hid_DiagCvPairs();
    std::string scans = hid_DiagScanList(), procs = hid_DiagProcList(), trace = hid_DiagSetting();
    EXPECT_EQ(scans.size(), 11u);
    EXPECT_EQ(pairs.size(), 9u);
    EXPECT_EQ(procs.size(), 11u);
    EXPECT_EQ(q13.size(), 6u);
    EXPECT_EQ(q12.size(), 6u);
    EXPECT_EQ(trace.size(), 8u);

    // Comes back as upper-case hex in front of the text. The first query passes its words on, the
    // second drops them.
    diagResult = 0xBEEF;
    clearRecords();
    console(q13 + " two words");
    console(q12 + " ignored");
    EXPECT_EQ(printed, (std::vector<std::string>{"BEEF diag:two words", "BEEF diag:"}));

    clearRecords();
    console(scans);
    EXPECT_TRUE(printed.empty()) << "no scan entries until the server sends them";
    pumpUntilIdle(20);   // the process list is read a few processes per periodic round
    console(procs);
    char own[32];
    // The trailing space makes the prefix test match the whole hex process id, so 1a does not
    // match 1a2.
    snprintf(own, sizeof own, "%x ", (unsigned)getpid());
    bool listed = false;
    for (const std::string& line : printed) listed = listed || line.rfind(own, 0) == 0;
    EXPECT_TRUE(listed) << "the process list holds this process";

    clearRecords();
    console(pairs);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "r_showtris \"0\"");

    clearRecords();
    // Out-of-range values are clamped, not refused: 70000 becomes 65535 and -5 becomes 0. The bare
    // name in between shows that the clamped value was stored.
    console(trace + " 70000");
    console(trace);
    console(trace + " -5");
    EXPECT_EQ(printed, (std::vector<std::string>{trace + " = 65535 (0 to 65535)",
                                                 trace + " = 65535 (0 to 65535)",
                                                 trace + " = 0 (0 to 65535)"}));
}
