// The argument tokenizer, the digit readers and the trimmed number formatter, called directly.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/tokenizer.h"

// Tokenizes a private copy in cut mode, where a NUL is written behind each token inside the text
// itself. The tokens are copied out before Release, because Release puts the overwritten
// characters back and a token would then run on into the rest of the line. Tests that go through
// here thus also check that the text is restored.
static std::vector<std::string> cutTokens(std::string text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    ArgList a;
    a.Tokenize(buf.data(), true);
    std::vector<std::string> out;
    for (int32_t i = 0; i < a.count; ++i) {
        EXPECT_EQ(strlen(a.Token(i)), (size_t)a.TokenLength(i)) << "cut mode ends every token";
        out.emplace_back(a.Token(i));
    }
    a.Release();
    EXPECT_EQ(std::string(buf.data(), text.size()), text) << "Release restores the text";
    return out;
}

TEST(Tokenizer, SplitsAtWhitespaceAndQuotes) {
    using V = std::vector<std::string>;
    struct Case { const char* text; V tokens; };
    const Case cases[] = {
        {"a  \"b c\"  d", V{"a", "b c", "d"}},
        {"cmd \"unterminated rest", V{"cmd", "unterminated rest"}},
        {"\"\"", V{""}},
        {"x \"\" y", V{"x", "", "y"}},
        {"ab\"cd ef", V{"ab\"cd", "ef"}},          // a quote inside a token is ordinary
        {"\t one\r\ntwo\n", V{"one", "two"}},
        {"\"a\"b", V{"a", "b"}},                    // the closing quote separates
        {"", V{}},
        {" \t\r\n", V{}},
    };
    for (const Case& c : cases) EXPECT_EQ(cutTokens(c.text), c.tokens) << c.text;

    // A null text counts as an empty one, and releasing a list that holds nothing must work too.
    ArgList none;
    none.Tokenize(nullptr, true);
    EXPECT_EQ(none.count, 0);
    none.Release();
}

TEST(Tokenizer, KeepsAtMostOneHundredTokens) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "w" + std::to_string(i) + " ";
    std::vector<std::string> t = cutTokens(text);
    // The first hundred words are kept and the other fifty are dropped. The last token is plain
    // "w99", so the remainder is not joined onto it.
    ASSERT_EQ(t.size(), 100u);
    EXPECT_EQ(t[99], "w99");
}

TEST(Tokenizer, WithoutCutModeATokenRunsToTheEndOfTheLine) {
    char line[] = "rg_Load my file.cfg";
    const std::string before = line;
    ArgList a;
    a.Tokenize(line, false);
    EXPECT_STREQ(a.Token(1), "my file.cfg");
    // The length still covers only "my", although the pointer reads on to the end of the line.
    // Callers can therefore take one word or the whole rest, such as a file name with spaces.
    EXPECT_EQ(a.TokenLength(1), 2);
    a.Release();
    EXPECT_EQ(std::string(line), before);

    char quoted[] = "cmd \"a b\" c";
    a.Tokenize(quoted, false);
    EXPECT_STREQ(a.Token(1), "a b\" c");   // after the opening quote, closing quote included
    EXPECT_EQ(a.TokenLength(1), 3);
    // Cutting can be done later on a list made without it: the closing quote becomes the end of "a
    // b", and RestoreAll brings the quote back.
    a.CutAll();
    EXPECT_STREQ(a.Token(1), "a b");
    a.RestoreAll();
    EXPECT_STREQ(quoted, "cmd \"a b\" c");
}

TEST(Tokenizer, MissingTokensAndNames) {
    char line[] = "RG_VER x";
    ArgList a;
    a.Tokenize(line, false);
    // Names match without regard to case but only as a whole, so neither a shorter nor a longer
    // name passes.
    EXPECT_TRUE(a.TokenEquals(0, "rg_Ver"));
    EXPECT_FALSE(a.TokenEquals(0, "rg_Ve"));
    EXPECT_FALSE(a.TokenEquals(0, "rg_Verx"));
    EXPECT_FALSE(a.TokenEquals(0, nullptr));
    // With two tokens, 2 is the first missing index, while 99 and 100 lie on either side of the
    // limit of one hundred. A missing token reads as "" yet does not equal "", which keeps it
    // apart from an empty quoted one.
    for (int32_t i : {-1, 2, 99, 100, 1000}) {
        EXPECT_STREQ(a.Token(i), "") << i;
        EXPECT_EQ(a.TokenLength(i), 0) << i;
        EXPECT_FALSE(a.TokenEquals(i, "")) << i;
    }
}

TEST(Tokenizer, DigitReaders) {
    struct Case { const char* text; int32_t digits; };
    // Minus signs are skipped wherever they stand, so "--1-2" gives 12. Any other character that
    // is no digit ends the number, even a leading space.
    const Case cases[] = {{"12-3", 123}, {"-5", 5}, {"abc", 0}, {"7x9", 7}, {"", 0},
                          {"--1-2", 12}, {"999999999", 999999999}, {" 5", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(cl_readDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(cl_readDigitsClamped(c.text), c.digits) << c.text;
    }
    EXPECT_EQ(cl_readDigits(nullptr), 0);
    // Ten digits still read as their unsigned 32-bit value, which the session key relies on.
    EXPECT_EQ((uint32_t)cl_readDigits("3000000000"), 3000000000u);
    // The clamped reader stops at INT_MAX where the plain one wraps. The minus sign is skipped
    // here too, so the second value ends at the upper limit and not at the lower.
    EXPECT_EQ(cl_readDigitsClamped("3000000000"), INT_MAX);
    EXPECT_EQ(cl_readDigitsClamped("-99999999999999999999999"), INT_MAX);
}

TEST(Tokenizer, TrimmedNumbers) {
    struct Case { double value; int32_t decimals; const char* text; };
    // Zeros are trimmed only behind a decimal point, and the point goes with them when nothing is
    // left: 3.000000 becomes 3, while 100 with no decimals keeps its zeros.
    const Case cases[] = {{2.5, 6, "2.5"},   {3.0, 6, "3"},     {0.0, 6, "0"},
                          {-0.25, 6, "-0.25"}, {100.0, 0, "100"}, {10.0, 2, "10"},
                          {1.10, 2, "1.1"},  {-40.0, 6, "-40"}, {0.000001, 6, "0.000001"}};
    for (const Case& c : cases)
        EXPECT_STREQ(cl_formatTrimmed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}
