// The master text parser and the rgcl.db writer, called directly.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "master/master_file.h"

namespace {

const char kHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
const char kCorrupted[] = "ERROR: Corrupted Data Buffer";

class MasterText : public ::testing::Test {
protected:
    MasterRecord table[MASTER_MAX_RECORDS];
    int32_t count = -1;
    std::vector<char> buffer;
    std::string dir;

    void SetUp() override {
        memset(table, 0, sizeof table);
        g_master.resolveNames = false;
        char tmpl[] = "/tmp/rgmaster.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override {
        g_master.resolveNames = true;
        system(("rm -rf '" + dir + "'").c_str());
    }

    // Parses text (which may hold NULs) with the given length, by default the length of its
    // first NUL-terminated part + 1.
    const char* parse(const std::string& text, int32_t length = INT32_MIN) {
        buffer.assign(text.begin(), text.end());
        buffer.push_back(0);
        if (length == INT32_MIN) length = (int32_t)strlen(buffer.data()) + 1;
        return cl_parseMasterText(buffer.data(), length, &count, table);
    }
    const MasterFileList& list(int32_t record, char category, char platform) {
        return *cl_masterList(&table[record], category, platform);
    }
    static std::string readFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
    }
};

TEST_F(MasterText, LengthMustBeTheTextsLengthPlusOne) {
    const std::string good = "<p> S 2 a.example 1 0";
    struct Case { std::string text; int32_t length; };
    const Case cases[] = {
        {good, (int32_t)good.size()},          // NUL not counted
        {good, (int32_t)good.size() + 2},      // one byte too many
        {good, 0},
        {good, -3},
        {good + std::string("\0<p> S 3 b 1 0", 14), (int32_t)good.size() + 15},   // a NUL inside
    };
    for (const Case& c : cases) {
        count = 7;
        table[0].kind = 99;
        table[2].altHostCount = 2;
        EXPECT_STREQ(parse(c.text, c.length), kCorrupted) << c.length;
        EXPECT_EQ(count, 7);
        EXPECT_EQ(table[0].kind, 99);
        EXPECT_EQ(table[2].altHostCount, 2);
        EXPECT_EQ(std::string(buffer.data()), good) << "the text is not touched";
    }
    EXPECT_EQ(parse(good), nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(table[2].altHostCount, 0) << "every record's alternate hosts are reset";
}

TEST_F(MasterText, LowerCaseInputWithoutLineBreaks) {
    ASSERT_EQ(parse("S 9 IGNORED 1 1 before the first marker\r\n"
                    "<p>s 2 master.example.invalid 24305 3<p>\tm alt.example.invalid -5"
                    "<p>  f a w 5 00ff10zz abc0 def1\r\n\r\n<p>f c w 2 0 \"cut here\r\n\r\n"
                    "<p>f c l -1 0 \"two words\r\n"),
              nullptr);
    ASSERT_EQ(count, 1);
    const MasterRecord& r = table[0];
    EXPECT_EQ(r.kind, 2);
    EXPECT_STREQ(r.name, "MASTER.EXAMPLE.INVALID");
    EXPECT_STREQ(r.address, "MASTER.EXAMPLE.INVALID");
    EXPECT_EQ(r.port, 24305);
    EXPECT_EQ(r.contacts, 3);
    ASSERT_EQ(r.altHostCount, 1);
    EXPECT_STREQ(r.altHosts[0].name, "ALT.EXAMPLE.INVALID");
    EXPECT_EQ(r.altHosts[0].number, -5);
    ASSERT_EQ(list(0, 'A', 'W').count, 1);
    const MasterFileEntry& e = list(0, 'A', 'W').entries[0];
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.value, 0xFF10u);
    EXPECT_STREQ(e.text1, "ABC0");
    EXPECT_STREQ(e.text2, "DEF1");
    ASSERT_EQ(list(0, 'C', 'L').count, 1);
    EXPECT_EQ(list(0, 'C', 'L').entries[0].number, -1);
    EXPECT_STREQ(list(0, 'C', 'L').entries[0].text1, "TWO WORDS") << "line break cut off";
    ASSERT_EQ(list(0, 'C', 'W').count, 1);
    EXPECT_STREQ(list(0, 'C', 'W').entries[0].text1, "CUT HERE") << "line breaks before a marker";
}

