// rgpack, the packing tool for server operators: it packs a test agent library, prints the
// master-file line of its security entry, and --check verifies the packed file and refuses a
// damaged one.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "peer/module_files.h"

namespace {

std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    *status = pclose(p);
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Rgpack, PacksPrintsTheEntryAndChecks) {
    char tmpl[] = "/tmp/rgpack.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl, packed = dir + "/wa001290.htm";
    int status = -1;
    std::string out = run(std::string(RG_RGPACK) + " " + RG_AGENT_1290 + " " + packed +
                              " --version 1290 --category A", &status);
    ASSERT_EQ(status, 0) << out;
    std::string lib = slurp(RG_AGENT_1290);
    rgpeer::ModuleEntryInfo e = rgpeer::moduleEntryOf(rgpeer::Bytes(lib.begin(), lib.end()));
    EXPECT_NE(out.find(rgpeer::masterEntryLine('A', 1290, e).substr(0, 40)), std::string::npos) << out;
    EXPECT_NE(out.find(e.tail), std::string::npos);

    out = run(std::string(RG_RGPACK) + " --check " + packed + " --out " + dir + "/back.dll", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(slurp(dir + "/back.dll"), lib);

    std::string text = slurp(packed);
    size_t at = text.find("<p>", text.find("<p>") + 3) + 3;
    text[at] = text[at] == '0' ? '1' : '0';      // one data digit changed
    std::ofstream(dir + "/bad.htm", std::ios::binary) << text;
    out = run(std::string(RG_RGPACK) + " --check " + dir + "/bad.htm", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("digests"), std::string::npos) << out;
    system(("rm -rf '" + dir + "'").c_str());
}
