// Setting lines: recognition, the three kinds of value, the echoes and what follows a line.
#include <string.h>

#include <string>

#include "commands/dispatcher.h"
#include "common/text.h"
#include "core/core.h"
#include "fake_host.h"
#include "unit_state.h"
#include "ravelgarde/protocol.h"
#include "common/md5.h"

using SettingLines = FakeHost;

// One console line and the single line it must print. Cases in a table run in order against the
// same module, so a bare name shows what the cases before it left behind.
struct EchoCase {
    const char* line;
    const char* echo;
};

// Compares the whole record, not just its last line, so an extra message fails the case as much as
// a wrong echo does.
static void expectEchoes(FakeHost* h, const EchoCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h->clearRecords();
        h->console(cases[i].line);
        EXPECT_EQ(h->printed, std::vector<std::string>{cases[i].echo}) << cases[i].line;
    }
}

TEST_F(SettingLines, IntegersAreClampedToTheirRange) {
    startUp();
    // Reading honours a sign and stops at the first character that is no digit: "250ms" gives 250
    // and "abc" gives 0, which is then raised to 20. Numbers too large for an integer must end at
    // the nearer limit and not wrap into the range.
    const EchoCase cases[] = {
        {"rg_Sleep", "rg_Sleep = 60 (20 to 500)"},
        {"rg_Sleep 1000", "rg_Sleep = 500 (20 to 500)"},
        {"rg_Sleep abc", "rg_Sleep = 20 (20 to 500)"},
        {"RG_SLEEP \"100\"", "rg_Sleep = 100 (20 to 500)"},
        {"rg_Sleep   250ms  ", "rg_Sleep = 250 (20 to 500)"},
        {"rg_Sleep \"\"", "rg_Sleep = 250 (20 to 500)"},           // nothing left: shows only
        {"rg_Sleep 99999999999999999999", "rg_Sleep = 500 (20 to 500)"},
        {"rg_Sleep -99999999999999999999", "rg_Sleep = 20 (20 to 500)"},
        {"rg_Sleep +42", "rg_Sleep = 42 (20 to 500)"},
        {"rg_LogPort 0", "rg_LogPort = 1 (1 to 65535)"},
        {"rg_LogPort 27960", "rg_LogPort = 27960 (1 to 65535)"},
        {"rg_LogPort 70000", "rg_LogPort = 65535 (1 to 65535)"},
    };
    expectEchoes(this, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(SettingLines, FlagsReadDigitsAndClampToOne) {
    startUp();
    // A minus sign is skipped here and not applied, so -1 reads as 1, unlike in the ranged
    // integers. 4294967296 is 2 to the power of 32 and would become 0, turning the flag off, if it
    // were cut to 32 bits.
    const EchoCase cases[] = {
        {"rg_SsLog", "rg_SsLog = 1 (0=No, 1=Yes)"},
        {"rg_SsLog \"0\"", "rg_SsLog = 0 (0=No, 1=Yes)"},
        {"rg_SsLog 7", "rg_SsLog = 1 (0=No, 1=Yes)"},
        {"rg_SsSave -1", "rg_SsSave = 1 (0=No, 1=Yes)"},
        {"rg_SsSave 0", "rg_SsSave = 0 (0=No, 1=Yes)"},
        {"rg_SsSave 4294967296", "rg_SsSave = 1 (0=No, 1=Yes)"},   // huge, not wrapped to 0
        {"rg_Security x", "rg_Security = 0 (0=No, 1=Yes)"},
        {"rg_LogToFile 00", "rg_LogToFile = 0 (0=No, 1=Yes)"},
    };
    expectEchoes(this, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(SettingLines, TextValuesLoseTheirQuotesAndAreCut) {
    startUp();
    const std::string forty(40, 'p');
    // An empty pair of quotes clears a text, whereas for a number it only shows the value. Quotes
    // are taken off only as a pair, so a lone one stays part of the text.
    const EchoCase cases[] = {
        {"rg_MsgPrefix", "rg_MsgPrefix = ^5Ravelgarde Client"},
        {"rg_MsgPrefix \"My Prefix\"", "rg_MsgPrefix = My Prefix"},
        {"rg_MsgPrefix \"\"", "rg_MsgPrefix = "},
        {"rg_MsgPrefix   spaced out\t ", "rg_MsgPrefix = spaced out"},
        {"rg_MsgPrefix \"", "rg_MsgPrefix = \""},               // one quote is kept
        {"rg_MsgPrefix \"half", "rg_MsgPrefix = \"half"},
        {"rg_msgprefix 100% %s", "rg_MsgPrefix = 100% %s"},
        {"rg_LogUser someone", "rg_LogUser = someone"},
    };
    expectEchoes(this, cases, sizeof cases / sizeof cases[0]);
    clearRecords();
    console("rg_MsgPrefix " + forty);
    // 31 characters are kept, and the prefix the host reads from the link must be cut in the same
    // way as the echo.
    EXPECT_EQ(lastPrinted(), "rg_MsgPrefix = " + forty.substr(0, 31));
    EXPECT_EQ(std::string(link.messagePrefix), forty.substr(0, 31));

    const std::string longName(300, 'n');
    clearRecords();
    console("rg_RegNameFn " + longName);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "rg_RegNameFn = " + longName.substr(0, 255));

    // keep is the number of characters that survive out of 300. A masked value shows one star for
    // each character kept, so the length of the echo checks the cut there as well.
    struct Limit { const char* name; size_t keep; bool masked; };
    const Limit limits[] = {{"rg_RegNamePw", 31, true}, {"rg_LogUser", 31, false},
                            {"rg_LogPw", 31, true},     {"rg_LogAddr", 127, false}};
    for (const Limit& l : limits) {   // the echo comes first, before any effect's message
        clearRecords();
        console(std::string(l.name) + " " + longName);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed[0], std::string(l.name) + " = " +
                                     std::string(l.keep, l.masked ? '*' : 'n'))
            << l.name;
    }
}

TEST_F(SettingLines, PasswordsAreEchoedMaskedAndNeverLogged) {
    startUp();
    // Logging must be on before the passwords are typed, otherwise their absence from the log
    // would prove nothing.
    console("rg_LogToFile 1");
    clearRecords();
    console("rg_LogPw \"secret\"");
    console("rg_RegNamePw hunter2");
    console("rg_LogPw");
    // The stars follow the length without quotes: six for "secret", seven for hunter2. Setting
    // rg_RegNamePw also writes the name records, hence the extra line in the middle.
    EXPECT_EQ(printed, (std::vector<std::string>{
                           "rg_LogPw = ******", "rg_RegNamePw = *******",
                           "0 Registered Name Records written to " + std::string(link.moduleDir) +
                               "regname.dat",
                           "rg_LogPw = ******"}));
    console("rg_Sleep 100");
    // Writes a line that does belong in the log, so the searches below run on a file that is known
    // to have content.
    console("rg_Ver");
    std::string log = readFile(modulePath("rgcl.log"));
    EXPECT_NE(log.find("Ravelgarde Client (v0.994"), std::string::npos) << "the log is written";
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
    EXPECT_EQ(log.find("rg_Sleep"), std::string::npos) << "setting echoes are never logged";
}

// The effects of rg_LogPw and rg_LogAddr live in module state that no host call shows yet,
// so they are read from the statically linked module sources.
static std::vector<std::string> g_unitPrinted;
static intptr_t unitPrint(const char* text, int32_t) {
    g_unitPrinted.emplace_back(text);
    return 0;
}

using SettingEffects = FreshModuleState;

TEST_F(SettingEffects, LogKeyAndResolvedAddress) {
    HostLink link{};
    link.print = unitPrint;
    // Start-up does not run in this test, so the state it would leave for the dispatcher is set by
    // hand.
    g_core.moduleEnabled = true;
    auto run = [&](const char* text) {
        // The dispatcher gets a writable buffer, so the literal is copied first. The length passed
        // includes the closing NUL.
        std::string line = text;
        cl_dispatchLine(&link, (int32_t)line.size() + 1, &line[0], 0);
    };

    run("rg_LogPw secret");
    uint8_t expected[16];
    // The digest covers the six characters without quotes or NUL, started from the log key's own
    // seed.
    cl_md5Digest("secret", 6, RG_LOG_KEY_SEED, expected);
    EXPECT_EQ(memcmp(g_core.settings.logKey, expected, 16), 0);
    run("rg_LogPw");   // only shown: the key stays
    EXPECT_EQ(memcmp(g_core.settings.logKey, expected, 16), 0);
    // Wiping the key is what tells the two cases apart: after this, only a fresh computation can
    // bring the expected bytes back.
    memset(g_core.settings.logKey, 0, 16);
    run("rg_LogPw");   // and is computed again from the setting
    EXPECT_EQ(memcmp(g_core.settings.logKey, expected, 16), 0);

    struct Case { const char* line; const char* resolved; };
    // A numeric address stays as it is and a known name becomes its address. The .invalid ending
    // is reserved and never resolves, so there the typed name itself is kept.
    const Case cases[] = {
        {"rg_LogAddr 10.1.2.3", "10.1.2.3"},
        {"rg_LogAddr localhost", "127.0.0.1"},
        {"rg_LogAddr no-such-host.invalid", "no-such-host.invalid"},
        {"rg_LogAddr \"\"", ""},
    };
    for (const Case& c : cases) {
        run(c.line);
        EXPECT_STREQ(g_core.settings.logAddrResolved, c.resolved) << c.line;
    }
    run("rg_LogAddr localhost");
    EXPECT_STREQ(g_core.settings.logAddr, "localhost") << "the setting keeps what was typed";
    // Plants a value that no lookup would return, so the bare command must resolve again to
    // replace it.
    cl_copyText(g_core.settings.logAddrResolved, sizeof g_core.settings.logAddrResolved, "old");
    run("rg_LogAddr");   // only shown: resolved again
    EXPECT_STREQ(g_core.settings.logAddrResolved, "127.0.0.1");
}
