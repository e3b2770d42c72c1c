// Decimal numbers on Windows under a locale with a decimal comma (run under Wine): the C
// runtime then reads and writes "0,5", the module's reader and writer keep '.'.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdio.h>

#include <string>

#include "common/decimal.h"
#include "common/tokenizer.h"

TEST(Win32Decimal, PointWhateverTheLocale) {
    std::string previous = setlocale(LC_NUMERIC, nullptr);
    const char* names[] = {"German_Germany.1252", "German", "de-DE", "French"};
    const char* found = nullptr;
    for (const char* n : names)
        if (setlocale(LC_NUMERIC, n) && localeconv()->decimal_point[0] == ',') { found = n; break; }
    if (!found) {
        setlocale(LC_NUMERIC, previous.c_str());
        GTEST_SKIP() << "this Windows has no locale with a decimal comma";
    }
    EXPECT_DOUBLE_EQ(cl_readDecimal("0.5"), 0.5) << found;
    EXPECT_DOUBLE_EQ(cl_readDecimal("-1.25e2x"), -125.0);
    EXPECT_DOUBLE_EQ(cl_readDecimal("1,5"), 1.0);
    char out[64];
    cl_formatDecimal(out, sizeof out, 2.5, 6);
    EXPECT_STREQ(out, "2.500000");
    EXPECT_STREQ(cl_formatTrimmed(0.125, 6), "0.125");
    setlocale(LC_NUMERIC, previous.c_str());
}
