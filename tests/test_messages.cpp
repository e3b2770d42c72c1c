// The message printer and the log file.
#include <regex>

#include "core/core.h"
#include "fake_host.h"
#include "unit_state.h"

namespace {
// The print callback takes just a text and a number, with no user pointer, so captured lines go to
// this global and SetUp must clear it between tests.
std::vector<std::string> g_lines;
intptr_t RG_CDECL capture(const char* text, int32_t) {
    g_lines.emplace_back(text);
    return 0;
}

struct Messages : FreshModuleState {
    HostLink link{};
    std::string dir;
    void SetUp() override {
        FreshModuleState::SetUp();
        char tmpl[] = "/tmp/rgmsg.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        // Set after the base class SetUp, so nothing done there to g_core can replace the
        // temporary directory.
        strcpy(g_core.moduleDir, dir.c_str());
        g_core.moduleDirSettled = true;
        link.print = capture;
        g_lines.clear();
    }
    void TearDown() override {
        FreshModuleState::TearDown();
        system(("rm -rf '" + dir + "'").c_str());
    }
    // A missing log reads as "", so a test that expects "" accepts both no file and an empty one.
    std::string log() {
        FILE* f = fopen((dir + "rgcl.log").c_str(), "rb");
        if (!f) return "";
        std::string s;
        char buf[8192];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
};
}  // namespace

TEST_F(Messages, LogsOnlyWhenAsked) {
    cl_printMessage(&link, "count %d", 7);
    EXPECT_EQ(g_lines.back(), "count 7");
    EXPECT_EQ(log(), "");
    g_core.settings.logToFile = 1;
    cl_printMessage(&link, "count %d", 8);
    cl_printMessage(&link, "count %d", 9);
    std::string text = log();
    // regex_match must cover the whole text, so this also proves that "count 7", printed before
    // logging was switched on, was not added later, and that each entry ends in CR LF.
    std::regex line(R"(\[(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)\] count 8\r\n\[(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)\] count 9\r\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(Messages, LongFormatIsTakenLiterallyAndLongTextIsCut) {
    // The call passes no argument for the %s at index 10, so the 3000 characters must come through
    // unexpanded.
    std::string fmt(3000, 'a');
    fmt[10] = '%';
    fmt[11] = 's';
    cl_printMessage(&link, fmt.c_str());
    EXPECT_EQ(g_lines.back(), fmt);

    std::string big(5000, 'b');
    cl_printMessage(&link, "%s", big.c_str());
    // The limit applies to the expanded text: 5000 characters come out as 4096.
    EXPECT_EQ(g_lines.back().size(), 4096u);
}

TEST_F(Messages, StraightLinesAreNeverLogged) {
    g_core.settings.logToFile = 1;
    cl_printStraight(&link, "rg_Sleep = 60 (20 to 500)");
    EXPECT_EQ(g_lines.back(), "rg_Sleep = 60 (20 to 500)");
    EXPECT_EQ(log(), "");
}

TEST_F(Messages, UnwritableLogIsSkippedSilently) {
    g_core.settings.logToFile = 1;
    strcpy(g_core.moduleDir, "/nonexistent-dir/rg/");
    // The result stays 1 although the log cannot be opened.
    EXPECT_EQ(cl_printMessage(&link, "still %s", "printed"), 1);
    EXPECT_EQ(g_lines.back(), "still printed");
}