TEST_F(MasterText, HexadecimalValues) {
    struct Case { const char* token; uint32_t value; };
    const Case cases[] = {{"00ff10zz", 0xFF10u}, {"FFFFFFFF", 0xFFFFFFFFu},
                          {"123456789", 0x23456789u}, {"aBc", 0xABCu}, {"g1", 0}, {"-1", 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(parse(std::string("<p>S 2 H 1 0<p>F S M 1 ") + c.token + " X Y"), nullptr);
        ASSERT_EQ(list(0, 'S', 'M').count, 1);
        EXPECT_EQ(list(0, 'S', 'M').entries[0].value, c.value) << c.token;
    }
}

TEST_F(MasterText, RepeatedKindSelectsTheFirstRecordAgain) {
    ASSERT_EQ(parse("<p>S 2 FIRST 1 0<p>F A W 1 1 X Y<p>S 3 OTHER 2 0"
                    "<p>S 2 SECOND 9 9<p>F A W 2 2 X Y<p>M ALT 4"),
              nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(table[0].name, "FIRST");
    EXPECT_EQ(table[0].port, 1);
    EXPECT_EQ(table[0].contacts, 0);
    EXPECT_EQ(list(0, 'A', 'W').count, 2);
    EXPECT_EQ(table[0].altHostCount, 1);
    EXPECT_EQ(list(1, 'A', 'W').count, 0);
}

TEST_F(MasterText, FifthRecordAndItsLinesAreDropped) {
    std::string text;
    for (int kind = 1; kind <= 5; ++kind)
        text += "<p>S " + std::to_string(kind) + " H" + std::to_string(kind) +
                " 1 0<p>F C W 7 1 X Y<p>M ALT 1";
    text += "<p>S 1 AGAIN 0 0<p>F C W 8 1 X Y";   // a known kind is still found
    ASSERT_EQ(parse(text), nullptr);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].kind, i + 1);
        EXPECT_EQ(table[i].altHostCount, 1);
        EXPECT_EQ(list(i, 'C', 'W').count, i == 0 ? 2 : 1);
    }
}

TEST_F(MasterText, FullListsRepeatsAndStrayLinesAreIgnored) {
    std::string text = "<p>F A W 1 1 X Y<p>M EARLY 1<p>S 0 NAME 5 6";   // no record yet; kind 0
    for (int n = 1; n <= 9; ++n) text += "<p>F A W " + std::to_string(n) + " 1 X Y";
    text += "<p>F A L 3 1 FIRST Y<p>F A L 3 2 SECOND Y";                  // repeated number
    for (int n = 1; n <= 4; ++n) text += "<p>M ALT" + std::to_string(n) + " " + std::to_string(n);
    text += "<p>F X W 1 1 X Y<p>F A Q 1 1 X Y<p>F<p>Q 1 2 3<p><p>  <p>SX 7 B 1 1";
    ASSERT_EQ(parse(text), nullptr);
    ASSERT_EQ(count, 2) << "an S segment is known by its first character only";
    const MasterRecord& r = table[0];
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(r.port, 0);
    ASSERT_EQ(list(0, 'A', 'W').count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list(0, 'A', 'W').entries[i].number, i + 1);
    ASSERT_EQ(list(0, 'A', 'L').count, 1);
    EXPECT_STREQ(list(0, 'A', 'L').entries[0].text1, "FIRST");
    ASSERT_EQ(r.altHostCount, 3);
    EXPECT_STREQ(r.altHosts[2].name, "ALT3");
    int32_t entries = 0;
    for (const MasterFileList& l : r.lists) entries += l.count;
    EXPECT_EQ(entries, 9);
    EXPECT_EQ(table[1].kind, 7);
}

TEST_F(MasterText, LongTextsAreCut) {
    const std::string name(200, 'N'), digest(40, 'D');
    ASSERT_EQ(parse("<p>S 2 " + name + " 1 0<p>M " + name + " 1<p>F A M 1 1 " + digest + " " +
                    digest),
              nullptr);
    EXPECT_EQ(std::string(table[0].name), name.substr(0, 127));
    EXPECT_EQ(std::string(table[0].address), name.substr(0, 127));
    EXPECT_EQ(std::string(table[0].altHosts[0].name), name.substr(0, 127));
    EXPECT_EQ(std::string(list(0, 'A', 'M').entries[0].text1), digest.substr(0, 32));
    EXPECT_EQ(std::string(list(0, 'A', 'M').entries[0].text2), digest.substr(0, 32));
}

TEST_F(MasterText, HostNamesResolveButDottedAddressesStayAsWritten) {
    g_master.resolveNames = true;
    ASSERT_EQ(parse("<p>S 2 1.2.3.4 1 0<p>M localhost 1<p>M no-such-host.invalid 2"), nullptr);
    EXPECT_STREQ(table[0].address, "1.2.3.4");
    EXPECT_STREQ(table[0].altHosts[0].name, "LOCALHOST");
    EXPECT_STREQ(table[0].altHosts[0].address, "127.0.0.1");
    EXPECT_STREQ(table[0].altHosts[1].address, "NO-SUCH-HOST.INVALID");
}

