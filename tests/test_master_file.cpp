// The master database rgcl.db as the host sees it: loaded by the enable step at start-up or
// at a later enable, created with the default master record when it is not usable.
#include <string.h>

#include "fake_host.h"

using MasterFile = FakeHost;

namespace {

const char kHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";

std::string defaultDatabase() {
    std::string host = RG_DEFAULT_MASTER_HOST;
    for (char& c : host) c = (char)toupper((unsigned char)c);
    return std::string(kHeader) + "<p> S 2 " + host + " 24305 0\r\n";
}

}  // namespace

TEST_F(MasterFile, StartUpCreatesOrKeepsTheDatabase) {
    const std::string lowerCase = "<p> s 3 m.invalid 1 0\n<p> f a w 1 ff x y\n";
    struct Case { const char* what; bool exists; std::string before; std::string after; };
    const Case cases[] = {
        {"missing", false, "", defaultDatabase()},
        {"zero bytes", true, "", ""},
        {"a NUL byte", true, std::string("<p> S 3 M.INVALID 1 0\0\r\n", 24), defaultDatabase()},
        {"readable", true, lowerCase, lowerCase},
        {"no marker at all", true, "just text", "just text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.exists) writeFile(modulePath("rgcl.db"), c.before);
        memcpy(link.messagePrefix, "junk", 5);
        startUp();
        EXPECT_TRUE(fileExists(modulePath("rgcl.db")));
        EXPECT_EQ(readFile(modulePath("rgcl.db")), c.after);
        EXPECT_FALSE(fileExists(modulePath("rgcl.db.tmp")));
        EXPECT_STREQ(link.messagePrefix, "^5Ravelgarde Client");
    }
}

TEST_F(MasterFile, DisabledStartLoadsNothingUntilEnabled) {
    setCvar("cl_ravelgarde", "0");
    startUp();
    EXPECT_STREQ(link.messagePrefix, "^5Ravelgarde Client");
    EXPECT_FALSE(fileExists(modulePath("rgcl.db")));
    EXPECT_FALSE(printedContains("rgcl.cfg")) << "no configuration file while disabled";

    clearRecords();
    EXPECT_EQ(cb(&link, RG_EV_ENABLE, 0, nullptr, 0), 0);
    EXPECT_EQ(readFile(modulePath("rgcl.db")), defaultDatabase());
    EXPECT_TRUE(printedContains("File Not Found: rgcl.cfg")) << "the configuration file follows";

    // Already enabled: a second enable loads nothing again.
    ASSERT_EQ(remove(modulePath("rgcl.db").c_str()), 0);
    clearRecords();
    EXPECT_EQ(cb(&link, RG_EV_ENABLE, 0, nullptr, 0), 0);
    EXPECT_FALSE(fileExists(modulePath("rgcl.db")));
    EXPECT_FALSE(printedContains("rgcl.cfg"));
}
