// Console name completion, event 51: the host's text buffer is completed in place.
#include <string.h>

#include <string>
#include <vector>

#include "fake_host.h"

using Completion = FakeHost;

// Completes text in a buffer of the given size and returns the buffer's text.
static std::string complete(FakeHost* h, const std::string& text, size_t capacity) {
    std::vector<char> buf(capacity, 0);
    memcpy(buf.data(), text.data(), text.size() < capacity ? text.size() : capacity);
    EXPECT_EQ(h->cb(&h->link, RG_EV_COMPLETE, (int32_t)capacity, buf.data(), 0), 0);
    return std::string(buf.data(), strnlen(buf.data(), capacity));
}

TEST_F(Completion, OneMatchIsCompletedKeepingTheTypedCase) {
    struct Case { const char* text; size_t capacity; const char* result; };
    const Case cases[] = {
        {"RG_VE", 64, "RG_VEr "},
        {"rg_cl_e", 64, "rg_cl_enable "},
        {"RG_LOGAD", 64, "RG_LOGADdr "},            // settings complete too
        {"rg_Ver", 64, "rg_Ver "},                  // a whole name gets its space
        {"RG_VE", 8, "RG_VEr "},                    // exactly fits: 7 characters and a NUL
        {"RG_VE", 7, "RG_VE"},                      // one short: left as it was
        {"rg_Verbose", 64, "rg_Verbose"},           // begins no name
        {"xyz", 64, "xyz"},
    };
    for (const Case& c : cases) {
        clearRecords();
        EXPECT_EQ(complete(this, c.text, c.capacity), c.result) << c.text << " " << c.capacity;
        EXPECT_TRUE(printed.empty()) << c.text;
    }
}

TEST_F(Completion, SeveralMatchesAreListedCommandsFirst) {
    EXPECT_EQ(complete(this, "rg_Reg", 64), "rg_Reg");
    const std::vector<std::string> expected = {
        "rg_Reg",
        "rg_RegNameFull [match] [password] - Add Registered Name",
        "rg_RegNamePartial [match] [password] - Add Registered Partial Name",
        "rg_RegNameDel [slot #] - Remove a Registered Name",
        "rg_RegNameList - List Registered Names",
        "rg_RegNameFn [Filename for Registered Names]",
        "rg_RegNamePw [Encryption Key for RegName Files]",
    };
    EXPECT_EQ(printed, expected);

    clearRecords();
    EXPECT_EQ(complete(this, "", 16), "");
    ASSERT_EQ(printed.size(), 33u);
    EXPECT_EQ(printed[0], "");
    EXPECT_EQ(printed[1], "rg_cl_Enable - Enable Ravelgarde");
    EXPECT_EQ(printed[20], "rg_Kick [slot #] - 'Vote' to kick another player");
    EXPECT_EQ(printed[21], "rg_MsgPrefix [RG Message Prefix (default=^5Ravelgarde Client)]");
    EXPECT_EQ(printed[32], "rg_LogPort [remote_log_port]");
    EXPECT_FALSE(printedContains("rg_Trace")) << "hidden names are never offered";
}

TEST_F(Completion, AnUnterminatedBufferIsLeftAlone) {
    char buf[5] = {'r', 'g', '_', 'V', 'e'};   // no NUL within the event's length
    EXPECT_EQ(cb(&link, RG_EV_COMPLETE, 5, buf, 0), 0);
    EXPECT_EQ(std::string(buf, 5), "rg_Ve");
    EXPECT_TRUE(printed.empty());
}
