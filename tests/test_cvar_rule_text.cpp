// Rule lines parsed into the rule list: kinds, bounds, end markers, duplicates, truncation and
// the leading number's range. Runs on the statically linked sources and their one list.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cvarrules/cvar_rules.h"

namespace {

std::vector<std::string> g_printed;

intptr_t RG_CDECL recordPrint(const char* text, int32_t) {
    g_printed.emplace_back(text);
    return 0;
}

struct RuleText : ::testing::Test {
    HostLink link{};
    void SetUp() override {
        g_cvarRules.rules.Free();   // as at load: no storage yet
        cl_clearCvarRules();
        g_printed.clear();
        link.print = &recordPrint;
    }
    void TearDown() override { cl_clearCvarRules(); }

    int32_t add(const std::string& line) {
        std::vector<char> text(line.begin(), line.end());
        text.push_back(0);
        int32_t r = cl_addCvarRule(&link, text.data());
        EXPECT_EQ(std::string(text.data()), line) << "the line is restored";
        return r;
    }
    int32_t count() const { return g_cvarRules.rules.count; }
    const CvarRule& last() const { return *g_cvarRules.rules.Get<CvarRule>(count() - 1); }
};

TEST_F(RuleText, KindsAndBounds) {
    struct Case { const char* line; uint8_t kind; double low, high; const char* text; };
    const Case cases[] = {
        {"3 speed in 1 20", RULE_IN, 1, 20, ""},
        {"3 speed1 in 20 1", RULE_IN, 1, 20, ""},              // bounds ordered
        {"3 speed2 in 5 5", RULE_IN, 5, 5, ""},
        {"3 speed3 out 0 30", RULE_OUT, 0, 30, ""},
        {"3 speed4 IN 7", RULE_IN, 0, 7, ""},                  // missing second reads 0
        {"3 speed5 Out -2.5e1 +.5", RULE_OUT, -25, 0.5, ""},
        {"3 speed6 in abc 3x", RULE_IN, 0, 3, ""},             // no number reads 0
        {"3 speed7 in nan inf", RULE_IN, 0, 0, ""},            // not decimal numbers
        {"3 speed8 in 0x10 1e", RULE_IN, 0, 1, ""},            // hex stops at x; bare e ignored
        {"3 speed9 INCLUDE \"0 1 2 3\"", RULE_INCLUDE, 0, 0, "0 1 2 3"},
        {"3 speed10 eXclude 7 9", RULE_EXCLUDE, 0, 0, "7"},
        {"3 speed11 include", RULE_INCLUDE, 0, 0, ""},         // missing text reads empty
        {"-5 speed12\tin\r\n1 2", RULE_IN, 1, 2, ""},          // minus skipped, any whitespace
    };
    for (const Case& c : cases) {
        ASSERT_EQ(add(c.line), RULE_ADDED) << c.line;
        EXPECT_EQ(last().kind, c.kind) << c.line;
        EXPECT_EQ(last().low, c.low) << c.line;
        EXPECT_EQ(last().high, c.high) << c.line;
        EXPECT_STREQ(last().text, c.text) << c.line;
        EXPECT_EQ(last().lastReportTime, 0u);
    }
    EXPECT_STREQ(g_cvarRules.rules.Get<CvarRule>(0)->name, "speed");
    EXPECT_TRUE(g_printed.empty());
}

TEST_F(RuleText, EndMarkersAndTheLeadingNumber) {
    struct Case { const char* line; int32_t result; };
    const Case cases[] = {
        {"9", 9},
        {"9 \"\"", 9},                     // empty quoted name
        {"", 0},
        {"  \t ", 0},
        {"-12", 12},
        {"12abc", 12},
        {"2147483647", 2147483647},
        {"2147483648", RULE_NOT_ADDED},    // does not fit a signed 32-bit integer
        {"4294967301", RULE_NOT_ADDED},    // would wrap to 5
        {"99999999999999999999999 speed in 1 2", RULE_NOT_ADDED},
        {"00000000000000000000001", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(add(c.line), c.result) << c.line;
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(g_printed.empty());
}

TEST_F(RuleText, UnknownKindPrintsTheWholeLine) {
    for (const char* line : {"3 speed between 1 2", "3 speed", "3 speed inside 1 2", "3 speed in_ 1 2"}) {
        g_printed.clear();
        EXPECT_EQ(add(line), RULE_NOT_ADDED);
        ASSERT_EQ(g_printed.size(), 1u);
        EXPECT_EQ(g_printed[0], std::string("Unable to Add Cvar Check - Invalid Specification: ") + line);
    }
    EXPECT_EQ(count(), 0);
}

TEST_F(RuleText, Duplicates) {
    struct Case { const char* line; int32_t result; };
    const Case cases[] = {
        {"1 speed in 1 20", RULE_ADDED},
        {"2 SPEED in 20 1", RULE_NOT_ADDED},        // name case and bound order do not matter
        {"1 speed out 1 20", RULE_ADDED},           // another kind
        {"1 speed in 1 20.0000001", RULE_ADDED},    // bounds compared exactly
        {"1 mode include abc", RULE_ADDED},
        {"1 Mode include ABC", RULE_NOT_ADDED},     // texts compared without case
        {"1 mode exclude abc", RULE_ADDED},
        {"1 mode include abd", RULE_ADDED},
        {"5 Speed in 20 1", RULE_NOT_ADDED},        // every stored rule is compared, not the last
    };
    for (const Case& c : cases) EXPECT_EQ(add(c.line), c.result) << c.line;
    EXPECT_EQ(count(), 6);
}

TEST_F(RuleText, LongNamesAndTextsAreCutTo63) {
    std::string name(70, 'n');
    std::string text(70, 'T');
    ASSERT_EQ(add("1 " + name + " include " + text), RULE_ADDED);
    EXPECT_EQ(std::string(last().name), name.substr(0, 63));
    EXPECT_EQ(std::string(last().text), text.substr(0, 63));
    // Compared on the cut name and text: differing only past 63 characters is a duplicate.
    EXPECT_EQ(add("1 " + name.substr(0, 63) + "XYZ include " + text + "U"), RULE_NOT_ADDED);
    EXPECT_EQ(add("1 " + name + " in 1 2"), RULE_ADDED);
    EXPECT_EQ(count(), 2);
}

TEST_F(RuleText, TokensPastTheHundredthAreIgnored) {
    std::string line = "1 speed in 1 2";
    for (int i = 0; i < 200; ++i) line += " x";
    EXPECT_EQ(add(line), RULE_ADDED);
    std::string many;
    for (int i = 0; i < 150; ++i) many += "\"\" ";
    EXPECT_EQ(add("4 " + many), 4);   // empty quoted name: end marker
}

TEST_F(RuleText, ListGrowsFromFourByDoubling) {
    std::vector<int32_t> capacities;
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(add("1 c" + std::to_string(i) + " in 0 1"), RULE_ADDED);
        capacities.push_back(g_cvarRules.rules.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    int32_t before = g_cvarRules.rules.capacity;
    cl_clearCvarRules();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(g_cvarRules.rules.capacity, before) << "storage kept for reuse";
    EXPECT_EQ(g_cvarRules.syncState, 0);
}

}  // namespace
