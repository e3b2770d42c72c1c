// HiddenText: every hid_ function assembles its text exactly, and no text of six or more
// characters stands in plain form in the built product module (rgcl.so here; the Windows test
// suite runs the same scan on rgcl.dll).
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/hidden_text.h"

namespace {

struct HiddenCase {
    const char* name;          // the text's name in hidden_texts.def
    std::string text;          // the plain text
    const char* (*assemble)(); // its hid_ function
};

#define RG_HIDDEN(name, text) {#name, std::string(text, sizeof(text) - 1), &hid_##name},
const HiddenCase kHidden[] = {
#include "common/hidden_texts.def"
};
#undef RG_HIDDEN

enum { SHORTEST_HIDDEN = 6 };   // shorter texts occur by chance in any binary

std::string readWholeFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(HiddenText, EveryFunctionAssemblesItsText) {
    size_t longest = 0;
    for (size_t i = 0; i < sizeof kHidden / sizeof kHidden[0]; ++i)
        if (kHidden[i].text.size() > kHidden[longest].text.size()) longest = i;
    for (const HiddenCase& c : kHidden) {
        kHidden[longest].assemble();   // the shared buffer holds a longer text before
        const char* got = c.assemble();
        ASSERT_NE(got, nullptr) << c.name;
        EXPECT_EQ(std::string(got), c.text) << c.name;
        EXPECT_EQ(hidden::g_length, (int32_t)c.text.size()) << c.name;
    }
}

TEST(HiddenText, NoTextStandsPlainInTheProductModule) {
    const std::string module = readWholeFile(RG_PRODUCT_MODULE);
    ASSERT_GT(module.size(), 4096u) << "cannot read " << RG_PRODUCT_MODULE;
    ASSERT_TRUE(module.compare(0, 4, "\x7f" "ELF") == 0 || module.compare(0, 2, "MZ") == 0)
        << RG_PRODUCT_MODULE << " is no module";
    std::vector<std::string> plain;
    for (const HiddenCase& c : kHidden)
        if (c.text.size() >= SHORTEST_HIDDEN && module.find(c.text) != std::string::npos)
            plain.push_back(std::string(c.name) + " \"" + c.text + "\"");
    std::string list;
    for (const std::string& p : plain) list += "\n  " + p;
    EXPECT_TRUE(plain.empty()) << "plain in " << RG_PRODUCT_MODULE << ":" << list;
}