TEST_F(MasterText, WriterProducesTheExactFormatInTheFixedListOrder) {
    ASSERT_EQ(parse("<p>S 5 MAIN.INVALID 24305 2<p>F S M 1 ab X Y<p>F C W 2 0 P Q"
                    "<p>F A M 3 ff10 D1 D2<p>F A W 9 10 E1 E2<p>F A W 4 1 F1 F2<p>M ALT -5"
                    "<p>F A L 6 0 \"\" T2<p>S 1 OTHER -1 0<p>S 0 IGNORED 5 5"),
              nullptr);
    const std::string path = dir + "out.db";
    ASSERT_TRUE(cl_writeMasterFile(path.c_str(), count, table));
    EXPECT_EQ(readFile(path), std::string(kHeader) +
                                  "<p> S 5 MAIN.INVALID 24305 2\r\n"
                                  "<p> M ALT 4294967291\r\n"
                                  "<p> F A W 9 10 E1 E2\r\n"
                                  "<p> F A W 4 1 F1 F2\r\n"
                                  "<p> F A L 6 0  T2\r\n"
                                  "<p> F A M 3 FF10 D1 D2\r\n"
                                  "<p> F C W 2 0 P Q\r\n"
                                  "<p> F S M 1 AB X Y\r\n"
                                  "<p> S 1 OTHER -1 0\r\n"
                                  "<p> S 0  0 0\r\n");
    EXPECT_FALSE(access((path + ".tmp").c_str(), F_OK) == 0) << "no temporary file is left";
    // An empty first text leaves nothing between its blanks, so the second moves up on reading.
    ASSERT_EQ(parse(readFile(path)), nullptr);
    EXPECT_STREQ(list(0, 'A', 'L').entries[0].text1, "T2");
    EXPECT_STREQ(list(0, 'A', 'L').entries[0].text2, "");

    ASSERT_TRUE(cl_writeMasterFile(path.c_str(), 0, nullptr));
    EXPECT_EQ(readFile(path), kHeader);
}

TEST_F(MasterText, WrittenFileParsesBackToTheSameTable) {
    std::string text;
    for (int kind = 0; kind < 4; ++kind) {
        text += "<p>S " + std::to_string(kind * 1000 - 1) + " HOST" + std::to_string(kind) +
                ".INVALID " + std::to_string(-kind) + " 2147483647";
        text += "<p>M A.INVALID -2147483648<p>M B.INVALID 4294967295<p>M 9.9.9.9 7";
        for (const char* cat : {"C", "S", "A"})
            for (const char* plat : {"W", "L", "M"})
                for (int n = 0; n < 8; ++n)
                    text += std::string("<p>F ") + cat + " " + plat + " " +
                            std::to_string(n * 7 - 20 + kind) + " " + std::to_string(n * 0x1F3D) +
                            "FFFF 0123456789ABCDEF0123456789ABCDEF " + std::to_string(n);
    }
    ASSERT_EQ(parse(text), nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(table[1].altHosts[0].number, INT32_MIN);
    EXPECT_EQ(table[1].altHosts[1].number, -1);
    const std::string path = dir + "rgcl.db";
    ASSERT_TRUE(cl_writeMasterFile(path.c_str(), count, table));

    std::vector<MasterRecord> again(MASTER_MAX_RECORDS);
    memset(again.data(), 0, again.size() * sizeof(MasterRecord));
    std::string written = readFile(path);
    int32_t againCount = 0;
    ASSERT_EQ(cl_parseMasterText(&written[0], (int32_t)written.size() + 1, &againCount,
                                 again.data()),
              nullptr);
    ASSERT_EQ(againCount, count);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(memcmp(&again[i], &table[i], sizeof(MasterRecord)), 0) << "record " << i;
}

TEST_F(MasterText, FailedWriteLeavesTheOldFile) {
    ASSERT_EQ(parse("<p>S 2 NEW 1 0"), nullptr);
    const std::string path = dir + "rgcl.db";
    writeFile(path, "old contents");
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);   // the temporary file cannot be made
    EXPECT_FALSE(cl_writeMasterFile(path.c_str(), count, table));
    EXPECT_EQ(readFile(path), "old contents");

    const std::string nowhere = dir + "missing/rgcl.db";
    EXPECT_FALSE(cl_writeMasterFile(nowhere.c_str(), count, table));
    EXPECT_FALSE(cl_writeMasterFile(std::string(2000, 'x').c_str(), count, table));
    EXPECT_FALSE(cl_writeMasterFile(path.c_str(), 1, nullptr));
}

}  // namespace
